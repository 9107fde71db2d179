/*
 * Splits a command's words into option values and operands in one left-to-right pass, matching
 * each option-looking word against the definitions. Values are stored under each definition's long
 * name, so an alias and its long form share one entry; ParsedArguments only reads back what
 * parseArguments filled.
 */
#include "argument_parser.h"

#include "usage_error.h"

namespace zelk::cli {

// A flag holds an empty string per use, so value returns an empty string for it rather than
// nothing; when an option is repeated, the last value wins.
std::optional<std::string> ParsedArguments::value(const std::string& name) const {
    const auto found = values_.find(name);
    if (found == values_.end() || found->second.empty())
        return std::nullopt;
    return found->second.back();
}

std::vector<std::string> ParsedArguments::values(const std::string& name) const {
    const auto found = values_.find(name);
    return found == values_.end() ? std::vector<std::string>{} : found->second;
}

namespace {

const OptionDefinition* findDefinition(const std::vector<OptionDefinition>& definitions,
                                       const std::string& name) {
    for (const OptionDefinition& definition : definitions) {
        if (definition.name == name)
            return &definition;
        // An alias matches only the exact two-character word, so -ox or -o=v is reported as an
        // unknown option.
        if (definition.alias != 0 && name.size() == 2 && name[0] == '-' &&
            name[1] == definition.alias)
            return &definition;
    }
    return nullptr;
}

} // namespace

ParsedArguments parseArguments(const std::vector<std::string>& arguments,
                               const std::vector<OptionDefinition>& definitions) {
    ParsedArguments parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" and negative-looking words are operands; options start with a letter.
        const bool looksLikeOption =
            !optionsEnded && argument.size() >= 2 && argument[0] == '-' &&
            (argument[1] == '-' || (argument[1] >= 'a' && argument[1] <= 'z') ||
             (argument[1] >= 'A' && argument[1] <= 'Z'));
        if (!looksLikeOption) {
            parsed.operands_.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = argument;
        std::optional<std::string> inlineValue;
        // Only long forms split, at the first '=': --out=a=b gives --out with the value a=b.
        if (const auto equals = argument.find('=');
            argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            inlineValue = argument.substr(equals + 1);
        }
        const OptionDefinition* definition = findDefinition(definitions, name);
        if (!definition)
            throw UsageError(TextId::UnknownOption, {name});
        // Keyed by the long name, so -o followed by --out counts as giving the option twice.
        std::vector<std::string>& slot = parsed.values_[definition->name];
        if (!slot.empty() && !definition->repeatable)
            throw UsageError(TextId::OptionTwice, {definition->name});
        if (!definition->takesValue) {
            if (inlineValue)
                throw UsageError(TextId::OptionTakesNoValue, {definition->name});
            // A flag records an empty entry, which is what makes has() true for it.
            slot.emplace_back();
            continue;
        }
        if (inlineValue) {
            slot.push_back(*inlineValue);
            continue;
        }
        if (i + 1 >= arguments.size())
            throw UsageError(TextId::OptionNeedsValue, {definition->name});
        // The next word is taken as the value even when it looks like an option: --out --force
        // stores --force.
        slot.push_back(arguments[++i]);
    }
    return parsed;
}

} // namespace zelk::cli
