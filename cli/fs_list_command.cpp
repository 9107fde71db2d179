// zelk fs-list: the entries of a file-system image file.
#include "block_upload.h"
#include "command.h"
#include "device_outcome.h"
#include "exit_code.h"
#include "fs_image_reader.h"
#include "json.h"
#include "text_table.h"
#include "usage_error.h"
#include "whole_file.h"

#include <stdexcept>

namespace zelk::cli {

namespace {

// Printed as the command's help; "STORED" and "SIZE" in the table below are the stored size and
// the held file's size described here.
const char* const kHelp = R"TEXT(Usage: zelk fs-list [--json] IMAGE

Lists the entries of a file-system image (as written by zelk fs-pack): path, type
(folder or file), stored size and, for a file stored as a gzip member (a path ending in
".gz!"), the size of the file it holds. Every part of the image is checked; a file that
is not a well-formed image (cut short, corrupted, not an image at all) is rejected with
the reason and the place.

Options:
  --json   the entries as JSON on standard output

Exit codes: 0 listed, 1 not a well-formed image or not readable, 2 wrong command line.
)TEXT";

// Anything other than kFolder is shown as "file".
std::string typeName(fsimage::EntryType type) {
    return type == fsimage::kFolder ? "folder" : "file";
}

int run(const ParsedArguments& args, Console& console) {
    // Exactly one operand is taken; zero or several give a usage error with exit code 2.
    if (args.operands().size() != 1)
        throw UsageError(TextId::TakesOneImageFile, {"fs-list"});
    const std::string path = args.operands().front();
    fsimage::ImageReading reading;
    try {
        // No image can be larger than an upload.
        reading = fsimage::readImage(readFileWhole(path, kMaxUploadSize, console.language));
    } catch (const std::exception& e) {
        // Read errors come without a subject, since the exception text is printed as it stands;
        // "image" names the file in JSON.
        return reportFailure({}, "read_failed", e.what(), Json::object().set("image", path),
                             console);
    }
    // A read that does not come out ok is reported with its error text, which the help says gives
    // the reason and the place, under the outcome word "malformed_image".
    if (!reading.ok())
        return reportFailure(path, "malformed_image", reading.error,
                             Json::object().set("image", path), console);

    if (console.json) {
        Json entries = Json::array();
        for (const fsimage::ImageEntry& entry : reading.entries) {
            Json item = Json::object()
                            .set("path", entry.path)
                            .set("type", typeName(entry.type))
                            .set("stored_size", entry.storedSize);
            // "size" is present only for entries that hold an original size, such as gzip members;
            // other entries omit it rather than writing null.
            if (entry.originalSize)
                item.set("size", *entry.originalSize);
            entries.push(std::move(item));
        }
        console.out << Json::object().set("image", path).set("entries", std::move(entries)).dump();
        return kExitSuccess;
    }
    TextTable table({"PATH", "TYPE", "STORED", "SIZE"});
    for (const fsimage::ImageEntry& entry : reading.entries)
        table.addRow({entry.path, typeName(entry.type), std::to_string(entry.storedSize),
                      entry.originalSize ? std::to_string(*entry.originalSize) : ""});
    console.out << table.render();
    return kExitSuccess;
}

} // namespace

Command fsListCommand() {
    // Passes an empty option list, unlike fs, which passes the shared file-system flags.
    return {"fs-list", "list and check the entries of a file-system image file", kHelp, {}, run};
}

} // namespace zelk::cli
