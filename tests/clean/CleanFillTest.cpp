// The pattern filler: fixed, three-byte and random content.
#include "XCore.Clean.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// A fill code and the three bytes its buffer must cycle through: codes 1 to 16 repeat a single
// byte, codes 17 to 22 rotate three distinct ones.
struct TPatternCase {
    uint8_t Code;
    std::array<uint8_t, 3> Cycle; // the first three bytes; the buffer repeats them
};

void PrintTo(const TPatternCase& c, std::ostream* os) {
    *os << "code " << int(c.Code);
}

class CleanPattern : public ::testing::TestWithParam<TPatternCase> {};

// A length of 1000 is not a multiple of three, so the end of the cycle is checked too: index 999
// has 999 % 3 = 0 and must hold the cycle's first byte.
TEST_P(CleanPattern, FillsTheWholeBufferWithItsCycle) {
    const TPatternCase& c = GetParam();
    TXCleanerBuffer buffer;
    FillCleanerBuffer(buffer, c.Code, 1000);
    ASSERT_EQ(buffer.Data.size(), 1000u);
    for (size_t i = 0; i < buffer.Data.size(); ++i)
        ASSERT_EQ(buffer.Data[i], c.Cycle[i % 3]) << "index " << i;
}

constexpr std::array<uint8_t, 3> Same(uint8_t b) {
    return {b, b, b};
}

INSTANTIATE_TEST_SUITE_P(
    Codes1To22, CleanPattern,
    ::testing::Values(TPatternCase{1, Same(0x00)}, TPatternCase{2, Same(0x11)},
                      TPatternCase{3, Same(0x22)}, TPatternCase{4, Same(0x33)},
                      TPatternCase{5, Same(0x44)}, TPatternCase{6, Same(0x55)},
                      TPatternCase{7, Same(0x66)}, TPatternCase{8, Same(0x77)},
                      TPatternCase{9, Same(0x88)}, TPatternCase{10, Same(0x99)},
                      TPatternCase{11, Same(0xAA)}, TPatternCase{12, Same(0xBB)},
                      TPatternCase{13, Same(0xCC)}, TPatternCase{14, Same(0xDD)},
                      TPatternCase{15, Same(0xEE)}, TPatternCase{16, Same(0xFF)},
                      TPatternCase{17, {0x92, 0x49, 0x24}}, TPatternCase{18, {0x49, 0x24, 0x92}},
                      TPatternCase{19, {0x24, 0x92, 0x49}}, TPatternCase{20, {0x6D, 0xB6, 0xDB}},
                      TPatternCase{21, {0xB6, 0xDB, 0x6D}}, TPatternCase{22, {0xDB, 0x6D, 0xB6}}),
    [](const auto& info) { return "Code" + std::to_string(info.param.Code); });

// 65536 % 3 = 1, so the last index 65535 falls on cycle position 0 and repeats the first byte,
// while 65534 falls on position 2, the third byte.
TEST(CleanTriplet, Code17OnABufferOf65536EndsWithTheFirstByte) {
    TXCleanerBuffer buffer;
    FillCleanerBuffer(buffer, 17, 65536);
    EXPECT_EQ(buffer.Data[0], 0x92);
    EXPECT_EQ(buffer.Data[1], 0x49);
    EXPECT_EQ(buffer.Data[2], 0x24);
    EXPECT_EQ(buffer.Data[65534], 0x24);
    EXPECT_EQ(buffer.Data[65535], 0x92);
}

// FillCleanerTriplet keeps the buffer's current size of 5 and starts each fill at index 0, so the
// second call overwrites every byte of the first with no offset carried over.
TEST(CleanTriplet, EveryFillRestartsAtIndexZero) {
    TXCleanerBuffer buffer;
    buffer.Data.assign(5, 0);
    FillCleanerTriplet(buffer, {1, 2, 3});
    EXPECT_EQ(buffer.Data, (std::vector<uint8_t>{1, 2, 3, 1, 2}));
    FillCleanerTriplet(buffer, {7, 8, 9});
    EXPECT_EQ(buffer.Data, (std::vector<uint8_t>{7, 8, 9, 7, 8}));
}

// Moving between a random code, a single-byte code and a triplet code at one size must reuse the
// same storage; a changed data pointer would mean a reallocation.
TEST(CleanFill, RefillAtTheSameSizeKeepsTheAllocation) {
    TXCleanerBuffer buffer;
    FillCleanerBuffer(buffer, 0, 65536);
    const uint8_t* data = buffer.Data.data();
    FillCleanerBuffer(buffer, 1, 65536);
    FillCleanerBuffer(buffer, 17, 65536);
    EXPECT_EQ(buffer.Data.data(), data);
}

TEST(CleanFill, NegativeSizeIsRefused) {
    TXCleanerBuffer buffer;
    EXPECT_THROW(FillCleanerBuffer(buffer, 1, -1), EArgumentOutOfRangeException);
}

// The random content, drawn step by step from the generator's definition.
std::vector<uint8_t> ExpectedRandom(uint32_t seed, size_t count, uint32_t* seedAfter) {
    // Rebuilds the expected bytes independently: per byte, one draw below 3 picks an entry of
    // CleanRandomRanges and a second draw below that entry gives the byte, with seed advanced by
    // reference and handed back.
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) {
        const int32_t range = CleanRandomRanges[static_cast<size_t>(NextRandomBelow(seed, 3))];
        b = static_cast<uint8_t>(NextRandomBelow(seed, range));
    }
    *seedAfter = seed;
    return bytes;
}

// Codes 0 and 23 to 255 draw two values per byte from the shared source, in
// order: the range selector, then the byte. Odd sizes exercise the tail.
TEST(CleanRandom, DrawsTwoValuesPerByteInOrderForEveryRandomCode) {
    for (const uint8_t code : {0, 23, 100, 255})
        for (const int32_t size : {0, 1, 3, 4, 65536, 65541}) {
            // Reseeding per case starts the shared generator and the local rebuild from the same
            // state, and adding the size gives each size its own stream.
            SetRandSeed(0xC0FFEE + static_cast<uint32_t>(size));
            uint32_t seedAfter = 0;
            const auto expected = ExpectedRandom(RandSeed(), static_cast<size_t>(size), &seedAfter);
            TXCleanerBuffer buffer;
            FillCleanerBuffer(buffer, code, size);
            EXPECT_EQ(buffer.Data, expected) << "code " << int(code) << " size " << size;
            // A matching final seed shows the filler made exactly two draws per byte, none at all
            // for size 0.
            EXPECT_EQ(RandSeed(), seedAfter) << "code " << int(code) << " size " << size;
        }
}

// A source put in the generator's place is asked through RandomBelow, with
// the same two calls per byte as the built-in one makes.
class TCountingRandom : public TXTVRandom {
    X_CLASS(TCountingRandom, TXTVRandom)
public:
    // Records each range asked for, then returns the built-in draw so the bytes stay comparable
    // with the inlined run.
    int32_t RandomBelow(int32_t range) override {
        Ranges.push_back(range);
        return TXTVRandom::RandomBelow(range);
    }
    std::vector<int32_t> Ranges;
};

// Both runs start from seed 42, so the bytes must agree; 1001 bytes mean 2002 draws, alternating a
// selector below 3 and a byte range of 80, 160 or 256.
TEST(CleanRandom, SubstitutedSourceIsAskedForEveryDraw) {
    SetRandSeed(42);
    std::vector<uint8_t> inlined(1001);
    FillRandomBytes(inlined, *XRandom());

    SetRandSeed(42);
    TCountingRandom source;
    std::vector<uint8_t> asked(1001);
    FillRandomBytes(asked, source);

    EXPECT_EQ(asked, inlined);
    ASSERT_EQ(source.Ranges.size(), 2002u);
    for (size_t i = 0; i < source.Ranges.size(); i += 2) {
        EXPECT_EQ(source.Ranges[i], 3);
        EXPECT_TRUE(source.Ranges[i + 1] == 80 || source.Ranges[i + 1] == 160 ||
                    source.Ranges[i + 1] == 256);
    }
}

// The bytes are deliberately not uniform: a third of the draws land below
// 80, below 160 and below 256, so low values are the most frequent.
TEST(CleanRandom, ByteDistributionFollowsTheThreeRanges) {
    // Over 1<<20 bytes the 0.005 margin leaves room for sampling noise around each expected share.
    SetRandSeed(2024);
    TXCleanerBuffer buffer;
    FillCleanerBuffer(buffer, 0, 1 << 20);
    std::array<double, 3> share{};
    for (const uint8_t b : buffer.Data)
        share[b < 80 ? 0 : b < 160 ? 1 : 2] += 1.0 / static_cast<double>(buffer.Data.size());
    // P(<80) = 1/3 + 1/6 + 80/768, P(80..159) = 1/6 + 80/768, P(>=160) = 96/768.
    EXPECT_NEAR(share[0], 1.0 / 3 + 1.0 / 6 + 80.0 / 768, 0.005);
    // The three expected shares come to about 0.604, 0.271 and 0.125, which sum to 1.
    EXPECT_NEAR(share[1], 1.0 / 6 + 80.0 / 768, 0.005);
    EXPECT_NEAR(share[2], 96.0 / 768, 0.005);
}

} // namespace
