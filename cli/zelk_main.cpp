/*
 * Maps the argument list to an exit code: leading --json switches are taken, then help, --version
 * or a command from commandTable() is run. Usage errors become one line pointing to the relevant
 * help and kExitUsage; other exceptions become kExitFailure, with a JSON object on standard output
 * under --json.
 */
#include "zelk_main.h"

#include "command.h"
#include "exit_code.h"
#include "json.h"
#include "usage_error.h"

#include <exception>

#ifndef ZELK_VERSION
#define ZELK_VERSION "0"
#endif

namespace zelk::cli {

namespace {

const Command* findCommand(const std::string& name) {
    for (const Command& command : commandTable())
        if (command.name == name)
            return &command;
    return nullptr;
}

// With --json, a failure that ends the run is an object on standard output as well. A wrong
// command line is not: it has no outcome, and standard output stays empty.
void reportJsonFailure(const char* outcome, const std::string& text, Console& console) {
    if (console.json)
        console.out
            << Json::object().set("ok", false).set("outcome", outcome).set("status", text).dump();
}

// The mistake and where the help is: "unknown option '-x' (see: zelk net --help)".
std::string usageLine(const UsageError& error, const std::string& help, Language language) {
    // The error is rendered in the run's language rather than the English of what().
    return error.text(language) + " " + text(TextId::SeeHelp, language, {help});
}

bool isHelp(const std::string& argument) {
    return argument == "--help" || argument == "-h";
}

int runCommand(const Command& command, const std::vector<std::string>& arguments,
               Console& console) {
    // A copy of the command's options gets --json and --help/-h appended, so every command accepts
    // them without declaring them.
    std::vector<OptionDefinition> options = command.options;
    options.push_back({"--json"});
    options.push_back({"--help", false, false, 'h'});
    const ParsedArguments parsed = parseArguments(arguments, options);
    // --help ends the run before --json is looked at, so help is always plain text.
    if (parsed.has("--help")) {
        console.out << command.help;
        return kExitSuccess;
    }
    if (parsed.has("--json"))
        console.json = true;
    return command.run(parsed, console);
}

} // namespace

std::string overviewText() {
    std::string text = R"TEXT(Usage: zelk [--json] COMMAND [ARGUMENTS]

Finds Zelk controller boards on the local Ethernet and works on them over their UDP
protocol (port 2312): the command-line companion of Zelk Tool, with the same exchanges,
uploads and file-system images.

Commands:
)TEXT";
    for (const Command& command : commandTable()) {
        std::string name = "  " + command.name;
        // Names are padded to 14 columns: "  net" (5 characters) gets 9 spaces before its summary;
        // a name longer than 12 characters is cut, and one of exactly 12 touches its summary.
        name.resize(14, ' ');
        text += name + command.summary + "\n";
    }
    text += R"TEXT(
Options for every command:
  --json      results as JSON on standard output
  -h, --help  the help of zelk, or of the command after which it stands
  --version   zelk's version

"zelk COMMAND --help" tells more about a command. Progress is drawn on standard error
when it is a terminal; failures are one line each on standard error.

Exit codes: 0 success, 1 a device did not answer or refused (or a file could not be
read or written), 2 wrong command line.
)TEXT";
    return text;
}

int runZelk(const std::vector<std::string>& arguments, Console& console) {
    try {
        std::vector<std::string> rest = arguments;
        // "--json" may also stand before the command.
        while (!rest.empty() && rest.front() == "--json") {
            console.json = true;
            rest.erase(rest.begin());
        }
        if (rest.empty())
            throw UsageError(TextId::NoCommand, {});
        // Only "help NAME" shows a command's help; "--help net", "-h" or "help" alone print the
        // overview.
        if (isHelp(rest.front()) || rest.front() == "help") {
            if (rest.size() >= 2 && rest.front() == "help") {
                if (const Command* command = findCommand(rest[1])) {
                    console.out << command->help;
                    return kExitSuccess;
                }
                // An unknown name after help is a usage error against zelk itself, caught by the
                // outer handler.
                throw UsageError(TextId::UnknownCommand, {rest[1]});
            }
            console.out << overviewText();
            return kExitSuccess;
        }
        if (rest.front() == "--version") {
            console.out << "zelk " << ZELK_VERSION << '\n';
            return kExitSuccess;
        }
        const Command* command = findCommand(rest.front());
        if (!command)
            throw UsageError(TextId::UnknownCommand, {rest.front()});
        // Usage errors inside the command point to "zelk NAME --help"; those raised before the
        // command is known fall through to the outer handler, which points to "zelk".
        try {
            return runCommand(*command, {rest.begin() + 1, rest.end()}, console);
        } catch (const UsageError& e) {
            console.failure(usageLine(e, "zelk " + command->name, console.language));
            return kExitUsage;
        }
    } catch (const UsageError& e) {
        // This handler stands before the std::exception one because UsageError derives from
        // std::runtime_error; swapped, usage errors would exit 1 with English text.
        console.failure(usageLine(e, "zelk", console.language));
        return kExitUsage;
    } catch (const std::exception& e) {
        reportJsonFailure("failed", e.what(), console);
        console.failure(e.what());
        return kExitFailure;
    }
}

} // namespace zelk::cli
