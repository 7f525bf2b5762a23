// The ANSI code page stand-in and UTF-8 decoding.
#include "Platform.CodePage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// All 256 byte values, including undefined ones, must come back unchanged after conversion to
// UTF-8 and back.
TEST(CodePage, EveryByteSurvivesTheRoundTrip) {
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(bytes)), bytes);
}

TEST(CodePage, MapsTheWindows1252Characters) {
    EXPECT_EQ(AnsiToUtf8("\x80\xE9\x9F"), "\xE2\x82\xAC\xC3\xA9\xC5\xB8"); // € é Ÿ
    EXPECT_EQ(AnsiToUtf8("\x81"), "\xC2\x81");                             // undefined: kept
    EXPECT_EQ(Utf8ToAnsi("\xE2\x82\xAC"), "\x80");
}

TEST(CodePage, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    EXPECT_EQ(Utf8ToAnsi("a\xE4\xB8\xAD"
                         "b"),
              "a?b"); // a CJK character
    EXPECT_EQ(Utf8ToAnsi("a\xFF"
                         "b"),
              "a?b"); // not UTF-8 at all
}

// Valid multibyte text, including a four-byte sequence, passes through unchanged; each broken byte
// becomes one replacement sequence.
TEST(CodePage, DecodeUtf8KeepsValidTextAndReplacesBrokenBytes) {
    EXPECT_EQ(DecodeUtf8("caf\xC3\xA9 \xF0\x9F\x98\x80"), "caf\xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(DecodeUtf8("a\xC3"), "a\xEF\xBF\xBD");                               // cut short
    EXPECT_EQ(DecodeUtf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");                 // overlong
    // Each of the three bytes becomes its own replacement sequence, so the output holds three of
    // them.
    EXPECT_EQ(DecodeUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"); // surrogate
}

} // namespace
