// zelk speaks one language per run, and text from a device or a file reaches the terminal
// only with its control characters made visible.
#include "fs_entry_header.h"
#include "sim_process.h"
#include "temp_dir.h"
#include "web_folder.h"
#include "zelk_process.h"

#include <gtest/gtest.h>

namespace {

using namespace zelk::test;

// UTF-8 encodes U+0400 to U+04FF with lead bytes 0xD0 to 0xD3, so any such byte means Cyrillic
// text. Continuation bytes lie in 0x80 to 0xBF and cannot match.
bool hasCyrillic(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0xD0 && byte <= 0xD3)
            return true;
    }
    return false;
}

// "DEV" in the arguments and the expected line stands for the simulated device's address,
// "FW" for a firmware file of 4000 bytes.
struct LanguageCase {
    const char* name;
    std::string device; // the simulator's switches
    std::vector<std::string> args;
    int exitCode;
    std::string russian; // the line on standard error
    std::string english;
};

// Each case runs once per locale against one simulator. The fixture turns the case's placeholders
// into real arguments and into the exact expected standard error.
class OneLanguagePerRun : public ::testing::TestWithParam<LanguageCase> {
  protected:
    // Called once per run, so with "FW" the firmware file is rewritten for each locale. Both runs
    // upload the same 4000 bytes.
    std::vector<std::string> argumentsFor(const SimProcess& sim) {
        std::vector<std::string> args = GetParam().args;
        for (std::string& a : args) {
            if (a == "DEV")
                a = sim.address();
            if (a == "FW") {
                a = dir.file("fw.bin");
                writeBytes(a, patternBytes(4000, 3));
            }
        }
        return args;
    }
    // Only the first "DEV" is replaced, which is enough because each expected line names the
    // device at most once. The "zelk: " prefix and the single trailing newline mean standard error
    // must be exactly this one line.
    std::string expectedLine(const std::string& line, const SimProcess& sim) const {
        std::string text = "zelk: " + line + "\n";
        if (const auto at = text.find("DEV"); at != std::string::npos)
            text.replace(at, 3, sim.address());
        return text;
    }
    // A fresh directory for each test instance holds fw.bin.
    TempDir dir;
};

TEST_P(OneLanguagePerRun, RussianLocaleRussianLinesOtherwiseEnglish) {
    const LanguageCase& c = GetParam();
    SimProcess sim({c.device});
    // The Russian run goes first, then "C". Both runs talk to the same simulator, so its switches
    // must fail every request, not just the first.
    for (const char* locale : {"ru_RU.UTF-8", "C"}) {
        ZelkStart start{argumentsFor(sim)};
        start.messagesLocale = locale;
        const ZelkRun run = runZelk(start);
        // rfind with position 0 is a prefix test, so any locale starting with "ru" counts as
        // Russian.
        const bool russian = std::string(locale).rfind("ru", 0) == 0;
        EXPECT_EQ(c.exitCode, run.exitCode) << locale << ": " << run.describe();
        EXPECT_EQ(expectedLine(russian ? c.russian : c.english, sim), run.err) << locale;
        // Only English runs are checked for stray Cyrillic, on standard output and standard error
        // together. This catches untranslated text anywhere, not only in the error line.
        if (!russian) {
            EXPECT_FALSE(hasCyrillic(run.out + run.err)) << run.out << run.err;
        }
    }
}

// The last argument names each instantiation from the case's name field, so names must be unique
// and valid as test identifiers.
INSTANTIATE_TEST_SUITE_P(
    Messages, OneLanguagePerRun,
    ::testing::Values(
        LanguageCase{"RebootNoAnswer",
                     "silent=1",
                     {"reboot", "DEV"},
                     1,
                     "DEV: Устройство не отвечает",
                     "DEV: the device does not answer"},
        LanguageCase{"NetNotRead",
                     "silent=7",
                     {"net", "DEV"},
                     1,
                     "DEV: Ошибка чтения настроек",
                     "DEV: the settings could not be read"},
        LanguageCase{"NetNotWritten",
                     "silent=8",
                     {"net", "DEV", "set", "dhcp=on"},
                     1,
                     "DEV: Ошибка передачи данных",
                     "DEV: data transfer error"},
        LanguageCase{"StartupNoAnswer",
                     "silent=5",
                     {"startup", "DEV"},
                     1,
                     "DEV: Устройство не отвечает (конфигурация запуска не прочитана)",
                     "DEV: the device does not answer (no startup configuration)"},
        LanguageCase{"UploadLost",
                     "no-ack=2",
                     {"firmware", "DEV", "FW"},
                     1,
                     "DEV: Соединение потеряно",
                     "DEV: connection lost"},
        LanguageCase{"UploadWriteError",
                     "error-at=1:5",
                     {"firmware", "DEV", "FW"},
                     1,
                     "DEV: Ошибка записи",
                     "DEV: the device reported a write error"},
        LanguageCase{"UploadRefusedWithoutText",
                     "error-at=1:3",
                     {"firmware", "DEV", "FW"},
                     1,
                     "DEV: устройство отказало ответом Error после 512 из 4000",
                     "DEV: the device refused the upload with an Error reply after 512 of 4000"},
        LanguageCase{"NameTooLong",
                     "",
                     {"net", "DEV", "set", "name=Boiler-house-No-12"},
                     2,
                     "'name=Boiler-house-No-12': Слишком длинное имя устройства (не более 17 байт) "
                     "(подробнее: zelk net --help)",
                     "'name=Boiler-house-No-12': device name too long (at most 17 bytes) "
                     "(see: zelk net --help)"},
        LanguageCase{"WrongAddress",
                     "",
                     {"net", "DEV", "set", "ip=300.1.1.1"},
                     2,
                     "'ip=300.1.1.1': Неверный IP адрес (подробнее: zelk net --help)",
                     "'ip=300.1.1.1': invalid IP address (see: zelk net --help)"},
        LanguageCase{"UnknownOption",
                     "",
                     {"reboot", "DEV", "--fast"},
                     2,
                     "неизвестный параметр '--fast' (подробнее: zelk reboot --help)",
                     "unknown option '--fast' (see: zelk reboot --help)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks that successful uploads and reboots print their completion line in the run's language.
TEST(Languages, SuccessesSpeakTheRunsLanguage) {
    SimProcess sim({""});
    TempDir dir;
    writeBytes(dir.file("fw.bin"), patternBytes(3000, 4));
    ZelkStart start{{"firmware", sim.address(), dir.file("fw.bin")}};
    start.messagesLocale = "C";
    const ZelkRun english = runZelk(start);
    ASSERT_EQ(0, english.exitCode) << english.describe();
    // find returning 0 means the output starts with this text. Only the device address, the word
    // and the 00:00 duration are pinned; what follows "(" is left free.
    EXPECT_EQ(0u, english.out.find(sim.address() + "  done in 00:00 (")) << english.out;
    start.messagesLocale = "ru_RU.UTF-8";
    const ZelkRun russian = runZelk(start);
    ASSERT_EQ(0, russian.exitCode) << russian.describe();
    EXPECT_EQ(0u, russian.out.find(sim.address() + "  Выполнено за 00:00 (")) << russian.out;

    start.args = {"reboot", sim.address()};
    EXPECT_EQ(sim.address() + "  Выполнено\n", runZelk(start).out);
    start.messagesLocale = "C";
    EXPECT_EQ(sim.address() + "  done\n", runZelk(start).out);
}

// In JSON the outcome is a fixed identifier beside the translated status text. The whole output,
// including key order and indentation, is matched exactly.
TEST(Languages, JsonCarriesAnOutcomeWordBesideTheText) {
    SimProcess sim({"silent=7"});
    const ZelkRun run = runZelkInEnglish({"--json", "net", sim.address()});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ("{\n  \"device\": \"" + sim.address() +
                  "\",\n  \"ok\": false,\n  \"outcome\": \"settings_read_failed\",\n"
                  "  \"status\": \"the settings could not be read\"\n}\n",
              run.out);
}

// --- control characters ---------------------------------------------------------------------

TEST(ControlCharacters, DeviceNameCannotRecolourTheTerminalOrForgeALine) {
    // ESC [31m, a line break, "forged", a carriage return, and a C1 CSI (U+009B).
    SimProcess sim({"name-hex=1B5B33316D0A666F72676564C29B0D"});
    // Run without a locale; only the absence of raw control bytes and the layout are checked.
    const ZelkRun run = runZelk({"net", sim.address()});
    ASSERT_EQ(0, run.exitCode) << run.describe();
    EXPECT_EQ(std::string::npos, run.out.find('\x1b')) << run.out;
    EXPECT_EQ(std::string::npos, run.out.find('\r')) << run.out;
    const auto lines = linesOf(run.out);
    // Eight lines show that the newline inside the name did not split the output. Line index 6 is
    // the name row.
    ASSERT_EQ(8u, lines.size()) << run.out;
    EXPECT_EQ("name   \\x1b[31m\\nforged\\u009b\\r", lines[6]);

    // JSON keeps the name whole, escaped its own way.
    const ZelkRun json = runZelk({"--json", "net", sim.address()});
    EXPECT_NE(std::string::npos,
              json.out.find("\"name\": \"\\u001b[31m\\u000aforged\\u009b\\u000d\""))
        << json.out;
}

TEST(ControlCharacters, ImagePathsAreListedAndReportedPrintable) {
    namespace fsimage = zelk::fsimage;
    TempDir dir;
    // An image is the magic bytes followed by entry headers. Each entry here has size 0, so no
    // data follows a header.
    std::vector<std::uint8_t> image(fsimage::kMagic.begin(), fsimage::kMagic.end());
    const auto add = [&](const std::string& path, fsimage::EntryType type) {
        const auto header = fsimage::encodeHeader(path, 0, type);
        image.insert(image.end(), header.begin(), header.end());
    };
    add("/", fsimage::kFolder);
    add("/\x1b[2Jclear", fsimage::kFile);
    // The copy is taken after only the root folder and the file with an escape in its name. The
    // broken entry added later never reaches listed.img.
    std::vector<std::uint8_t> listed = image;
    // A default-constructed header ends the list of entries.
    const fsimage::EntryHeader terminator{};
    listed.insert(listed.end(), terminator.begin(), terminator.end());
    writeBytes(dir.file("listed.img"), listed);
    const ZelkRun run = runZelk({"fs-list", dir.file("listed.img")});
    ASSERT_EQ(0, run.exitCode) << run.describe();
    EXPECT_EQ(std::string::npos, run.out.find('\x1b')) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("/\\x1b[2Jclear")) << run.out;

    // An entry outside every folder: its path is named in the error line.
    add("no-slash\nzelk: forged", fsimage::kFile);
    image.insert(image.end(), terminator.begin(), terminator.end());
    writeBytes(dir.file("broken.img"), image);
    const ZelkRun broken = runZelk({"fs-list", dir.file("broken.img")});
    EXPECT_EQ(1, broken.exitCode) << broken.describe();
    // A single line on standard error proves the embedded newline was escaped rather than printed
    // raw.
    ASSERT_EQ(1u, linesOf(broken.err).size()) << broken.err;
    EXPECT_NE(std::string::npos, broken.err.find("no-slash\\nzelk: forged")) << broken.err;
}

} // namespace
