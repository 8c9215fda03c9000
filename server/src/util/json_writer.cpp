#include "util/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "kes/json_string.h"
#include "kes/text.h"

namespace kes::server {

void JsonWriter::separate() {
    if (need_comma_) out_ += ',';
}

JsonWriter& JsonWriter::begin_object() {
    separate();
    out_ += '{';
    need_comma_ = false;
    return *this;
}

JsonWriter& JsonWriter::end_object() {
    out_ += '}';
    need_comma_ = true;
    return *this;
}

JsonWriter& JsonWriter::begin_array() {
    separate();
    out_ += '[';
    need_comma_ = false;
    return *this;
}

JsonWriter& JsonWriter::end_array() {
    out_ += ']';
    need_comma_ = true;
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    // One append per key: keys are most of what a large reply writes.
    char token[64];
    if (name.size() + 4 > sizeof token) {
        separate();
        out_ += '"';
        out_ += name;
        out_ += "\":";
    } else {
        std::size_t n = 0;
        if (need_comma_) token[n++] = ',';
        token[n++] = '"';
        std::memcpy(token + n, name.data(), name.size());
        n += name.size();
        token[n++] = '"';
        token[n++] = ':';
        out_.append(token, n);
    }
    need_comma_ = false;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
    separate();
    string(text);
    need_comma_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::int64_t number) {
    separate();
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
    out_.append(buffer, end);
    need_comma_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
    separate();
    out_ += flag ? "true" : "false";
    need_comma_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(double number) {
    separate();
    if (!std::isfinite(number)) {
        out_ += "null";
    } else {
        // The shortest text that reads back as the same double, marked as a
        // fraction like the tree replies write it ("1.0", not "1").
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
        const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
        out_ += text;
        if (text.find_first_of(".e") == std::string_view::npos) out_ += ".0";
    }
    need_comma_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::nullptr_t) {
    separate();
    out_ += "null";
    need_comma_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(const nlohmann::json& tree) {
    separate();
    out_ += tree.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    need_comma_ = true;
    return *this;
}

namespace {

// Bytes a JSON string cannot hold as they are: controls, quote and backslash.
constexpr unsigned needs_escape(unsigned char byte) {
    return static_cast<unsigned>(byte < 0x20) | static_cast<unsigned>(byte == '"') | static_cast<unsigned>(byte == '\\');
}

}  // namespace

void JsonWriter::string(std::string_view text) {
    // Branch-free over the whole text, so the compiler can check many bytes at once.
    unsigned escapes = 0;
    unsigned high = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        escapes |= needs_escape(byte);
        high |= byte & 0x80u;
    }
    if (high != 0 && !kes::is_valid_utf8(text)) {
        kes::append_json_string(out_, kes::to_valid_utf8(text));
    } else if (escapes == 0) {
        out_ += '"';
        out_ += text;
        out_ += '"';
    } else {
        kes::append_json_string(out_, text);
    }
}

}  // namespace kes::server
