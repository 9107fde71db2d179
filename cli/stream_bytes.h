// The whole of an upload stream in memory.
#pragma once

#include "upload_stream.h"
#include "user_texts.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zelk::cli {

// Reads the stream from its start to its end and leaves it at its start; throws
// std::runtime_error naming the file (path) in language when it ends before its size.
std::vector<std::uint8_t> readWholeStream(UploadStream& stream, const std::string& path,
                                          Language language);

} // namespace zelk::cli
