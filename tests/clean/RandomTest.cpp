/*
 * Checks the shared generator: the seed recurrence seed * 134775813 + 1, draws that stay in [0,
 * range), and the unit that creates and seeds the instance.
 */
#include "XCore.Math.Random.h"

#include <gtest/gtest.h>

namespace {

// From seed 0 the seed steps to 1, then 134775814; the draws 0 and 8 agree with the top 32 bits of
// new seed times 256 (134775814 * 256 / 2^32 is about 8.03).
TEST(Random, FromSeedZeroDrawsZeroThenEight) {
    SetRandSeed(0);
    EXPECT_EQ(XRandom()->RandomBelow(256), 0);
    EXPECT_EQ(RandSeed(), 1u);
    EXPECT_EQ(XRandom()->RandomBelow(256), 8);
    EXPECT_EQ(RandSeed(), 134775814u);
}

TEST(Random, RangeOneAlwaysGivesZeroButAdvances) {
    SetRandSeed(0xFFFFFFFFu);
    uint32_t seed = RandSeed();
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(XRandom()->RandomBelow(1), 0);
        seed = seed * 134775813u + 1u;
        ASSERT_EQ(RandSeed(), seed);
    }
}

// Each draw advances only the local copy s; 0x7FFFFFFF is the largest int32 range.
TEST(Random, ValuesStayBelowTheRangeAtTheSeedsExtremes) {
    for (const uint32_t seed : {0u, 0x7FFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
        for (const int32_t range : {2, 3, 80, 256, 0x7FFFFFFF}) {
            uint32_t s = seed;
            const int32_t value = NextRandomBelow(s, range);
            EXPECT_GE(value, 0);
            EXPECT_LT(value, range);
        }
    }
}

TEST(Random, SharedInstanceIsCreatedAndSeededByItsUnit) {
    ASSERT_NE(XRandom(), nullptr);
    EXPECT_EQ(XRandom()->ClassName(), "TXTVRandom");
    EXPECT_TRUE(XRandom()->InheritsFrom(ClassOf<TXObject>()));

    // Restarting the unit seeds again from the clock (0 only by a 2^-32 fluke).
    XCoreMathRandomUnit.Finalize();
    EXPECT_EQ(XRandom(), nullptr);
    SetRandSeed(0);
    XCoreMathRandomUnit.Initialize();
    EXPECT_NE(XRandom(), nullptr);
    EXPECT_NE(RandSeed(), 0u);
}

} // namespace
