// zelk fs-pack: the image that zelk fs would send, written to a file.
#include "command.h"
#include "device_outcome.h"
#include "exit_code.h"
#include "fs_option_flags.h"
#include "image_packing.h"
#include "json.h"
#include "progress_board.h"
#include "terminal_text.h"
#include "text_table.h"
#include "usage_error.h"
#include "whole_file.h"

#include <ostream>
#include <stdexcept>

namespace zelk::cli {

namespace {

// "-o -": the image to standard output.
const std::string kStandardOutput = "-";

// The help is assembled from three pieces: this command's own text up to the -o line, the shared
// kFsOptionsHelp block, and the closing --json line with the exit codes.
std::string helpText() {
    return std::string(R"TEXT(Usage: zelk fs-pack [OPTIONS] [--json] FOLDER -o IMAGE

Packs FOLDER into the file-system image that "zelk fs" (and the window's file upload)
would send with the same options, writes it to IMAGE, and lists every file: its path in
the image, its size, the size stored, and how it is stored (unchanged, reduced HTML or
gzip), with the totals. IMAGE is replaced only once the whole image is written; when it
is a symbolic link, the file it leads to is replaced and the link stays. A folder, FIFO,
socket or device at IMAGE is refused and left as it is. With "-o -" the image goes to
standard output and the list to standard error (write "./-" for a file named "-").

A link to a file inside FOLDER is stored as that file. A link to a folder inside FOLDER
is left out and listed as "skipped (loop)" when it leads to a folder that holds it, or
"skipped (link to PATH)" when that folder is packed under PATH. A link whose real target
lies outside FOLDER stops the build.

  -o, --output IMAGE   the file to write, or "-" for standard output (required)
)TEXT") + kFsOptionsHelp +
           R"TEXT(  --json           the list as JSON on standard output (not with "-o -")

Exit codes: 0 written, 1 a file could not be packed or IMAGE could not be written,
2 wrong command line.
)TEXT";
}

// The command line is checked before any packing starts: exactly one folder, a non-empty --output,
// and no --json together with "-o -", because the JSON list and the image would then share
// standard output. After that the folder is packed, the bytes are written, and the list is printed
// either as JSON or as a table.
int run(const ParsedArguments& args, Console& console) {
    if (args.operands().size() != 1)
        throw UsageError(TextId::TakesOneFolder, {"fs-pack"});
    const auto output = args.value("--output");
    if (!output || output->empty())
        throw UsageError(TextId::NeedsOutputImage, {"fs-pack"});
    // Only the exact string "-" selects standard output; "./-" is a different string and is taken
    // as a file name.
    const bool toStandardOutput = *output == kStandardOutput;
    if (toStandardOutput && console.json)
        throw UsageError(TextId::JsonWithStandardOutput, {});
    const std::string folder = args.operands().front();
    const FsUploadOptions options = fsUploadOptions(args);

    std::string failure;
    // failure is read only when packed is empty, and in that case nothing has been written
    // anywhere, so IMAGE is left as it was.
    std::optional<PackedImage> packed =
        packFolderShowingProgress(folder, options, console, failure);
    if (!packed)
        return reportFailure({}, "build_failed", failure,
                             Json::object().set("folder", folder).set("image", *output), console);
    if (toStandardOutput) {
        // The image goes out as raw bytes through write. The size is cast because write takes a
        // signed std::streamsize count.
        console.out.write(reinterpret_cast<const char*>(packed->bytes.data()),
                          static_cast<std::streamsize>(packed->bytes.size()));
        // The flush result is the only check on the write to standard output. If it fails, the
        // command exits with kExitFailure and prints no list.
        if (!console.out.flush()) {
            console.failure(text(TextId::StandardOutputFailed, console.language));
            return kExitFailure;
        }
    } else {
        // Any std::exception thrown by the write is reported as "write_failed" with its message,
        // and the list is not printed.
        try {
            writeFileWhole(*output, packed->bytes, console.language);
        } catch (const std::exception& e) {
            return reportFailure({}, "write_failed", e.what(),
                                 Json::object().set("folder", folder).set("image", *output),
                                 console);
        }
    }

    // The totals are summed in 64 bits over the stored files only; skipped links add nothing. For
    // example, files of 1000 and 500 bytes stored as 300 and 500 give size 1500 and stored_size
    // 800.
    std::uint64_t original = 0;
    std::uint64_t stored = 0;
    for (const StoredFile& file : packed->files) {
        original += file.originalSize;
        stored += file.storedSize;
    }
    // The JSON output keeps skipped links in their own array, while the table places them among
    // the files.
    if (console.json) {
        Json skipped = Json::array();
        for (const LeftOutLink& left : packed->skippedLinks)
            skipped.push(Json::object()
                             .set("path", left.link.imagePath)
                             .set("target", left.link.targetPath)
                             .set("loop", left.link.loop));
        Json files = Json::array();
        for (const StoredFile& file : packed->files)
            files.push(Json::object()
                           .set("path", file.imagePath)
                           .set("size", file.originalSize)
                           .set("stored_size", file.storedSize)
                           .set("stored", storageName(file.storage)));
        // image_size counts every byte of the image, including the magic written before the walk,
        // so it need not equal stored_size.
        console.out << Json::object()
                           .set("folder", folder)
                           .set("image", *output)
                           .set("image_size", static_cast<std::uint64_t>(packed->bytes.size()))
                           .set("files", std::move(files))
                           .set("skipped_links", std::move(skipped))
                           .set("file_count", static_cast<std::uint64_t>(packed->files.size()))
                           .set("size", original)
                           .set("stored_size", stored)
                           .dump();
        return kExitSuccess;
    }
    TextTable table({"PATH", "SIZE", "STORED", "HOW"});
    // In image order: each left-out link where the walk met it.
    auto skipped = packed->skippedLinks.begin();
    // A link whose filesBefore is 2 is printed just before file index 2, that is, after the first
    // two files.
    const auto addSkippedUpTo = [&](std::size_t filesBefore) {
        for (; skipped != packed->skippedLinks.end() && skipped->filesBefore <= filesBefore;
             ++skipped)
            table.addRow({skipped->link.imagePath, "-", "-", skippedLinkHow(skipped->link)});
    };
    for (std::size_t i = 0; i < packed->files.size(); ++i) {
        addSkippedUpTo(i);
        const StoredFile& file = packed->files[i];
        table.addRow({file.imagePath, std::to_string(file.originalSize),
                      std::to_string(file.storedSize), storageName(file.storage)});
    }
    // Links met after the last stored file have filesBefore equal to files.size(). Without this
    // final call they would never be printed.
    addSkippedUpTo(packed->files.size());
    // Standard output holds nothing but the image when it is the image.
    std::ostream& report = toStandardOutput ? console.err : console.out;
    // The summary takes five values: file count, original total, stored total, the image name (the
    // localized name of standard output in place of "-"), and the image size.
    report << table.render()
           << printable(text(
                  TextId::PackSummary, console.language,
                  {std::to_string(packed->files.size()), std::to_string(original),
                   std::to_string(stored),
                   toStandardOutput ? text(TextId::StandardOutputName, console.language) : *output,
                   std::to_string(packed->bytes.size())}))
           << '\n';
    return kExitSuccess;
}

} // namespace

// Starts from the shared fs option definitions, so fs-pack accepts the same packing options, and
// adds --output with the short letter 'o'. run reads that option back by its long name.
Command fsPackCommand() {
    std::vector<OptionDefinition> options = fsOptionDefinitions();
    options.push_back({"--output", true, false, 'o'});
    return {"fs-pack", "write the file-system image of a folder to a file", helpText(), options,
            run};
}

} // namespace zelk::cli
