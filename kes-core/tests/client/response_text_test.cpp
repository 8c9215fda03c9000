// Response bodies become text by their declared character set.

#include <gtest/gtest.h>

#include "kes/response_text.h"

namespace {

TEST(ContentTypeCharset, FindsTheParameterInAnySpelling) {
    struct Case { const char* content_type; const char* charset; };
    const Case cases[] = {
        {"text/plain; charset=iso-8859-1", "iso-8859-1"},
        {"text/plain;charset=\"UTF-16\"", "UTF-16"},
        {"text/csv; header=present; CharSet = windows-1252 ", "windows-1252"},
        {"text/plain; name=\"a;charset=x\"; charset=utf-8", "utf-8"},
        {"application/json", ""},
        {"", ""},
        {"text/plain; charset", ""},
        {"text/plain; flag; charset=koi8-r", "koi8-r"},
    };
    for (const auto& c : cases) EXPECT_EQ(kes::content_type_charset(c.content_type), c.charset) << c.content_type;
}

TEST(DecodeResponseText, UsesTheDeclaredCharacterSet) {
    struct Case { std::string body; const char* content_type; std::string text; };
    const Case cases[] = {
        {"caf\xC3\xA9", "text/csv", "caf\xC3\xA9"},
        {"caf\xE9", "text/csv", "caf\xEF\xBF\xBD"},  // no charset: UTF-8, malformed replaced
        {"caf\xE9", "text/csv; charset=ISO-8859-1", "caf\xC3\xA9"},
        {"\x80 \x9D", "text/plain; charset=windows-1252", "\xE2\x82\xAC \xC2\x9D"},
        {"\x93quoted\x94", "text/plain; charset=us-ascii", "\xE2\x80\x9Cquoted\xE2\x80\x9D"},
        {std::string("a\0b\0", 4), "text/plain; charset=utf-16le", "ab"},
        {std::string("\0a", 2), "text/plain; charset=UTF-16BE", "a"},
        {"\x82\xA0", "text/plain; charset=shift_jis", "\xE3\x81\x82"},  // hiragana a
        {"\xC1", "text/plain; charset=koi8-r", "\xD0\xB0"},              // cyrillic a
        {"caf\xC3\xA9", "text/plain; charset=no-such-encoding", "caf\xC3\xA9"},
        {"caf\xC3\xA9", "text/plain; charset=\"utf-8//IGNORE\"", "caf\xC3\xA9"},
        {"\xEF\xBB\xBF{}", "application/json; charset=iso-8859-1", "{}"},  // the mark wins
        {std::string("\xFF\xFE{\0}\0", 6), "application/json", "{}"},
        {"", "text/plain; charset=utf-16", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(kes::decode_response_text(c.body, c.content_type), c.text) << c.content_type;
}

}  // namespace
