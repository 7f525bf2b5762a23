// The clock service: which time notifications a tick sends as the minute,
// hour and day move on (or back), the system's time-change report, and the
// one-second timer.
#include "EventLoopSupport.h"
#include "XCore.App.h"
#include "XCore.Engine.Aspects.h"
#include "XNimbra.Classes.h"
#include "XNimbra.Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// A clock whose system time the test sets; local time is UTC + 2 hours on
// the same day unless the test says otherwise.
class TTestClock : public TXTVClock {
    X_CLASS(TTestClock, TXTVClock)
public:
    void SetLocal(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute) {
        Local = TSystemTime{year, month, 0, day, hour, minute, 0, 0};
        Utc = Local;
        Utc.Hour = static_cast<uint16_t>((hour + 22) % 24);
    }
    TSystemTime Utc;
    TSystemTime Local;
    int TimeZoneReads = 0;

protected:
    void ReadSystemTimes(TSystemTime& utc, TSystemTime& local) override {
        utc = Utc;
        local = Local;
    }
    void ReadTimeZone() override {
        ++TimeZoneReads;
        if (ZoneReadsSeen != nullptr)
            ++*ZoneReadsSeen;
    }

public:
    int* ZoneReadsSeen = nullptr; // counted beyond the clock's life
};

// Writes each notification as a short line: "exact 1439 23:59", "day", ...
class TTimeLog : public TXObject {
    X_CLASS(TTimeLog, TXObject)
public:
    void Handle(IXNotification* n) {
        TXCustomAspect* aspect = n->GetAspect();
        if (auto* exact = dynamic_cast<TXTimeExactMinuteAspect*>(aspect)) {
            int h = 0, m = 0, s = 0, ms = 0, y = 0, mo = 0, d = 0;
            // Round to the minute: the date-time arithmetic is in days.
            const TDateTime rounded = std::round(exact->Time * 1440.0) / 1440.0;
            DecodeTime(rounded, h, m, s, ms);
            DecodeDate(rounded, y, mo, d);
            char line[64];
            std::snprintf(line, sizeof line, "exact %u %02d %02d:%02d", exact->MinuteOfDay, d, h,
                          m);
            Lines.emplace_back(line);
        } else if (auto* tick = dynamic_cast<TXTimeTickAspect*>(aspect)) {
            Lines.push_back("tick " + std::to_string(tick->Phase));
        } else if (dynamic_cast<TXTimeDayAspect*>(aspect)) {
            Lines.emplace_back("day");
        } else if (dynamic_cast<TXTimeHourAspect*>(aspect)) {
            Lines.emplace_back("hour");
        } else if (dynamic_cast<TXTimeMinuteAspect*>(aspect)) {
            Lines.emplace_back("minute");
        } else if (dynamic_cast<TXTimeChangedAspect*>(aspect)) {
            Lines.emplace_back("changed");
        }
    }
    std::vector<std::string> Lines;
};

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock.SetLocal(2026, 12, 14, 23, 58);
        Clock.Start();
        Clock.Observable()->AttachAll(MethodOf<&TTimeLog::Handle>(&Log));
    }
    std::vector<std::string> TickAt(uint16_t day, uint16_t hour, uint16_t minute) {
        Log.Lines.clear();
        Clock.SetLocal(2026, 12, day, hour, minute);
        Clock.Tick();
        return Log.Lines;
    }
    using Lines = std::vector<std::string>;
    TTestClock Clock;
    TTimeLog Log;
};

TEST_F(ClockTest, StartRemembersTheMinuteAndTheTimes) {
    EXPECT_EQ(Clock.LastMinute(), 23 * 60 + 58);
    EXPECT_EQ(Clock.PreviousLocalTime(), Clock.LocalTime());
    EXPECT_NEAR(Clock.UTCBias(), -2.0 / 24, 1e-9);
    EXPECT_EQ(Clock.TimeZoneReads, 1);
}

TEST_F(ClockTest, ATickWithinTheSameMinuteOnlyTicks) {
    EXPECT_EQ(TickAt(14, 23, 58), (Lines{"tick 1"}));
    EXPECT_EQ(TickAt(14, 23, 58), (Lines{"tick 0"}));
}

TEST_F(ClockTest, CrossingMidnightNamesEveryPassedMinuteAroundTheDay) {
    EXPECT_EQ(TickAt(15, 0, 1), (Lines{"changed", "exact 1439 14 23:59", "day", "exact 0 15 00:00",
                                       "exact 1 15 00:01", "minute", "tick 1"}));
    EXPECT_EQ(Clock.LastMinute(), 1);
}

TEST_F(ClockTest, MinutesWithinADayAndTheHour) {
    TickAt(15, 0, 1); // into a fresh day
    EXPECT_EQ(TickAt(15, 0, 3),
              (Lines{"changed", "exact 2 15 00:02", "exact 3 15 00:03", "minute", "tick 0"}));
    TickAt(15, 0, 59);
    EXPECT_EQ(TickAt(15, 1, 0),
              (Lines{"changed", "exact 60 15 01:00", "hour", "minute", "tick 0"}));
}

TEST_F(ClockTest, SettingTheClockBackSendsNoExactMinute) {
    TickAt(15, 12, 30);
    EXPECT_EQ(TickAt(15, 12, 20), (Lines{"changed", "minute", "tick 0"}));
    EXPECT_EQ(Clock.LastMinute(), 12 * 60 + 20);
    // Going forward again counts from the new minute only.
    EXPECT_EQ(TickAt(15, 12, 21), (Lines{"changed", "exact 741 15 12:21", "minute", "tick 1"}));
}

TEST_F(ClockTest, TheSystemTimeChangeRereadsTheZoneAndTicksAtOnce) {
    Log.Lines.clear();
    Clock.SetLocal(2026, 12, 14, 23, 59);
    GetAppEngine()->Notify(XNotification(new TXSystemTimeChangedAspect).Get());
    EXPECT_EQ(Clock.TimeZoneReads, 2);
    EXPECT_EQ(Log.Lines, (Lines{"changed", "exact 1439 14 23:59", "minute", "tick 1"}));
}

TEST_F(ClockTest, AFreedClockNoLongerListensToTheEngine) {
    int zoneReads = 0;
    auto clock = std::make_unique<TTestClock>();
    clock->ZoneReadsSeen = &zoneReads;
    clock->Start();
    clock.reset();
    GetAppEngine()->Notify(XNotification(new TXSystemTimeChangedAspect).Get());
    EXPECT_EQ(zoneReads, 1); // the start's read only
}

// The real system clock, through the real timer: the first tick arrives
// about a second after Start, and the local time lies within a day of UTC.
TEST(SystemClock, TicksEverySecondWithTheSystemTime) {
    TXTVClock clock;
    TTimeLog log;
    clock.Start();
    EXPECT_TRUE(clock.Running());
    clock.Observable()->AttachAll(MethodOf<&TTimeLog::Handle>(&log));
    ASSERT_TRUE(RunUntil([&] { return !log.Lines.empty(); }, 5000));
    EXPECT_EQ(log.Lines.back(), "tick 1");
    EXPECT_NEAR(clock.UTCTime(), NowUTC(), 5.0 / 86400);
    EXPECT_LE(std::abs(clock.UTCBias()), 1.0);
    EXPECT_NEAR(clock.LocalTime(), Now(), 5.0 / 86400);
}

} // namespace
