/*
 * Checks the text helpers against tables of byte strings: UTF-8 validation, replacement of
 * malformed bytes, trimming, and counting or cutting by scalar values. Literals such as "a\xFF"
 * "b" are split because a hex escape would otherwise take the following "b" as another digit.
 */
#include "kes/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8Validity, AcceptsWellFormedAndRefusesMalformed) {
    // The texts are built from C strings, so a NUL byte inside a literal would cut the case short.
    struct Case { std::string text; bool valid; };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
        {"\xC3", false},                  // cut short
        {"\xC0\xAF", false},              // overlong slash
        {"\xE0\x80\xAF", false},          // overlong three-byte
        {"\xED\xA0\x80", false},          // surrogate
        {"\xF4\x90\x80\x80", false},      // past U+10FFFF
        {"\x80", false},                  // lone continuation
        {"\xFF", false},
        {"ok\xE2\x82", false},
    };
    for (const auto& c : cases) EXPECT_EQ(kes::is_valid_utf8(c.text), c.valid) << c.text;
}

// \xEF\xBF\xBD is U+FFFD. One replacement covers bytes that could still begin a valid sequence, so
// E2 82 gives one. ED A0 80 gives three: A0 cannot follow ED, and A0 and 80 are each malformed
// alone.
TEST(ToValidUtf8, ReplacesEachMaximalMalformedSubsequence) {
    struct Case { std::string bytes; std::string text; };
    const Case cases[] = {
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xE2\x82", "\xEF\xBF\xBD"},                       // cut short: one replacement
        {"\xE2\x82" "a", "\xEF\xBF\xBD" "a"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},           // overlong lead is never valid
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(kes::to_valid_utf8(c.bytes), c.text);
}

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceFromBothEnds) {
    struct Case { std::string text; std::string trimmed; };
    const Case cases[] = {
        {"  a b \t\n", "a b"},
        {"\xC2\xA0x\xE3\x80\x80", "x"},             // no-break space, ideographic space
        {"\xE2\x80\x80\xE2\x80\x8A" "y", "y"},       // en quad .. hair space
        {"\xE2\x80\x8B" "z", "\xE2\x80\x8B" "z"},    // zero width space is not White_Space
        {"\xC2\x85" "v\xE2\x80\xA8", "v"},           // next line, line separator
        {" \r\n ", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(kes::trim_white_space(c.text), c.trimmed) << c.text;
}

TEST(ScalarLimits, CountAndCutByScalarValues) {
    // Four scalar values take 1 + 2 + 4 + 1 = 8 bytes, so a limit of 2 cuts after byte 3 and a
    // limit of 3 after byte 7. A limit of 9 exceeds the count and returns the whole text.
    const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80z";  // a é 😀 z
    EXPECT_EQ(kes::scalar_count(text), 4u);
    EXPECT_EQ(kes::first_scalars(text, 0), "");
    EXPECT_EQ(kes::first_scalars(text, 2), "a\xC3\xA9");
    EXPECT_EQ(kes::first_scalars(text, 3), "a\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(kes::first_scalars(text, 9), text);
}

}  // namespace
