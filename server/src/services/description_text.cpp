/*
 * Turns raw notes and branch names into client-facing sentences. Text first passes through a chain
 * of left-to-right scanners that swap keys, credentials and links for placeholders and share one
 * flag that is set but never cleared. Notes then become clauses, repeats are dropped, and the
 * clauses are joined in the chosen style within the length limit. A branch name takes a shorter
 * path, from redaction to words to a fixed sentence. The scanners work on bytes, while lengths are
 * counted in characters when the text is valid UTF-8.
 */
#include "services/description_text.h"

#include <algorithm>
#include <array>

#include "kes/text.h"

namespace kes::server::descriptions {
namespace {

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `at` must not exceed the text's size, or the subtraction wraps round. With `ignore_case` only
// the text is lowered, so the prefix itself must be given in lower case.
bool starts_with_at(std::string_view text, std::size_t at, std::string_view prefix, bool ignore_case) {
    if (text.size() - at < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[at + i];
        if ((ignore_case ? lower(c) : c) != prefix[i]) return false;
    }
    return true;
}

// A key starts a word: what comes before it is not part of an identifier.
bool word_start(std::string_view text, std::size_t at) { return at == 0 || !(is_alnum(text[at - 1]) || text[at - 1] == '_'); }

// Returns the index just past the run, or `from` itself when the run is empty; callers compare the
// two to detect a missing body or value.
template <class Pred>
std::size_t run_end(std::string_view text, std::size_t from, Pred allowed) {
    while (from < text.size() && allowed(text[from])) ++from;
    return from;
}

// A key: `prefix`, then at least `min_body` characters the body allows.
struct KeyForm {
    std::string_view prefix;
    std::size_t min_body;
    bool (*body)(char);
};

bool stripe_body(char c) { return is_alnum(c); }
bool github_classic_body(char c) { return is_alnum(c); }
bool github_fine_body(char c) { return is_alnum(c) || c == '_'; }
bool ai_key_body(char c) { return is_alnum(c) || c == '_' || c == '-'; }

// Payment-provider secret and publishable keys in their live and test forms.
constexpr std::array<KeyForm, 4> kPaymentKeys = {{
    {"sk_live_", 1, stripe_body},
    {"sk_test_", 1, stripe_body},
    {"pk_live_", 1, stripe_body},
    {"pk_test_", 1, stripe_body},
}};

// Code-host access tokens (classic and fine-grained) and AI-provider secret
// keys. A minimum body length keeps ordinary words such as "sk-1" intact.
constexpr std::array<KeyForm, 3> kTokenKeys = {{
    {"ghp_", 20, github_classic_body},
    {"github_pat_", 20, github_fine_body},
    {"sk-", 20, ai_key_body},
}};

// At each position the first form with a long enough body wins and the scan resumes after that
// body; otherwise one byte is copied. `removed` is only ever set to true, so several passes can
// share it.
template <std::size_t N>
std::string replace_keys(std::string_view text, const std::array<KeyForm, N>& forms, bool& removed) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        bool matched = false;
        // Without this check "task-update-the-billing-page" would lose its tail: "sk-" sits inside
        // "task-" and the 23 characters after it are enough for a body.
        if (word_start(text, i)) {
            for (const auto& form : forms) {
                if (!starts_with_at(text, i, form.prefix, false)) continue;
                const auto body_start = i + form.prefix.size();
                const auto end = run_end(text, body_start, form.body);
                if (end - body_start < form.min_body) continue;
                out += "[redacted]";
                removed = true;
                i = end;
                matched = true;
                break;
            }
        }
        if (!matched) out += text[i++];
    }
    return out;
}

// Kept in lower case because the match lowers only the text.
constexpr std::array<std::string_view, 6> kCredentialWords = {"password", "secret", "token",
                                                              "api_key",  "api-key", "apikey"};

// "password: x", "TOKEN = y", "api_key=z": the word, the value and what joins them.
std::string replace_credentials(std::string_view text, bool& removed) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    const auto space = [](char c) { return c == ' '; };
    const auto non_space = [](char c) { return c != ' '; };
    while (i < text.size()) {
        // Zero can stand for "no match", since a real match ends past at least a word, a separator
        // and a value.
        std::size_t end = 0;
        // The word may also end a longer name: "access_token=abc" becomes "access_[redacted
        // credential]".
        for (const auto word : kCredentialWords) {
            if (!starts_with_at(text, i, word, true)) continue;
            auto j = run_end(text, i + word.size(), space);
            if (j >= text.size() || (text[j] != ':' && text[j] != '=')) continue;
            j = run_end(text, j + 1, space);
            // The value runs to the next space and takes touching punctuation with it: "token =
            // abc, done" becomes "[redacted credential] done".
            const auto value_end = run_end(text, j, non_space);
            // A word and separator with nothing after them, as in "password:", stay as written.
            if (value_end == j) continue;
            end = value_end;
            break;
        }
        if (end != 0) {
            out += "[redacted credential]";
            removed = true;
            i = end;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// A link also ends only at a space, so a full stop or bracket touching it disappears with it.
std::string replace_links(std::string_view text, bool& removed) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (starts_with_at(text, i, "http://", true) || starts_with_at(text, i, "https://", true)) {
            out += "[link omitted]";
            removed = true;
            i = run_end(text, i, [](char c) { return c != ' '; });
        } else {
            out += text[i++];
        }
    }
    return out;
}

// Invalid UTF-8 loses only plain spaces at its ends; the Unicode-aware trim is kept for valid
// text.
std::string_view trim(std::string_view text) {
    if (kes::is_valid_utf8(text)) return kes::trim_white_space(text);
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// `limit` counts characters in valid UTF-8 and bytes otherwise. `length` below chooses its unit
// the same way, so a text measured as fitting is not cut.
std::string cut(std::string_view text, std::size_t limit) {
    if (kes::is_valid_utf8(text)) return std::string(kes::first_scalars(text, limit));
    return std::string(text.substr(0, limit));
}

std::size_t length(std::string_view text) { return kes::is_valid_utf8(text) ? kes::scalar_count(text) : text.size(); }

// The result may be a view of the argument, so the caller's string must outlive it.
std::string_view style_or_default(std::string_view style) {
    return std::find(std::begin(kStyles), std::end(kStyles), style) != std::end(kStyles) ? style : "professional";
}

// A note as one clause: single spaces, no closing punctuation.
std::string clause(std::string_view note) {
    std::string out;
    bool pending_space = false;
    for (char c : note) {
        if (c == ' ') {
            // A space is only remembered here and written before the next visible character, which
            // drops leading and trailing spaces and shrinks runs to one.
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) out += ' ';
        pending_space = false;
        out += c;
    }
    // Spaces are in the set so that punctuation set apart goes cleanly: "Fixed login ." loses the
    // full stop, then the space. A note of punctuation alone ends up empty, which the caller
    // skips.
    while (!out.empty() && (out.back() == '.' || out.back() == ';' || out.back() == ',' || out.back() == ':' ||
                            out.back() == ' ')) {
        out.pop_back();
    }
    return out;
}

// Folds ASCII letters only, so notes differing in the case of an accented letter are not treated
// as repeats.
std::string folded(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = lower(c);
    return out;
}

std::string capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// Inside a list, "Dashboard filters" reads as "dashboard filters"; "API work" stays.
std::string in_list(std::string text) {
    if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'a' && text[1] <= 'z') {
        text[0] = lower(text[0]);
    }
    return text;
}

// Builds both shapes in one pass and lets the style pick. From "fix login", "API work" and "Update
// docs", concise gives "Fix login; API work; update docs." and professional "Fix login. API work.
// Update docs." An unlisted style would get the professional form.
std::string compose(const std::vector<std::string>& clauses, std::string_view style) {
    std::string list;
    std::string sentences;
    for (std::size_t i = 0; i < clauses.size(); ++i) {
        if (i > 0) {
            list += "; ";
            sentences += ' ';
        }
        list += i == 0 ? clauses[i] : in_list(clauses[i]);
        sentences += capitalised(clauses[i]) + ".";
    }
    if (style == "concise") return capitalised(list) + ".";
    if (style == "detailed") return "Work performed: " + sentences;
    if (style == "technical") return "Engineering work: " + list + ".";
    return sentences;
}

}  // namespace

Redacted redact_text(std::string_view text) {
    Redacted r;
    std::string s(text);
    for (auto& c : s) {
        // Where char is signed, the bytes of non-ASCII characters are negative and would pass the
        // "< 32" test, so they are compared unsigned. Blanking line breaks and tabs must come
        // first because the later passes end a value or link only at a space.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) c = ' ';
    }
    // Keys go before credentials, so "token=" followed by a recognised key first becomes
    // "token=[redacted]" and then one "[redacted credential]".
    s = replace_keys(s, kPaymentKeys, r.removed);
    s = replace_keys(s, kTokenKeys, r.removed);
    s = replace_credentials(s, r.removed);
    s = replace_links(s, r.removed);
    r.text = std::string(trim(s));
    return r;
}

std::string describe_branch(std::string_view branch, std::string_view style, std::string_view note) {
    const auto redacted_note = redact_text(note).text;
    if (!redacted_note.empty()) return cut(redacted_note, kMaxDescription);

    const auto redacted = redact_text(branch).text;
    std::string_view rest = redacted;
    // At most one prefix is removed, and case matters: "fix/feat/menu" leaves "feat/menu".
    for (std::string_view prefix : {"feature/", "feat/", "fix/", "bugfix/", "refactor/", "chore/", "hotfix/"}) {
        if (rest.starts_with(prefix)) {
            rest.remove_prefix(prefix.size());
            break;
        }
    }
    std::string words;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '-' || rest[i] == '_') {
            // Only the first separator of a run writes a space, so "feature/add-login__form" reads
            // "add login form".
            if (i == 0 || (rest[i - 1] != '-' && rest[i - 1] != '_')) words += ' ';
        } else {
            words += rest[i];
        }
    }
    const auto r = cut(words, 150);
    // The prefix is already gone, so "feature/main" and a bare "feature/" get this general
    // sentence too.
    if (r.empty() || r == "main" || r == "master" || r == "HEAD") {
        return "Development work — add a note describing the work performed.";
    }
    const auto chosen = style_or_default(style);
    if (chosen == "technical") {
        // This style names the branch as it stands after redaction, with its prefix and
        // separators.
        return "Development activity on branch " + redacted + "; scope and outcome to be confirmed.";
    }
    if (chosen == "concise") return "Work on " + r + ".";
    if (chosen == "detailed") {
        return "Development work related to " + r +
               ". Review the session evidence and add confirmed changes or testing details.";
    }
    return "Worked on " + r + "; review and confirm the scope of work.";
}

NotesDraft describe_notes(const std::vector<std::string>& notes, std::string_view style) {
    NotesDraft draft;
    const auto chosen = style_or_default(style);
    std::vector<std::string> clauses;
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const auto redacted = redact_text(notes[i]);
        auto c = clause(redacted.text);
        if (c.empty()) continue;
        auto key = folded(c);
        // `seen` holds only accepted clauses, so a note left out for length does not make a later
        // copy count as described. A repeat is still listed in `used`, which keeps its entry among
        // the sources.
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
            draft.used.push_back(i);  // the same work, already described
            continue;
        }
        clauses.push_back(std::move(c));
        // Tries the clause in the finished text, joining words included, and takes it back if the
        // result is too long. The first clause is exempt and is cut at the end instead. The loop
        // goes on after a misfit, as a shorter note may still fit.
        if (clauses.size() > 1 && length(compose(clauses, chosen)) > kMaxDescription) {
            clauses.pop_back();
            draft.left_out_for_length = true;
            continue;
        }
        seen.push_back(std::move(key));
        draft.used.push_back(i);
        draft.removed = draft.removed || redacted.removed;
    }
    if (!clauses.empty()) draft.description = cut(compose(clauses, chosen), kMaxDescription);
    return draft;
}

}  // namespace kes::server::descriptions
