// The one language of a zelk run: Russian when the user's locale for messages is Russian,
// English otherwise.
#pragma once

#include "user_texts.h"

#include <string_view>

namespace zelk::cli {

// The locale for messages is the first non-empty one of LC_ALL, LC_MESSAGES and LANG, as
// the C library takes it; "ru", "ru_RU.UTF-8", "ru_UA" ... ask for Russian.
Language messageLanguage(std::string_view lcAll, std::string_view lcMessages,
                         std::string_view lang);

// The same from this process's environment (and, on Windows without those variables, the
// user's display language).
Language messageLanguageOfEnvironment();

} // namespace zelk::cli
