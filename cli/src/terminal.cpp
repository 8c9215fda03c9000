/*
 * Reads answers from standard input and writes prompts to standard error. A credential comes from
 * one unechoed line on a terminal or from the whole of a pipe, and both ways then pass the same
 * checks.
 */
#include "terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <iostream>
#include <iterator>

#include "kes/text.h"

namespace kes::cli {
namespace {

// Turns terminal echo off for its lifetime, so a pasted credential never shows.
class EchoOff {
public:
    EchoOff() {
        if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios quiet = saved_;
        // Only the copy changes; saved_ keeps the settings the destructor puts back. ECHONL still
        // shows the Enter key's newline, so later output starts on its own line.
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        quiet.c_lflag |= ECHONL;
        // TCSAFLUSH also drops input typed before the prompt but not yet read.
        active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

}  // namespace

bool input_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }

Result<std::string> read_credential() {
    std::string text;
    if (input_is_terminal()) {
        std::cerr << "Paste your CLI credential (it is not shown): " << std::flush;
        // Lives to the end of this block, so echo is back before any error is reported.
        EchoOff quiet;
        std::getline(std::cin, text);
    } else {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }
    if (!is_valid_utf8(text)) return fail("The credential is not valid text.");
    std::string credential(trim_white_space(text));
    if (credential.empty()) return fail("No credential was given. Paste it at the prompt, or pipe it to kes login.");
    return credential;
}

bool confirm(std::string_view question) {
    std::cerr << question << " [y/N] " << std::flush;
    std::string answer;
    // End of input counts as a no, as does an empty line.
    if (!std::getline(std::cin, answer)) return false;
    std::string word(trim_white_space(answer));
    for (auto& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word == "y" || word == "yes";
}

}  // namespace kes::cli
