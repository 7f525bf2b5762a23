#pragma once
// The clock functions the framework reads time through, and the tick
// arithmetic that survives the 32-bit wrap of the millisecond tick count.
//
// These are free functions so that the application core can offer them as
// its own operations (and tests can check the arithmetic) without this file
// depending on the core object.

#include "Platform.DateTime.h"

#include <cstdint>

// Local date and time.
[[nodiscard]] TDateTime ClockNowLocal();
// The system's UTC time as a date-time.
[[nodiscard]] TDateTime ClockNowUTC();
// The local date (the whole days of ClockNowLocal).
[[nodiscard]] TDateTime ClockToday();
// The local time of day (the fraction of ClockNowLocal).
[[nodiscard]] TDateTime ClockTimeOfDay();

// Stores the system's millisecond tick count in ticks.
void ClockStartTicks(uint32_t& ticks);
// Replaces ticks (a count stored by ClockStartTicks) by the milliseconds
// elapsed since then.
void ClockElapsedTicks(uint32_t& ticks);

// Milliseconds from start to now on a 32-bit counter that wraps to 0: the
// difference modulo 2^32, right for any interval shorter than ~49.7 days.
[[nodiscard]] constexpr uint32_t TicksBetween(uint32_t start, uint32_t now) noexcept {
    return now - start; // unsigned arithmetic wraps by definition
}
