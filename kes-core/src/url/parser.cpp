// The basic URL parser, state by state as the URL standard defines it. Buffers
// that are always a stretch of the input (userinfo, host, port) are kept as a
// start index instead of a copy.
#include "url/parser.h"

#include "url/host.h"
#include "url/percent_encode.h"
#include "url/preprocess.h"

namespace kes::url_detail {
namespace {

// A state sees the character at p. When it wants its successor to look at the same character, it
// does --p, which cancels the ++p of the loop.
enum class State {
    scheme_start, scheme, no_scheme, special_relative_or_authority, path_or_authority, relative,
    relative_slash, special_authority_slashes, special_authority_ignore_slashes, authority, host,
    port, file, file_slash, file_host, path_start, path, opaque_path, query, fragment,
};

// Input bytes are read as 0 to 255, so -1 cannot collide with one, not even with 0xFF.
constexpr int eof = -1;

// Takes an int so that eof can be passed; it falls outside both ranges.
bool is_alpha(int c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) noexcept { return c >= '0' && c <= '9'; }

// ASCII only and independent of the locale, so UTF-8 bytes pass through unchanged.
char to_lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Accepts "C|" as well as "C:". The path state rewrites the bar to a colon when the letter opens a
// file path.
bool is_windows_drive_letter(std::string_view s) noexcept {
    return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// Only the colon form, which is how a stored path holds a drive letter.
bool is_normalized_windows_drive_letter(std::string_view s) noexcept {
    return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}

// The letter must fill a whole segment: "C:" and "C:/x" match, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) noexcept {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
    if (s.size() == 2) return true;
    const char c = s[2];
    return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool equals_ignoring_case(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (to_lower(a[i]) != to_lower(b[i])) return false;
    }
    return true;
}

// Segments reach this test with their escapes undecoded, since '%' is not in the path set, so
// "%2e" and "%2E" have to be recognised as a dot here.
bool is_single_dot_segment(std::string_view s) noexcept { return s == "." || equals_ignoring_case(s, "%2e"); }

// Either dot may be escaped, which gives four spellings to compare.
bool is_double_dot_segment(std::string_view s) noexcept {
    return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
           equals_ignoring_case(s, "%2e%2e");
}

// Expects a path that is empty or starts with '/', because index 0 is skipped unseen. For
// "/C:/dir" the next slash is at 3, so the result is the 2 characters "C:".
std::string_view first_segment(std::string_view path) noexcept {
    if (path.empty()) return {};
    const std::size_t next = path.find('/', 1);
    return path.substr(1, next == std::string_view::npos ? std::string_view::npos : next - 1);
}

// Removes the last path segment, except a file URL's lone drive letter.
void shorten_path(UrlRecord& url) {
    // Size 3 means that the drive letter is the entire path. "/C:/a" shortens to "/C:", and a
    // further ".." leaves it there.
    if (url.scheme == "file" && url.path.size() == 3 && is_normalized_windows_drive_letter(first_segment(url.path))) {
        return;
    }
    // "/a/b" becomes "/a", then "". An empty path has no slash and stays empty, so surplus ".."
    // segments do no harm.
    const std::size_t last = url.path.rfind('/');
    if (last != std::string::npos) url.path.resize(last);
}

// Sets both fields together, since the state machine reads `special` to decide on backslashes,
// hosts and encode sets. The scheme must be lower case already, as the lookup compares exactly.
void set_scheme(UrlRecord& url, std::string_view scheme) {
    url.scheme.assign(scheme);
    url.special = is_special_scheme(scheme);
}

// Copies the views into strings the record owns. A missing host stays distinct from an empty one.
void copy_authority(UrlRecord& url, const BaseView& base) {
    url.username.assign(base.username);
    url.password.assign(base.password);
    if (base.host) url.host.emplace(*base.host);
    else url.host.reset();
    url.port = base.port;
}

// Resets when the base has no query, so the record ends up with exactly what the base has.
void copy_query(UrlRecord& url, const BaseView& base) {
    if (base.query) url.query.emplace(*base.query);
    else url.query.reset();
}

// Strips trailing spaces of an opaque path before a query or fragment, so
// that the serialisation parses back to the same URL.
void trim_opaque_path(UrlRecord& url) {
    while (!url.path.empty() && url.path.back() == ' ') url.path.pop_back();
}

// Expects digits only. Testing the limit after each digit keeps `value` small enough that a long
// run of digits cannot overflow the int. "00080" gives 80 and "65536" fails. Empty text would give
// 0, so the port state doesn't call this for an empty port.
std::optional<int> parse_port(std::string_view digits) {
    int value = 0;
    for (const char c : digits) {
        value = value * 10 + (c - '0');
        if (value > 65535) return std::nullopt;
    }
    return value;
}

}  // namespace

// Runs the machine once over the cleaned input and returns nullopt as soon as a state rejects it.
// `base` may be null; then input without a scheme fails. The record owns its strings, so it
// doesn't depend on the input or the base afterwards.
std::optional<UrlRecord> basic_parse(std::string_view raw, const BaseView* base) {
    // Must outlive `in`, which may be a view of it.
    std::string storage;
    const std::string_view in = clean_input(raw, storage);
    // Signed, because p drops to -1 when the parser steps back from, or restarts at, the first
    // character.
    const auto n = static_cast<std::ptrdiff_t>(in.size());

    UrlRecord url;
    State state = State::scheme_start;
    std::string buffer;      // the path state's segment, already percent-encoded
    std::ptrdiff_t mark = 0; // start of the userinfo, host or port text in `in`
    // password_token_seen is kept across several '@' signs, so only the first ':' of the userinfo
    // separates username from password.
    bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;

    // The half-open stretch [from, to) of the input.
    auto text = [&](std::ptrdiff_t from, std::ptrdiff_t to) {
        return in.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    };

    // Has no end condition because the states must also see eof at p == n. It is there that a last
    // host, port or segment gets finished.
    for (std::ptrdiff_t p = 0;; ++p) {
        const int c = p < n ? static_cast<unsigned char>(in[static_cast<std::size_t>(p)]) : eof;
        const auto next_is = [&](char expected) { return p + 1 < n && in[static_cast<std::size_t>(p + 1)] == expected; };
        // Uses `special` as it was when this iteration began. A state that sets the scheme itself
        // has to test the backslash anew.
        const bool special_backslash = url.special && c == '\\';

        switch (state) {
            case State::scheme_start:
                if (is_alpha(c)) {
                    state = State::scheme;
                } else {
                    // No scheme can start here, so the same character is looked at again as a
                    // relative reference.
                    state = State::no_scheme;
                    --p;
                }
                break;

            case State::scheme:
                if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') break;
                if (c == ':') {
                    // The scheme starts at index 0, so no mark is needed. It is lowered before
                    // set_scheme: "HTTP:" is stored as "http".
                    std::string scheme(text(0, p));
                    for (char& ch : scheme) ch = to_lower(ch);
                    set_scheme(url, scheme);
                    if (url.scheme == "file") {
                        state = State::file;
                    } else if (url.special && base != nullptr && base->scheme == url.scheme) {
                        state = State::special_relative_or_authority;
                    } else if (url.special) {
                        state = State::special_authority_slashes;
                    } else if (next_is('/')) {
                        state = State::path_or_authority;
                        // Steps over the slash just peeked at, so the next state judges the
                        // character after it.
                        ++p;
                    } else {
                        // No slash after the colon, as in "mailto:x": the rest is one opaque
                        // string without segments.
                        url.opaque_path = true;
                        state = State::opaque_path;
                    }
                } else {
                    state = State::no_scheme;
                    // What looked like a scheme was not one, as in "dir/page". The loop's ++p
                    // brings p back to 0 and the text is read again from its start.
                    p = -1;
                }
                break;

            case State::no_scheme:
                // Against a base with an opaque path only a fragment can be resolved, since there
                // are no segments to work on.
                if (base == nullptr || (base->opaque_path && c != '#')) return std::nullopt;
                // c is '#' here. It is consumed, so the fragment state starts with the character
                // after it.
                if (base->opaque_path) {
                    set_scheme(url, base->scheme);
                    url.path.assign(base->path);
                    url.opaque_path = true;
                    copy_query(url, *base);
                    url.fragment.emplace();
                    state = State::fragment;
                } else {
                    // A file base has a state of its own because of drive letters.
                    state = base->scheme != "file" ? State::relative : State::file;
                    --p;
                }
                break;

            case State::special_relative_or_authority:
                if (c == '/' && next_is('/')) {
                    state = State::special_authority_ignore_slashes;
                    ++p;
                } else {
                    state = State::relative;
                    --p;
                }
                break;

            case State::path_or_authority:
                if (c == '/') {
                    state = State::authority;
                    mark = p + 1;
                } else {
                    // The slash already consumed is not lost: the path state writes a '/' before
                    // each segment it adds.
                    state = State::path;
                    --p;
                }
                break;

            case State::relative:
                // The base is non-null on both ways into this state. Setting the scheme first
                // makes url.special valid for the test below, where special_backslash would be out
                // of date.
                set_scheme(url, base->scheme);
                if (c == '/' || (url.special && c == '\\')) {
                    state = State::relative_slash;
                    break;
                }
                // Starts from the base and then drops what the reference replaces. With a base of
                // "/a/b?q", empty input keeps path and query, "#f" keeps both too, "?r" replaces
                // the query, and "c" drops the query and last segment to give "/a/c".
                copy_authority(url, *base);
                url.path.assign(base->path);
                copy_query(url, *base);
                if (c == '?') {
                    // Replaces the copied query with an empty one.
                    url.query.emplace();
                    state = State::query;
                } else if (c == '#') {
                    url.fragment.emplace();
                    state = State::fragment;
                } else if (c != eof) {
                    url.query.reset();
                    shorten_path(url);
                    state = State::path;
                    --p;
                }
                break;

            case State::relative_slash:
                if (url.special && (c == '/' || c == '\\')) {
                    state = State::special_authority_ignore_slashes;
                } else if (c == '/') {
                    state = State::authority;
                    mark = p + 1;
                } else {
                    // "/x" keeps the authority of the base but not its path, which has not been
                    // copied at this point.
                    copy_authority(url, *base);
                    state = State::path;
                    --p;
                }
                break;

            case State::special_authority_slashes:
                state = State::special_authority_ignore_slashes;
                if (c == '/' && next_is('/')) ++p;
                else --p;
                break;

            case State::special_authority_ignore_slashes:
                if (c != '/' && c != '\\') {
                    state = State::authority;
                    // The mark is set before stepping back, so it names the first character of the
                    // authority.
                    mark = p;
                    --p;
                }
                break;

            case State::authority:
                if (c == '@') {
                    // Another '@' shows that the previous one was part of the userinfo. In "a@b@h"
                    // the username grows from "a" to "a%40b" and the host is "h".
                    if (at_sign_seen) (password_token_seen ? url.password : url.username) += "%40";
                    at_sign_seen = true;
                    for (const char ch : text(mark, p)) {
                        // The first ':' is dropped as the separator. Later ones are escaped like
                        // other userinfo bytes: "u:p:q@" gives the password "p%3Aq".
                        if (ch == ':' && !password_token_seen) {
                            password_token_seen = true;
                            continue;
                        }
                        append_percent_encoded(password_token_seen ? url.password : url.username, ch, userinfo_set);
                    }
                    // The next '@' then encodes only the text after this one.
                    mark = p + 1;
                } else if (c == eof || c == '/' || c == '?' || c == '#' || special_backslash) {
                    if (at_sign_seen && mark == p) return std::nullopt;
                    // This state looks ahead for '@' signs. Once the authority ends, p goes back
                    // to the text after the last one, or to the start if there was none, and the
                    // host state reads it properly.
                    p = mark - 1;
                    state = State::host;
                }
                break;

            case State::host:
                // Colons inside brackets belong to an IPv6 address, so they don't start a port.
                if (c == ':' && !inside_brackets) {
                    if (mark == p) return std::nullopt;
                    auto host = parse_host(text(mark, p), !url.special);
                    if (!host) return std::nullopt;
                    url.host = std::move(host);
                    state = State::port;
                    mark = p + 1;
                } else if (c == eof || c == '/' || c == '?' || c == '#' || special_backslash) {
                    // A special URL must have a host; for others the empty text goes on to
                    // parse_host.
                    if (url.special && mark == p) return std::nullopt;
                    auto host = parse_host(text(mark, p), !url.special);
                    if (!host) return std::nullopt;
                    url.host = std::move(host);
                    state = State::path_start;
                    --p;
                } else if (c == '[') {
                    inside_brackets = true;
                } else if (c == ']') {
                    inside_brackets = false;
                }
                break;

            case State::port:
                if (is_digit(c)) break;
                if (c == eof || c == '/' || c == '?' || c == '#' || special_backslash) {
                    if (mark != p) {
                        const auto port = parse_port(text(mark, p));
                        if (!port) return std::nullopt;
                        if (*port == default_port(url.scheme)) url.port.reset();
                        else url.port = static_cast<std::uint16_t>(*port);
                    }
                    state = State::path_start;
                    --p;
                } else {
                    return std::nullopt;
                }
                break;

            case State::file:
                // Needed because a relative reference with a file base comes here without a scheme
                // of its own.
                set_scheme(url, "file");
                // An empty host, not a missing one, so that the serialised URL gets its "//".
                url.host.emplace();
                if (c == '/' || c == '\\') {
                    state = State::file_slash;
                } else if (base != nullptr && base->scheme == "file") {
                    if (base->host) url.host.emplace(*base->host);
                    else url.host.reset();
                    url.path.assign(base->path);
                    copy_query(url, *base);
                    if (c == '?') {
                        url.query.emplace();
                        state = State::query;
                    } else if (c == '#') {
                        url.fragment.emplace();
                        state = State::fragment;
                    } else if (c != eof) {
                        url.query.reset();
                        // With a base path of "/C:/a", "b" gives "/C:/b", but "file:D:/x" brings
                        // its own drive and discards the path of the base.
                        if (!starts_with_windows_drive_letter(in.substr(static_cast<std::size_t>(p)))) {
                            shorten_path(url);
                        } else {
                            url.path.clear();
                        }
                        state = State::path;
                        --p;
                    }
                } else {
                    state = State::path;
                    --p;
                }
                break;

            case State::file_slash:
                if (c == '/' || c == '\\') {
                    state = State::file_host;
                    mark = p + 1;
                } else {
                    if (base != nullptr && base->scheme == "file") {
                        if (base->host) url.host.emplace(*base->host);
                        else url.host.reset();
                        const std::string_view drive = first_segment(base->path);
                        // "/x" has no drive, so it stays on that of the base: with "/C:/a" it
                        // gives "/C:/x". p may equal n here, for which substr returns an empty
                        // view.
                        if (!starts_with_windows_drive_letter(in.substr(static_cast<std::size_t>(p))) &&
                            is_normalized_windows_drive_letter(drive)) {
                            url.path += '/';
                            url.path += drive;
                        }
                    }
                    state = State::path;
                    --p;
                }
                break;

            case State::file_host:
                if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
                    const std::string_view host_text = text(mark, p);
                    // Done ahead of the branches because each following state has to see the
                    // terminator.
                    --p;
                    if (is_windows_drive_letter(host_text)) {
                        // Not a host: the drive letter starts the path.
                        buffer.assign(host_text);
                        state = State::path;
                    } else if (host_text.empty()) {
                        url.host.emplace();
                        state = State::path_start;
                    } else {
                        auto host = parse_host(host_text, !url.special);
                        if (!host) return std::nullopt;
                        if (*host == "localhost") host->clear();
                        url.host = std::move(host);
                        state = State::path_start;
                    }
                }
                break;

            case State::path_start:
                if (url.special) {
                    state = State::path;
                    // A leading slash is consumed, since the path state adds it; otherwise the
                    // segment would be preceded by an empty one.
                    if (c != '/' && c != '\\') --p;
                } else if (c == '?') {
                    url.query.emplace();
                    state = State::query;
                } else if (c == '#') {
                    url.fragment.emplace();
                    state = State::fragment;
                } else if (c != eof) {
                    state = State::path;
                    if (c != '/') --p;
                }
                break;

            case State::path:
                if (c == eof || c == '/' || special_backslash || c == '?' || c == '#') {
                    const bool slash = c == '/' || special_backslash;
                    // A ".." that ends the path leaves a trailing slash, so "/a/b/.." gives "/a/".
                    // When a slash follows, the next segment brings its own.
                    if (is_double_dot_segment(buffer)) {
                        shorten_path(url);
                        if (!slash) url.path += '/';
                    } else if (is_single_dot_segment(buffer)) {
                        if (!slash) url.path += '/';
                    } else {
                        // Only a first segment can be a drive letter. Storing "C|" as "C:" lets
                        // shorten_path recognise it later.
                        if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer)) buffer[1] = ':';
                        url.path += '/';
                        url.path += buffer;
                    }
                    buffer.clear();
                    if (c == '?') {
                        url.query.emplace();
                        state = State::query;
                    } else if (c == '#') {
                        url.fragment.emplace();
                        state = State::fragment;
                    }
                } else {
                    // '%' is not in the set, so escapes already in the input are not escaped
                    // twice.
                    append_percent_encoded(buffer, static_cast<char>(c), path_set);
                }
                break;

            case State::opaque_path:
                if (c == '?') {
                    trim_opaque_path(url);
                    url.query.emplace();
                    state = State::query;
                } else if (c == '#') {
                    trim_opaque_path(url);
                    url.fragment.emplace();
                    state = State::fragment;
                } else if (c != eof) {
                    // Appended directly, without splitting or dot handling. Spaces stay, as this
                    // set escapes only control and non-ASCII bytes.
                    append_percent_encoded(url.path, static_cast<char>(c), c0_control_set);
                }
                break;

            case State::query:
                if (c != eof && c != '#') {
                    // The whole stretch up to the fragment at once.
                    std::size_t end = in.find('#', static_cast<std::size_t>(p));
                    if (end == std::string_view::npos) end = in.size();
                    append_percent_encoded(*url.query, in.substr(static_cast<std::size_t>(p), end - static_cast<std::size_t>(p)),
                                           url.special ? special_query_set : query_set);
                    // The loop's ++p then lands on the '#' or on eof.
                    p = static_cast<std::ptrdiff_t>(end) - 1;
                } else if (c == '#') {
                    url.fragment.emplace();
                    state = State::fragment;
                }
                break;

            case State::fragment:
                if (c != eof) {
                    // Takes the rest of the input, including further '#' characters, which this
                    // set leaves alone.
                    append_percent_encoded(*url.fragment, in.substr(static_cast<std::size_t>(p)), fragment_set);
                    p = n - 1;
                }
                break;
        }
        // Reached with p == n when a state has consumed eof. A state that stepped back at eof
        // leaves p below n, so its successor still runs.
        if (p >= n) break;
    }
    return url;
}

}  // namespace kes::url_detail
