#pragma once
// TApplication: the process-wide application object of the platform layer
// (the stand-in for the original class library's application object), and
// TCustomForm, the root of the windows the user sees.
//
// The application object carries the program's Title and current Hint, the
// application-wide events (one handler each, TMethod events) and the
// minimised state, and it owns one-shot timers.
//
// What feeds the events:
// - OnActivate / OnDeactivate: the GUI application's state changes
//   (QGuiApplication::applicationStateChanged; nothing under a console
//   QCoreApplication), or the Activate/Deactivate feeders.
// - OnIdle: every time the main thread's event loop is about to wait
//   (QAbstractEventDispatcher::aboutToBlock). The Done flag is accepted but
//   not acted on: the loop never spins for a handler that says "not done".
// - OnMinimize / OnRestore: Minimize and Restore, and the window state of the
//   main window (SetMainWindow) when the user minimises or restores it.
// - OnException: exceptions that leave a window procedure while the hidden
//   window facility dispatches (installed as its exception handler while the
//   process-wide object exists) and those handed to HandleException. EAbort
//   is silent. Without a handler an exception is dropped: the program never
//   ends because of it.
// - OnMessage: the application-wide message hook. It sees the messages that
//   reach the application as a whole through ProcessMessage -- in this
//   system, the messages other programs send through the per-user message
//   channel (see Platform.Instance). Messages posted to hidden windows inside
//   the process go straight to their window procedures.
// - The other events (OnHelp, OnHint, OnShowHint, OnShortCut,
//   OnSettingChange, OnModalBegin, OnModalEnd, OnActionExecute,
//   OnActionUpdate) are fired by their feeders below, which the
//   user-interface layer calls.
//
// One-shot timers: StartOneShot runs an action once, on the main thread,
// after at least the given interval. The application object owns the action
// until it runs (it is destroyed right after running) or until the timer is
// cancelled or the application object goes; a timer still pending then is
// destroyed without running. Ids are never reused.
//
// Ownership: the process-wide object (Application()) is made and freed by
// PlatformApplicationUnit, on the main thread, after the Qt application
// object exists. The main window and the main form are not owned. Main
// thread only.

#include "Platform.Components.h"
#include "Platform.Exceptions.h"
#include "Platform.Messages.h"
#include "Platform.Methods.h"
#include "Platform.Units.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

class QWindow;

// A copy-data block: a data type chosen by the sender and a byte block that
// the receiver reads during the call only (the LPARAM of WM_COPYDATA points
// to one).
struct TCopyDataStruct {
    uint64_t DataType = 0;
    uint32_t ByteCount = 0;
    const void* Data = nullptr;
};

// The root of the forms of the user-interface layer. Show makes the form
// visible; here it only records that it was asked.
class TCustomForm : public TComponent {
    X_CLASS(TCustomForm, TComponent)
public:
    using TComponent::TComponent;
    virtual void Show() { FVisible = true; }
    [[nodiscard]] bool Visible() const noexcept { return FVisible; }

protected:
    bool FVisible = false;
};

// The events' types.
using TExceptionEvent = TMethod<void(TObject*, std::exception_ptr)>;
using TIdleEvent = TMethod<void(TObject*, bool&)>;
// Help command and data; answers whether the help was shown; CallHelp set
// false keeps the platform's own help away.
using THelpEvent = TMethod<bool(uint16_t, int64_t, bool&)>;
// The application message hook: the message and a "handled" flag.
using TMessageEvent = TMethod<void(TMsg&, bool&)>;
// The hint text (may be changed) and whether to show it.
using TShowHintEvent = TMethod<void(std::string&, bool&)>;
// A key message and a "handled" flag.
using TShortCutEvent = TMethod<void(TMsg&, bool&)>;
// Sender, flag, section name, result.
using TSettingChangeEvent = TMethod<void(TObject*, int32_t, const std::string&, int64_t&)>;
// The action and a "handled" flag.
using TActionEvent = TMethod<void(TObject*, bool&)>;

using TOneShotId = uint64_t;

// The application-wide events other than the message hook, one handler
// each. The application object fires them; an object that takes them over
// (the engine's message window) republishes the same set under the same
// names. The message hook (OnMessage) stays apart: the layers above chain
// it through their own application object instead of taking it over. A
// value-initialised set has no handler assigned, so assigning {} empties
// them all at once.
struct TApplicationEvents {
    TActionEvent OnActionExecute;
    TActionEvent OnActionUpdate;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TExceptionEvent OnException;
    TIdleEvent OnIdle;
    THelpEvent OnHelp;
    TNotifyEvent OnHint;
    TNotifyEvent OnMinimize;
    TNotifyEvent OnRestore;
    TShowHintEvent OnShowHint;
    TShortCutEvent OnShortCut;
    TSettingChangeEvent OnSettingChange;
    TNotifyEvent OnModalBegin;
    TNotifyEvent OnModalEnd;
};

class TApplication : public TObject, public TApplicationEvents {
    X_CLASS(TApplication, TObject)
public:
    TApplication();
    ~TApplication() override;

    std::string Title;

    // The application-wide message hook (see ProcessMessage).
    TMessageEvent OnMessage;

    // Minimises the application (its main window, when there is one) and
    // fires OnMinimize; nothing when already minimised.
    void Minimize();
    // Restores a minimised application and fires OnRestore; nothing when
    // not minimised.
    void Restore();
    // Raises and activates the main window, when there is one.
    void BringToFront();
    [[nodiscard]] bool Minimized() const noexcept { return FMinimized; }

    // The window whose state is the application's (not owned; null: none).
    // It must outlive the application object or be replaced first.
    void SetMainWindow(QWindow* window);
    [[nodiscard]] QWindow* MainWindow() const noexcept;
    // The main form (not owned).
    TCustomForm* MainForm = nullptr;

    // The current hint; setting a different one fires OnHint.
    void SetHint(const std::string& hint);
    [[nodiscard]] const std::string& Hint() const noexcept { return FHint; }

    // The message hook: OnMessage with the message; answers "handled".
    bool ProcessMessage(TMsg& message);
    // Routes an exception: EAbort is dropped, others go to OnException when
    // assigned and are dropped otherwise. Never throws.
    void HandleException(std::exception_ptr error) noexcept;

    // Feeders of the events that the user-interface layer raises.
    void Activate();
    void Deactivate();
    void Idle();
    bool Help(uint16_t command, int64_t data);
    bool ShowHint(std::string& hint);
    bool ShortCut(TMsg& message);
    int64_t SettingChange(int32_t flag, const std::string& section);
    void ModalBegin();
    void ModalEnd();
    bool ActionExecute(TObject* action);
    bool ActionUpdate(TObject* action);
    [[nodiscard]] bool Active() const noexcept { return FActive; }

    // Runs action once after intervalMs on this thread's event loop. A null
    // action is refused (answers 0).
    TOneShotId StartOneShot(uint32_t intervalMs, std::function<void()> action);
    // Destroys a pending timer's action without running it; false when the
    // timer is unknown, has run or was cancelled.
    bool CancelOneShot(TOneShotId id);
    [[nodiscard]] bool OneShotPending(TOneShotId id) const;
    [[nodiscard]] size_t PendingOneShots() const;

private:
    struct TImpl;
    void OneShotDue(TOneShotId id);
    void MainWindowStateChanged(bool minimized);

    std::unique_ptr<TImpl> FImpl;
    std::string FHint;
    bool FMinimized = false;
    bool FActive = false;
};

// The process's application object; null outside PlatformApplicationUnit.
[[nodiscard]] TApplication* Application() noexcept;

// Makes the application object (main thread, after the Qt application
// object) and makes it the hidden windows' exception handler; the end frees
// it with its pending timers.
extern const TUnit PlatformApplicationUnit;
