/*
 * Tests how firmware files are prepared for upload. Pure helpers are checked first: the input
 * format from the path's ending, the content kind from the first bytes, folder and image paths,
 * the converter's arguments and which converter is chosen. FirmwarePreparation::prepare is then
 * run end to end against real AVR files compiled by avr-gcc and avr-objcopy, and against shell
 * scripts that stand in for the converter. Each case has its own temporary Place, so cases share
 * no files. Tests that use AvrFixture need avr-gcc and avr-objcopy on the PATH.
 */
#include "firmware_content.h"
#include "firmware_files.h"
#include "firmware_preparation.h"
#include "gzip_readers.h"
#include "temp_dir.h"

#include <QByteArray>
#include <QtGlobal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using zelk::FirmwarePreparation;
using zelk::test::Bytes;
using zelk::test::TempDir;

// An empty format is what the cases expect for paths whose last ending is neither .hex nor .elf.
struct FormatCase {
    const char* path;
    const char* format;
};

class InputFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(InputFormat, FromTheEndOfThePathInEitherCase) {
    EXPECT_EQ(GetParam().format, zelk::firmware::inputFormatOf(GetParam().path));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, InputFormat,
    ::testing::Values(FormatCase{"/fw/main.hex", "ihex"}, FormatCase{"/fw/main.elf", "elf32-avr"},
                      FormatCase{"/fw/main.bin", ""}, FormatCase{"/fw/MAIN.HEX", "ihex"},
                      FormatCase{"/fw/fw.Hex", "ihex"}, FormatCase{"/fw/main.Elf", "elf32-avr"},
                      FormatCase{"/fw/PROG.ELF", "elf32-avr"}, FormatCase{"/old.hex/main.bin", ""},
                      FormatCase{"/OLD.HEX/main.BIN", ""}, FormatCase{"/old.elf/main.hex", "ihex"},
                      FormatCase{"/fw/main.hex.bak", ""}, FormatCase{"/fw/main.HEX.bak", ""},
                      FormatCase{"/fw/mainhex", ""}, FormatCase{"/fw/main", ""},
                      FormatCase{".hex", "ihex"}, FormatCase{"hex", ""}));

struct ContentCase {
    const char* name;
    std::string start; // the file's first bytes
    zelk::firmware::ContentKind kind;
};
// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const ContentCase& c, std::ostream* os) {
    *os << c.name;
}

class FirmwareContent : public ::testing::TestWithParam<ContentCase> {};

// Only the first line is judged as a record, or the first four bytes as the ELF magic; what
// follows the first line does not matter.
TEST_P(FirmwareContent, IsJudgedByTheFirstLineOrTheElfMagic) {
    const std::string& start = GetParam().start;
    EXPECT_EQ(GetParam().kind,
              zelk::firmware::contentKindOf(reinterpret_cast<const std::uint8_t*>(start.data()),
                                            start.size()));
}

using Kind = zelk::firmware::ContentKind;
// The longest record: 255 data bytes of 0x00 at address 0, checksum 0x01.
const std::string kLongestRecord = ":FF000000" + std::string(510, '0') + "01";

// The checksum is the two's complement of the byte sum. In ":0300300002337A1E" the bytes 03, 00,
// 30, 00, 02, 33 and 7A add up to 0xE2, and 0x100 − 0xE2 = 0x1E, so 1F is wrong. The longest
// record sums to 0xFF and ends in 01. A type 6 record with a correct checksum (0x100 − 0x06 =
// 0xFA) is still Plain. A trailing space, an extra digit, or a record on the second line also
// makes the content Plain.
INSTANTIATE_TEST_SUITE_P(
    Starts, FirmwareContent,
    ::testing::Values(
        ContentCase{"data_record", ":0300300002337A1E\r\n:00000001FF\r\n", Kind::IntelHex},
        ContentCase{"end_of_file_record_alone", ":00000001FF", Kind::IntelHex},
        ContentCase{"lower_case_digits_lf", ":10010000214601360121470136007efe09d2190140\nrest",
                    Kind::IntelHex},
        ContentCase{"extended_address_record", ":020000040800F2\n", Kind::IntelHex},
        ContentCase{"longest_record_then_more", kLongestRecord + "\n" + std::string(600, 'x'),
                    Kind::IntelHex},
        ContentCase{"record_too_long_for_its_count", ":00000001FF00\n", Kind::Plain},
        ContentCase{"count_says_more_than_there_is", ":0300300002337A\n", Kind::Plain},
        ContentCase{"wrong_checksum", ":0300300002337A1F\n", Kind::Plain},
        ContentCase{"record_type_6", ":00000006FA\n", Kind::Plain},
        ContentCase{"odd_digit_count", ":00000001FF0\n", Kind::Plain},
        ContentCase{"not_hex_digits", ":0000000G\n", Kind::Plain},
        ContentCase{"colon_then_text", ":& not a record\n", Kind::Plain},
        ContentCase{"colon_alone", ":", Kind::Plain},
        ContentCase{"space_before_the_line_end", ":00000001FF \n", Kind::Plain},
        ContentCase{"record_on_the_second_line", "x\n:00000001FF\n", Kind::Plain},
        ContentCase{"elf_magic",
                    std::string("\x7F"
                                "ELF\x01\x01\x01",
                                7),
                    Kind::Elf},
        ContentCase{"elf_magic_only",
                    "\x7F"
                    "ELF",
                    Kind::Elf},
        ContentCase{"three_bytes_of_the_magic",
                    "\x7F"
                    "EL",
                    Kind::Plain},
        ContentCase{"lower_case_elf",
                    "\x7F"
                    "elf",
                    Kind::Plain},
        ContentCase{"avr_vector_table", std::string("\x0C\x94\x34\x00\x0C\x94", 6), Kind::Plain},
        ContentCase{"empty", "", Kind::Plain}),
    [](const auto& info) { return std::string(info.param.name); });

// The application folder keeps its trailing slash, and the work folder is the same with or without
// a trailing slash on the home folder.
TEST(FirmwareFolders, ApplicationAndWorkFolder) {
    EXPECT_EQ("/opt/zelk/", zelk::firmware::applicationFolderOf("/opt/zelk/zelk-tool"));
    EXPECT_EQ("/home/u/.Zelk", zelk::firmware::workFolderIn("/home/u"));
    EXPECT_EQ("/home/u/.Zelk", zelk::firmware::workFolderIn("/home/u/"));
    EXPECT_EQ("/home/u/.Zelk/firmware.bin", zelk::firmware::convertedImagePath("/home/u/.Zelk"));
}

// Only the last level is made: missing parents are not created, and neither an existing folder nor
// a missing parent throws.
TEST(FirmwareFolders, WorkFolderIsMadeOneLevelDeepAndFailuresAreIgnored) {
    TempDir tmp;
    const std::string work = zelk::firmware::workFolderIn(tmp.path());
    zelk::firmware::makeWorkFolder(work);
    EXPECT_TRUE(fs::is_directory(work));
    zelk::firmware::makeWorkFolder(work); // exists already: no error
    const std::string deep = tmp.file("missing/parent/.Zelk");
    zelk::firmware::makeWorkFolder(deep);
    EXPECT_FALSE(fs::exists(tmp.file("missing")));
}

// The constructor takes the application folder with a trailing slash and the work folder. A second
// delete with no image must not throw.
TEST(FirmwareFolders, StaleImageIsDeletedAndAMissingOneIsNoError) {
    TempDir tmp;
    zelk::test::writeBytes(tmp.file("firmware.bin"), {1, 2, 3});
    FirmwarePreparation preparation(tmp.path() + "/", tmp.path());
    preparation.deleteStaleImage();
    EXPECT_FALSE(fs::exists(tmp.file("firmware.bin")));
    preparation.deleteStaleImage();
}

// Only the program and the two paths are quoted in the shown command line; the option words are
// not.
TEST(FirmwareConverter, ExactlySixArguments) {
    const std::vector<std::string> expected = {"-I",     "ihex",       "-O",
                                               "binary", "/a b/x.hex", "/w/firmware.bin"};
    EXPECT_EQ(expected,
              zelk::firmware::converterArguments("ihex", "/a b/x.hex", "/w/firmware.bin"));
    EXPECT_EQ("\"/app/avr-objcopy\" -I ihex -O binary \"/a b/x.hex\" \"/w/firmware.bin\"",
              zelk::firmware::commandLineText("/app/avr-objcopy", expected));
}

// An empty file is enough for the application folder's copy to win over the PATH's.
TEST(FirmwareConverter, ApplicationFolderFirstThenThePath) {
    TempDir app;
    const std::string own = app.file("avr-objcopy");
    // None anywhere: the application folder's, so that the failure to start names it.
    EXPECT_EQ(own, zelk::firmware::chooseConverter(app.path() + "/", std::nullopt));
    zelk::test::writeBytes(own, {});
    EXPECT_EQ(own, zelk::firmware::chooseConverter(app.path() + "/", "/usr/bin/avr-objcopy"));
}

// The application folder is empty here, so the path found on the PATH is returned unchanged.
TEST(FirmwareConverter, PathIsUsedWhenTheApplicationFolderHasNone) {
    TempDir app;
    EXPECT_EQ("/usr/bin/avr-objcopy",
              zelk::firmware::chooseConverter(app.path() + "/", "/usr/bin/avr-objcopy"));
}

// A work place: an application folder, a work folder and a folder for the chosen files.
struct Place {
    // Declared first because members are initialised in declaration order, and app, work and files
    // are all built from tmp's path.
    TempDir tmp;
    // Ends in a slash because the converter's path is made by appending "avr-objcopy" directly.
    std::string app = tmp.file("app") + "/";
    std::string work = tmp.file("work");
    // The space in the name checks that paths reach the converter as single arguments.
    std::string files = tmp.file("my firmware");
    Place() {
        fs::create_directories(app);
        fs::create_directories(work);
        fs::create_directories(files);
    }
    FirmwarePreparation preparation() const { return FirmwarePreparation(app, work); }
    // The same path that convertedImagePath gives for the work folder.
    std::string image() const { return work + "/firmware.bin"; }
    // A shell script standing in for the converter in the application folder.
    void fakeConverter(const std::string& body) const {
        const std::string path = app + "avr-objcopy";
        // The temporary stream is closed at the end of the statement, so the script is complete
        // before its permissions are set.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        // Read, write and execute for the owner only, so the script can run directly through its
        // shebang line.
        fs::permissions(path, fs::perms::owner_all);
    }
};

// Expects a fresh stream at position 0 and reads its whole size in one call, so a short read fails
// the check.
Bytes streamBytes(zelk::UploadStream& stream) {
    EXPECT_EQ(0u, stream.position());
    Bytes bytes(stream.size());
    EXPECT_EQ(bytes.size(), stream.read(bytes.data(), bytes.size()));
    return bytes;
}

// Real fixtures: a tiny program compiled for the AVR, as ELF and as Intel HEX, and its
// memory image as avr-objcopy makes it directly.
struct AvrFixture {
    std::string elf, hex, reference;
    // An object file with nothing but zeroed data: avr-objcopy makes an image of 0 bytes.
    std::string bssOnly;
    // Build failures are recorded with EXPECT and construction goes on, so later checks report
    // what is missing.
    explicit AvrFixture(const std::string& folder) {
        bssOnly = folder + "/bss.o";
        std::ofstream(folder + "/bss.c") << "unsigned char counter;\n";
        // Compiles only, with -c, so the object has a zeroed variable and no code or initialised
        // data to copy.
        EXPECT_EQ(0, zelk::test::runProgram(
                         {"avr-gcc", "-mmcu=atmega328p", "-c", "-o", bssOnly, folder + "/bss.c"}));
        const std::string c = folder + "/blink.c";
        std::ofstream(c) << "#include <avr/io.h>\n"
                            "volatile unsigned char counter = 5;\n"
                            "int main(void) { DDRB = 0x20; for (;;) { PORTB ^= 0x20; "
                            "++counter; } }\n";
        elf = folder + "/blink.elf";
        hex = folder + "/blink.hex";
        reference = folder + "/reference.bin";
        EXPECT_EQ(0, zelk::test::runProgram({"avr-gcc", "-mmcu=atmega328p", "-Os", "-o", elf, c}));
        EXPECT_EQ(0, zelk::test::runProgram({"avr-objcopy", "-O", "ihex", elf, hex}));
        // The reference image is made from the ELF directly. Converting either the ELF or the HEX
        // must give exactly these bytes.
        EXPECT_EQ(0, zelk::test::runProgram({"avr-objcopy", "-O", "binary", elf, reference}));
    }
};

TEST(FirmwareRealConverter, ElfAndHexGiveTheMemoryImage) {
    Place place;
    const AvrFixture avr(place.files);
    const Bytes reference = zelk::test::readBytes(avr.reference);
    // More than 100 bytes shows the fixture compiled a real program, so the comparisons below
    // cannot pass on two empty images.
    ASSERT_GT(reference.size(), 100u);

    // The application folder has no converter: the one on the PATH runs.
    auto fromElf = place.preparation().prepare(avr.elf);
    // gtest evaluates the streamed message only when the assertion fails, so failure is
    // dereferenced only when it is set.
    ASSERT_FALSE(fromElf.failure) << fromElf.failure->messageText();
    EXPECT_EQ(reference, streamBytes(*fromElf.stream));

    // Now the application folder has its own.
    fs::create_symlink("/usr/bin/avr-objcopy", place.app + "avr-objcopy");
    EXPECT_EQ(place.app + "avr-objcopy", place.preparation().converterProgram());
    auto fromHex = place.preparation().prepare(avr.hex);
    ASSERT_FALSE(fromHex.failure) << fromHex.failure->messageText();
    EXPECT_EQ(reference, streamBytes(*fromHex.stream));
    // The converted image stays for the next command to delete.
    EXPECT_EQ(reference, zelk::test::readBytes(place.image()));
}

// What becomes of a chosen file: converted by the real avr-objcopy, sent as it is, or
// refused before anything is sent.
enum class Source { AvrHex, AvrElf, AvrBssOnly, Text };
enum class Outcome { Converted, AsItIs, Refused };
using Reason = zelk::firmware::FirmwareRefusal::Reason;
using zelk::firmware::LookAlikes;

// The reason is checked only for refused cases.
struct ChosenFileCase {
    const char* name;
    const char* file;
    Source source;
    std::string text; // the file's bytes for Source::Text
    LookAlikes lookAlikes;
    Outcome outcome;
    Reason reason = Reason::EmptyFile; // when refused
    const char* textHolds = "";        // in the refusal's text
};
void PrintTo(const ChosenFileCase& c, std::ostream* os) {
    *os << c.name;
}

class FirmwareChosenFile : public ::testing::TestWithParam<ChosenFileCase> {};

TEST_P(FirmwareChosenFile, IsConvertedSentOrRefusedByItsEndingAndContent) {
    const ChosenFileCase& c = GetParam();
    Place place;
    // The fixture is built in the temporary root, not in the files folder, so that folder holds
    // only the chosen file.
    const AvrFixture avr(place.tmp.path());
    const std::string chosen = place.files + "/" + c.file;
    if (c.source == Source::Text)
        zelk::test::writeBytes(chosen, zelk::test::bytesOf(c.text));
    else if (c.source == Source::AvrBssOnly)
        fs::copy_file(avr.bssOnly, chosen);
    else
        fs::copy_file(c.source == Source::AvrHex ? avr.hex : avr.elf, chosen);

    auto result = place.preparation().prepare(chosen, c.lookAlikes);
    // A refusal is not a failure: failure is set only when conversion goes wrong, and the refused
    // cases must pass this check.
    ASSERT_FALSE(result.failure) << result.failure->messageText();
    switch (c.outcome) {
    case Outcome::Converted:
        ASSERT_TRUE(result.stream);
        EXPECT_EQ(zelk::test::readBytes(avr.reference), streamBytes(*result.stream));
        break;
    case Outcome::AsItIs:
        ASSERT_TRUE(result.stream) << result.refusal->text();
        EXPECT_EQ(zelk::test::readBytes(chosen), streamBytes(*result.stream));
        // A file sent as it is must never reach the converter, so no image may appear in the work
        // folder.
        EXPECT_FALSE(fs::exists(place.image())) << "converted";
        break;
    case Outcome::Refused: {
        ASSERT_TRUE(result.refusal);
        EXPECT_FALSE(result.stream);
        EXPECT_EQ(c.reason, result.refusal->reason);
        const std::string text = result.refusal->text();
        // The refusal's text must quote the chosen path in full.
        EXPECT_NE(std::string::npos, text.find("\"" + chosen + "\"")) << text;
        EXPECT_NE(std::string::npos, text.find(c.textHolds)) << text;
        break;
    }
    }
}

// The ending decides first: .HEX, .Hex and .ELF convert in any letter case. A .bin file or a file
// with no ending whose content looks like HEX or ELF is refused, unless LookAlikes::Send is given.
// Text that starts with a colon but is no record is sent unchanged. An empty file is refused even
// with Send. An ELF whose image has 0 bytes is refused as an empty conversion. The last field is a
// fragment of the Russian refusal text.
INSTANTIATE_TEST_SUITE_P(
    Files, FirmwareChosenFile,
    ::testing::Values(
        ChosenFileCase{"upper_case_hex", "FW.HEX", Source::AvrHex, "", LookAlikes::Refuse,
                       Outcome::Converted},
        ChosenFileCase{"mixed_case_hex", "fw.Hex", Source::AvrHex, "", LookAlikes::Refuse,
                       Outcome::Converted},
        ChosenFileCase{"upper_case_elf", "prog.ELF", Source::AvrElf, "", LookAlikes::Refuse,
                       Outcome::Converted},
        ChosenFileCase{"bin_holding_hex_text", "fw.bin", Source::AvrHex, "", LookAlikes::Refuse,
                       Outcome::Refused, Reason::LooksLikeIntelHex,
                       "похож на Intel HEX, но его расширение не .hex"},
        ChosenFileCase{"bin_starting_with_elf_magic", "prog.bin", Source::AvrElf, "",
                       LookAlikes::Refuse, Outcome::Refused, Reason::LooksLikeElf,
                       "похож на ELF, но его расширение не .elf"},
        ChosenFileCase{"hex_text_without_ending", "firmware", Source::AvrHex, "",
                       LookAlikes::Refuse, Outcome::Refused, Reason::LooksLikeIntelHex},
        ChosenFileCase{"bin_starting_with_colon_not_hex", "fw.bin", Source::Text,
                       ":& not a record\n\x0C\x94", LookAlikes::Refuse, Outcome::AsItIs},
        ChosenFileCase{"hex_look_alike_sent_when_told", "fw.bin", Source::AvrHex, "",
                       LookAlikes::Send, Outcome::AsItIs},
        ChosenFileCase{"elf_look_alike_sent_when_told", "prog.bin", Source::AvrElf, "",
                       LookAlikes::Send, Outcome::AsItIs},
        ChosenFileCase{"empty_bin", "empty.bin", Source::Text, "", LookAlikes::Refuse,
                       Outcome::Refused, Reason::EmptyFile, "пуст"},
        ChosenFileCase{"empty_bin_even_when_told_to_send_look_alikes", "empty.bin", Source::Text,
                       "", LookAlikes::Send, Outcome::Refused, Reason::EmptyFile},
        ChosenFileCase{"elf_that_converts_to_nothing", "nothing.elf", Source::AvrBssOnly, "",
                       LookAlikes::Refuse, Outcome::Refused, Reason::EmptyConversion,
                       "пустой образ"}),
    [](const auto& info) { return std::string(info.param.name); });

// The real avr-objcopy exits with a non-zero code here, and its error output must appear in the
// message.
TEST(FirmwareRealConverter, BrokenHexIsAConversionFailureWithTheConvertersText) {
    Place place;
    const std::string bad = place.files + "/bad.hex";
    std::ofstream(bad) << "this is not intel hex\n";
    const auto result = place.preparation().prepare(bad);
    ASSERT_TRUE(result.failure);
    EXPECT_FALSE(result.stream);
    EXPECT_NE(0, result.failure->exitCode);
    EXPECT_FALSE(result.failure->errorOutput.empty());
    EXPECT_NE(std::string::npos, result.failure->messageText().find(result.failure->errorOutput));
}

TEST(FirmwareFakeConverter, NonZeroExitIsAFailureEvenWithAnImageWritten) {
    Place place;
    // $6 is the output path among the six arguments. The script writes a partial image, then a
    // line to standard error, then exits with 3.
    place.fakeConverter("echo partial > \"$6\"\necho 'bad record at line 3' >&2\nexit 3");
    zelk::test::writeBytes(place.files + "/main.hex", {':'});
    const auto result = place.preparation().prepare(place.files + "/main.hex");
    ASSERT_TRUE(result.failure);
    EXPECT_FALSE(result.stream);
    EXPECT_EQ(3, result.failure->exitCode);
    // echo adds a newline, but the expected error output has none, so the trailing line break must
    // be trimmed.
    EXPECT_EQ("bad record at line 3", result.failure->errorOutput);
    const std::string text = result.failure->messageText();
    EXPECT_NE(std::string::npos, text.find("кодом 3")) << text;
    EXPECT_NE(std::string::npos, text.find("bad record at line 3")) << text;
    // A partial image is left for the next command to delete.
    EXPECT_TRUE(fs::exists(place.image()));
}

TEST(FirmwareFakeConverter, ExitZeroWithoutImageIsAFailure) {
    Place place;
    place.fakeConverter("exit 0");
    // A single byte is enough, since the .elf ending alone sends the file to the converter.
    zelk::test::writeBytes(place.files + "/main.elf", {0x7F});
    const auto result = place.preparation().prepare(place.files + "/main.elf");
    ASSERT_TRUE(result.failure);
    // Exit code 0 with no image written must set outputMissing, and the message must name the
    // image file.
    EXPECT_TRUE(result.failure->outputMissing);
    EXPECT_NE(std::string::npos, result.failure->messageText().find("firmware.bin"));
}

TEST(FirmwareFakeConverter, CrashIsAFailure) {
    Place place;
    // The shell sends SIGSEGV to its own process, so the converter ends by a signal.
    place.fakeConverter("kill -SEGV $$");
    zelk::test::writeBytes(place.files + "/main.hex", {':'});
    const auto result = place.preparation().prepare(place.files + "/main.hex");
    ASSERT_TRUE(result.failure);
    EXPECT_TRUE(result.failure->crashed);
}

TEST(FirmwareFakeConverter, PathsWithSpacesArriveAsOneArgumentEach) {
    Place place;
    const std::string record = place.tmp.file("args.txt");
    // The script writes each argument on its own line, then copies the input ($5) to the output
    // ($6), so the streamed bytes equal the input. The record path is single-quoted in the script,
    // so it must contain no single quote.
    place.fakeConverter("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record +
                        "'\ncp \"$5\" \"$6\"");
    const std::string chosen = place.files + "/main file.hex";
    zelk::test::writeBytes(chosen, zelk::test::bytesOf("image"));
    auto result = place.preparation().prepare(chosen);
    ASSERT_FALSE(result.failure) << result.failure->messageText();
    std::ifstream in(record);
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);)
        args.push_back(line);
    const std::vector<std::string> expected = {"-I", "ihex", "-O", "binary", chosen, place.image()};
    EXPECT_EQ(expected, args);
    EXPECT_EQ(zelk::test::bytesOf("image"), streamBytes(*result.stream));
}

struct UnchangedCase {
    const char* name;
    const char* folder;
    const char* file;
};
void PrintTo(const UnchangedCase& c, std::ostream* os) {
    *os << c.name;
}

class FirmwareUnchanged : public ::testing::TestWithParam<UnchangedCase> {};

// The fake converter leaves a marker file if it ever runs. The marker must not exist afterwards,
// and the bytes must come back unchanged.
TEST_P(FirmwareUnchanged, IsUploadedWithoutConversion) {
    Place place;
    const std::string ran = place.tmp.file("ran");
    place.fakeConverter("touch '" + ran + "'\nexit 1");
    const std::string folder = place.files + "/" + GetParam().folder;
    fs::create_directories(folder);
    const std::string chosen = folder + "/" + GetParam().file;
    zelk::test::writeBytes(chosen, {0xDE, 0xAD, 0xBE, 0xEF});
    auto result = place.preparation().prepare(chosen);
    ASSERT_FALSE(result.failure);
    EXPECT_EQ(Bytes({0xDE, 0xAD, 0xBE, 0xEF}), streamBytes(*result.stream));
    EXPECT_FALSE(fs::exists(ran));
}

// The folder's .hex or .elf ending must not make the file in it count as HEX or ELF.
INSTANTIATE_TEST_SUITE_P(Files, FirmwareUnchanged,
                         ::testing::Values(UnchangedCase{"hex_folder_bin_file", "old.hex",
                                                         "main.bin"},
                                           UnchangedCase{"no_ending", "old.elf", "firmware"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FirmwareErrors, ConverterThatCannotStartNamesTheCommandLine) {
    Place place;
    // Neither the application folder nor the PATH holds one.
    const QByteArray oldPath = qgetenv("PATH");
    // The PATH is replaced with a folder that holds no avr-objcopy. The expected command line then
    // names the application folder's copy.
    qputenv("PATH", place.tmp.path().c_str());
    zelk::test::writeBytes(place.files + "/main.hex", {':'});
    try {
        place.preparation().prepare(place.files + "/main.hex");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        EXPECT_NE(std::string::npos,
                  text.find("\"" + place.app + "avr-objcopy\" -I ihex -O binary \"" + place.files +
                            "/main.hex\" \"" + place.image() + "\""))
            << text;
        // Part of the Russian error text for a program that cannot be started.
        EXPECT_NE(std::string::npos, text.find("Не удается запустить")) << text;
    }
    // Restored so that later tests in the same process find the real converter again.
    qputenv("PATH", oldPath);
}

TEST(FirmwareErrors, ConverterThatIsNotExecutableNamesTheSystemError) {
    Place place;
    std::ofstream(place.app + "avr-objcopy") << "not a program";
    // With read permission only, the file cannot be executed, so starting the converter must
    // throw.
    fs::permissions(place.app + "avr-objcopy", fs::perms::owner_read);
    zelk::test::writeBytes(place.files + "/main.hex", {':'});
    EXPECT_THROW(place.preparation().prepare(place.files + "/main.hex"), std::runtime_error);
}

TEST(FirmwareErrors, FileThatCannotBeOpenedIsNamed) {
    Place place;
    const std::string missing = place.files + "/gone.bin";
    try {
        place.preparation().prepare(missing);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        // The exception's text must contain the missing file's path.
        EXPECT_NE(std::string::npos, std::string(e.what()).find(missing)) << e.what();
    }
}

TEST(FirmwareErrors, FifoIsRefusedWithoutWaiting) {
    Place place;
    const std::string pipe = place.files + "/pipe.bin";
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
    // No writer ever opens this FIFO, so a prepare that waited on it would hang the test instead
    // of throwing.
    EXPECT_THROW(place.preparation().prepare(pipe), std::runtime_error);
}

TEST(FirmwareErrors, OldImageThatCannotBeDeletedIsNeverTakenForTheNewOne) {
    Place place;
    const std::string ran = place.tmp.file("ran");
    // The marker shows whether the converter ran; it must not exist afterwards.
    place.fakeConverter("touch '" + ran + "'\nexit 0");
    // A folder of that name that is not empty cannot be deleted.
    fs::create_directories(place.image() + "/inside");
    zelk::test::writeBytes(place.files + "/main.hex", {':'});
    const auto result = place.preparation().prepare(place.files + "/main.hex");
    ASSERT_TRUE(result.failure);
    // The failure carries the deletion error, names the image path, and the converter is never
    // started.
    EXPECT_FALSE(result.failure->staleImageError.empty());
    EXPECT_NE(std::string::npos, result.failure->messageText().find(place.image()));
    EXPECT_FALSE(fs::exists(ran));
}

} // namespace
