/*
 * Implements the ordered JSON value. object() and array() create empty containers that set and
 * push then fill, and dump renders the tree through the recursive write, indenting two spaces per
 * level. set searches for its key linearly and replaces a match in place, so a key keeps the
 * position of its first set. Every string and key goes through jsonQuote, which escapes quotes,
 * backslashes and control characters, keeps valid UTF-8, and replaces stray bytes.
 */
#include "json.h"

#include "utf8_sequence.h"

#include <charconv>
#include <cstdio>

namespace zelk::cli {

Json Json::object() {
    Json j;
    j.value_ = Object{};
    return j;
}

Json Json::array() {
    Json j;
    j.value_ = Array{};
    return j;
}

Json& Json::set(const std::string& key, Json value) {
    // std::get throws std::bad_variant_access when this value is not an object; push behaves the
    // same on anything but an array.
    auto& members = std::get<Object>(value_).members;
    // For example, set("a",1).set("b",2).set("a",3) yields a then b, with a holding 3.
    for (auto& member : members) {
        if (member.first == key) {
            member.second = std::move(value);
            return *this;
        }
    }
    members.emplace_back(key, std::move(value));
    return *this;
}

Json& Json::push(Json value) {
    std::get<Array>(value_).elements.push_back(std::move(value));
    return *this;
}

namespace {

void indent(std::string& out, int depth) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

} // namespace

std::string jsonQuote(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            ++i;
        } else if (const std::size_t length = utf8SequenceLength(text, i); length > 0) {
            // A C1 control is valid JSON as it is, but would reach a terminal that shows
            // the output as a command; escaped it is the same string.
            if (isC1Control(text, i, length)) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x",
                              static_cast<unsigned char>(text[i + 1]));
                out += escaped;
            } else {
                out.append(text, i, length);
            }
            i += length;
        } else {
            // Each byte that does not start a valid sequence is replaced on its own and skipped by
            // one, so two stray bytes give two replacement characters.
            out += "\xEF\xBF\xBD"; // U+FFFD
            ++i;
        }
    }
    out += '"';
    return out;
}

void Json::write(std::string& out, int depth) const {
    if (std::holds_alternative<std::nullptr_t>(value_)) {
        out += "null";
    } else if (const bool* b = std::get_if<bool>(&value_)) {
        out += *b ? "true" : "false";
    } else if (const std::int64_t* n = std::get_if<std::int64_t>(&value_)) {
        out += std::to_string(*n);
    } else if (const double* d = std::get_if<double>(&value_)) {
        char number[64];
        // std::to_chars writes the shortest text that reads back as the same double, and that fits
        // well within 64 characters.
        const auto end = std::to_chars(number, number + sizeof number, *d).ptr;
        out.append(number, end);
    } else if (const std::string* s = std::get_if<std::string>(&value_)) {
        out += jsonQuote(*s);
    } else if (const Object* o = std::get_if<Object>(&value_)) {
        // Empty containers stay on one line, with no newline or indentation inside.
        if (o->members.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        for (std::size_t i = 0; i < o->members.size(); ++i) {
            indent(out, depth + 1);
            out += jsonQuote(o->members[i].first);
            out += ": ";
            o->members[i].second.write(out, depth + 1);
            // Every member except the last is followed by a comma.
            out += i + 1 < o->members.size() ? ",\n" : "\n";
        }
        indent(out, depth);
        out += "}";
    } else if (const Array* a = std::get_if<Array>(&value_)) {
        if (a->elements.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        for (std::size_t i = 0; i < a->elements.size(); ++i) {
            indent(out, depth + 1);
            a->elements[i].write(out, depth + 1);
            out += i + 1 < a->elements.size() ? ",\n" : "\n";
        }
        indent(out, depth);
        out += "]";
    }
}

// The trailing newline lets a caller stream dump() straight out as a complete line.
std::string Json::dump() const {
    std::string out;
    write(out, 0);
    out += '\n';
    return out;
}

} // namespace zelk::cli
