// A small JSON value for the --json output: objects keep the order their keys were set in.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace zelk::cli {

class Json {
  public:
    Json() = default; // null
    Json(bool value) : value_(value) {}
    Json(int value) : value_(static_cast<std::int64_t>(value)) {}
    Json(std::int64_t value) : value_(value) {}
    Json(std::uint32_t value) : value_(static_cast<std::int64_t>(value)) {}
    Json(std::uint64_t value) : value_(static_cast<std::int64_t>(value)) {}
    Json(double value) : value_(value) {}
    Json(const char* text) : value_(std::string(text)) {}
    Json(std::string text) : value_(std::move(text)) {}

    static Json object();
    static Json array();

    // Adds or replaces a key of an object.
    Json& set(const std::string& key, Json value);
    // Appends to an array.
    Json& push(Json value);

    // Two-space indentation, one key or element per line, UTF-8 kept as it is; bytes that
    // are not valid UTF-8 become U+FFFD so that the output stays valid JSON.
    std::string dump() const;

  private:
    struct Object {
        std::vector<std::pair<std::string, Json>> members;
    };
    struct Array {
        std::vector<Json> elements;
    };
    void write(std::string& out, int depth) const;

    std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Object, Array> value_ =
        nullptr;
};

// The text as a JSON string literal, quotes included.
std::string jsonQuote(const std::string& text);

} // namespace zelk::cli
