/*
 * Checks the clock against a 50 ms sleep: the counter must advance by at least fifty million
 * nanoseconds, and the tick count by 49 to 59,999 milliseconds.
 */
#include "Platform.Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(Clock, CounterIsNanosecondsAndTickCountMilliseconds) {
    int64_t before = 0;
    ASSERT_TRUE(QueryPerformanceCounter(before));
    const uint32_t ticksBefore = GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int64_t after = 0;
    ASSERT_TRUE(QueryPerformanceCounter(after));
    const uint32_t ticks = GetTickCount() - ticksBefore; // unsigned: survives the wrap

    EXPECT_GE(after - before, 50'000'000);
    EXPECT_GE(ticks, 49u);
    EXPECT_LT(ticks, 60'000u);
}

} // namespace
