/*
 * Converts between calendar dates, times of day and TDateTime values, and reads the system clock.
 * Dates go through a signed day count from 1970-01-01, which UnixDateDelta shifts onto the
 * TDateTime origin. Times of day are fractions of MSecsPerDay. Now and NowUTC split the real-time
 * clock with localtime_r or gmtime_r, then encode the date and the time of day separately.
 */
#include "Platform.DateTime.h"

#include <chrono>
#include <cmath>

namespace {

// Days from the civil date to 1970-01-01 (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February count as months 13 and 14 of the year before, so a leap day ends the
    // shifted year; 2000-03-01 gives era 5, yoe 0, doy 0 and 5*146097-719468 = 11017.
    y -= m <= 2;
    // Floor division for negative years, so that era stays whole 400-year cycles before year 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

} // namespace

TDateTime UnixToDateTime(time_t seconds, long nanoseconds, bool utc) {
    struct tm parts {};
    if (utc)
        gmtime_r(&seconds, &parts);
    else
        localtime_r(&seconds, &parts);
    const TDateTime date = EncodeDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
    const double secondOfDay = parts.tm_hour * 3600.0 + parts.tm_min * 60.0 + parts.tm_sec +
                               static_cast<double>(nanoseconds) / 1e9;
    // The time of day becomes a day fraction; 12:00:00 adds 43200/86400 = 0.5.
    return date + secondOfDay / SecsPerDay;
}

TDateTime Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return UnixToDateTime(ts.tv_sec, ts.tv_nsec);
}

TDateTime NowUTC() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return UnixToDateTime(ts.tv_sec, ts.tv_nsec, true);
}

TDateTime EncodeDate(int year, int month, int day) {
    return static_cast<double>(DaysFromCivil(year, month, day)) + UnixDateDelta;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / MSecsPerDay;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    // Inverse of DaysFromCivil.
    int64_t z = static_cast<int64_t>(std::floor(value - UnixDateDelta)) + 719468;
    // Floor division for days before 0000-03-01, which keeps doe in 0..146096.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (month <= 2));
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
    // Subtracting floor keeps the fraction in [0,1) for negative values too, so -1.25 reads as
    // 18:00.
    const double fraction = value - std::floor(value);
    auto ms = static_cast<int64_t>(std::llround(fraction * MSecsPerDay));
    // Rounding within half a millisecond of midnight gives 86400000, which would read as hour 24;
    // it is held at 23:59:59.999.
    if (ms >= static_cast<int64_t>(MSecsPerDay))
        ms = static_cast<int64_t>(MSecsPerDay) - 1;
    hour = static_cast<int>(ms / 3600000);
    minute = static_cast<int>(ms / 60000 % 60);
    second = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}
