#pragma once
// TXTVClock: the process's clock service. A one-second timer reads the time
// and turns its progress into time notifications on the clock's own
// observable, so that components can act at a given minute, hour or day
// without each keeping a timer:
//
//   every second     TXTimeTickAspect (Phase flips 0/1 on every tick)
//   minute changed   TXTimeChangedAspect, then the exact-minute
//                    notifications of the minutes that passed, the day
//                    notification when the date changed, TXTimeHourAspect at
//                    minute 0 of an hour, and TXTimeMinuteAspect
//
// The exact-minute notifications (TXTimeExactMinuteAspect) name every minute
// of the day that passed since the last change, with the date-time of that
// minute, so a component waiting for 12:00 hears of it even when the
// machine was busy (or asleep) over noon. Crossing midnight gives the old
// day's remaining minutes, TXTimeDayAspect, then the new day's minutes up to
// the current one. A clock set back within the day gives a time-changed and
// a minute notification but no exact minutes (none were passed).
//
// The time zone is read at Start and again when the application engine
// reports that the system time was set (TXSystemTimeChangedAspect); a tick
// runs at once then. All notifications are sent (delivered at once) on the
// main thread, from the timer or from Tick.
//
// One per process (XNimbraClockUnit), reached through Clock(). It owns its
// observable and timer; it subscribes to the application engine while it
// runs and unsubscribes when freed. Main thread only.

#include "Platform.DateTime.h"
#include "Platform.SystemTime.h"
#include "Platform.Timers.h"
#include "Platform.Units.h"
#include "XCore.Engine.h"

#include <cstdint>
#include <memory>

class TXTVClock : public TXObject {
    X_CLASS(TXTVClock, TXObject)
public:
    TXTVClock();
    ~TXTVClock() override;

    // The clock's start: time zone, times, the last seen minute, the timer,
    // the subscription to the application engine (when there is one).
    void Start();
    // One tick: read the times, flip the tick flag, send what changed.
    void Tick();

    // Where the time notifications go; owned by the clock.
    [[nodiscard]] IXObservable* Observable() noexcept { return FObservable.get(); }

    [[nodiscard]] TDateTime UTCTime() const noexcept { return FUTCTime; }
    [[nodiscard]] TDateTime LocalTime() const noexcept { return FLocalTime; }
    [[nodiscard]] const TSystemTime& LocalParts() const noexcept { return FLocalParts; }
    // UTC minus local time, in days.
    [[nodiscard]] TDateTime UTCBias() const noexcept { return FUTCBias; }
    // The last seen minute of the day, 0..1439.
    [[nodiscard]] uint16_t LastMinute() const noexcept { return FLastMinute; }
    // The local date-time at the last tick on which the minute changed.
    [[nodiscard]] TDateTime PreviousLocalTime() const noexcept { return FPreviousLocal; }
    [[nodiscard]] bool TickFlag() const noexcept { return FTickFlag; }
    [[nodiscard]] bool Running() const { return FTimer.Active(); }

protected:
    // The seam to the system: the current time in UTC and in local time.
    // Tests put a clock of their own here.
    virtual void ReadSystemTimes(TSystemTime& utc, TSystemTime& local);
    virtual void ReadTimeZone();

private:
    void ReadTimes();
    void TimerTick(TObject* sender);
    void SystemTimeChanged(IXNotification* notification);
    void Send(TXCustomAspect* aspect);
    void SendExactMinutes(int32_t first, int32_t last, TDateTime base, int32_t baseMinute);

    std::unique_ptr<TXObservable> FObservable;
    TTimer FTimer;
    IXObservable* FSubscribedEngine = nullptr;
    TDateTime FUTCTime = 0;
    TDateTime FLocalTime = 0;
    TDateTime FUTCBias = 0;
    TSystemTime FLocalParts;
    uint16_t FLastMinute = 0;
    TDateTime FPreviousLocal = 0;
    bool FTickFlag = false;
};

// The process's clock; nullptr outside XNimbraClockUnit's lifetime.
[[nodiscard]] TXTVClock* Clock() noexcept;

// Makes and starts the clock (after the application core, whose engine
// reports system time changes) and frees it at the end.
extern const TUnit XNimbraClockUnit;
