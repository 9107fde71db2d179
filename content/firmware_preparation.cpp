/*
 * Prepares the firmware to upload: a path with a HEX or ELF ending is converted by an external
 * process into the work folder's image, any other path is opened as it stands, and either stream
 * is judged by refusalOf before it is handed back. In the returned PreparedFirmware exactly one of
 * stream, failure or refusal is set. A converter that does not start, or a file that cannot be
 * opened, throws instead. messageText turns a ConversionFailure into the error box's body.
 */
#include "firmware_preparation.h"

#include "firmware_files.h"
#include "utf8_path.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace zelk {

namespace fs = std::filesystem;

namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

std::string trimmedLines(std::string text) {
    // Only trailing newlines, carriage returns and spaces are removed, so "error\r\n" becomes
    // "error"; leading text is kept.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Deletes the old image; the reason when it is still there afterwards.
std::string removeOldImage(const std::string& imagePath, Language language) {
    std::error_code ec;
    const fs::path path = pathFromUtf8(imagePath);
    fs::remove(path, ec);
    std::error_code existsEc;
    // Success means the file is gone, whatever remove reported; the message prefers remove's own
    // error and falls back to the existence check's.
    if (!fs::exists(path, existsEc) && !existsEc)
        return {};
    return text(TextId::StaleImageNotDeleted, language,
                {imagePath, ec ? ec.message() : existsEc.message()});
}

// Keeps the stream only when what it holds may be sent.
PreparedFirmware judged(std::unique_ptr<UploadStream> stream, const std::string& chosenPath,
                        bool converted, firmware::LookAlikes lookAlikes) {
    PreparedFirmware result;
    // When refused, the stream is dropped here with the result, so the file is closed and nothing
    // can be sent from it.
    result.refusal = firmware::refusalOf(*stream, chosenPath, converted, lookAlikes);
    if (!result.refusal)
        result.stream = std::move(stream);
    return result;
}

} // namespace

std::string ConversionFailure::messageText(Language language) const {
    const std::string converter = firmware::kConverterBaseName;
    std::string message;
    // The order fixes which cause is shown: a stale image first, then a crash, then missing
    // output; exitCode is only read when none of these is set.
    if (!staleImageError.empty())
        message = staleImageError;
    else if (crashed)
        message = text(TextId::ConverterCrashed, language, {converter});
    else if (outputMissing)
        message =
            text(TextId::ConverterNoOutput, language, {converter, firmware::kConvertedImageName});
    else
        message = text(TextId::ConverterExitCode, language, {converter, std::to_string(exitCode)});
    // The converter's error output follows after a blank line; it is empty when the converter
    // never ran because of a stale image.
    if (!errorOutput.empty())
        message += "\n\n" + errorOutput;
    return message;
}

FirmwarePreparation::FirmwarePreparation(std::string applicationFolder, std::string workFolder,
                                         Language language)
    : applicationFolder_(std::move(applicationFolder)), workFolder_(std::move(workFolder)),
      language_(language) {}

void FirmwarePreparation::deleteStaleImage() const {
    firmware::deleteStaleImage(workFolder_);
}

std::string FirmwarePreparation::converterProgram() const {
    std::optional<std::string> onPath;
#ifndef _WIN32
    // On Windows onPath stays empty, so only the application folder's converter is used.
    const QString found = QStandardPaths::findExecutable(qt(firmware::kConverterBaseName));
    if (!found.isEmpty())
        onPath = found.toStdString();
#endif
    return firmware::chooseConverter(applicationFolder_, onPath);
}

PreparedFirmware FirmwarePreparation::prepare(const std::string& chosenPath,
                                              firmware::LookAlikes lookAlikes) const {
    PreparedFirmware result;
    const std::string format = firmware::inputFormatOf(chosenPath);
    // No conversion: converted is false, so a refusal is judged against the chosen file itself.
    if (format.empty())
        return judged(firmware::openUploadStream(chosenPath, language_), chosenPath, false,
                      lookAlikes);

    const std::string output = firmware::convertedImagePath(workFolder_);
    // The old image must be gone before the converter runs; otherwise the existence check after a
    // zero exit could take it for new output.
    if (std::string stale = removeOldImage(output, language_); !stale.empty()) {
        result.failure = ConversionFailure{};
        result.failure->staleImageError = std::move(stale);
        return result;
    }

    const std::string program = converterProgram();
    const std::vector<std::string> args = firmware::converterArguments(format, chosenPath, output);
    QStringList arguments;
    for (const std::string& arg : args)
        arguments << qt(arg);

    // An argument list, no shell: each path arrives as one argument whatever it holds.
    QProcess process;
    process.setProgram(qt(program));
    process.setArguments(arguments);
    // Standard input is the null device, so a converter that reads it gets end of file at once;
    // standard output is discarded and only the error output is kept.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    // -1 waits with no time-out; the calling thread is blocked until the process starts or fails
    // to.
    if (!process.waitForStarted(-1)) {
        throw std::runtime_error(
            text(TextId::ConverterNotStarted, language_,
                 {firmware::commandLineText(program, args), process.errorString().toStdString()}));
    }
    // The result is not checked here; the exit status and exit code read below tell what happened.
    process.waitForFinished(-1);

    ConversionFailure failure;
    failure.errorOutput =
        trimmedLines(QString::fromLocal8Bit(process.readAllStandardError()).toStdString());
    if (process.exitStatus() != QProcess::NormalExit) {
        failure.crashed = true;
    } else if (process.exitCode() != 0) {
        failure.exitCode = process.exitCode();
    } else {
        std::error_code ec;
        // An exit code of 0 is not enough on its own: the image must exist, and an error while
        // checking counts as missing output.
        if (fs::exists(pathFromUtf8(output), ec))
            return judged(firmware::openUploadStream(output, language_), chosenPath, true,
                          lookAlikes);
        failure.outputMissing = true;
    }
    result.failure = std::move(failure);
    return result;
}

} // namespace zelk
