#include "user_texts.h"

#include <array>
#include <cstddef>

namespace zelk {

namespace {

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
    Texts{TextId::FileReadFailed, "Не удается прочитать файл \"%1\"", "cannot read the file \"%1\""},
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
    Texts{TextId::ConversionFailed, "Ошибка преобразования файла", "the file could not be converted"},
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
    Texts{TextId::NoStartupConfig, "конфигурация запуска не прочитана",
          "no startup configuration"},
    Texts{TextId::StoppedAfter, "остановлено по Ctrl+C после %1", "stopped by Ctrl+C after %1"},
    Texts{TextId::ErrorReplyAfter, "устройство отказало ответом Error после %1",
          "the device refused the upload with an Error reply after %1"},
    Texts{TextId::LargerThanFlash,
          "образ (%1 байт) больше флеш-памяти устройства (%2 байт); ничего не отправлено "
          "(--force отправляет его все равно)",
          "the image (%1 bytes) is larger than the flash of the device (%2 bytes); nothing was "
          "sent (--force sends it all the same)"},
    Texts{TextId::NoNetworkToSearch, "нет локальной сети IPv4 для поиска (только 127.0.0.1 или ничего)",
          "no local IPv4 network to search (only 127.0.0.1, or none)"},
    Texts{TextId::NoDeviceAnswered, "ни одно устройство не ответило за время ожидания",
          "no device answered within the wait"},
    Texts{TextId::PackSummary, "файлов: %1, байт: %2, хранится: %3; образ %4: %5 байт",
          "%1 files, %2 bytes, stored in %3; image %4: %5 bytes"},
};

constexpr bool inIdOrder() {
    for (std::size_t i = 0; i < kTexts.size(); ++i)
        if (static_cast<std::size_t>(kTexts[i].id) != i)
            return false;
    return static_cast<std::size_t>(kLastTextId) + 1 == kTexts.size();
}
static_assert(inIdOrder(), "every TextId has its row, in the enum's order");

} // namespace

std::string text(TextId id, Language language) {
    const Texts& row = kTexts.at(static_cast<std::size_t>(id));
    return language == Language::English ? row.english : row.russian;
}

std::string text(TextId id, Language language, std::initializer_list<std::string_view> arguments) {
    const std::string pattern = text(id, language);
    std::string result;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        if (pattern[i] == '%' && next >= '1' && next <= '9') {
            const auto index = static_cast<std::size_t>(next - '1');
            // Arguments are inserted as they are: a "%1" inside one is never expanded.
            if (index < arguments.size())
                result += *(arguments.begin() + index);
            ++i;
            continue;
        }
        result += pattern[i];
    }
    return result;
}

} // namespace zelk
