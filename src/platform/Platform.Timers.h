#pragma once
// TTimer: a repeating timer on the creating thread's event loop, the
// stand-in for the original platform's timer component. While Enabled and
// Interval > 0 it calls OnTimer (with Sender as the sender) every Interval
// milliseconds; changing either restarts the count. A handler that runs long
// delays the next tick instead of queueing several (ticks do not pile up).
//
// The timer is owned by its creator; destroying it stops it, and a tick
// never arrives after that. It belongs to the thread that created it, which
// must run a Qt event loop. Without a Qt application object it stays idle.

#include "Platform.Methods.h"

#include <cstdint>
#include <memory>

class TTimer {
public:
    // sender is passed to OnTimer (may be null); it is not owned.
    explicit TTimer(TObject* sender = nullptr);
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;
    ~TTimer();

    [[nodiscard]] bool Enabled() const noexcept { return FEnabled; }
    void SetEnabled(bool value);
    [[nodiscard]] uint32_t Interval() const noexcept { return FInterval; }
    void SetInterval(uint32_t value);
    // Whether the timer is counting (Enabled, Interval > 0, an event loop).
    [[nodiscard]] bool Active() const;

    TNotifyEvent OnTimer;

private:
    void Restart();
    void Tick();

    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    TObject* FSender;
    bool FEnabled = true;
    uint32_t FInterval = 1000;
};
