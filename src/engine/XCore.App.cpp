/*
 * Implements the application core and the main thread's engine. XCoreAppUnit creates one
 * TXTVCoreApp, publishes it through GCore and registers ApplicationEngineOfCore so observable
 * components reach its TXAppEngine. The unit's end unregisters that getter before freeing the
 * core. The core creates its engine in Initialize and frees it in its destructor. The terminating
 * flag lives in the core while one exists and in GTerminating otherwise, so each free function
 * looks up ApplicationCore() on every call.
 */
#include "XCore.App.h"

#include "XCore.App.Clock.h"
#include "XCore.Engine.Aspects.h"
#include "XNimbra.Classes.h"

#include <utility>

namespace {

// The release store at unit start pairs with the acquire load in ApplicationCore, so a thread that
// sees the pointer also sees the finished core.
std::atomic<TXTVCoreApp*> GCore{nullptr};
// The flag of a process that runs without a core.
std::atomic<bool> GTerminating{false};

IXEngine* ApplicationEngineOfCore() {
    return GetAppEngine();
}

} // namespace

// --- TXAppEngine ---------------------------------------------------------

TXAppEngine::~TXAppEngine() {
    FTimeWatcher.reset();
}

void TXAppEngine::Initialize() {
    // The hook list exists before the base builds the window, and the watcher comes after it
    // because it needs GetWindowHandle().
    FWindowHooks = std::make_unique<TXLiteList<TWndMethod>>();
    TXEngine::Initialize();
    FTimeWatcher = std::make_unique<TSystemTimeWatcher>(GetWindowHandle());
}

bool TXAppEngine::WatchesSystemTime() const noexcept {
    return FTimeWatcher && FTimeWatcher->Active();
}

void TXAppEngine::WndProc(TMessage& message) {
    if (FWindowHooks && !FWindowHooks->IsEmpty()) {
        // A copy: a hook may add or remove hooks.
        const TXLiteList<TWndMethod> hooks = *FWindowHooks;
        for (const TWndMethod& hook : hooks)
            hook(message);
    }
    if (message.Msg == WM_QUIT) {
        // An engine built without a core falls back to the process's core; with neither, the free
        // function sets the process-wide flag.
        if (TXTVCoreApp* core = FCore ? FCore : ApplicationCore())
            core->TerminateApplication();
        else
            TerminateApplication();
    } else if (message.Msg == WM_TIMECHANGE) {
        Notify(XNotification(new TXSystemTimeChangedAspect).Get());
    }
    // The base procedure still runs for every message, quit and time change included.
    TXEngine::WndProc(message);
}

// --- TXTVCoreApp ---------------------------------------------------------

TXTVCoreApp::~TXTVCoreApp() {
    if (TXAppEngine* engine = std::exchange(FAppEngine, nullptr))
        engine->Free();
}

void TXTVCoreApp::Initialize() {
    TXInitializableObject::Initialize();
    FAppEngine = XCreate<TXAppEngine>(this);
}

TDateTime TXTVCoreApp::NowLocal() {
    return ClockNowLocal();
}

TDateTime TXTVCoreApp::NowUTC() {
    return ClockNowUTC();
}

TDateTime TXTVCoreApp::Today() {
    return ClockToday();
}

TDateTime TXTVCoreApp::TimeOfDay() {
    return ClockTimeOfDay();
}

void TXTVCoreApp::StartTicks(uint32_t& ticks) {
    ClockStartTicks(ticks);
}

void TXTVCoreApp::ElapsedTicks(uint32_t& ticks) {
    ClockElapsedTicks(ticks);
}

void TXTVCoreApp::TerminateApplication() {
    // The exchange lets only the first caller through, so the aspect is announced once even when
    // both the close query and the quit message end the application.
    if (FTerminating.exchange(true))
        return;
    if (FAppEngine)
        FAppEngine->Notify(XNotification(new TXAppTerminatedAspect).Get());
}

// --- Free functions ------------------------------------------------------

TXTVCoreApp* ApplicationCore() noexcept {
    return GCore.load(std::memory_order_acquire);
}

TXAppEngine* GetAppEngine() noexcept {
    TXTVCoreApp* core = ApplicationCore();
    return core ? core->AppEngine() : nullptr;
}

void TerminateApplication() {
    if (TXTVCoreApp* core = ApplicationCore())
        core->TerminateApplication();
    else
        GTerminating.store(true, std::memory_order_relaxed);
}

bool Terminating() noexcept {
    if (const TXTVCoreApp* core = ApplicationCore())
        return core->Terminating();
    // Relaxed ordering is enough because the flag guards no other data.
    return GTerminating.load(std::memory_order_relaxed);
}

void SetTerminating() {
    TerminateApplication();
}

void ResetTerminatingForTests() noexcept {
    GTerminating.store(false, std::memory_order_relaxed);
    if (TXTVCoreApp* core = ApplicationCore())
        core->ResetTerminatingForTests();
}

const TUnit XCoreAppUnit{
    "XCore.App",
    [] {
        GCore.store(XCreate<TXTVCoreApp>(), std::memory_order_release);
        SetApplicationEngineGetter(&ApplicationEngineOfCore);
    },
    [] {
        // This is the reverse of the start order, so the getter is gone before the core it reads
        // is freed; the exchange frees the core at most once.
        SetApplicationEngineGetter(nullptr);
        if (TXTVCoreApp* core = GCore.exchange(nullptr))
            core->Free();
    },
};
