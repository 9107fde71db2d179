/*
 * Picks the one message language from the locale variables. messageLanguage takes the first
 * non-empty value of LC_ALL, LC_MESSAGES and LANG and returns Russian only when that value is a
 * Russian locale name; if all three are empty, the result is English. On Windows, when all three
 * are empty, the user's display language decides instead.
 */
#include "message_language.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zelk::cli {

namespace {

std::string_view variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

bool isRussian(std::string_view locale) {
    // "ru" alone or followed by a territory, codeset or modifier; not "rus" or "rw".
    return locale.substr(0, 2) == "ru" &&
           (locale.size() == 2 || locale[2] == '_' || locale[2] == '.' || locale[2] == '@' ||
            locale[2] == '-');
}

} // namespace

Language messageLanguage(std::string_view lcAll, std::string_view lcMessages,
                         std::string_view lang) {
    // The first non-empty value decides even when it is not Russian: LC_ALL=C with LANG=ru_RU
    // gives English.
    for (const std::string_view locale : {lcAll, lcMessages, lang})
        if (!locale.empty())
            return isRussian(locale) ? Language::Russian : Language::English;
    return Language::English;
}

Language messageLanguageOfEnvironment() {
    const std::string_view lcAll = variable("LC_ALL");
    const std::string_view lcMessages = variable("LC_MESSAGES");
    const std::string_view lang = variable("LANG");
#ifdef _WIN32
    if (lcAll.empty() && lcMessages.empty() && lang.empty())
        return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN ? Language::Russian
                                                                         : Language::English;
#endif
    return messageLanguage(lcAll, lcMessages, lang);
}

} // namespace zelk::cli
