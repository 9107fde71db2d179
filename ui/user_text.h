// A text of the user-text table as the windows show it.
#pragma once

#include "user_texts.h"

#include <QString>

inline QString userText(zelk::TextId id) {
    return QString::fromStdString(zelk::text(id));
}
