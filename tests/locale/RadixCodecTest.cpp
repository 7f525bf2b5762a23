// The radix text codec of the framework's string utilities: the group width
// per radix, lossless round trips at every radix, and the tolerant decoding
// of damaged symbol strings.
#include "Platform.Exceptions.h"
#include "XCore.Utils.Strings.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

// Every byte value once, so a round trip covers the whole digit range.
std::string AllBytes() {
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes.push_back(static_cast<char>(b));
    return bytes;
}

struct TRadixCase {
    int Radix;
    int Width;
};

class RadixCodec : public ::testing::TestWithParam<TRadixCase> {};

TEST_P(RadixCodec, RoundTripsEveryByteInGroupsOfTheRadixWidth) {
    const TRadixCase& c = GetParam();
    ASSERT_EQ(RadixGroupWidth(c.Radix), c.Width);
    const std::string bytes = AllBytes();
    const std::string symbols = EncodeRadix(bytes, c.Radix);
    ASSERT_EQ(symbols.size(), bytes.size() * static_cast<size_t>(c.Width));
    // Only the radix's own digits appear, and zero pads on the left.
    for (const char symbol : symbols)
        ASSERT_LT(XRadixAlphabet.find(symbol), static_cast<size_t>(c.Radix)) << symbol;
    EXPECT_EQ(symbols.substr(0, static_cast<size_t>(c.Width)),
              std::string(static_cast<size_t>(c.Width), XRadixAlphabet[0]));
    EXPECT_EQ(DecodeRadix(symbols, c.Radix), bytes);
}

// The width rule: 2 from radix 16 on, otherwise 32 / radix rounded up.
INSTANTIATE_TEST_SUITE_P(
    Radix2To36, RadixCodec,
    ::testing::Values(TRadixCase{2, 16}, TRadixCase{3, 11}, TRadixCase{4, 8}, TRadixCase{5, 7},
                      TRadixCase{6, 6}, TRadixCase{7, 5}, TRadixCase{8, 4}, TRadixCase{9, 4},
                      TRadixCase{10, 4}, TRadixCase{11, 3}, TRadixCase{12, 3}, TRadixCase{13, 3},
                      TRadixCase{14, 3}, TRadixCase{15, 3}, TRadixCase{16, 2}, TRadixCase{17, 2},
                      TRadixCase{18, 2}, TRadixCase{19, 2}, TRadixCase{20, 2}, TRadixCase{21, 2},
                      TRadixCase{22, 2}, TRadixCase{23, 2}, TRadixCase{24, 2}, TRadixCase{25, 2},
                      TRadixCase{26, 2}, TRadixCase{27, 2}, TRadixCase{28, 2}, TRadixCase{29, 2},
                      TRadixCase{30, 2}, TRadixCase{31, 2}, TRadixCase{32, 2}, TRadixCase{33, 2},
                      TRadixCase{34, 2}, TRadixCase{35, 2}, TRadixCase{36, 2}),
    [](const ::testing::TestParamInfo<TRadixCase>& info) {
        return "Radix" + std::to_string(info.param.Radix);
    });

// The symbol of digit value v.
char Digit(int v) {
    return XRadixAlphabet[static_cast<size_t>(v)];
}

// The symbols of the digit values, in order.
std::string Symbols(std::initializer_list<int> values) {
    std::string symbols;
    for (const int v : values)
        symbols.push_back(Digit(v));
    return symbols;
}

TEST(RadixCodecEncode, WritesMostSignificantSymbolFirst) {
    // 'A' is 65 = 1 * 36 + 29.
    EXPECT_EQ(EncodeRadix("A", 36), Symbols({1, 29}));
    // 200 = 3 * 64 + 1 * 8 + 0 at radix 8, four symbols.
    EXPECT_EQ(EncodeRadix("\xC8", 8), Symbols({0, 3, 1, 0}));
    EXPECT_EQ(EncodeRadix("", 36), "");
}

TEST(RadixCodecDecode, IgnoresASingleTrailingSymbol) {
    const std::string symbols = EncodeRadix("Hi", 36);
    EXPECT_EQ(DecodeRadix(symbols + Digit(7), 36), "Hi");
    EXPECT_EQ(DecodeRadix(Symbols({7}), 36), "");
    EXPECT_EQ(DecodeRadix("", 36), "");
}

TEST(RadixCodecDecode, DecodesAShorterLastGroup) {
    // Radix 8 takes four symbols per byte; a last group of three still counts.
    const std::string symbols = EncodeRadix("\x41", 8) + Symbols({1, 0, 2});
    EXPECT_EQ(DecodeRadix(symbols, 8), std::string("\x41") + static_cast<char>(1 * 64 + 0 + 2));
    // ... but one of a single symbol does not.
    EXPECT_EQ(DecodeRadix(EncodeRadix("\x41", 8) + Digit(5), 8), "\x41");
}

TEST(RadixCodecDecode, CountsSymbolsOutsideTheAlphabetAsMinusOne) {
    // "a" is not a symbol: -1 * 36 + 5 = -31, whose low eight bits are 225.
    EXPECT_EQ(DecodeRadix(std::string("a").append(Symbols({5})), 36), "\xE1");
    EXPECT_EQ(DecodeRadix(Symbols({2}) + " ", 36), std::string(1, char(2 * 36 - 1)));
}

TEST(RadixCodecDecode, KeepsTheLowEightBitsOfALargeGroup) {
    // At radix 36 a group can reach 35 * 36 + 35 = 1295; 1295 & 0xFF = 15.
    EXPECT_EQ(DecodeRadix(Symbols({35, 35}), 36), std::string(1, char(15)));
}

TEST(RadixCodecRadix, OutsideTwoToThirtySixRaises) {
    for (const int radix : {-1, 0, 1, 37, 100}) {
        EXPECT_THROW((void)EncodeRadix("x", radix), EArgumentOutOfRangeException) << radix;
        EXPECT_THROW((void)DecodeRadix("QQ", radix), EArgumentOutOfRangeException) << radix;
    }
}

} // namespace
