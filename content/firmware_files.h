// The files and names of the firmware command: the application and work folders, the
// converted image, the input format chosen from the file's path, and the converter's
// command line. Plain C++; the converter itself is run by FirmwarePreparation.
#pragma once

#include "upload_stream.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelk::firmware {

inline constexpr const char* kWorkFolderName = ".Zelk";
inline constexpr const char* kConvertedImageName = "firmware.bin";
inline constexpr const char* kConverterBaseName = "avr-objcopy";
inline constexpr const char* kHexFormat = "ihex";
// avr-objcopy refuses a bare "elf" as input format; this is its name for AVR ELF files.
inline constexpr const char* kElfFormat = "elf32-avr";

// The folder of the executable: its path up to and including the last separator.
std::string applicationFolderOf(const std::string& executablePath);
// ".Zelk" directly inside the user's home folder.
std::string workFolderIn(const std::string& homeFolder);
// Makes the work folder as one folder level; every failure is ignored (it may exist).
void makeWorkFolder(const std::string& workFolder);

std::string convertedImagePath(const std::string& workFolder);
// Deletes a "firmware.bin" left in the work folder; a failed deletion is ignored.
void deleteStaleImage(const std::string& workFolder);

// "ihex" for a path ending in ".hex", "elf32-avr" for one ending in ".elf", empty for a
// plain image. The ending's letters count in either case (".HEX", ".Elf"): a HEX or ELF
// file must never reach a board unconverted. The window and zelk both ask this one.
std::string inputFormatOf(const std::string& path);

// The converter's file name: "avr-objcopy", with ".exe" on Windows.
std::string converterFileName();
// The converter to run: the one in the application folder when it is there; otherwise,
// outside Windows, the one found on the PATH (onPath); otherwise the application folder's,
// so that the failure to start names the place where it belongs.
std::string chooseConverter(const std::string& applicationFolder,
                            const std::optional<std::string>& onPath);
// The six arguments: -I format -O binary source output.
std::vector<std::string> converterArguments(const std::string& inputFormat,
                                            const std::string& sourcePath,
                                            const std::string& outputPath);
// The command line as one text for messages, the program and paths in double quotes.
std::string commandLineText(const std::string& program, const std::vector<std::string>& args);

// The file to upload, opened read-only at its first byte. Throws std::runtime_error naming
// the path when it cannot be opened.
std::unique_ptr<UploadStream> openUploadStream(const std::string& path,
                                               Language language = Language::Russian);

} // namespace zelk::firmware
