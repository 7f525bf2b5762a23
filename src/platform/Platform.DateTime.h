#pragma once
// Date-time values: a double counting days since 30 December 1899, with the
// time of day as the fraction, in local time unless a caller says UTC.

#include <cstdint>
#include <ctime>

using TDateTime = double;

inline constexpr double UnixDateDelta = 25569.0; // 1 January 1970 as a TDateTime
inline constexpr double SecsPerDay = 86400.0;
inline constexpr double MSecsPerDay = 86400000.0;

// A POSIX time as local date-time (utc = false) or as UTC date-time.
[[nodiscard]] TDateTime UnixToDateTime(time_t seconds, long nanoseconds = 0, bool utc = false);
[[nodiscard]] TDateTime Now();
[[nodiscard]] TDateTime NowUTC();
[[nodiscard]] TDateTime EncodeDate(int year, int month, int day);
[[nodiscard]] TDateTime EncodeTime(int hour, int minute, int second, int msec);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
