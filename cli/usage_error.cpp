/*
 * A UsageError holds a function that renders its message in any language; what() is fixed at
 * construction as its English rendering.
 */
#include "usage_error.h"

namespace zelk::cli {

UsageError::UsageError(const std::string& text)
    : std::runtime_error(text), render_([text](Language) { return text; }) {}

// The id and arguments are captured so that the message can be built again in the run's language,
// not only in English.
UsageError::UsageError(TextId id, std::vector<std::string> arguments)
    : UsageError(Render([id, arguments = std::move(arguments)](Language language) {
          return zelk::text(id, language, arguments);
      })) {}

UsageError::UsageError(Render render)
    : std::runtime_error(render(Language::English)), render_(std::move(render)) {}

UsageError refusedValue(const std::string& word, TextId why, std::vector<std::string> arguments) {
    return UsageError([word, why, arguments = std::move(arguments)](Language language) {
        return zelk::text(TextId::RefusedValue, language,
                          {word, zelk::text(why, language, arguments)});
    });
}

} // namespace zelk::cli
