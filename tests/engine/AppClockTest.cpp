/*
 * Checks the clock helpers. Tick differences are taken modulo 2^32, so they survive the counter's
 * wrap. A start and elapsed pair of calls measures an interval. Local now splits into a whole day
 * and a fraction, and local time lies a bounded distance from UTC.
 */
#include "XCore.App.Clock.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

struct TTickCase {
    uint32_t Start;
    uint32_t Now;
    uint32_t Elapsed;
};

// Lets GoogleTest name each parameter in its output as start->now; the expected interval is left
// out.
void PrintTo(const TTickCase& c, std::ostream* out) {
    *out << c.Start << "->" << c.Now;
}

class TickArithmetic : public ::testing::TestWithParam<TTickCase> {};

TEST_P(TickArithmetic, ElapsedTimeSurvivesTheWrap) {
    EXPECT_EQ(TicksBetween(GetParam().Start, GetParam().Now), GetParam().Elapsed);
}

// Unsigned subtraction modulo 2^32: from 0xFFFFFF00 to 0x100 is 0x100 up to the wrap plus 0x100
// after it, 0x200; in the last case a Now just below Start reads as almost a full cycle.
INSTANTIATE_TEST_SUITE_P(Cases, TickArithmetic,
                         ::testing::Values(TTickCase{1000, 1500, 500}, TTickCase{7, 7, 0},
                                           TTickCase{0xFFFFFF00u, 0x00000100u, 0x200},
                                           TTickCase{0xFFFFFFFFu, 0u, 1},
                                           TTickCase{0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu}));

// ClockStartTicks fills ticks with a start value, and ClockElapsedTicks overwrites that same
// variable with the interval since.
TEST(Clock, ElapsedTicksReplacesTheStartByTheInterval) {
    uint32_t ticks = 0;
    ClockStartTicks(ticks);
    const uint32_t start = ticks;
    ClockElapsedTicks(ticks);
    EXPECT_LT(ticks, 10000u) << "start " << start; // a short interval, even across a wrap
}

TEST(Clock, TodayAndTimeOfDayAreTheTwoPartsOfNow) {
    const TDateTime today = ClockToday();
    const TDateTime time = ClockTimeOfDay();
    const TDateTime now = ClockNowLocal();
    EXPECT_EQ(today, std::trunc(today));
    EXPECT_GE(time, 0.0);
    EXPECT_LT(time, 1.0);
    // Two seconds of slack; if the reads straddled midnight, today is still yesterday while now is
    // past it, so now - today exceeds 0.999 and a whole day is allowed.
    EXPECT_NEAR(today + time, now, 2.0 / SecsPerDay + (now - today > 0.999 ? 1.0 : 0.0));
    EXPECT_GT(today, 44000.0); // after 2020
}

TEST(Clock, UtcDiffersFromLocalTimeByTheZoneOffsetOnly) {
    const double hours = (ClockNowLocal() - ClockNowUTC()) * 24.0;
    // No zone lies more than fourteen hours from UTC; the extra hundredth covers the moment
    // between the two reads.
    EXPECT_LE(std::fabs(hours), 14.01);
}

} // namespace
