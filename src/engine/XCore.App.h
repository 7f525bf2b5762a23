#pragma once
// The application core: the application-wide terminating flag, the
// application's engine and the clock functions the framework reads time
// through. One instance, ApplicationCore(), is created by XCoreAppUnit on the
// main thread (after a Qt application object exists, so that the engine's
// hidden window belongs to the main thread's event loop) and freed when the
// unit ends.
//
// The terminating flag is false when the core starts, becomes true once
// (TerminateApplication) and never returns to false. Long operations only
// read it, through the free function Terminating(), from any thread.
// TerminateApplication also announces TXAppTerminatedAspect, once, at once,
// to the application engine's own observers. It runs when the main form's
// close query is accepted and when the engine's window sees the quit message.
//
// The application engine (TXAppEngine) is the engine of the main thread.
// Its window procedure first calls the window hooks (in list order), turns
// the quit message into TerminateApplication and the system's time-change
// message into a TXSystemTimeChangedAspect notification (delivered at once to
// its own observers), then runs the engine's procedure (the wake-up message
// drains the queue). The engine watches the real-time clock and posts the
// time-change message to its window when the clock is set (see
// TSystemTimeWatcher for what is and is not detected).
//
// While the core exists it is the application engine of observable
// components (SetApplicationEngineGetter).
//
// Without a core (programs and tests that do not start XCoreAppUnit) the
// free functions still keep a process-wide flag, so Terminating() and
// SetTerminating() work everywhere.

#include "Platform.DateTime.h"
#include "Platform.Units.h"
#include "Platform.Windows.h"
#include "XCore.Classes.h"
#include "XCore.Collections.Lite.h"
#include "XCore.Engine.h"

#include <atomic>
#include <cstdint>
#include <memory>

class TXTVCoreApp;

// The engine of the main thread. Built by the core that owns it (core may be
// null: the quit message then terminates ApplicationCore()).
class TXAppEngine : public TXEngine {
    X_CLASS(TXAppEngine, TXEngine)
public:
    explicit TXAppEngine(TXTVCoreApp* core = nullptr) : FCore(core) {}
    ~TXAppEngine() override;

    // The hook list first, then the engine (queue, gears, window), then the
    // system-time watcher on the window.
    void Initialize() override;
    void WndProc(TMessage& message) override;

    // Methods that see every message of the hidden window before the engine
    // does. Main thread only.
    [[nodiscard]] TXLiteList<TWndMethod>& WindowHooks() noexcept { return *FWindowHooks; }
    [[nodiscard]] bool WatchesSystemTime() const noexcept;

private:
    TXTVCoreApp* FCore; // not owned: the core owns this engine
    std::unique_ptr<TXLiteList<TWndMethod>> FWindowHooks;
    std::unique_ptr<TSystemTimeWatcher> FTimeWatcher;
};

class TXTVCoreApp : public TXInitializableObject {
    X_CLASS(TXTVCoreApp, TXInitializableObject)
public:
    ~TXTVCoreApp() override;

    // Creates the application engine.
    void Initialize() override;

    // Local date and time.
    [[nodiscard]] virtual TDateTime NowLocal();
    // The system's UTC time as a date-time.
    [[nodiscard]] virtual TDateTime NowUTC();
    // The local date.
    [[nodiscard]] virtual TDateTime Today();
    // The local time of day.
    [[nodiscard]] virtual TDateTime TimeOfDay();
    // Stores the system's millisecond tick count.
    virtual void StartTicks(uint32_t& ticks);
    // Replaces a stored count by the milliseconds elapsed since it (32-bit
    // wrap-around).
    virtual void ElapsedTicks(uint32_t& ticks);

    // Sets the flag the first time and announces it; later calls do nothing.
    void TerminateApplication();
    [[nodiscard]] bool Terminating() const noexcept {
        return FTerminating.load(std::memory_order_relaxed);
    }
    [[nodiscard]] TXAppEngine* AppEngine() const noexcept { return FAppEngine; }

    // For tests only: a test process runs many "applications" in turn.
    void ResetTerminatingForTests() noexcept { FTerminating.store(false); }

private:
    // Read by overwrite loops on other threads: relaxed atomics keep the
    // poll as cheap as a plain Boolean.
    std::atomic<bool> FTerminating{false};
    TXAppEngine* FAppEngine = nullptr; // owned
};

// The process's core, or null outside XCoreAppUnit's lifetime.
[[nodiscard]] TXTVCoreApp* ApplicationCore() noexcept;
// The core's engine, or null.
[[nodiscard]] TXAppEngine* GetAppEngine() noexcept;
// TerminateApplication on the core; without a core it sets the process-wide
// flag.
void TerminateApplication();

// True once the application has begun to end.
[[nodiscard]] bool Terminating() noexcept;
// The older name of TerminateApplication.
void SetTerminating();
// For tests only: clears the flag of the core and the process-wide one.
void ResetTerminatingForTests() noexcept;

// Creates ApplicationCore (main thread, after the Qt application object) and
// installs its engine as the application engine; the end frees it.
extern const TUnit XCoreAppUnit;
