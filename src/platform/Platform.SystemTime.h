#pragma once
// The system time broken down into its parts, and its conversion to local
// time: the stand-in for the original platform's GetSystemTime, time-zone
// information and SystemTimeToTzSpecificLocalTime.
//
// The time zone is the process's (TZ, else /etc/localtime). The C library
// reads it once and keeps it; RefreshTimeZoneInformation reads it again, so
// a program that is told the zone may have changed picks up the new one.

#include "Platform.DateTime.h"

#include <cstdint>

struct TSystemTime {
    uint16_t Year = 0;
    uint16_t Month = 0;     // 1..12
    uint16_t DayOfWeek = 0; // 0 Sunday .. 6 Saturday
    uint16_t Day = 0;       // 1..31
    uint16_t Hour = 0;
    uint16_t Minute = 0;
    uint16_t Second = 0;
    uint16_t Milliseconds = 0;

    friend bool operator==(const TSystemTime&, const TSystemTime&) = default;
};

// The current time in UTC.
void GetSystemTime(TSystemTime& utc);
// Reads the system's time-zone information again.
void RefreshTimeZoneInformation();
// utc converted into the current time zone's local time (daylight saving
// included); false, local unchanged, when utc is not a valid time.
[[nodiscard]] bool SystemTimeToLocalTime(const TSystemTime& utc, TSystemTime& local);
// The date-time value of a broken-down time (its own zone, unconverted).
[[nodiscard]] TDateTime SystemTimeToDateTime(const TSystemTime& time);
