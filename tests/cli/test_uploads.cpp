// firmware and fs against simulated devices: what arrives is byte for byte what was given,
// side by side to several devices, and every refusal or failure reaches the user.
#include "sim_process.h"
#include "temp_dir.h"
#include "web_folder.h"
#include "zelk_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

namespace {

using namespace zelk::test;

// The second argument of storedBytes chooses which stored image to read. These values select the
// firmware image and the file-system image.
constexpr std::uint16_t kFirmware = 2;
constexpr std::uint16_t kFileSystem = 4;

// avr-objcopy run as a test tool; true on success.
bool objcopy(const std::vector<std::string>& args) {
    // Each argument is wrapped in single quotes, so a path with spaces reaches the tool as one
    // argument. The "dir with space" folder below is such a path.
    std::string command = "avr-objcopy";
    for (const std::string& a : args)
        command += " '" + a + "'";
    const int status = std::system(command.c_str());
    // std::system returns -1 when no shell could be started; otherwise its wait status is decoded.
    // Only a normal exit with code 0 counts as success.
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Each test gets a fresh temporary folder, and file() gives a path inside it.
class Uploads : public ::testing::Test {
  protected:
    TempDir dir;
    std::string file(const std::string& name) const { return dir.file(name); }
};

TEST_F(Uploads, FirmwareArrivesByteForByte) {
    SimProcess sim;
    // The blocks are 512 bytes: 136 × 512 = 69632, and 70001 − 69632 = 369 bytes are left for the
    // partial block.
    const auto image = patternBytes(70001, 1); // 136 full blocks and one of 369 bytes
    writeBytes(file("main.bin"), image);
    const auto run = runZelk({"firmware", sim.address(), file("main.bin")});
    ASSERT_EQ(0, run.exitCode) << run.describe();
    // The stored firmware must equal the input exactly, including the partial last block.
    EXPECT_EQ(image, sim.storedBytes(0, kFirmware));
    // Exactly one "crc=ok end" entry means the end-of-transfer check ran once and matched.
    EXPECT_EQ(1u, sim.countLog("crc=ok end"));
    // rfind at position 0 is a starts-with test. The success line begins with the address, two
    // spaces and the elapsed time, which starts "00:0" for this short run.
    EXPECT_EQ(0u, run.out.rfind(sim.address() + "  Выполнено за 00:0", 0)) << run.out;
    // A successful upload writes nothing at all to the error stream.
    EXPECT_EQ("", run.err);
}

struct ConversionCase {
    const char* name;
    const char* extension;
    std::vector<std::string> toolArgs; // make the file from "in.bin"
};

class Conversion : public Uploads, public ::testing::WithParamInterface<ConversionCase> {};

// objcopy builds a HEX or ELF file from the known binary. zelk must turn it back into exactly that
// binary before sending.
TEST_P(Conversion, HexAndElfAreConvertedAsTheWindowDoesIt) {
    SimProcess sim;
    const auto image = patternBytes(5000, 2);
    writeBytes(file("in.bin"), image);
    // The source sits in a folder whose name has a space. That exercises both this helper's
    // quoting and zelk's handling of the path.
    const std::string source = file(std::string("dir with space/main") + GetParam().extension);
    // The folder must exist before objcopy writes into it.
    std::filesystem::create_directories(dir.file("dir with space"));
    std::vector<std::string> args = GetParam().toolArgs;
    args.push_back(file("in.bin"));
    args.push_back(source);
    ASSERT_TRUE(objcopy(args));

    const auto run = runZelk({"firmware", sim.address(), source});
    ASSERT_EQ(0, run.exitCode) << run.describe();
    EXPECT_EQ(image, sim.storedBytes(0, kFirmware));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Conversion,
    ::testing::Values(ConversionCase{"IntelHex", ".hex", {"-I", "binary", "-O", "ihex"}},
                      ConversionCase{"Elf", ".elf", {"-I", "binary", "-O", "elf32-avr"}}),
    [](const auto& info) { return std::string(info.param.name); });

// How each chosen file goes: converted in any case of its ending, sent as it is, or refused
// before anything is sent (a look-alike of HEX or ELF unless --force, an empty image always).
enum class Made { HexOfImage, ElfOfImage, Text };
// Image means the converted original arrives, FileAsItIs means the chosen file's own bytes arrive
// unconverted, and Nothing means the run is refused.
enum class Sent { Image, FileAsItIs, Nothing };

struct ChosenFileCase {
    const char* name;
    const char* file;
    Made made;
    std::string text; // for Made::Text
    bool force;
    Sent sent;
    const char* errHolds = ""; // in the one line on standard error when nothing is sent
};

class ChosenFile : public Uploads, public ::testing::WithParamInterface<ChosenFileCase> {};

TEST_P(ChosenFile, IsConvertedSentOrRefused) {
    const ChosenFileCase& c = GetParam();
    SimProcess sim;
    const auto image = patternBytes(3000, 8);
    writeBytes(file("in.bin"), image);
    const std::string chosen = file(c.file);
    // Text files are written as given. The other kinds are produced from the same 3000-byte image,
    // with the objcopy output format chosen by the case.
    if (c.made == Made::Text)
        writeText(chosen, c.text);
    else
        ASSERT_TRUE(
            objcopy({"-I", "binary", "-O", c.made == Made::HexOfImage ? "ihex" : "elf32-avr",
                     file("in.bin"), chosen}));
    std::vector<std::string> args = {"firmware"};
    if (c.force)
        args.push_back("--force");
    // --force goes right after the command name, before the address and the file.
    args.insert(args.end(), {sim.address(), chosen});
    const auto run = runZelk(args);

    switch (c.sent) {
    case Sent::Image:
        ASSERT_EQ(0, run.exitCode) << run.describe();
        EXPECT_EQ(image, sim.storedBytes(0, kFirmware));
        break;
    case Sent::FileAsItIs:
        ASSERT_EQ(0, run.exitCode) << run.describe();
        // The stored bytes are compared with the chosen file as read back, not with the original
        // image. That proves no conversion took place.
        EXPECT_EQ(readBytes(chosen), sim.storedBytes(0, kFirmware));
        break;
    case Sent::Nothing: {
        EXPECT_EQ(1, run.exitCode) << run.describe();
        const auto lines = linesOf(run.err);
        ASSERT_EQ(1u, lines.size()) << run.err;
        // The refusal line quotes the chosen path in double quotes and must contain errHolds.
        EXPECT_NE(std::string::npos, lines[0].find("\"" + chosen + "\"")) << lines[0];
        EXPECT_NE(std::string::npos, lines[0].find(c.errHolds)) << lines[0];
        // No "recv" entry in the simulator's log means no datagram reached it at all.
        EXPECT_EQ(0u, sim.countLog("recv")) << "a datagram went out for a refused file";
        break;
    }
    }
}

// The extension test ignores case. A .bin holding HEX or ELF is refused unless --force is given,
// and with it is sent raw. A .bin that starts with a colon but is not valid HEX is sent raw
// without --force, so the HEX check looks past the first byte. An empty file is refused even with
// --force.
INSTANTIATE_TEST_SUITE_P(
    Files, ChosenFile,
    ::testing::Values(
        ChosenFileCase{"UpperCaseHex", "FW.HEX", Made::HexOfImage, "", false, Sent::Image},
        ChosenFileCase{"MixedCaseHex", "fw.Hex", Made::HexOfImage, "", false, Sent::Image},
        ChosenFileCase{"UpperCaseElf", "prog.ELF", Made::ElfOfImage, "", false, Sent::Image},
        ChosenFileCase{"BinHoldingHex", "fw.bin", Made::HexOfImage, "", false, Sent::Nothing,
                       "похож на Intel HEX, но его расширение не .hex"},
        ChosenFileCase{"BinStartingWithElfMagic", "prog.bin", Made::ElfOfImage, "", false,
                       Sent::Nothing, "похож на ELF, но его расширение не .elf"},
        ChosenFileCase{"BinHoldingHexForced", "fw.bin", Made::HexOfImage, "", true,
                       Sent::FileAsItIs},
        ChosenFileCase{"BinStartingWithElfMagicForced", "prog.bin", Made::ElfOfImage, "", true,
                       Sent::FileAsItIs},
        ChosenFileCase{"BinStartingWithColonThatIsNoHex", "fw.bin", Made::Text,
                       ":0300300002337A1F\n\x0C\x94", false, Sent::FileAsItIs},
        ChosenFileCase{"EmptyBin", "empty.bin", Made::Text, "", false, Sent::Nothing, "пуст"},
        ChosenFileCase{"EmptyBinForced", "empty.bin", Made::Text, "", true, Sent::Nothing, "пуст"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Uploads, ConversionToAnEmptyImageSendsNothing) {
    SimProcess sim;
    // An object with nothing but zeroed data: the real avr-objcopy makes 0 bytes of it.
    writeText(file("bss.c"), "unsigned char counter;\n");
    // avr-gcc compiles the object for an AVR part. Converting it yields an empty image, which is
    // refused although --force is given.
    ASSERT_EQ(0, std::system(("avr-gcc -mmcu=atmega328p -c -o '" + file("nothing.elf") + "' '" +
                              file("bss.c") + "'")
                                 .c_str()));
    const auto run = runZelk({"firmware", "--force", sim.address(), file("nothing.elf")});
    // The exit code is 1, unlike the 2 of usage errors: the command line was valid, and the
    // failure came while preparing the image.
    EXPECT_EQ(1, run.exitCode) << run.describe();
    ASSERT_EQ(1u, linesOf(run.err).size()) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("пустой образ")) << run.err;
    EXPECT_EQ(0u, sim.countLog("recv"));
}

TEST_F(Uploads, ConversionFailureSendsNothing) {
    SimProcess sim;
    // The extension says HEX but the contents do not parse. Conversion fails, and the single error
    // line says so.
    writeText(file("broken.hex"), "this is no Intel HEX\n");
    const auto run = runZelk({"firmware", sim.address(), file("broken.hex")});
    EXPECT_EQ(1, run.exitCode) << run.describe();
    const auto lines = linesOf(run.err);
    ASSERT_EQ(1u, lines.size()) << run.err;
    EXPECT_NE(std::string::npos, lines[0].find("Ошибка преобразования файла")) << lines[0];
    EXPECT_EQ(0u, sim.countLog("recv"));
}

TEST_F(Uploads, MissingFileSendsNothing) {
    SimProcess sim;
    const auto run = runZelk({"firmware", sim.address(), file("none.bin")});
    EXPECT_EQ(1, run.exitCode) << run.describe();
    // The error must name the missing path.
    EXPECT_NE(std::string::npos, run.err.find(file("none.bin"))) << run.err;
    EXPECT_EQ(0u, sim.countLog("recv"));
}

TEST_F(Uploads, FirmwareSideBySideToFourDevices) {
    SimProcess sim({"", "", "", ""});
    // At 512 bytes per block, 200000 bytes make 390 full blocks (199680 bytes) and one of 320.
    const auto image = patternBytes(200000, 3);
    writeBytes(file("fw.bin"), image);
    std::vector<std::string> args = {"firmware"};
    args.insert(args.end(), sim.addresses().begin(), sim.addresses().end());
    args.push_back(file("fw.bin"));
    const auto run = runZelk(args);
    ASSERT_EQ(0, run.exitCode) << run.describe();
    // Standard output has one success line per device, each starting with that device's address.
    ASSERT_EQ(4u, linesOf(run.out).size()) << run.out;
    for (std::size_t d = 0; d < 4; ++d) {
        EXPECT_EQ(image, sim.storedBytes(d, kFirmware)) << sim.address(d);
        EXPECT_NE(std::string::npos, run.out.find(sim.address(d) + "  Выполнено за"));
    }
}

TEST_F(Uploads, OneFailingDeviceDoesNotStopTheOthers) {
    // Devices 0 and 2 get no option and must receive the whole image. The faults given to devices
    // 1 and 3 must not interrupt them.
    SimProcess sim({"", "no-ack=3", "", "error-at=5:5"});
    const auto image = patternBytes(8000, 4);
    writeBytes(file("fw.bin"), image);
    std::vector<std::string> args = {"firmware", "--json"};
    args.insert(args.end(), sim.addresses().begin(), sim.addresses().end());
    args.push_back(file("fw.bin"));
    const auto run = runZelk(args);
    EXPECT_EQ(1, run.exitCode) << run.describe();
    EXPECT_EQ(image, sim.storedBytes(0, kFirmware));
    EXPECT_EQ(image, sim.storedBytes(2, kFirmware));
    const auto lines = linesOf(run.err);
    // With --json the outcomes go to standard output, yet each failed device still gets its own
    // line on standard error. Here device 1's line comes before device 3's.
    ASSERT_EQ(2u, lines.size()) << run.err;
    EXPECT_EQ("zelk: " + sim.address(1) + ": Соединение потеряно", lines[0]);
    EXPECT_EQ("zelk: " + sim.address(3) + ": Ошибка записи", lines[1]);
    EXPECT_NE(std::string::npos, run.out.find("\"outcome\": \"connection_lost\""));
    // 1536 bytes equals three 512-byte blocks.
    EXPECT_NE(std::string::npos, run.out.find("\"acknowledged\": 1536")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("\"outcome\": \"error_reply\""));
}

TEST_F(Uploads, ErrorReplyWithoutATextIsStillReported) {
    SimProcess sim({"error-at=1:3"});
    writeBytes(file("fw.bin"), patternBytes(4000, 5));
    // The run is in English, so the whole error line can be compared. It reports the 512 bytes
    // accepted out of 4000 even though the reply carried no text.
    const auto run = runZelkInEnglish({"firmware", sim.address(), file("fw.bin")});
    EXPECT_EQ(1, run.exitCode) << run.describe();
    EXPECT_EQ("zelk: " + sim.address() +
                  ": the device refused the upload with an Error reply after 512 of 4000\n",
              run.err);
}

TEST_F(Uploads, ImageLargerThanTheFlashIsRefusedUnlessForced) {
    // The first device's flash is one byte too small for the 4097-byte image; the second's is
    // exactly large enough.
    SimProcess sim({"flash=4096", "flash=4097"});
    const auto image = patternBytes(4097, 6);
    writeBytes(file("fw.bin"), image);
    const auto refused =
        runZelkInEnglish({"firmware", sim.address(0), sim.address(1), file("fw.bin")});
    EXPECT_EQ(1, refused.exitCode) << refused.describe();
    EXPECT_NE(std::string::npos, refused.err.find("larger than the flash")) << refused.err;
    // The refusal is per device. The small device got nothing, the other in the same run received
    // the full image, and the run exits with 1.
    EXPECT_TRUE(sim.storedBytes(0, kFirmware).empty()) << "nothing sent to the small device";
    EXPECT_EQ(image, sim.storedBytes(1, kFirmware)) << "an image that just fits is sent";

    // The same simulator serves this second run, so the small device's stored image now comes from
    // the forced upload.
    const auto forced = runZelk({"firmware", "--force", sim.address(0), file("fw.bin")});
    EXPECT_EQ(0, forced.exitCode) << forced.describe();
    EXPECT_EQ(image, sim.storedBytes(0, kFirmware));
}

TEST_F(Uploads, DeviceThatDoesNotAnnounceItselfIsNotSentAnything) {
    // "silent=0" keeps the only device from announcing itself. The upload must stop before any
    // "cmd=2" datagram is logged, with one "Устройство не отвечает" line.
    SimProcess sim({"silent=0"});
    writeBytes(file("fw.bin"), patternBytes(1000, 7));
    const auto run = runZelk({"firmware", sim.address(), file("fw.bin")});
    EXPECT_EQ(1, run.exitCode) << run.describe();
    EXPECT_EQ("zelk: " + sim.address() + ": Устройство не отвечает\n", run.err);
    EXPECT_EQ(0u, sim.countLog("cmd=2"));
}

TEST_F(Uploads, FileSystemImageSentIsTheOneFsPackWrites) {
    SimProcess sim({"", ""});
    makeWebFolder(dir.file("web"));
    // fs packs the folder and sends it to both devices. fs-pack then writes its packing to a file,
    // which is the reference here.
    const auto sent = runZelk({"fs", sim.address(0), sim.address(1), dir.file("web")});
    ASSERT_EQ(0, sent.exitCode) << sent.describe();
    const auto packed = runZelk({"fs-pack", dir.file("web"), "-o", file("web.img")});
    ASSERT_EQ(0, packed.exitCode) << packed.describe();
    const auto image = readBytes(file("web.img"));
    // A non-empty image keeps the equalities below from passing on two empty results.
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(image, sim.storedBytes(0, kFileSystem));
    EXPECT_EQ(image, sim.storedBytes(1, kFileSystem));
}

struct FsOptionsCase {
    const char* name;
    std::vector<std::string> flags;
};

class FsOptions : public Uploads, public ::testing::WithParamInterface<FsOptionsCase> {};

// Each flag set is given to both commands. The image fs sends must equal the one fs-pack writes
// with the same flags.
TEST_P(FsOptions, FsAndFsPackAgreeForEveryOption) {
    SimProcess sim;
    makeWebFolder(dir.file("web"));
    std::vector<std::string> fs = {"fs"};
    fs.insert(fs.end(), GetParam().flags.begin(), GetParam().flags.end());
    fs.push_back(sim.address());
    fs.push_back(dir.file("web"));
    ASSERT_EQ(0, runZelk(fs).exitCode);
    std::vector<std::string> pack = {"fs-pack"};
    pack.insert(pack.end(), GetParam().flags.begin(), GetParam().flags.end());
    // This uses the long spelling --output, while the earlier test uses -o, so both spellings are
    // run.
    pack.insert(pack.end(), {dir.file("web"), "--output", file("web.img")});
    ASSERT_EQ(0, runZelk(pack).exitCode);
    EXPECT_EQ(readBytes(file("web.img")), sim.storedBytes(0, kFileSystem));
}

// The flag sets cover the defaults, turning off gzip or minification, limiting the extensions, and
// the size threshold either turned off or set high.
INSTANTIATE_TEST_SUITE_P(
    Flags, FsOptions,
    ::testing::Values(FsOptionsCase{"Defaults", {}}, FsOptionsCase{"NoGzip", {"--no-gzip"}},
                      FsOptionsCase{"NoMinify", {"--no-minify"}},
                      FsOptionsCase{"OnlyOtherExtensions",
                                    {"--no-js", "--no-css", "--ext", ".png"}},
                      FsOptionsCase{"AnySize", {"--no-min-size"}},
                      FsOptionsCase{"LargeThreshold", {"--min-size", "100000"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Uploads, FsOfAFolderThatCannotBePackedSendsNothing) {
    SimProcess sim;
    // The folder does not exist, so packing fails before anything is sent. The exit code is 1
    // rather than the usage code 2, and the error is a single line.
    const auto run = runZelk({"fs", sim.address(), dir.file("no such folder")});
    EXPECT_EQ(1, run.exitCode) << run.describe();
    EXPECT_EQ(1u, linesOf(run.err).size()) << run.err;
    EXPECT_EQ(0u, sim.countLog("recv"));
}

} // namespace
