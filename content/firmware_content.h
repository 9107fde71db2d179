// What a firmware file holds, judged before anything is sent: an empty image uploads
// nothing, and a plain image that is recognisably Intel HEX text or an ELF file would be
// written to the board as its program. Both are refused; the command line may send a
// look-alike all the same when the user says so.
#pragma once

#include "upload_stream.h"
#include "user_texts.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelk::firmware {

enum class ContentKind { Plain, IntelHex, Elf };

// The most bytes from the start of a file that contentKindOf needs: the longest HEX record
// (255 data bytes) and its line end.
inline constexpr std::size_t kContentProbeSize = 1 + 2 * (5 + 255) + 2;

// Intel HEX when the first line is one whole record: ':' then hex digit pairs, as many as
// its byte count says, a record type 00 to 05 and a checksum that brings the sum of all
// its bytes to 0. ELF when it begins with 7F 'E' 'L' 'F'. start holds the file's first
// bytes, up to kContentProbeSize of them.
ContentKind contentKindOf(const std::uint8_t* start, std::size_t n);

// One line without its line end, judged as above.
bool isIntelHexRecord(std::string_view line);

// Whether a plain image that looks like HEX or ELF is sent all the same.
enum class LookAlikes { Refuse, Send };

struct FirmwareRefusal {
    enum class Reason { EmptyFile, EmptyConversion, LooksLikeIntelHex, LooksLikeElf };
    Reason reason = Reason::EmptyFile;
    std::string path; // the file the user chose
    // The status text: what the file looks like, and that nothing was sent.
    std::string text(Language language = Language::Russian) const;
};

// Judges the stream about to be uploaded and leaves it at its first byte. converted: the
// stream is the converter's output for chosenPath, not the chosen file itself.
std::optional<FirmwareRefusal> refusalOf(UploadStream& stream, const std::string& chosenPath,
                                         bool converted, LookAlikes lookAlikes);

} // namespace zelk::firmware
