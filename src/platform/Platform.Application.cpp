#include "Platform.Application.h"

#include "Platform.Windows.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <map>
#include <utility>

namespace {

TApplication* GApplication = nullptr;

// The hidden windows' exception handler while the process-wide object lives.
void WindowException(std::exception_ptr error) {
    if (GApplication)
        GApplication->HandleException(std::move(error));
}

} // namespace

struct TApplication::TImpl {
    // Context of every Qt connection and single-shot timer: destroying it
    // cuts them all, so nothing fires into a freed application object.
    std::unique_ptr<QObject> Context = std::make_unique<QObject>();
    // Separate, so that replacing the main window drops only its own link.
    std::unique_ptr<QObject> WindowContext;
    QPointer<QWindow> Window;
    std::map<TOneShotId, std::function<void()>> OneShots;
    TOneShotId NextId = 1;
};

TApplication::TApplication() : FImpl(std::make_unique<TImpl>()) {
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, FImpl->Context.get(),
                         [this] { Idle(); });
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(gui, &QGuiApplication::applicationStateChanged, FImpl->Context.get(),
                         [this](Qt::ApplicationState state) {
                             if (state == Qt::ApplicationActive)
                                 Activate();
                             else
                                 Deactivate();
                         });
    }
}

TApplication::~TApplication() {
    // Pending actions are destroyed here without running.
    FImpl->WindowContext.reset();
    FImpl->Context.reset();
    // Out of the table first: an action's destructor may ask about timers.
    auto pending = std::move(FImpl->OneShots);
    pending.clear();
}

// --- State ---------------------------------------------------------------

void TApplication::Minimize() {
    if (FMinimized)
        return;
    FMinimized = true;
    if (FImpl->Window)
        FImpl->Window->showMinimized();
    if (OnMinimize)
        OnMinimize(this);
}

void TApplication::Restore() {
    if (!FMinimized)
        return;
    FMinimized = false;
    if (FImpl->Window)
        FImpl->Window->showNormal();
    if (OnRestore)
        OnRestore(this);
}

void TApplication::BringToFront() {
    if (!FImpl->Window)
        return;
    FImpl->Window->raise();
    FImpl->Window->requestActivate();
}

void TApplication::SetMainWindow(QWindow* window) {
    FImpl->WindowContext.reset();
    FImpl->Window = window;
    if (!window)
        return;
    FImpl->WindowContext = std::make_unique<QObject>();
    QObject::connect(window, &QWindow::windowStateChanged, FImpl->WindowContext.get(),
                     [this](Qt::WindowState state) {
                         MainWindowStateChanged((state & Qt::WindowMinimized) != 0);
                     });
}

QWindow* TApplication::MainWindow() const noexcept {
    return FImpl->Window.data();
}

void TApplication::MainWindowStateChanged(bool minimized) {
    // Minimize and Restore set the flag before they change the window, so
    // the state change they cause fires no second event.
    if (minimized == FMinimized)
        return;
    FMinimized = minimized;
    const TNotifyEvent& event = minimized ? OnMinimize : OnRestore;
    if (event)
        event(this);
}

void TApplication::SetHint(const std::string& hint) {
    if (hint == FHint)
        return;
    FHint = hint;
    if (OnHint)
        OnHint(this);
}

// --- Hooks and feeders ---------------------------------------------------

bool TApplication::ProcessMessage(TMsg& message) {
    bool handled = false;
    if (OnMessage)
        OnMessage(message, handled);
    return handled;
}

void TApplication::HandleException(std::exception_ptr error) noexcept {
    if (!error)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        return; // silent by design
    } catch (...) {
    }
    if (!OnException)
        return;
    try {
        OnException(this, error);
    } catch (...) {
        // A failing error handler must not take the event loop down with it.
    }
}

void TApplication::Activate() {
    if (FActive)
        return;
    FActive = true;
    if (OnActivate)
        OnActivate(this);
}

void TApplication::Deactivate() {
    if (!FActive)
        return;
    FActive = false;
    if (OnDeactivate)
        OnDeactivate(this);
}

void TApplication::Idle() {
    if (!OnIdle)
        return;
    bool done = true;
    try {
        OnIdle(this, done);
    } catch (...) {
        HandleException(std::current_exception());
    }
}

bool TApplication::Help(uint16_t command, int64_t data) {
    bool callHelp = true;
    return OnHelp ? OnHelp(command, data, callHelp) : false;
}

bool TApplication::ShowHint(std::string& hint) {
    bool canShow = true;
    if (OnShowHint)
        OnShowHint(hint, canShow);
    return canShow;
}

bool TApplication::ShortCut(TMsg& message) {
    bool handled = false;
    if (OnShortCut)
        OnShortCut(message, handled);
    return handled;
}

int64_t TApplication::SettingChange(int32_t flag, const std::string& section) {
    int64_t result = 0;
    if (OnSettingChange)
        OnSettingChange(this, flag, section, result);
    return result;
}

void TApplication::ModalBegin() {
    if (OnModalBegin)
        OnModalBegin(this);
}

void TApplication::ModalEnd() {
    if (OnModalEnd)
        OnModalEnd(this);
}

bool TApplication::ActionExecute(TObject* action) {
    bool handled = false;
    if (OnActionExecute)
        OnActionExecute(action, handled);
    return handled;
}

bool TApplication::ActionUpdate(TObject* action) {
    bool handled = false;
    if (OnActionUpdate)
        OnActionUpdate(action, handled);
    return handled;
}

// --- One-shot timers -----------------------------------------------------

TOneShotId TApplication::StartOneShot(uint32_t intervalMs, std::function<void()> action) {
    if (!action)
        return 0;
    const TOneShotId id = FImpl->NextId++;
    FImpl->OneShots.emplace(id, std::move(action));
    // A cancelled timer's Qt timer still runs out; it finds no entry.
    QTimer::singleShot(static_cast<int>(intervalMs), Qt::PreciseTimer, FImpl->Context.get(),
                       [this, id] { OneShotDue(id); });
    return id;
}

void TApplication::OneShotDue(TOneShotId id) {
    const auto found = FImpl->OneShots.find(id);
    if (found == FImpl->OneShots.end())
        return;
    // Out of the table before it runs: the action may start or cancel
    // timers, and it is destroyed once it has run.
    const std::function<void()> action = std::move(found->second);
    FImpl->OneShots.erase(found);
    try {
        action();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

bool TApplication::CancelOneShot(TOneShotId id) {
    const auto found = FImpl->OneShots.find(id);
    if (found == FImpl->OneShots.end())
        return false;
    // Moved out first: destroying the action may cancel other timers.
    const std::function<void()> action = std::move(found->second);
    FImpl->OneShots.erase(found);
    return true;
}

bool TApplication::OneShotPending(TOneShotId id) const {
    return FImpl->OneShots.contains(id);
}

size_t TApplication::PendingOneShots() const {
    return FImpl->OneShots.size();
}

// --- Process-wide object -------------------------------------------------

TApplication* Application() noexcept {
    return GApplication;
}

const TUnit PlatformApplicationUnit{
    "Platform.Application",
    [] {
        GApplication = new TApplication;
        SetWindowExceptionHandler(&WindowException);
    },
    [] {
        SetWindowExceptionHandler(nullptr);
        // Pending timers are freed with it, unfired.
        delete std::exchange(GApplication, nullptr);
    },
};
