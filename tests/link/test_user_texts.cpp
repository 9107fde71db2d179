/*
 * Checks the table of user texts. Every TextId has a Russian and an English text with the same
 * highest %N placeholder, and the window's texts default to Russian. Arguments replace %1, %2 in
 * order, and the English upload texts read as expected. Two byte-level helpers let the checks work
 * on raw UTF-8 without a decoding library.
 */
#include "block_upload.h"
#include "protocol.h"
#include "user_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zelk::Language;
using zelk::TextId;

bool hasCyrillic(const std::string& text) {
    // U+0400 to U+04FF are D0 80 to D3 BF in UTF-8.
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Continuation bytes are 0x80 to 0xBF and ASCII is below 0x80, so any byte in this range
        // is the lead byte of a two-byte character.
        if (byte >= 0xD0 && byte <= 0xD3)
            return true;
    }
    return false;
}

// The highest %N a text takes.
int placeholders(const std::string& text) {
    int highest = 0;
    // Only one digit after % is read, so %12 counts as 1. The bound i + 1 < size keeps text[i + 1]
    // inside the string, and a lone % at the end is skipped.
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9')
            highest = std::max(highest, text[i + 1] - '0');
    return highest;
}

TEST(UserTexts, EveryTextHasBothLanguagesWithTheSameArguments) {
    // Walks every id from 0 to kLastTextId, so the TextId values must run contiguously from zero.
    for (int i = 0; i <= static_cast<int>(zelk::kLastTextId); ++i) {
        const auto id = static_cast<TextId>(i);
        const std::string russian = zelk::text(id, Language::Russian);
        const std::string english = zelk::text(id, Language::English);
        EXPECT_FALSE(russian.empty()) << "text " << i;
        EXPECT_FALSE(english.empty()) << "text " << i;
        EXPECT_FALSE(hasCyrillic(english)) << "text " << i << ": " << english;
        // Equal highest placeholders mean both languages take the same number of arguments, for
        // example 2 for SentCount.
        EXPECT_EQ(placeholders(russian), placeholders(english)) << "text " << i;
    }
}

// The window's texts, byte for byte as the status line and the boxes show them.
struct WindowText {
    TextId id;
    const char* russian;
};

class WindowTexts : public ::testing::TestWithParam<WindowText> {};

TEST_P(WindowTexts, AreTheRussianOnes) {
    // The one-argument call must give the same text as asking for Russian, so Russian is the
    // default language.
    EXPECT_EQ(GetParam().russian, zelk::text(GetParam().id));
    EXPECT_EQ(GetParam().russian, zelk::text(GetParam().id, Language::Russian));
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowTexts,
    ::testing::Values(WindowText{TextId::Done, "Выполнено"},
                      WindowText{TextId::NoAnswer, "Устройство не отвечает"},
                      WindowText{TextId::SendFailed, "Ошибка передачи данных"},
                      WindowText{TextId::ReadFailed, "Ошибка чтения данных"},
                      WindowText{TextId::ConnectionLost, "Соединение потеряно"},
                      WindowText{TextId::SettingsReadFailed, "Ошибка чтения настроек"},
                      WindowText{TextId::ConversionFailed, "Ошибка преобразования файла"},
                      WindowText{TextId::ErrorBoxTitle, "Ошибка"},
                      WindowText{TextId::InvalidMac, "Неверный MAC адрес"},
                      WindowText{TextId::NameTooLong, "Слишком длинное имя устройства"},
                      WindowText{TextId::SearchingDevices, "Поиск устройств..."},
                      WindowText{TextId::PreparingFiles, "Подготовка файлов..."}));

TEST(UserTexts, ArgumentsAreFilledInOrderAndNeverExpandedAgain) {
    EXPECT_EQ("1024 из 20480", zelk::text(TextId::SentCount, Language::Russian, {"1024", "20480"}));
    EXPECT_EQ("1024 of 20480", zelk::text(TextId::SentCount, Language::English, {"1024", "20480"}));
    // A file name holding "%2" stays as it is.
    EXPECT_EQ("Не удается открыть файл \"a%2b\": нет",
              zelk::text(TextId::FileOpenFailed, Language::Russian, {"a%2b", "нет"}));
    // A missing argument leaves nothing behind.
    EXPECT_EQ("cannot open the file \"x\": ",
              zelk::text(TextId::FileOpenFailed, Language::English, {"x"}));
}

TEST(UserTexts, EnglishUploadTextsReadAsZelkPrintsThem) {
    EXPECT_EQ("done in 01:05 (1.54 kB/s)",
              zelk::uploadSummaryText(102400, 65000, ".", Language::English));
    EXPECT_EQ("too much data: 33554433 bytes, at most 33554432 allowed",
              zelk::tooLargeText(33554433, Language::English));
    EXPECT_EQ("", zelk::proto::errorReplyText(3, Language::English));
}

} // namespace
