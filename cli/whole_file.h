// Whole files: read at once, and written so that nothing half-written is ever left under
// its name (the bytes go to a new file beside it, which then takes the name).
#pragma once

#include "user_texts.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zelk::cli {

// Replaces or creates the regular file at path. A symbolic link is written through: the
// file at the end of its links is replaced (or created, when the link dangles) and the
// link stays. Anything else that exists at path (a folder, FIFO, socket or device, or a
// link to one) is refused and left as it was. Throws std::runtime_error naming the path
// and the reason; the old file, if any, is then left as it was.
void writeFileWhole(const std::string& path, const std::vector<std::uint8_t>& bytes,
                    Language language);

// The whole of a file, at most maxBytes of it; throws std::runtime_error naming the path
// and the reason in language (also when the file is larger).
std::vector<std::uint8_t> readFileWhole(const std::string& path, std::uint64_t maxBytes,
                                        Language language);

} // namespace zelk::cli
