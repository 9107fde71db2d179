// The options and operands of one command. Options are "--name", "--name VALUE" or
// "--name=VALUE" (and a one-letter alias "-x VALUE"); "--" ends the options. Anything
// else is an operand. A wrong option throws UsageError.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zelk::cli {

struct OptionDefinition {
    std::string name; // with the leading "--"
    bool takesValue = false;
    bool repeatable = false;
    char alias = 0; // "-o" for 'o'; 0 for none
};

class ParsedArguments {
  public:
    bool has(const std::string& name) const { return values_.count(name) != 0; }
    // The value of an option given once; nothing when it is absent.
    std::optional<std::string> value(const std::string& name) const;
    // Every value of a repeatable option, in command-line order.
    std::vector<std::string> values(const std::string& name) const;
    const std::vector<std::string>& operands() const { return operands_; }

  private:
    friend ParsedArguments parseArguments(const std::vector<std::string>&,
                                          const std::vector<OptionDefinition>&);
    std::map<std::string, std::vector<std::string>> values_;
    std::vector<std::string> operands_;
};

ParsedArguments parseArguments(const std::vector<std::string>& arguments,
                               const std::vector<OptionDefinition>& definitions);

} // namespace zelk::cli
