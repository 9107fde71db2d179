/*
 * Builds the names and paths the firmware command uses from plain strings: folders are joined with
 * the system's separator, the input format follows the path's ending, and the converter is chosen
 * between the application folder and the PATH. Two filesystem calls make the work folder and
 * delete its old image, their errors ignored. openUploadStream refuses a path that exists but is
 * not a regular file before handing it to FileStream.
 */
#include "firmware_files.h"

#include "source_file.h"
#include "user_texts.h"
#include "utf8_path.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace zelk::firmware {

namespace fs = std::filesystem;

namespace {

// end is lower-case; A to Z in text count as a to z, every other byte as it stands.
bool endsWithIgnoringCase(const std::string& text, const std::string& end) {
    // A text shorter than the ending cannot hold it, and this check keeps the subtraction below
    // from wrapping round.
    if (text.size() < end.size())
        return false;
    const std::size_t from = text.size() - end.size();
    for (std::size_t i = 0; i < end.size(); ++i) {
        char c = text[from + i];
        // Only ASCII A to Z is folded, and end is compared as given, so it must already be
        // lower-case: ".HEX" becomes ".hex" and matches, while ".Hex" passed as end never matches.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != end[i])
            return false;
    }
    return true;
}

bool isSeparator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// folder and name with one separator between them, the system's own.
std::string joined(const std::string& folder, const std::string& name) {
    // A folder that already ends in a separator gets none added, so "C:\" and "x.bin" give
    // "C:\x.bin", not "C:\\x.bin".
    if (!folder.empty() && isSeparator(folder.back()))
        return folder + name;
#ifdef _WIN32
    return folder + "\\" + name;
#else
    return folder + "/" + name;
#endif
}

} // namespace

std::string applicationFolderOf(const std::string& executablePath) {
    // Scans from the end; i counts the bytes up to and including the one tested, so
    // "/usr/bin/zelk" gives "/usr/bin/", and a bare name with no separator gives an empty folder.
    for (std::size_t i = executablePath.size(); i > 0; --i) {
        if (isSeparator(executablePath[i - 1]))
            return executablePath.substr(0, i);
    }
    return {};
}

std::string workFolderIn(const std::string& homeFolder) {
    return joined(homeFolder, kWorkFolderName);
}

void makeWorkFolder(const std::string& workFolder) {
    std::error_code ignored;
    fs::create_directory(pathFromUtf8(workFolder), ignored);
}

std::string convertedImagePath(const std::string& workFolder) {
    return joined(workFolder, kConvertedImageName);
}

void deleteStaleImage(const std::string& workFolder) {
    std::error_code ignored;
    fs::remove(pathFromUtf8(convertedImagePath(workFolder)), ignored);
}

std::string inputFormatOf(const std::string& path) {
    if (endsWithIgnoringCase(path, ".hex"))
        return kHexFormat;
    if (endsWithIgnoringCase(path, ".elf"))
        return kElfFormat;
    return {};
}

std::string converterFileName() {
#ifdef _WIN32
    return std::string(kConverterBaseName) + ".exe";
#else
    return kConverterBaseName;
#endif
}

std::string chooseConverter(const std::string& applicationFolder,
                            const std::optional<std::string>& onPath) {
    const std::string own = joined(applicationFolder, converterFileName());
    std::error_code ec;
    // The error_code form makes an unreadable path count as "not there" instead of throwing.
    if (fs::is_regular_file(pathFromUtf8(own), ec))
        return own;
#ifndef _WIN32
    if (onPath && !onPath->empty())
        return *onPath;
#else
    (void)onPath;
#endif
    return own;
}

std::vector<std::string> converterArguments(const std::string& inputFormat,
                                            const std::string& sourcePath,
                                            const std::string& outputPath) {
    return {"-I", inputFormat, "-O", "binary", sourcePath, outputPath};
}

std::string commandLineText(const std::string& program, const std::vector<std::string>& args) {
    auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
    std::string line = quoted(program);
    for (const std::string& arg : args) {
        // Only an argument holding a slash, backslash or space is quoted: "-I" and "binary" stay
        // bare, "/tmp/a b.hex" becomes "\"/tmp/a b.hex\"".
        const bool isPath = arg.find_first_of("/\\ ") != std::string::npos;
        line += " " + (isPath ? quoted(arg) : arg);
    }
    return line;
}

std::unique_ptr<UploadStream> openUploadStream(const std::string& path, Language language) {
    // A FIFO or device would block the opening or never end; only plain files are sent.
    std::error_code ec;
    const fs::file_status status = fs::status(pathFromUtf8(path), ec);
    // A path that does not exist, or whose status cannot be read, passes this check; FileStream's
    // own opening then reports why it fails.
    if (!ec && fs::exists(status) && !fs::is_regular_file(status))
        throw std::runtime_error(
            text(TextId::FileOpenFailed, language, {path, text(TextId::NotRegularFile, language)}));
    return std::make_unique<FileStream>(path, language);
}

} // namespace zelk::firmware
