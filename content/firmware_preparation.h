// What the firmware command does between the file dialog and the upload: the stale image
// is deleted, a HEX or ELF file is converted by avr-objcopy into "firmware.bin" in the
// work folder (on the calling thread, with no time-out), and the file to upload is opened.
#pragma once

#include "firmware_content.h"
#include "upload_stream.h"
#include "user_texts.h"

#include <memory>
#include <optional>
#include <string>

namespace zelk {

// Why a conversion failed: a non-zero exit code, a crash, exit code 0 without
// "firmware.bin", or an old "firmware.bin" that could not be deleted (the converter is then
// not run, so that an old image is never taken for the new one).
struct ConversionFailure {
    int exitCode = 0;
    bool crashed = false;
    bool outputMissing = false;
    std::string staleImageError; // why the old image could not be deleted
    std::string errorOutput;     // what the converter wrote to its error output
    // The body of the error box: the exit code (or the crash, or the missing file) and the
    // converter's error output. The status line then shows TextId::ConversionFailed.
    std::string messageText(Language language = Language::Russian) const;
};

// Either the stream to upload, a conversion failure, or a refusal of what the file holds
// (empty, or a look-alike of HEX or ELF sent as a plain image); nothing is to be sent
// unless the stream is there.
struct PreparedFirmware {
    std::unique_ptr<UploadStream> stream;
    std::optional<ConversionFailure> failure;
    std::optional<firmware::FirmwareRefusal> refusal;
};

class FirmwarePreparation {
  public:
    // applicationFolder ends with a separator; workFolder holds "firmware.bin". Failures are
    // told in language.
    FirmwarePreparation(std::string applicationFolder, std::string workFolder,
                        Language language = Language::Russian);

    // Before the dialog: deletes a "firmware.bin" left by an earlier command.
    void deleteStaleImage() const;

    // After the dialog: converts a ".hex" or ".elf" file and opens "firmware.bin", or opens
    // any other file unchanged, and refuses an empty image or a look-alike (unless
    // lookAlikes says to send it). Throws std::runtime_error naming the command line and
    // the system's error text when the converter cannot be started, and naming the path
    // when the file to upload cannot be opened.
    PreparedFirmware prepare(const std::string& chosenPath,
                             firmware::LookAlikes lookAlikes = firmware::LookAlikes::Refuse) const;

    // The converter that prepare() runs.
    std::string converterProgram() const;

  private:
    std::string applicationFolder_;
    std::string workFolder_;
    Language language_;
};

} // namespace zelk
