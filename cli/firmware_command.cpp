// zelk firmware: a firmware image to one or more devices, side by side.
#include "block_upload.h"
#include "command.h"
#include "device_operands.h"
#include "device_outcome.h"
#include "exit_code.h"
#include "firmware_preparation.h"
#include "flash_size_check.h"
#include "program_folders.h"
#include "protocol.h"
#include "shared_bytes_stream.h"
#include "stream_bytes.h"
#include "usage_error.h"

#include <stdexcept>

namespace zelk::cli {

namespace {

// Printed as the command's help; the option list here has to match the definitions given in
// firmwareCommand.
const char* const kHelp = R"TEXT(Usage: zelk firmware [--force] [--json] IP... FILE

Uploads a firmware image to the device at IP (command 2), or to several devices side
by side, one connection each. A FILE ending in .hex (Intel HEX) or .elf, in any case
(.HEX, .Elf), is first converted to a plain image by avr-objcopy (the one beside zelk,
else the one on the PATH), exactly as the window does it; any other file is sent as it
is.

Nothing is sent when the image is empty, nor when a file sent as it is looks like Intel
HEX (its first line is a HEX record) or ELF (it begins with 7F 'E' 'L' 'F'): such a file
needs its right ending to be converted.

Before the first block every device is asked for the flash size it announces; an image
larger than that is refused for that device, and a device that does not answer is not
sent anything.

Options:
  --force   send without asking for the flash size, and send a file that looks like
            Intel HEX or ELF as it is (an empty image is never sent)
  --json    the outcome of every device as JSON on standard output

On a terminal the progress of each device is drawn on standard error. Every device's
outcome is reported with the window's status texts, in Russian when the locale asks for
it ("Выполнено за 00:04 (250.00 kB/s)", "Соединение потеряно", ...), otherwise in
English ("done in 00:04 (250.00 kB/s)", "connection lost", ...). Ctrl+C stops the
uploads before their next block.

Exit codes: 0 every device took the image, 1 a device did not answer or refused, or
the file could not be read or converted or was refused, 2 wrong command line.
)TEXT";

// One line for the failure: the converter's own words follow the window's status text.
std::string conversionFailureText(const ConversionFailure& failure, Language language) {
    // Line breaks in the converter's message are folded into single spaces: "bad\r\nline" gives
    // "bad line". Breaks before any text are dropped, because detail is still empty when they are
    // seen.
    std::string detail;
    bool lineBreak = false;
    for (const char c : failure.messageText(language)) {
        if (c == '\n' || c == '\r') {
            lineBreak = true;
            continue;
        }
        if (lineBreak && !detail.empty())
            detail += ' ';
        lineBreak = false;
        detail += c;
    }
    return text(TextId::ConversionFailed, language) + ": " + detail;
}

// The window's text; a look-alike is sent by --force, an empty image never.
std::string refusalLine(const firmware::FirmwareRefusal& refusal, Language language) {
    std::string line = refusal.text(language);
    using Reason = firmware::FirmwareRefusal::Reason;
    // Only a look-alike file gets the hint about --force, since an empty image is refused even
    // with --force.
    if (refusal.reason == Reason::LooksLikeIntelHex || refusal.reason == Reason::LooksLikeElf) {
        line += " (";
        line += text(TextId::ForceSendsAsIs, language);
        line += ")";
    }
    return line;
}

// The JSON outcome word of a refused file.
const char* refusalOutcome(const firmware::FirmwareRefusal& refusal) {
    using Reason = firmware::FirmwareRefusal::Reason;
    // Both empty cases map to "empty_image"; the two look-alike reasons fall through to the return
    // below.
    switch (refusal.reason) {
    case Reason::EmptyFile:
    case Reason::EmptyConversion:
        return "empty_image";
    case Reason::LooksLikeIntelHex:
    case Reason::LooksLikeElf:
        break;
    }
    return "looks_like_other_format";
}

// Checks the operands, prepares the image once, asks each device for its flash size unless --force
// is given, uploads to the devices that pass, and reports all of them in operand order.
int run(const ParsedArguments& args, Console& console) {
    const auto& operands = args.operands();
    // At least one device and the file are needed; the last operand is always taken as the file.
    if (operands.size() < 2)
        throw UsageError(TextId::NeedsDevicesAndFile, {"firmware"});
    // Every operand before the last is a device address, checked and deduplicated; a bad one
    // throws UsageError before anything is read or sent.
    const std::vector<std::string> ips = deviceAddresses({operands.begin(), operands.end() - 1});
    const std::string file = operands.back();

    const Language language = console.language;
    std::shared_ptr<const std::vector<std::uint8_t>> image;
    try {
        // The work folder lives only in this try block, so converted files are gone before any
        // upload starts.
        PrivateWorkFolder work;
        const FirmwarePreparation preparation(applicationFolder(), work.path(), language);
        // Closed before the work folder goes.
        const PreparedFirmware prepared = preparation.prepare(
            file, args.has("--force") ? firmware::LookAlikes::Send : firmware::LookAlikes::Refuse);
        // Order of checks: conversion failure, then refusal, then size, so a failed conversion is
        // never reported as too large.
        if (prepared.failure)
            return reportFailure(file, "conversion_failed",
                                 conversionFailureText(*prepared.failure, language),
                                 Json::object().set("file", file), console);
        if (prepared.refusal)
            return reportFailure(file, refusalOutcome(*prepared.refusal),
                                 refusalLine(*prepared.refusal, language),
                                 Json::object().set("file", file), console);
        // kMaxUploadSize is a limit on any upload, applied before the stream is read into memory.
        if (prepared.stream->size() > kMaxUploadSize)
            return reportFailure(file, "too_large", tooLargeText(prepared.stream->size(), language),
                                 Json::object().set("file", file), console);
        // Read once, then sent to every device from memory; the work folder can go.
        image = std::make_shared<const std::vector<std::uint8_t>>(
            readWholeStream(*prepared.stream, file, language));
    } catch (const std::exception& e) {
        return reportFailure({}, "file_failed", e.what(), Json::object().set("file", file),
                             console);
    }

    // outcomes has one slot per operand device, so devices refused here and devices uploaded to
    // keep their command-line order.
    std::vector<DeviceOutcome> outcomes(ips.size());
    std::vector<DeviceUpload> uploads;
    std::vector<std::size_t> uploadSlots;
    std::map<std::string, std::uint32_t> flashSizes;
    // With --force this map stays empty, and the checks below are skipped too.
    if (!args.has("--force"))
        flashSizes = announcedFlashSizes(ips, kFlashSizeWaitMs);
    for (std::size_t i = 0; i < ips.size(); ++i) {
        DeviceOutcome& outcome = outcomes[i];
        outcome.ip = ips[i];
        outcome.size = image->size();
        if (!args.has("--force")) {
            const auto flash = flashSizes.find(ips[i]);
            // A device with no announce within kFlashSizeWaitMs is not sent anything; its outcome
            // stays not ok.
            if (flash == flashSizes.end()) {
                outcome.outcome = "no_answer";
                outcome.text = text(TextId::NoAnswer, language);
                continue;
            }
            // Example: a 40000-byte image and an announced flash of 32768 gives larger_than_flash
            // for that device only.
            if (image->size() > flash->second) {
                outcome.outcome = "larger_than_flash";
                outcome.text = imageTooLargeForFlashText(image->size(), flash->second, language);
                continue;
            }
        }
        // Each upload reads from its own stream over the one shared image in memory.
        uploads.push_back({ips[i], std::make_unique<SharedBytesStream>(image)});
        // uploadSlots[k] is the outcomes index of the k-th upload. With devices A, B and C and no
        // answer from B, the uploads are A and C and the slots are [0, 2].
        uploadSlots.push_back(i);
    }

    std::vector<std::string> labels;
    for (const DeviceUpload& upload : uploads)
        labels.push_back(upload.ip);
    // The board draws only when there is at least one upload; if every device was refused, no
    // progress rows are drawn.
    ProgressBoard board(console.err, console.progressOnTerminal && !uploads.empty(),
                        console.terminalColumns, labels);
    const std::vector<UploadReport> reports = runSideBySide(
        std::move(uploads), proto::kCmdFirmware, board, console.decimalSeparator, language);
    // reports[k] is written into the slot of the k-th upload, replacing the empty outcome that was
    // set up in the loop above.
    for (std::size_t k = 0; k < reports.size(); ++k)
        outcomes[uploadSlots[k]] = outcomeOf(reports[k], language);

    // The exit code is 1 whenever any device was refused above or failed its upload.
    return reportOutcomes(outcomes, Json::object().set("file", file).set("size", image->size()),
                          console);
}

} // namespace

Command firmwareCommand() {
    return {"firmware",
            "upload a firmware image (.bin, .hex, .elf) to devices",
            kHelp,
            {{"--force"}},
            run};
}

} // namespace zelk::cli
