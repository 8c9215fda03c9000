/*
 * Turns named members of a JSON request body into checked C++ values and words the complaint when
 * one does not fit. Readers look their field up through get(), test its type and range, and on a
 * bad value record a message yet still return an ordinary value of the right type. A caller can
 * therefore run its readers one after another, but must call check() or ok() before acting on any
 * result. The shared state is the borrowed body and a single stored message, so the order of the
 * reader calls decides which failure the client hears about.
 */
#include "http/fields.h"

#include <cctype>
#include <cmath>

#include "kes/text.h"
#include "util/crypto.h"

namespace kes::server {

// Splits at capitals, lowers them, drops a trailing " id" and raises the first letter:
// "ownerUserId" becomes "owner user id", then "owner user", then "Owner user". Only ASCII letters
// are changed.
std::string field_label(std::string_view name) {
    std::string words;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c >= 'A' && c <= 'Z') {
            words += ' ';
            words += static_cast<char>(c - 'A' + 'a');
        } else {
            words += c;
        }
    }
    // The length test keeps a field named just "id" from being cut; it ends up as "Id".
    if (words.size() > 3 && words.ends_with(" id")) words.resize(words.size() - 3);
    if (!words.empty() && words[0] >= 'a' && words[0] <= 'z') words[0] = static_cast<char>(words[0] - 'a' + 'A');
    return words;
}

// A field sent as an explicit null counts as present, since get() returns a pointer to the null
// value.
bool Fields::has(std::string_view name) const { return get(name) != nullptr; }

// The pointer refers into the borrowed body, so it lasts no longer than that body. A body that is
// not an object makes every field look absent here; check() reports that case itself.
const Json* Fields::get(std::string_view name) const {
    if (!body_.is_object()) return nullptr;
    const auto it = body_.find(std::string(name));
    if (it == body_.end()) return nullptr;
    return &*it;
}

// Keeps the first message and drops later ones, so a follow-on failure cannot hide its cause.
void Fields::fail(std::string message) {
    if (!error_) error_ = std::move(message);
}

void Fields::fail_field(std::string_view name, std::string_view rule) { fail(field_label(name) + " " + std::string(rule)); }

// The body's shape is tested before the stored message: with an array as body, readers of required
// fields have already recorded misleading "must be" errors.
Outcome<void> Fields::check() const {
    if (!body_.is_object()) return invalid("Send the request body as a JSON object.");
    if (error_) return invalid(*error_);
    return {};
}

// Only an absent field gives the fallback quietly. An explicit null is not a string, so it is
// refused like a number would be.
std::string Fields::text(std::string_view name, std::size_t max, std::string fallback) {
    const Json* v = get(name);
    if (v == nullptr) return fallback;
    if (!v->is_string()) {
        fail_field(name, "must be text.");
        return fallback;
    }
    const auto& s = v->get_ref<const std::string&>();
    // The limit is compared with scalar_count, not with the byte length s.size().
    if (kes::scalar_count(s) > max) {
        fail_field(name, "can be at most " + std::to_string(max) + " characters.");
        return fallback;
    }
    return s;
}

// Absent and null both give nullopt. A refused value gives an engaged optional holding the empty
// default of text(), so nullopt does not signal a failure.
std::optional<std::string> Fields::optional_text(std::string_view name, std::size_t max) {
    const Json* v = get(name);
    if (v == nullptr || v->is_null()) return std::nullopt;
    return text(name, max);
}

// Length is counted after trimming, so with a minimum of 1 a value of three spaces is refused.
// Absent, null and wrongly typed fields get the same message as a bad length.
std::string Fields::trimmed(std::string_view name, std::size_t min, std::size_t max) {
    const Json* v = get(name);
    if (v == nullptr || !v->is_string()) {
        fail_field(name, "must be " + std::to_string(min) + " to " + std::to_string(max) + " characters.");
        return {};
    }
    const std::string value(kes::trim_white_space(v->get_ref<const std::string&>()));
    const auto count = kes::scalar_count(value);
    if (count < min || count > max) {
        fail_field(name, "must be " + std::to_string(min) + " to " + std::to_string(max) + " characters.");
        return {};
    }
    return value;
}

std::string Fields::uuid(std::string_view name) {
    const Json* v = get(name);
    if (v == nullptr || !v->is_string() || !is_uuid(v->get_ref<const std::string&>())) {
        // Reads as a sentence about the thing chosen: "projectId" gives "Choose a valid project."
        // The label's capital is lowered because it falls mid-sentence.
        fail("Choose a valid " + [&] {
            auto label = field_label(name);
            label[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(label[0])));
            return label;
        }() + ".");
        return {};
    }
    std::string value = v->get<std::string>();
    // Lower case gives one spelling per id, so later comparisons by plain string equality work.
    for (auto& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return value;
}

// An explicit null is refused even when the list is not required; only leaving the field out gives
// the quiet empty list.
std::vector<std::string> Fields::uuid_list(std::string_view name, std::size_t max, bool required) {
    std::vector<std::string> ids;
    const Json* v = get(name);
    if (v == nullptr && !required) return ids;
    if (v == nullptr || !v->is_array()) {
        fail_field(name, "must be a list of ids.");
        return ids;
    }
    // The cap applies to the list as sent, before repeats are dropped: with a maximum of 2, three
    // copies of one id are refused.
    if (v->size() > max) {
        fail_field(name, "can hold at most " + std::to_string(max) + " ids.");
        return ids;
    }
    for (const auto& item : *v) {
        if (!item.is_string() || !is_uuid(item.get_ref<const std::string&>())) {
            fail_field(name, "must hold only valid ids.");
            // One bad entry discards the ids gathered so far, so no partial list is returned.
            return {};
        }
        std::string id = item.get<std::string>();
        for (auto& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        bool seen = false;
        // Compares with each id already kept, after lowering, so two spellings of one id collapse
        // and first-seen order survives. The cost grows with the square of the list, which `max`
        // bounds.
        for (const auto& other : ids) seen = seen || other == id;
        if (!seen) ids.push_back(std::move(id));
    }
    return ids;
}

std::optional<std::string> Fields::nullish_uuid(std::string_view name) {
    const Json* v = get(name);
    if (v == nullptr || v->is_null()) return std::nullopt;
    return uuid(name);
}

namespace {
// Accepts a float that is whole, so 5.0 reads as 5 while 5.5 gives nullopt.
std::optional<std::int64_t> as_integer(const Json& v) {
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // The bound lies just under 2^53 (9,007,199,254,740,992), below which a double holds every
        // whole number exactly; it also keeps the cast within range.
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.0e15) return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::string with_commas(std::int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever a multiple of three digits remains: 100000000 has nine digits,
        // so commas fall before indexes 3 and 6, giving 100,000,000.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}
}  // namespace

// Both bounds are inclusive. On failure the result is `min`, which is a valid-looking number, so
// only ok() or check() tells the two apart.
std::int64_t Fields::integer(std::string_view name, std::int64_t min, std::int64_t max) {
    const Json* v = get(name);
    const auto n = v == nullptr ? std::nullopt : as_integer(*v);
    if (!n || *n < min || *n > max) {
        fail_field(name, "must be a whole number from " + with_commas(min) + " to " + with_commas(max) + ".");
        return min;
    }
    return *n;
}

// The fallback is returned as given, without being held to `min` and `max`. An explicit null goes
// on to integer() and is refused.
std::int64_t Fields::integer_or(std::string_view name, std::int64_t min, std::int64_t max, std::int64_t fallback) {
    const Json* v = get(name);
    if (v == nullptr) return fallback;
    return integer(name, min, max);
}

std::optional<std::int64_t> Fields::nullish_integer(std::string_view name, std::int64_t min, std::int64_t max) {
    const Json* v = get(name);
    if (v == nullptr || v->is_null()) return std::nullopt;
    return integer(name, min, max);
}

// Takes JSON true and false only; 0, 1 and "true" are refused.
bool Fields::boolean(std::string_view name) {
    const Json* v = get(name);
    if (v == nullptr || !v->is_boolean()) {
        fail_field(name, "must be true or false.");
        return false;
    }
    return v->get<bool>();
}

bool Fields::boolean_or(std::string_view name, bool fallback) {
    const Json* v = get(name);
    if (v == nullptr) return fallback;
    return boolean(name);
}

// Unlike the other optional readers that allow null, this one refuses it: only an absent field
// gives nullopt.
std::optional<bool> Fields::optional_boolean(std::string_view name) {
    const Json* v = get(name);
    if (v == nullptr) return std::nullopt;
    return boolean(name);
}

// Absent, non-string and unparsable values all leave `at` empty and share one message.
Seconds Fields::timestamp(std::string_view name) {
    const Json* v = get(name);
    std::optional<Seconds> at;
    if (v != nullptr && v->is_string()) at = parse_timestamp(v->get_ref<const std::string&>());
    if (!at) {
        fail_field(name, "must be a date and time from 1970 to 9999, ending in Z or a UTC offset.");
        return 0;
    }
    return *at;
}

std::optional<Seconds> Fields::optional_timestamp(std::string_view name) {
    const Json* v = get(name);
    if (v == nullptr || v->is_null()) return std::nullopt;
    return timestamp(name);
}

// The 0 returned on failure is also the day number of 1970-01-01, so the value alone does not show
// that reading failed.
std::int64_t Fields::date(std::string_view name) {
    const Json* v = get(name);
    std::optional<std::int64_t> day;
    if (v != nullptr && v->is_string()) day = parse_date(v->get_ref<const std::string&>());
    if (!day) {
        fail_field(name, "must be a date as YYYY-MM-DD, from 1970 to 9999.");
        return 0;
    }
    return *day;
}

// The match is exact, including case. An empty string comes back when nothing matches.
std::string Fields::one_of(std::string_view name, std::initializer_list<std::string_view> values) {
    const Json* v = get(name);
    if (v != nullptr && v->is_string()) {
        for (auto value : values) {
            if (v->get_ref<const std::string&>() == value) return std::string(value);
        }
    }
    fail_one_of(name, std::span<const std::string_view>(values.begin(), values.size()));
    return {};
}

// Lists the choices in the order given, so a field "status" with two values yields: Status must be
// one of "open", "closed".
void Fields::fail_one_of(std::string_view name, std::span<const std::string_view> values) {
    std::string list;
    for (auto value : values) {
        if (!list.empty()) list += ", ";
        list += '"';
        list += value;
        list += '"';
    }
    fail_field(name, "must be one of " + list + ".");
}

// The fallback is not checked against `values`, so it may be a word a client could not send.
std::string Fields::one_of_or(std::string_view name, std::initializer_list<std::string_view> values,
                              std::string_view fallback) {
    if (get(name) == nullptr) return std::string(fallback);
    return one_of(name, values);
}

std::string Fields::email(std::string_view name) {
    const Json* v = get(name);
    if (v == nullptr || !v->is_string()) {
        fail("Enter a valid email address.");
        return {};
    }
    const std::string value(kes::trim_white_space(v->get_ref<const std::string&>()));
    const auto at = value.find('@');
    const bool shape_ok = value.size() <= 254 && at != std::string::npos && at > 0 &&
                          value.find('@', at + 1) == std::string::npos &&
                          value.find('.', at + 2) != std::string::npos && value.back() != '.' &&
                          value.find_first_of(" \t\r\n<>()[],;:\"\\") == std::string::npos;
    if (!shape_ok) {
        fail("Enter a valid email address.");
        return {};
    }
    return value;
}

std::string Fields::color_or(std::string_view name, std::string_view fallback) {
    const Json* v = get(name);
    if (v == nullptr) return std::string(fallback);
    // The size is tested first, so an empty string is never indexed. The accepted value keeps the
    // letter case it was sent in.
    bool ok = v->is_string() && v->get_ref<const std::string&>().size() == 7 && v->get_ref<const std::string&>()[0] == '#';
    if (ok) {
        for (char c : v->get_ref<const std::string&>().substr(1)) {
            ok = ok && std::isxdigit(static_cast<unsigned char>(c));
        }
    }
    if (!ok) {
        fail_field(name, "must be # followed by six hexadecimal digits.");
        return std::string(fallback);
    }
    return v->get<std::string>();
}

// Nothing is returned, since the one accepted value is known; null is refused.
void Fields::currency() {
    const Json* v = get("currency");
    if (v != nullptr && !(v->is_string() && v->get_ref<const std::string&>() == "USD")) {
        fail("Currency must be \"USD\".");
    }
}

}  // namespace kes::server
