/*
 * Builds the command list on the first call and returns that same static vector on every later
 * call.
 */
#include "command.h"

namespace zelk::cli {

const std::vector<Command>& commandTable() {
    static const std::vector<Command> table = {
        searchCommand(), rebootCommand(), firmwareCommand(), fsCommand(),
        fsPackCommand(), fsListCommand(), startupCommand(),  netCommand(),
    };
    return table;
}

} // namespace zelk::cli
