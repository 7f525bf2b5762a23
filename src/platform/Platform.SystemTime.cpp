/*
 * Reads the current UTC time from the real-time clock and converts broken-down times into the
 * process's local zone using the C library's tm conversions. FromParts is the one place where tm
 * fields become TSystemTime values. RefreshTimeZoneInformation re-reads the zone that localtime_r
 * applies.
 */
#include "Platform.SystemTime.h"

#include <ctime>

namespace {

// tm counts years from 1900 and months from 0, so tm_year 124 and tm_mon 0 become Year 2024 and
// Month 1.
TSystemTime FromParts(const tm& parts, long milliseconds) {
    TSystemTime result;
    result.Year = static_cast<uint16_t>(parts.tm_year + 1900);
    result.Month = static_cast<uint16_t>(parts.tm_mon + 1);
    result.DayOfWeek = static_cast<uint16_t>(parts.tm_wday);
    result.Day = static_cast<uint16_t>(parts.tm_mday);
    result.Hour = static_cast<uint16_t>(parts.tm_hour);
    result.Minute = static_cast<uint16_t>(parts.tm_min);
    result.Second = static_cast<uint16_t>(parts.tm_sec);
    result.Milliseconds = static_cast<uint16_t>(milliseconds);
    return result;
}

// Second may be 60, so a leap second passes the check.
bool Valid(const TSystemTime& t) {
    return t.Month >= 1 && t.Month <= 12 && t.Day >= 1 && t.Day <= 31 && t.Hour < 24 &&
           t.Minute < 60 && t.Second < 61 && t.Milliseconds < 1000;
}

} // namespace

void GetSystemTime(TSystemTime& utc) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    gmtime_r(&now.tv_sec, &parts);
    utc = FromParts(parts, now.tv_nsec / 1000000);
}

void RefreshTimeZoneInformation() {
    tzset();
}

bool SystemTimeToLocalTime(const TSystemTime& utc, TSystemTime& local) {
    if (!Valid(utc))
        return false;
    tm parts{};
    parts.tm_year = utc.Year - 1900;
    parts.tm_mon = utc.Month - 1;
    parts.tm_mday = utc.Day;
    parts.tm_hour = utc.Hour;
    parts.tm_min = utc.Minute;
    parts.tm_sec = utc.Second;
    // timegm reads parts as UTC; localtime_r then applies the process's zone, daylight saving
    // included.
    const time_t seconds = timegm(&parts);
    tm localParts{};
    if (localtime_r(&seconds, &localParts) == nullptr)
        return false;
    // The round trip works in whole seconds, so the milliseconds are carried over from utc
    // unchanged.
    local = FromParts(localParts, utc.Milliseconds);
    return true;
}

TDateTime SystemTimeToDateTime(const TSystemTime& time) {
    return EncodeDate(time.Year, time.Month, time.Day) +
           EncodeTime(time.Hour, time.Minute, time.Second, time.Milliseconds);
}
