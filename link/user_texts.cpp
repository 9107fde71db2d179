/*
 * Holds the user-visible messages in Russian and English and fills in their placeholders. kTexts
 * has one row per TextId, placed at the enum value's index, so a lookup is a plain index. A
 * compile-time check stops the build if a row is out of order or the row count differs from the
 * enum. text returns the chosen language's pattern. Its overloads with arguments then replace %1
 * to %9 in one left-to-right pass.
 */
#include "user_texts.h"

#include <array>
#include <cstddef>

namespace zelk {

namespace {

// One message in both languages. The id field is read only by inIdOrder; lookups go by position in
// kTexts.
struct Texts {
    TextId id;
    const char* russian;
    const char* english;
};

// In the order of TextId; checked at compile time below.
constexpr std::array kTexts{
    Texts{TextId::Done, "Выполнено", "done"},
    Texts{TextId::NoAnswer, "Устройство не отвечает", "the device does not answer"},
    Texts{TextId::SendFailed, "Ошибка передачи данных", "data transfer error"},
    Texts{TextId::ReadFailed, "Ошибка чтения данных", "data read error"},
    Texts{TextId::ConnectionLost, "Соединение потеряно", "connection lost"},
    Texts{TextId::SettingsReadFailed, "Ошибка чтения настроек", "the settings could not be read"},
    Texts{TextId::SentCount, "%1 из %2", "%1 of %2"},
    Texts{TextId::UploadSummary, "Выполнено за %1 (%2 kB/s)", "done in %1 (%2 kB/s)"},
    Texts{TextId::UploadTooLarge, "Слишком большой объем данных: %1 байт, допустимо не более %2",
          "too much data: %1 bytes, at most %2 allowed"},
    Texts{TextId::ErrorBadCommand, "Неверная команда", "the device refused: invalid command"},
    Texts{TextId::ErrorBadMode, "Неверный режим", "the device refused: invalid mode"},
    Texts{TextId::ErrorBadDataAddress, "Неверный адрес данных",
          "the device refused: invalid data address"},
    Texts{TextId::ErrorBadSize, "Неверный размер", "the device refused: invalid size"},
    Texts{TextId::ErrorWriteFailed, "Ошибка записи", "the device reported a write error"},
    Texts{TextId::ComputingChecksum, "Подсчет контрольной суммы...", "computing the checksum..."},
    Texts{TextId::SendingData, "Передача данных", "sending data"},
    Texts{TextId::ExchangingData, "Обмен данными", "exchanging data"},
    Texts{TextId::SearchingDevices, "Поиск устройств...", "searching for devices..."},
    Texts{TextId::SearchingNetwork, "Поиск в сети %1...", "searching network %1..."},
    Texts{TextId::SearchFailed, "Поиск прерван ошибкой", "the search stopped with an error"},
    Texts{TextId::PreparingFiles, "Подготовка файлов...", "preparing the files..."},
    Texts{TextId::FileOpenFailed, "Не удается открыть файл \"%1\": %2",
          "cannot open the file \"%1\": %2"},
    Texts{TextId::FileReadFailed, "Не удается прочитать файл \"%1\"",
          "cannot read the file \"%1\""},
    Texts{TextId::FileReadFailedBecause, "Не удается прочитать файл \"%1\": %2",
          "cannot read the file \"%1\": %2"},
    Texts{TextId::FileLargerThan, "Файл \"%1\" больше %2 байт", "\"%1\" is larger than %2 bytes"},
    Texts{TextId::FolderReadFailed, "Не удается прочитать папку \"%1\": %2",
          "cannot read the folder \"%1\": %2"},
    Texts{TextId::NotRegularFile, "это не обычный файл", "not a regular file"},
    Texts{TextId::FileChangedWhileRead, "файл изменился во время чтения",
          "the file changed while it was read"},
    Texts{TextId::SystemErrorCode, "ошибка %1", "error %1"},
    Texts{TextId::PathTooLong, "Слишком длинный путь (более %1 байт): %2",
          "path too long (more than %1 bytes): %2"},
    Texts{TextId::ImageTooLarge, "Слишком большой объем данных: образ более %1 байт (файл \"%2\")",
          "too much data: the image exceeds %1 bytes (file \"%2\")"},
    Texts{TextId::ImageOutOfMemory, "Недостаточно памяти для образа файловой системы",
          "not enough memory for the file-system image"},
    Texts{TextId::CompressionFailed, "Ошибка сжатия файла \"%1\"",
          "the file \"%1\" could not be compressed"},
    Texts{TextId::ImageInMemoryOnly, "Образ файловой системы строится только в памяти",
          "the file-system image is built in memory only"},
    Texts{TextId::LinkOutsideFolder, "Ссылка \"%1\" ведет за пределы выбранной папки: \"%2\"",
          "the link \"%1\" leads out of the chosen folder: \"%2\""},
    Texts{TextId::PathTaken, "Путь %1 уже есть в образе (\"%2\")",
          "the path %1 is already in the image (\"%2\")"},
    Texts{TextId::SettingsSaved, "Настройки сохранены", "the settings were saved"},
    Texts{TextId::LargerThanFlashQuestion,
          "Образ прошивки больше FLASH-памяти устройства.\nОбраз: %1 байт, FLASH: %2 байт.\n\n"
          "Отправить его всё равно?",
          "The firmware image is larger than the device's flash.\nImage: %1 bytes, flash: %2 "
          "bytes.\n\nSend it all the same?"},
    Texts{TextId::FirmwareEmptyFile, "Файл \"%1\" пуст: загружать нечего",
          "the file \"%1\" is empty: there is nothing to upload"},
    Texts{TextId::FirmwareEmptyConversion,
          "Преобразование файла \"%1\" дало пустой образ: загружать нечего",
          "converting the file \"%1\" gave an empty image: there is nothing to upload"},
    Texts{TextId::FirmwareLooksLikeHex,
          "Файл \"%1\" похож на Intel HEX, но его расширение не .hex: он не отправлен",
          "the file \"%1\" looks like Intel HEX, but its name does not end in .hex: it was not "
          "sent"},
    Texts{TextId::FirmwareLooksLikeElf,
          "Файл \"%1\" похож на ELF, но его расширение не .elf: он не отправлен",
          "the file \"%1\" looks like ELF, but its name does not end in .elf: it was not sent"},
    Texts{TextId::ForceSendsAsIs, "--force отправляет его как есть", "--force sends it as it is"},
    Texts{TextId::ConversionFailed, "Ошибка преобразования файла",
          "the file could not be converted"},
    Texts{TextId::StaleImageNotDeleted, "Не удается удалить старый файл \"%1\": %2",
          "cannot delete the old file \"%1\": %2"},
    Texts{TextId::ConverterCrashed, "%1 завершился аварийно.", "%1 crashed."},
    Texts{TextId::ConverterNoOutput, "%1 завершился с кодом 0, но не создал файл %2.",
          "%1 exited with code 0 but did not make the file %2."},
    Texts{TextId::ConverterExitCode, "%1 завершился с кодом %2.", "%1 exited with code %2."},
    Texts{TextId::ConverterNotStarted, "Не удается запустить %1: %2", "cannot start %1: %2"},
    Texts{TextId::ErrorBoxTitle, "Ошибка", "error"},
    Texts{TextId::UnknownError, "Неизвестная ошибка", "unknown error"},
    Texts{TextId::InvalidMac, "Неверный MAC адрес", "invalid MAC address"},
    Texts{TextId::InvalidIp, "Неверный IP адрес", "invalid IP address"},
    Texts{TextId::InvalidMask, "Неверная маска сети", "invalid network mask"},
    Texts{TextId::InvalidGateway, "Неверный адрес шлюза", "invalid gateway address"},
    Texts{TextId::InvalidDns, "Неверный адрес DNS", "invalid DNS address"},
    Texts{TextId::NameTooLong, "Слишком длинное имя устройства", "device name too long"},
    Texts{TextId::AtMostBytes, "не более %1 байт", "at most %1 bytes"},
    Texts{TextId::NoStartupConfig, "конфигурация запуска не прочитана", "no startup configuration"},
    Texts{TextId::StoppedAfter, "остановлено по Ctrl+C после %1", "stopped by Ctrl+C after %1"},
    Texts{TextId::ErrorReplyAfter, "устройство отказало ответом Error после %1",
          "the device refused the upload with an Error reply after %1"},
    Texts{TextId::LargerThanFlash,
          "образ (%1 байт) больше флеш-памяти устройства (%2 байт); ничего не отправлено "
          "(--force отправляет его все равно)",
          "the image (%1 bytes) is larger than the flash of the device (%2 bytes); nothing was "
          "sent (--force sends it all the same)"},
    Texts{TextId::NoNetworkToSearch,
          "нет локальной сети IPv4 для поиска (только 127.0.0.1 или ничего)",
          "no local IPv4 network to search (only 127.0.0.1, or none)"},
    Texts{TextId::NoDeviceAnswered, "ни одно устройство не ответило за время ожидания",
          "no device answered within the wait"},
    Texts{TextId::PackSummary, "файлов: %1, байт: %2, хранится: %3; образ %4: %5 байт",
          "%1 files, %2 bytes, stored in %3; image %4: %5 bytes"},
    Texts{TextId::SeeHelp, "(подробнее: %1 --help)", "(see: %1 --help)"},
    Texts{TextId::RefusedValue, "'%1': %2", "'%1': %2"},
    Texts{TextId::NoCommand, "не указана команда", "no command given"},
    Texts{TextId::UnknownCommand, "неизвестная команда '%1'", "unknown command '%1'"},
    Texts{TextId::UnknownOption, "неизвестный параметр '%1'", "unknown option '%1'"},
    Texts{TextId::OptionTwice, "параметр '%1' указан более одного раза",
          "option '%1' given more than once"},
    Texts{TextId::OptionTakesNoValue, "параметр '%1' не принимает значения",
          "option '%1' takes no value"},
    Texts{TextId::OptionNeedsValue, "параметру '%1' нужно значение", "option '%1' needs a value"},
    Texts{TextId::NotDeviceAddress, "'%1' не IPv4-адрес устройства (например 192.168.1.37)",
          "'%1' is not a device's IPv4 address (like 192.168.1.37)"},
    Texts{TextId::DeviceTwice, "устройство %1 указано дважды", "the device %1 is given twice"},
    Texts{TextId::AddressLeadingZero,
          "в '%1' есть группа с ведущим нулем, которую некоторые программы читают как "
          "восьмеричную; пишите каждую группу обычным десятичным числом (например 192.168.1.37)",
          "'%1' has a group with a leading zero, which some programs read as octal; write each "
          "group as a plain decimal (like 192.168.1.37)"},
    Texts{TextId::AddressGroupAbove255, "'%1' не IPv4-адрес: группа больше 255",
          "'%1' is not an IPv4 address: a group is larger than 255"},
    Texts{TextId::AddressNamesNoDevice, "'0.0.0.0' не адрес устройства",
          "'0.0.0.0' names no device"},
    Texts{TextId::NeedsDevicesAndFile, "%1: нужны хотя бы один адрес устройства и файл",
          "%1 needs at least one device address and a file"},
    Texts{TextId::NeedsDevicesAndFolder, "%1: нужны хотя бы один адрес устройства и папка",
          "%1 needs at least one device address and a folder"},
    Texts{TextId::TakesOneImageFile, "%1: нужен ровно один файл образа",
          "%1 takes exactly one image file"},
    Texts{TextId::TakesOneFolder, "%1: нужна ровно одна папка", "%1 takes exactly one folder"},
    Texts{TextId::NeedsOutputImage, "%1: нужен файл образа: -o IMAGE",
          "%1 needs the image file: -o IMAGE"},
    Texts{TextId::CannotWrite, "не удается записать \"%1\": %2", "cannot write \"%1\": %2"},
    Texts{TextId::NotRegularTarget, "это %1, а не обычный файл; он оставлен как был",
          "it is %1, not a regular file; it was left as it was"},
    Texts{TextId::TargetIsFolder, "папка", "a folder"},
    Texts{TextId::TargetIsFifo, "FIFO", "a FIFO"},
    Texts{TextId::TargetIsSocket, "сокет", "a socket"},
    Texts{TextId::TargetIsDevice, "устройство", "a device"},
    Texts{TextId::TargetIsOther, "особый файл", "a special file"},
    Texts{TextId::TooManyLinks, "слишком много символьных ссылок подряд",
          "too many levels of symbolic links"},
    Texts{TextId::JsonWithStandardOutput,
          "--json и \"-o -\" оба пишут в стандартный вывод; запишите образ в файл",
          "--json and \"-o -\" would both write to standard output; write the image to a file"},
    Texts{TextId::StandardOutputFailed, "не удается записать образ в стандартный вывод",
          "cannot write the image to standard output"},
    Texts{TextId::StandardOutputName, "(стандартный вывод)", "(standard output)"},
    Texts{TextId::NeedsDeviceAddress, "%1: нужен адрес устройства", "%1 needs a device address"},
    Texts{TextId::TakesOneDeviceAddress, "%1: нужен ровно один адрес устройства",
          "%1 takes exactly one device address"},
    Texts{TextId::NotSet, "%1: '%2' не \"set\"", "%1: '%2' is not \"set\""},
    Texts{TextId::SetNeedsKeyValue, "%1 set: нужен хотя бы один KEY=VALUE",
          "%1 set needs at least one KEY=VALUE"},
    Texts{TextId::SetNeedsPinMode, "%1 set: нужен хотя бы один PIN=MODE[:high]",
          "%1 set needs at least one PIN=MODE[:high]"},
    Texts{TextId::TakesNoOperand, "%1: лишний операнд ('%2')", "%1 takes no operand ('%2')"},
    Texts{TextId::NotBroadcastAddress, "--broadcast: '%1' не IPv4-адрес",
          "--broadcast: '%1' is not an IPv4 address"},
    Texts{TextId::NotSeconds, "%1: '%2' не число секунд от 0 до 3600 (например 3 или 0.5)",
          "%1: '%2' is not a number of seconds between 0 and 3600 (like 3 or 0.5)"},
    Texts{TextId::NotByteCount, "--min-size: '%1' не число байт от 0 до 2147483647",
          "--min-size: '%1' is not a number of bytes from 0 to 2147483647"},
    Texts{TextId::MinSizeContradiction, "--min-size и --no-min-size противоречат друг другу",
          "--min-size and --no-min-size contradict each other"},
    Texts{TextId::NoEffectWithoutGzip, "%1 не действует вместе с --no-gzip",
          "%1 has no effect with --no-gzip"},
    Texts{TextId::OnOrOff, "значение: on или off", "the value is on or off"},
    Texts{TextId::NotKeyValue, "'%1' не key=value (например dhcp=off)",
          "'%1' is not key=value (like dhcp=off)"},
    Texts{TextId::KeyTwice, "'%1' указан дважды", "'%1' is given twice"},
    Texts{TextId::NotASetting, "'%1' не настройка (mac, dhcp, ip, mask, gw, dns, name, reset)",
          "'%1' is not a setting (mac, dhcp, ip, mask, gw, dns, name, reset)"},
    Texts{TextId::BadPinMode, "режим: out, in или none, а не '%1'",
          "the mode is out, in or none, not '%1'"},
    Texts{TextId::BadPinNumber, "вывод: число от 0 до 13, а не '%1'",
          "the pin is a number from 0 to 13, not '%1'"},
    Texts{TextId::NotPinMode, "'%1' не PIN=MODE[:high] (например 5=out:high)",
          "'%1' is not PIN=MODE[:high] (like 5=out:high)"},
    Texts{TextId::BadPinLevel, "уровень: high или low, а не '%1'",
          "the level is high or low, not '%1'"},
    Texts{TextId::PinTwice, "вывод %1 указан дважды", "pin %1 is given twice"},
};

// Evaluated at compile time. It fails if any row's id differs from its index, for example a new
// row inserted at index 5 whose id has the value 40.
constexpr bool inIdOrder() {
    for (std::size_t i = 0; i < kTexts.size(); ++i)
        if (static_cast<std::size_t>(kTexts[i].id) != i)
            return false;
    // Also catches a count mismatch: the table must have exactly kLastTextId + 1 rows.
    return static_cast<std::size_t>(kLastTextId) + 1 == kTexts.size();
}
// Because the check is a static_assert, a misplaced row breaks the build instead of showing the
// wrong message at run time.
static_assert(inIdOrder(), "every TextId has its row, in the enum's order");

} // namespace

std::string text(TextId id, Language language) {
    // at() throws std::out_of_range for an index past the table, such as an integer cast to
    // TextId.
    const Texts& row = kTexts.at(static_cast<std::size_t>(id));
    // Every language value other than English gets the Russian text.
    return language == Language::English ? row.english : row.russian;
}

namespace {

// Copies pattern and replaces each %N, with N from 1 to 9, by argument N. A placeholder can appear
// more than once and is replaced each time. A placeholder with no argument is dropped: "%1 of %2"
// with only "3" gives "3 of ". With "3" and "10" it gives "3 of 10".
std::string filledIn(const std::string& pattern, const std::string_view* arguments,
                     std::size_t count) {
    std::string result;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Past the last character next is '\0', so a '%' at the very end is copied as it is.
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        // Only the single digits 1 to 9 count. "%0", "%%" and "%x" are copied literally, and "%10"
        // becomes argument 1 followed by "0".
        if (pattern[i] == '%' && next >= '1' && next <= '9') {
            // Example: "%3" gives index 2, the third argument.
            const auto index = static_cast<std::size_t>(next - '1');
            // Arguments are inserted as they are: a "%1" inside one is never expanded.
            if (index < count)
                result += arguments[index];
            // Skips the digit so it is not copied after its replacement.
            ++i;
            continue;
        }
        // Ordinary characters, and any '%' not followed by a digit from 1 to 9, are copied
        // unchanged.
        result += pattern[i];
    }
    return result;
}

} // namespace

std::string text(TextId id, Language language, std::initializer_list<std::string_view> arguments) {
    // The views in the list refer to the caller's strings, which live until the whole call
    // returns.
    return filledIn(text(id, language), arguments.begin(), arguments.size());
}

std::string text(TextId id, Language language, const std::vector<std::string>& arguments) {
    // Makes string_views of the given strings so both overloads share filledIn. The views stay
    // valid because arguments outlives this call.
    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    return filledIn(text(id, language), views.data(), views.size());
}

} // namespace zelk
