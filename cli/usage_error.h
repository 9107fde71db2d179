// A wrong command line: thrown before anything is sent, reported in one line on standard
// error with exit code 2, in the run's language.
#pragma once

#include "user_texts.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelk::cli {

class UsageError : public std::runtime_error {
  public:
    using Render = std::function<std::string(Language)>;

    // A text that reads the same in every language.
    explicit UsageError(const std::string& text);
    // A text of the table with its arguments.
    UsageError(TextId id, std::vector<std::string> arguments);
    // A text put together from several of the table.
    explicit UsageError(Render render);

    // what() is the English text.
    std::string text(Language language) const { return render_(language); }

  private:
    Render render_;
};

// "'WORD': " and why the value was refused, a text of the table.
UsageError refusedValue(const std::string& word, TextId why,
                        std::vector<std::string> arguments = {});

} // namespace zelk::cli
