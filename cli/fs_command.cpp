// zelk fs: a folder packed into one file-system image and uploaded to one or more devices.
#include "command.h"
#include "device_operands.h"
#include "device_outcome.h"
#include "exit_code.h"
#include "fs_option_flags.h"
#include "image_packing.h"
#include "protocol.h"
#include "shared_bytes_stream.h"
#include "usage_error.h"

#include <string>

namespace zelk::cli {

namespace {

// The shared file-system option lines are spliced between the usage text and the --json line, so
// fs and fs-pack document the same flags.
std::string helpText() {
    return std::string(R"TEXT(Usage: zelk fs [OPTIONS] [--json] IP... FOLDER

Packs FOLDER into one file-system image, exactly as the window's file upload does
(zelk fs-pack writes the same image to a file), and uploads it to the device at IP
(command 4), or to several devices side by side, one connection each.

)TEXT") + kFsOptionsHelp +
           R"TEXT(  --json           the outcome of every device as JSON on standard output

On a terminal the progress of each device is drawn on standard error. Every device's
outcome is reported with the window's status texts. Ctrl+C stops the uploads before
their next block.

Exit codes: 0 every device took the image, 1 a device did not answer or refused, or a
file of the folder could not be packed, 2 wrong command line.
)TEXT";
}

// Packs the folder once, then uploads that one image to every device side by side and reports each
// outcome.
int run(const ParsedArguments& args, Console& console) {
    const auto& operands = args.operands();
    // The last operand is the folder; all the operands before it are device addresses.
    if (operands.size() < 2)
        throw UsageError(TextId::NeedsDevicesAndFolder, {"fs"});
    const std::vector<std::string> ips = deviceAddresses({operands.begin(), operands.end() - 1});
    const std::string folder = operands.back();
    // The option flags are checked before packing, so contradicting flags give UsageError with
    // nothing packed or sent.
    const FsUploadOptions options = fsUploadOptions(args);

    std::string failure;
    std::optional<PackedImage> packed =
        packFolderShowingProgress(folder, options, console, failure);
    // On failure the message is in failure and no subject is prefixed; "folder" names it in the
    // JSON output.
    if (!packed)
        return reportFailure({}, "build_failed", failure, Json::object().set("folder", folder),
                             console);
    // The packed bytes are moved into one shared buffer that every upload stream reads from.
    const auto image = std::make_shared<const std::vector<std::uint8_t>>(std::move(packed->bytes));

    std::vector<DeviceUpload> uploads;
    for (const std::string& ip : ips)
        uploads.push_back({ip, std::make_unique<SharedBytesStream>(image)});
    // Unlike firmware, there is no check for an empty upload list here: at least one address is
    // always present, since two operands are required.
    ProgressBoard board(console.err, console.progressOnTerminal, console.terminalColumns, ips);
    const std::vector<UploadReport> reports =
        runSideBySide(std::move(uploads), proto::kCmdFileSystem, board, console.decimalSeparator,
                      console.language);
    // Outcomes are pushed in report order, with no slot mapping, because every device gets an
    // upload.
    std::vector<DeviceOutcome> outcomes;
    for (const UploadReport& report : reports)
        outcomes.push_back(outcomeOf(report, console.language));
    // The JSON head gives the folder and the packed image's size under "image_size".
    return reportOutcomes(
        outcomes, Json::object().set("folder", folder).set("image_size", image->size()), console);
}

} // namespace

// The option definitions come from the shared fs flags, so fs accepts exactly the flags that
// fsWindowState reads.
Command fsCommand() {
    return {"fs", "pack a folder into a file-system image and upload it to devices", helpText(),
            fsOptionDefinitions(), run};
}

} // namespace zelk::cli
