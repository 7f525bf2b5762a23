/*
 * Forwards the clock operations to the platform: dates come from Now and NowUTC, split by
 * truncation into whole days and the day's fraction, and tick intervals go through TicksBetween.
 */
#include "XCore.App.Clock.h"

#include "Platform.Clock.h"

#include <cmath>

TDateTime ClockNowLocal() {
    return Now();
}

TDateTime ClockNowUTC() {
    return NowUTC();
}

TDateTime ClockToday() {
    return std::trunc(ClockNowLocal());
}

TDateTime ClockTimeOfDay() {
    const TDateTime now = ClockNowLocal();
    return now - std::trunc(now);
}

void ClockStartTicks(uint32_t& ticks) {
    ticks = GetTickCount();
}

void ClockElapsedTicks(uint32_t& ticks) {
    ticks = TicksBetween(ticks, GetTickCount());
}
