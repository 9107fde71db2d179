// Where Windows differs: paths of the workstation travel as UTF-8 text and reach the file
// system through the wide-character API; the converter is "avr-objcopy.exe"; both "\" and
// "/" separate folders; the work folder lives in the user's profile.
#include "firmware_content.h"
#include "firmware_files.h"
#include "upload_stream.h"
#include "utf8_path.h"
#include "windows_temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
namespace fw = zelk::firmware;
using zelk::pathFromUtf8;
using zelk::utf8Of;
using zelk::test::WindowsTempDir;

namespace {

// Sizes the buffer from stream.size(), reads once and shrinks it to the count read returns, so a
// short read shows up as a shorter string instead of trailing zero bytes.
std::string readAll(zelk::UploadStream& stream) {
    std::string bytes(static_cast<std::size_t>(stream.size()), '\0');
    const std::size_t n = stream.read(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
    bytes.resize(n);
    return bytes;
}

} // namespace

// A user profile such as C:\Users\Иван makes every path of the work folder non-ASCII.
TEST(WindowsPaths, FirmwareFileWithCyrillicPathOpensAndReads) {
    WindowsTempDir dir;
    const std::string content = "\x0C\x94\x34\x00 firmware";
    // The folders below the temporary folder are made through the path API, and utf8Of turns the
    // returned path into the UTF-8 text that the code under test takes, so Cyrillic must survive
    // the trip from UTF-8 to the wide-character open.
    const fs::path file = dir.write("Иван/.Zelk/firmware.bin", content);
    const std::string utf8 = utf8Of(file);

    zelk::FileStream stream(utf8);
    // The size must be the byte count of the content, which shows the Cyrillic path reached the
    // real file.
    EXPECT_EQ(content.size(), stream.size());
    EXPECT_EQ(content, readAll(stream));

    // The same UTF-8 text given to the factory must give a stream over the same bytes as the
    // direct FileStream.
    const std::unique_ptr<zelk::UploadStream> opened = fw::openUploadStream(utf8);
    EXPECT_EQ(content, readAll(*opened));
}

// Windows users write endings in capitals as often as not.
TEST(WindowsPaths, FirmwareEndingsInAnyCaseChooseTheConversion) {
    // The ending is matched without regard to case, so ".HEX" and ".Hex" both pick Intel hex
    // input.
    EXPECT_EQ("ihex", fw::inputFormatOf("C:\\FW\\MAIN.HEX"));
    EXPECT_EQ("ihex", fw::inputFormatOf("C:\\fw\\fw.Hex"));
    EXPECT_EQ("elf32-avr", fw::inputFormatOf("D:\\Прошивки\\PROG.ELF"));
    // Only the file name's own ending counts: a folder named OLD.HEX above a .BIN file must not
    // make the path look like Intel hex.
    EXPECT_EQ("", fw::inputFormatOf("C:\\OLD.HEX\\MAIN.BIN"));
}

TEST(WindowsPaths, HexTextInABinFileIsRefusedAndAnEmptyFileToo) {
    WindowsTempDir dir;
    // The .BIN file holds a line of Intel hex text, so only its content, not its name, can give it
    // away.
    const std::string hex = utf8Of(dir.write("Прошивки/FW.BIN", ":00000001FF\r\n"));
    const std::string empty = utf8Of(dir.write("Прошивки/empty.bin", ""));
    const auto hexStream = fw::openUploadStream(hex);
    // With LookAlikes::Refuse, hex-looking content under a binary name is refused with its own
    // reason.
    const auto refusal = fw::refusalOf(*hexStream, hex, false, fw::LookAlikes::Refuse);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(fw::FirmwareRefusal::Reason::LooksLikeIntelHex, refusal->reason);
    // Looking at the content must leave the stream at position 0, or a send that follows would
    // start past the first bytes.
    EXPECT_EQ(0u, hexStream->position());
    // With LookAlikes::Send, the same look-alike passes.
    EXPECT_FALSE(fw::refusalOf(*hexStream, hex, false, fw::LookAlikes::Send).has_value());
    const auto emptyStream = fw::openUploadStream(empty);
    // An empty file is refused even under Send: the look-alike choice does not cover emptiness.
    const auto none = fw::refusalOf(*emptyStream, empty, false, fw::LookAlikes::Send);
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(fw::FirmwareRefusal::Reason::EmptyFile, none->reason);
}

TEST(WindowsPaths, MissingFileNamesItsPathInUtf8) {
    WindowsTempDir dir;
    // The path is built as text with a backslash and a Cyrillic name that is never created.
    const std::string missing = dir.utf8() + "\\прошивка.bin";
    try {
        zelk::FileStream stream(missing);
        FAIL() << "opened a file that does not exist";
    } catch (const std::runtime_error& e) {
        // The error text must hold the path exactly as the UTF-8 that was given, so the user sees
        // the Cyrillic name as typed.
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
}

TEST(WindowsPaths, ConverterIsTheExeInTheApplicationFolder) {
    EXPECT_EQ("avr-objcopy.exe", fw::converterFileName());
    WindowsTempDir dir;
    // The folder text ends in a backslash, as applicationFolderOf gives it, so the converter's
    // path is a plain concatenation.
    const std::string appFolder = utf8Of(dir.makeFolder("Программа")) + "\\";
    // Not there yet: the application folder's path all the same, never one from the PATH.
    EXPECT_EQ(appFolder + "avr-objcopy.exe",
              fw::chooseConverter(appFolder, std::string("C:/tools/avr-objcopy.exe")));
    // Any content makes the file exist; with no candidate from the PATH, the copy in the
    // application folder is chosen.
    dir.write("Программа/avr-objcopy.exe", "MZ");
    EXPECT_EQ(appFolder + "avr-objcopy.exe", fw::chooseConverter(appFolder, std::nullopt));
}

// One executable path and the folder expected from it, trailing separator included.
struct FolderCase {
    const char* executable;
    const char* folder;
};

class ApplicationFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(ApplicationFolder, UpToAndIncludingTheLastSeparatorOfEitherKind) {
    EXPECT_EQ(GetParam().folder, fw::applicationFolderOf(GetParam().executable));
}

// The cases cover backslashes only, slashes only, both mixed (the last one of either kind wins), a
// Cyrillic folder, and a bare file name, which gives an empty folder.
INSTANTIATE_TEST_SUITE_P(
    Separators, ApplicationFolder,
    ::testing::Values(
        FolderCase{"C:\\Program Files\\Zelk\\zelk-tool.exe", "C:\\Program Files\\Zelk\\"},
        FolderCase{"C:/Program Files/Zelk/zelk-tool.exe", "C:/Program Files/Zelk/"},
        FolderCase{"C:/Program Files\\Zelk/bin\\zelk-tool.exe", "C:/Program Files\\Zelk/bin\\"},
        FolderCase{"D:\\Утилиты\\zelk-tool.exe", "D:\\Утилиты\\"},
        FolderCase{"zelk-tool.exe", ""}));

// The work folder goes into the profile folder of the user, as Windows names it.
TEST(WindowsPaths, WorkFolderIsMadeInTheUserProfile) {
    const char* profile = std::getenv("USERPROFILE");
    ASSERT_NE(nullptr, profile) << "Windows gives every process USERPROFILE";
    const std::string work = fw::workFolderIn(profile);
    // The work folder is the profile text with "\.Zelk" appended, joined by a backslash.
    EXPECT_EQ(std::string(profile) + "\\.Zelk", work);
    fw::makeWorkFolder(work);
    // The check converts the UTF-8 text back to a path, so a folder made under a wrongly decoded
    // name would not be found.
    EXPECT_TRUE(fs::is_directory(pathFromUtf8(work)));
}

TEST(WindowsPaths, StaleImageInACyrillicWorkFolderIsDeleted) {
    WindowsTempDir dir;
    const std::string profile = utf8Of(dir.makeFolder("Иван"));
    const std::string work = fw::workFolderIn(profile);
    fw::makeWorkFolder(work);
    ASSERT_TRUE(fs::is_directory(pathFromUtf8(work)));
    // Writes a file at the name the converted image takes in the Cyrillic work folder; the next
    // assertion confirms convertedImagePath names that file.
    dir.write("Иван/.Zelk/firmware.bin", "old");
    const fs::path image = pathFromUtf8(fw::convertedImagePath(work));
    ASSERT_TRUE(fs::exists(image)) << fw::convertedImagePath(work);
    // deleteStaleImage must remove that file when it is given only the work folder's UTF-8 text.
    fw::deleteStaleImage(work);
    EXPECT_FALSE(fs::exists(image));
}
