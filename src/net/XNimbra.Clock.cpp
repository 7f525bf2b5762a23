/*
 * Implements the process clock. The one-second timer and the engine's system-time notification
 * both lead to Tick, which rereads the times and compares the minute of day with the last one
 * seen. Start must run first, since it sets the last minute and the previous local time that Tick
 * compares against. The unit creates and starts the single clock and frees it at shutdown.
 */
#include "XNimbra.Clock.h"

#include "XCore.App.h"
#include "XCore.Engine.Aspects.h"
#include "XCore.Engine.Notifications.h"

#include <cmath>

namespace {

constexpr int32_t MinutesPerDay = 1440;
constexpr int32_t LastMinuteOfDay = MinutesPerDay - 1;
// Ensures 1439 is the last minute index, which Tick uses as the end of a day's run of exact
// minutes.
static_assert(LastMinuteOfDay == 23 * 60 + 59);

int32_t MinuteOfDay(const TSystemTime& time) {
    return time.Hour * 60 + time.Minute;
}

std::unique_ptr<TXTVClock> GClock;

} // namespace

TXTVClock::TXTVClock() : FObservable(std::make_unique<TXObservable>()), FTimer(this) {
    // Off until Start, so no tick compares against an unset last minute or previous time.
    FTimer.SetEnabled(false);
    FTimer.SetInterval(1000);
    FTimer.OnTimer = MethodOf<&TXTVClock::TimerTick>(this);
}

TXTVClock::~TXTVClock() {
    FTimer.SetEnabled(false);
    // Detaches only when Start attached, using the same method used to attach.
    if (FSubscribedEngine != nullptr)
        FSubscribedEngine->Detach(ClassOf<TXSystemTimeChangedAspect>(),
                                  MethodOf<&TXTVClock::SystemTimeChanged>(this));
}

void TXTVClock::Start() {
    ReadTimeZone();
    ReadTimes();
    FPreviousLocal = FLocalTime;
    FLastMinute = static_cast<uint16_t>(MinuteOfDay(FLocalParts));
    FTimer.SetEnabled(true);
    if (FSubscribedEngine == nullptr) {
        if (TXAppEngine* engine = GetAppEngine()) {
            FSubscribedEngine = engine;
            engine->Attach(ClassOf<TXSystemTimeChangedAspect>(),
                           MethodOf<&TXTVClock::SystemTimeChanged>(this));
        }
    }
}

void TXTVClock::ReadSystemTimes(TSystemTime& utc, TSystemTime& local) {
    GetSystemTime(utc);
    // If the conversion fails, the local parts fall back to UTC, which makes the bias zero.
    if (!SystemTimeToLocalTime(utc, local))
        local = utc;
}

void TXTVClock::ReadTimeZone() {
    RefreshTimeZoneInformation();
}

void TXTVClock::ReadTimes() {
    TSystemTime utc;
    ReadSystemTimes(utc, FLocalParts);
    FUTCTime = SystemTimeToDateTime(utc);
    FLocalTime = SystemTimeToDateTime(FLocalParts);
    // Negative when local time is ahead of UTC; for example, UTC+2 gives -2/24 of a day.
    FUTCBias = FUTCTime - FLocalTime;
}

void TXTVClock::TimerTick(TObject*) {
    Tick();
}

void TXTVClock::SystemTimeChanged(IXNotification*) {
    ReadTimeZone();
    Tick();
}

void TXTVClock::Send(TXCustomAspect* aspect) {
    FObservable->Send(XNotification(aspect, this).Get());
}

// One exact-minute notification for each minute first..last, dated from the
// date-time base, which is the minute baseMinute.
void TXTVClock::SendExactMinutes(int32_t first, int32_t last, TDateTime base, int32_t baseMinute) {
    // Each minute's date-time is base plus its distance from baseMinute in days; for example, base
    // at 10:05 with baseMinute 605 and minute 607 gives base + 2/1440.
    for (int32_t minute = first; minute <= last; ++minute)
        Send(new TXTimeExactMinuteAspect(static_cast<uint16_t>(minute),
                                         base + static_cast<double>(minute - baseMinute) /
                                                    MinutesPerDay));
}

void TXTVClock::Tick() {
    ReadTimes();
    FTickFlag = !FTickFlag;
    const int32_t now = MinuteOfDay(FLocalParts);
    const int32_t last = FLastMinute;
    // Within the same minute, only the tick notification goes out.
    if (now != last) {
        Send(new TXTimeChangedAspect);
        const double previousDate = std::floor(FPreviousLocal);
        const double today = std::floor(FLocalTime);
        if (today != previousDate) {
            // Midnight crossed: for example, last 1438 and now 2 send 1439 dated from the previous
            // time, then the day notification, then 0, 1 and 2 dated from today's midnight.
            SendExactMinutes(last + 1, LastMinuteOfDay, FPreviousLocal, last);
            Send(new TXTimeDayAspect);
            SendExactMinutes(0, now, today, 0);
        } else if (last < now) {
            SendExactMinutes(last + 1, now, FPreviousLocal, last);
        }
        // A clock set back within the day passed no minute: nothing exact.
        FLastMinute = static_cast<uint16_t>(now);
        FPreviousLocal = FLocalTime;
        // Checked on the new local parts, so a jump that lands on minute 0 also sends the hour
        // notification.
        if (FLocalParts.Minute == 0)
            Send(new TXTimeHourAspect);
        Send(new TXTimeMinuteAspect);
    }
    // Sent on every tick, after any minute notifications, carrying the flag flipped at the start
    // of Tick.
    Send(new TXTimeTickAspect(FTickFlag ? 1 : 0));
}

TXTVClock* Clock() noexcept {
    return GClock.get();
}

const TUnit XNimbraClockUnit{"XNimbra.Clock",
                             [] {
                                 GClock = std::make_unique<TXTVClock>();
                                 GClock->Start();
                             },
                             [] { GClock.reset(); }};
