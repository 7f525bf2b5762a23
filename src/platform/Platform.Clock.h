#pragma once
// The two clocks the framework reads for seeding and coarse timing, in the
// shape of the original platform's performance counter and tick count.
//
// Both are monotonic: they never go back when the wall clock is set, so they
// are fit for measuring intervals and for seeding, never for dates.

#include <cstdint>

// A high-resolution counter: nanoseconds of the monotonic clock. Returns
// false (and leaves counter unchanged) when the clock cannot be read.
[[nodiscard]] bool QueryPerformanceCounter(int64_t& counter);

// Milliseconds since the system started, wrapping to 0 after about 49.7 days
// exactly like a 32-bit tick count.
[[nodiscard]] uint32_t GetTickCount();
