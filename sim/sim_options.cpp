/*
 * Turns the command line into SimOptions. parseOptions walks the arguments, and each --device
 * value is split at commas into an address and KEY=VALUE switches. setDeviceOption applies those
 * switches one by one to a DeviceConfig that starts from defaultDevice. Numbers, MAC addresses,
 * hexadecimal byte strings and CMD:VALUE pairs each have a small parser that throws OptionError
 * with a readable message. parseOptions puts the --device text in front of a device's error, so
 * the user sees which device was wrong. Switches apply in the order given, so a later switch
 * overwrites an earlier one's field for the same command slot or block.
 */
#include "sim_options.h"

#include "udp_socket.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <set>

namespace zelk::sim {

namespace {

// Keeps empty pieces and always returns at least one piece: "a,,b" gives "a", "" and "b", and ""
// gives one empty string. When no separator is left, substr with npos takes the rest of the text.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// A decimal number, or hexadecimal after "0x", no larger than max.
std::optional<std::uint64_t> parseNumber(const std::string& text, std::uint64_t max) {
    // Only an x or X after a leading 0 switches to base 16, and only when more characters follow;
    // "0x" alone stays in base 10 and fails on the x.
    std::string digits = text;
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits = digits.substr(2);
        base = 16;
    }
    // Empty input and more than 16 digits are refused up front; a sign, a space or a second prefix
    // fails in the character loop.
    if (digits.empty() || digits.size() > 16)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        // Checked after every digit, so with max 255 the text "0x100" fails when value reaches 256
        // at its third digit.
        if (value > max)
            return std::nullopt;
    }
    return value;
}

// Only the address of the parsed endpoint is kept, and any parse failure gets one message about a
// dotted IPv4 address.
std::uint32_t parseAddress(const std::string& text) {
    Endpoint e;
    if (!parseEndpoint(text, proto::kDevicePortText, e))
        throw OptionError("'" + text + "' is not a dotted IPv4 address");
    return e.address;
}

// Wraps parseNumber with an error that names the expected quantity and its range, for example
// "'70000' is not a version (0 to 65535)".
std::uint64_t number(const std::string& text, std::uint64_t max, const std::string& what) {
    const auto value = parseNumber(text, max);
    if (!value)
        throw OptionError("'" + text + "' is not a " + what + " (0 to " + std::to_string(max) +
                          ")");
    return *value;
}

proto::Mac parseMac(const std::string& text) {
    proto::Mac mac{};
    // A dash anywhere selects dashes as the separator, so "0A-1B-2C-3D-4E-5F" and the colon form
    // both parse, while a mix of the two fails on the part count or on a part that is not two
    // digits long.
    const auto parts = split(text, text.find('-') != std::string::npos ? '-' : ':');
    bool good = parts.size() == mac.size();
    for (std::size_t i = 0; good && i < parts.size(); ++i) {
        // Each part must be exactly two characters; the "0x" prefix makes parseNumber read it in
        // base 16 with a limit of 255, and a part of any other length counts as invalid without
        // being parsed.
        const auto value = parts[i].size() == 2 ? parseNumber("0x" + parts[i], 255) : std::nullopt;
        good = value.has_value();
        if (good)
            mac[i] = static_cast<std::uint8_t>(*value);
    }
    // good turns false at the first bad part and ends the loop, so one message covers both a wrong
    // part count and wrong digits.
    if (!good)
        throw OptionError("'" + text + "' is not a MAC address like 0A:1B:2C:3D:4E:5F");
    return mac;
}

proto::StartupConfig parseStartup(const std::string& text) {
    proto::StartupConfig config{};
    // Two hexadecimal digits per configuration byte, with no separators; pairs are read in order
    // into config[0], config[1], and so on.
    if (text.size() != 2 * config.size())
        throw OptionError("the startup configuration needs 28 hexadecimal digits, one byte a pin");
    for (std::size_t i = 0; i < config.size(); ++i) {
        const auto value = parseNumber("0x" + text.substr(2 * i, 2), 255);
        if (!value)
            throw OptionError("'" + text + "' is not hexadecimal");
        config[i] = static_cast<std::uint8_t>(*value);
    }
    return config;
}

// A device name given as hexadecimal bytes, so that it can hold what a command line or
// the device switches' commas cannot carry well (ESC, line breaks, bytes that are not UTF-8).
std::string parseHexName(const std::string& text) {
    // Each pair of digits becomes one byte with any value from 0 to 255, so "1B5B" yields ESC
    // followed by '['. The length limit is checked later by setNetName.
    if (text.size() % 2 != 0)
        throw OptionError("name-hex needs an even number of hexadecimal digits, got '" + text +
                          "'");
    std::string name;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const auto value = parseNumber("0x" + text.substr(i, 2), 255);
        if (!value)
            throw OptionError("'" + text + "' is not hexadecimal");
        name += static_cast<char>(*value);
    }
    return name;
}

// The reply-fault slots a command value names: one code, or "all".
std::vector<std::size_t> commandSlots(const std::string& text) {
    // Slot 3 is never a fault slot. "all" skips it, and a single code of 3 is refused, as is any
    // code at or beyond kFaultSlots.
    if (text == "all")
        return {0, 1, 2, 4, 5, 6, 7, 8};
    const auto value = parseNumber(text, 0xFFFF);
    if (!value || *value >= kFaultSlots || *value == 3)
        throw OptionError("'" + text + "' is not a command code (0, 1, 2, 4, 5, 6, 7, 8 or all)");
    return {static_cast<std::size_t>(*value)};
}

// "CMD:VALUE" split at the first colon.
std::pair<std::string, std::string> pairOf(const std::string& key, const std::string& value) {
    // Only the first colon splits the value, so the part after it may itself hold colons; "7:700"
    // gives "7" and "700".
    const std::size_t colon = value.find(':');
    if (colon == std::string::npos)
        throw OptionError(key + " needs a value of the form CMD:VALUE, got '" + value + "'");
    return {value.substr(0, colon), value.substr(colon + 1)};
}

void setDeviceOption(DeviceConfig& d, const std::string& key, const std::string& value) {
    using Setter = std::function<void(ReplyFaults&)>;
    // Runs the setter on every slot that the commands text names, so "all" changes eight slots at
    // once. commandSlots throws before any slot is touched, so an invalid command leaves every
    // slot unchanged.
    const auto forCommands = [&](const std::string& commands, const Setter& set) {
        for (std::size_t slot : commandSlots(commands))
            set(d.faults[slot]);
    };

    if (key == "mac") {
        // The MAC goes both into the announce and into the network record, keeping the two the
        // same.
        d.announce.mac = parseMac(value);
        proto::setNetMac(d.network, d.announce.mac);
    } else if (key == "version") {
        d.announce.libVersion = static_cast<std::uint16_t>(number(value, 0xFFFF, "version"));
    } else if (key == "flash") {
        d.announce.flashSize = static_cast<std::uint32_t>(number(value, 0xFFFFFFFF, "size"));
    } else if (key == "fs") {
        d.announce.fsUsage = static_cast<std::uint32_t>(number(value, 0xFFFFFFFF, "size"));
    } else if (key == "name" || key == "name-hex") {
        // The length check sees the decoded bytes, but the error message quotes the text as given,
        // which for name-hex is the hex digits.
        const std::string name = key == "name" ? value : parseHexName(value);
        if (!proto::setNetName(d.network, name))
            throw OptionError("the device name '" + value + "' is longer than 17 bytes");
    } else if (key == "startup") {
        d.startup = parseStartup(value);
    } else if (key == "silent") {
        forCommands(value, [](ReplyFaults& f) { f.silent = true; });
    } else if (key == "twice") {
        forCommands(value, [](ReplyFaults& f) { f.twice = true; });
    } else if (key == "hold") {
        forCommands(value, [](ReplyFaults& f) { f.hold = true; });
    } else if (key == "other-port") {
        forCommands(value, [](ReplyFaults& f) { f.otherPort = true; });
    } else if (key == "length") {
        const auto [commands, n] = pairOf(key, value);
        // length=5:600 sets slot 5's reply length to 600; any N above 1024 is refused.
        const auto length = static_cast<std::size_t>(number(n, 1024, "length"));
        forCommands(commands, [&](ReplyFaults& f) { f.length = length; });
    } else if (key == "command" || key == "sequence" || key == "error") {
        const auto [commands, n] = pairOf(key, value);
        // One parse serves three switches, and the lambda picks the field by key, so command=5:9
        // sets only f.command of slot 5.
        const auto field = static_cast<std::uint16_t>(number(n, 0xFFFF, "16-bit value"));
        forCommands(commands, [&](ReplyFaults& f) {
            (key == "command" ? f.command : key == "sequence" ? f.sequence : f.error) = field;
        });
    } else if (key == "delay") {
        // Without a colon the whole value is the delay and applies to all commands: delay=300 sets
        // every slot to 300 ms, while delay=7:700 sets only slot 7.
        const bool perCommand = value.find(':') != std::string::npos;
        const auto [commands, ms] = perCommand ? pairOf(key, value) : std::pair{"all", value};
        const int delay = static_cast<int>(number(ms, 60000, "delay in milliseconds"));
        forCommands(commands, [&](ReplyFaults& f) { f.delayMs = delay; });
    } else if (key == "from" || key == "extra-from") {
        const auto [commands, text] = pairOf(key, value);
        // The address is parsed once before any slot is touched; from and extra-from each write
        // their own field.
        const std::uint32_t address = parseAddress(text);
        forCommands(commands,
                    [&](ReplyFaults& f) { (key == "from" ? f.from : f.extraFrom) = address; });
    } else if (key == "error-at") {
        // A later error-at for the same block replaces the earlier code; the block number and the
        // code are each limited to 16 bits.
        const auto [block, code] = pairOf(key, value);
        d.blocks.errorAt[static_cast<std::uint16_t>(number(block, 0xFFFF, "block number"))] =
            static_cast<std::uint16_t>(number(code, 0xFFFF, "16-bit error code"));
    } else if (key == "no-ack") {
        // no-ack and stale-ack collect block numbers in sets, so repeating a number has no further
        // effect.
        d.blocks.noAck.insert(static_cast<std::uint16_t>(number(value, 0xFFFF, "block number")));
    } else if (key == "stale-ack") {
        d.blocks.staleAck.insert(static_cast<std::uint16_t>(number(value, 0xFFFF, "block number")));
    } else {
        throw OptionError("unknown device switch '" + key + "'");
    }
}

DeviceConfig parseDevice(const std::string& text) {
    // parts[0] is always present and must be the address.
    const auto parts = split(text, ',');
    DeviceConfig d = defaultDevice(parseAddress(parts[0]));
    for (std::size_t i = 1; i < parts.size(); ++i) {
        // Each later part needs a non-empty key before its first '='; the value after it may
        // contain further '=' signs.
        const std::size_t eq = parts[i].find('=');
        if (eq == std::string::npos || eq == 0)
            throw OptionError("'" + parts[i] + "' is not of the form KEY=VALUE");
        setDeviceOption(d, parts[i].substr(0, eq), parts[i].substr(eq + 1));
    }
    return d;
}

} // namespace

SimOptions parseOptions(const std::vector<std::string>& args) {
    SimOptions options;
    std::set<std::uint32_t> addresses;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument as this option's value and moves i past it, so the loop does not
        // read it again as an option; a missing value throws.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw OptionError(arg + " needs a value");
            return args[++i];
        };
        // --help only sets a flag: the remaining arguments are still parsed and can still throw.
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--device") {
            const std::string& text = value();
            try {
                options.devices.push_back(parseDevice(text));
            } catch (const OptionError& e) {
                throw OptionError("--device " + text + ": " + e.what());
            }
            // The duplicate check runs after parsing, so a device's own switch errors are reported
            // before a repeated address.
            if (!addresses.insert(options.devices.back().address).second)
                throw OptionError("--device " + text + ": this address is played twice");
        } else if (arg == "--store") {
            options.storeDir = value();
            // The folder must already exist when the options are parsed; nothing here creates it.
            if (!std::filesystem::is_directory(options.storeDir))
                throw OptionError("--store " + options.storeDir + ": not a folder");
        } else if (arg == "--log") {
            options.logPath = value();
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else {
            throw OptionError("unknown option '" + arg + "'");
        }
    }
    // Without --help at least one device is required; with --help an empty device list is
    // accepted.
    if (!options.help && options.devices.empty())
        throw OptionError("no device given; use --device ADDRESS");
    return options;
}

std::string helpText() {
    // Describes the options and switches that parseOptions and setDeviceOption accept, so a switch
    // added there needs a line here as well.
    return R"(Usage: zelk-sim --device ADDRESS[,SWITCH...] [--device ...] [--store DIR] [--log FILE | --quiet]

Plays one or more Zelk devices, each on UDP port 2312 of its own address, until
SIGINT or SIGTERM. Prints "ready" on stdout once every device is listening.

Options:
  --device ADDRESS[,SWITCH...]  a device on ADDRESS (127.0.0.x, or any address
                                inside a network namespace; 0.0.0.0 hears broadcasts)
  --store DIR    write each upload stream to DIR/ADDRESS-cmdC.bin (C = 2 firmware,
                 4 file-system image), rewritten from block 0 and grown per block
  --log FILE     the log (one line per datagram received and per event); default stderr
  --quiet        no log at all, so that its writing does not slow the device down
  --help         this text

Device properties (SWITCH):
  mac=0A:1B:2C:3D:4E:5F   MAC in the announce and network record (default 02:5A + address)
  version=N               library version, major*100+minor (default 105; 0 = none)
  flash=N                 flash size (default 1048576)
  fs=N                    file-system usage (default 24576)
  name=TEXT               device name in the network record, at most 17 bytes
  name-hex=HEX            the same given as hexadecimal bytes (1B5B33316D = ESC [31m)
  startup=HEX             startup configuration, 28 hexadecimal digits

Faults for the replies to command CMD (0 probe, 1, 2, 4, 5, 6, 7, 8, or all);
a switch may be given several times:
  silent=CMD              the device acts on the request but answers nothing
  length=CMD:N            the reply cut or zero-padded to N bytes
  command=CMD:V           the reply's Command code is V
  sequence=CMD:V          the reply's Sequence field is V
  error=CMD:CODE          an Error reply (0x50) with CODE instead of the reply
  twice=CMD               every reply sent twice
  hold=CMD                a reply held back and sent right after the device's next reply
  delay=[CMD:]MS          replies sent MS milliseconds late (all commands without CMD)
  other-port=CMD          replies sent from another port of the device's address
  from=CMD:ADDR           replies sent from ADDR instead (another device of this
                          simulator answers from its port 2312, else a new port of ADDR)
  extra-from=CMD:ADDR     a copy sent from ADDR before the device's own reply

Faults of the upload blocks (commands 2 and 4), by block number K:
  error-at=K:CODE         an Error reply with CODE to block K; the stream ends there
  no-ack=K                block K is taken but not acknowledged
  stale-ack=K             the acknowledgement of block K-1 sent before that of K

The device takes a block numbered 0 as the start of a new stream, checks the
numbering of the blocks after it (a wrong number gets Error reply 2) and,
after each block, compares the Block CRC of block 0 with the bytes received so
far; the log line "stream ... crc=ok|bad" records the verdict, "end" marks a
block shorter than 512 bytes.

Exit codes: 0 stopped by a signal, 1 an address could not be bound, 2 bad options.

Example:
  zelk-sim --device 127.0.0.2 --device 127.0.0.3,silent=5,delay=7:700 --store /tmp/up
)";
}

} // namespace zelk::sim
