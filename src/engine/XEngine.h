#pragma once
// Component gears: non-visual components that pass small integer or text
// commands to each other, may own hidden windows and may be grouped in
// boxes; the message window that takes over the application object's events;
// and one-shot timers that run something once a little later on the main
// thread.
//
// Everything here lives in namespace XEngine, because XCore.Engine already
// has a TXGear of its own (the observable gear); write XEngine::TXGear.
//
// Gears are components: their owner frees them, a gear box owns the gears in
// its list. Hidden windows live from a gear's construction to its
// destruction. Main thread only.
//
// One-shot timers belong to the application object (Application()) until
// they fire, then free themselves; a timer still pending when the program
// ends is freed with the application object without firing. Starting one
// without an application object raises EInvalidOperation.

#include "Platform.Application.h"
#include "Platform.Components.h"
#include "Platform.Messages.h"
#include "Platform.Methods.h"
#include "Platform.Windows.h"
#include "XCore.Collections.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The framework's application object lives in the application layer, above
// this one. It lends the message window its two chained handlers through
// this seam: it registers the addresses of its handler fields while it
// lives, and the message window stores its own methods there.
using TXChainedMessageHandler = TMethod<void(TMsg&, bool&)>;
// Sender, data type, data; answers whether the block was taken.
using TXChainedCopyDataHandler = TMethod<bool(uint64_t, uint64_t, const std::string&)>;
// Window: where a message that another program addresses to the program's
// message window goes (the message window's own procedure), as opposed to
// Message, which sees the messages for the application as a whole.
struct TXApplicationChain {
    TXChainedMessageHandler* Message = nullptr;
    TXChainedCopyDataHandler* CopyData = nullptr;
    TXChainedMessageHandler* Window = nullptr;
};
// Registers the application object's chain ({} withdraws it). Main thread.
void SetApplicationChain(const TXApplicationChain& chain) noexcept;
[[nodiscard]] TXApplicationChain ApplicationChain() noexcept;

namespace XEngine {

// Where a command comes from.
enum TXHitType : uint8_t {
    xhtNone,
    xhtClient,
    xhtCaption,
    xhtSysMenu,
    xhtSize,
    xhtMenu,
    xhtHScroll,
    xhtVScroll,
    xhtMin,
    xhtMax,
    xhtLeft,
    xhtRight,
    xhtTop,
    xhtTopLeft,
    xhtTopRight,
    xhtBottom,
    xhtBottomLeft,
    xhtBottomRight,
    xhtBorder,
    xhtObject,
    xhtClose,
    xhtHelp,
    xhtRoll,
    xhtTray,
    xhtExe,
    xhtMail,
    xhtWeb,
    xhtDownload,
    xhtCgiDownload,
    xhtKeyDownload,
    xhtCustom
};

// Sender (or null), Monitor (display number, 0 none), Hit, HitName, Command,
// Args.
using TXCommandEvent = TMethod<void(TObject*, int32_t, TXHitType, const std::string&,
                                    const std::string&, const std::string&)>;
using TXIntCommandEvent =
    TMethod<void(TObject*, int32_t, TXHitType, const std::string&, int32_t, const std::string&)>;
// The message and its "handled" flag.
using TXHandledMessageEvent = TMethod<void(TMessage&, bool&)>;
// Sender, From (the sending window), DataType, Data.
using TXWMCopyDataEvent = TMethod<void(TObject*, HWND, int32_t, const std::string&)>;

// --- One-shot timers ---------------------------------------------------------

// Runs OnTimer (with itself as sender) once, Interval ms after Start, on the
// main thread, and is freed right after. Before Start the caller owns it;
// Start hands it to the application object.
class TXStartTimer : public TObject {
    X_CLASS(TXStartTimer, TObject)
public:
    explicit TXStartTimer(uint32_t interval = 0, TNotifyEvent onTimer = {})
        : Interval(interval), OnTimer(onTimer) {}

    // Hands the timer to the application object and starts it; answers its
    // id (for CancelTimer). Raises EInvalidOperation without an application
    // object (the timer is freed then).
    static TOneShotId Start(std::unique_ptr<TXStartTimer> timer);

    uint32_t Interval;
    TNotifyEvent OnTimer;

protected:
    // The timer event: OnTimer when assigned.
    virtual void Timer();
};

// Frees a pending timer without firing it; false when it already ran, was
// cancelled or is unknown.
bool CancelTimer(TOneShotId id);

// A start timer whose timer event calls Fire.
class TXStartComponentTimer : public TXStartTimer {
    X_CLASS(TXStartComponentTimer, TXStartTimer)
public:
    using TXStartTimer::TXStartTimer;

protected:
    void Timer() override { Fire(); }
    virtual void Fire() {}
};

// Calls Method with Sender null and the five stored command values.
class TXIntCommandTimer : public TXStartComponentTimer {
    X_CLASS(TXIntCommandTimer, TXStartComponentTimer)
public:
    TXIntCommandTimer(uint32_t interval, TXIntCommandEvent method, int32_t monitor, TXHitType hit,
                      std::string hitName, int32_t command, std::string args);

    TXIntCommandEvent Method;
    int32_t Monitor;
    TXHitType Hit;
    std::string HitName;
    int32_t Command;
    std::string Args;

protected:
    void Fire() override;
};

// Runs method once, interval ms from now, on the main thread (through a
// TXStartTimer, which is the sender). The caller must cancel the returned
// timer (CancelTimer) if method's object goes before it fires.
TOneShotId RunLater(uint32_t interval, TNotifyEvent method);

// --- Gears ---------------------------------------------------------------------

// A component that takes commands in (OnCommand, OnIntCommand, DoCommand,
// DoIntCommand) and sends integer commands on (SendIntCommand now,
// PostIntCommand later). Active is true from construction until destruction
// begins. Handle is a window lent to the gear (0: none).
//
// Destruction: Active false, every posted command still pending is dropped
// (never delivered to a dead gear), then ReleaseHandle when there is a
// Handle. C++ calls the base's ReleaseHandle from this destructor: a
// descendant that overrides it releases in its own destructor as well.
class TXGear : public TComponent {
    X_CLASS(TXGear, TComponent)
public:
    explicit TXGear(TComponent* owner = nullptr);
    ~TXGear() override;

    [[nodiscard]] bool Active() const noexcept { return FActive; }
    [[nodiscard]] HWND Handle() const noexcept { return FHandle; }

    TXCommandEvent OnCommand;
    TXIntCommandEvent OnIntCommand;

    virtual void SetActive(bool value) { FActive = value; }
    virtual void DoCommand(TObject* sender, int32_t monitor, TXHitType hit,
                           const std::string& hitName, const std::string& command,
                           const std::string& args);
    virtual void DoIntCommand(TObject* sender, int32_t monitor, TXHitType hit,
                              const std::string& hitName, int32_t command, const std::string& args);
    [[nodiscard]] virtual bool Execute() { return true; }
    virtual void SetHandle(HWND handle) { FHandle = handle; }
    virtual void ReleaseHandle() {}
    // The command for a hot key; 0: none.
    [[nodiscard]] virtual int32_t HotKeyCommand(int32_t id);

    // At once: DoIntCommand, then OnIntCommand when assigned.
    void SendIntCommand(TObject* sender, int32_t monitor, TXHitType hit, const std::string& hitName,
                        int32_t command, const std::string& args);
    // Later, with Sender null: DoIntCommand after 20 ms and, when OnIntCommand
    // is assigned now, that handler after 50 ms. The caller does not wait.
    void PostIntCommand(TObject* sender, int32_t monitor, TXHitType hit, const std::string& hitName,
                        int32_t command, const std::string& args);
    // How many posted deliveries are still waiting.
    [[nodiscard]] size_t PendingPosts() const;

    static constexpr uint32_t PostedCommandDelay = 20;
    static constexpr uint32_t PostedHandlerDelay = 50;

private:
    void PrunePosts();

    bool FActive = true;
    HWND FHandle = 0;
    std::vector<TOneShotId> FPosted;
};

using TXGearList = TXComponentList<TXGear>;

// A gear with a hidden window of its own (WindowHandle), from construction
// to destruction.
class TXMessageGear : public TXGear {
    X_CLASS(TXMessageGear, TXGear)
public:
    explicit TXMessageGear(TComponent* owner = nullptr);
    ~TXMessageGear() override;

    [[nodiscard]] HWND WindowHandle() const noexcept { return FWindow; }
    // The default window procedure; its answer goes to Result.
    virtual void WndProc(TMessage& message);
    // SetHandle with the gear's own window.
    virtual void UseOwnHandle() { SetHandle(FWindow); }

private:
    HWND FWindow = 0;
};

// A gear that holds child gears (Gears, owning) and passes Execute, handles
// and their release on to them. The update counter calls UpdateStarted at
// the first BeginUpdate and UpdateEnded at the matching last EndUpdate.
// Destruction frees the list, and the children with it, first.
class TXGearBox : public TXGear {
    X_CLASS(TXGearBox, TXGear)
public:
    explicit TXGearBox(TComponent* owner = nullptr);
    ~TXGearBox() override;

    // Null once destruction has freed it.
    [[nodiscard]] TXGearList* Gears() const noexcept { return FGears.get(); }

    // Every child's Execute in list order (all run); false when any of them,
    // or the gear's own base answer, is false.
    [[nodiscard]] bool Execute() override;
    // Stores the handle, then per child: a message gear uses its own window,
    // an engine box propagates its own, any other gear gets handle.
    void SetHandle(HWND handle) override;
    // ReleaseHandle of every child (nothing once the list is gone).
    void ReleaseHandle() override;

    void BeginUpdate();
    void EndUpdate();
    [[nodiscard]] int32_t UpdateCount() const noexcept { return FUpdateCount; }

protected:
    virtual void UpdateStarted() {}
    virtual void UpdateEnded() {}
    // Frees the list and its children (for descendants that must do so
    // before their own destruction).
    void FreeGears() noexcept;

private:
    std::unique_ptr<TXGearList> FGears;
    int32_t FUpdateCount = 0;
};

// A gear box with a hidden window of its own that turns hot keys into
// commands: for a WM_HOTKEY, every child's non-zero HotKeyCommand becomes a
// SendIntCommand on the box (Sender null, Monitor 0, xhtCustom, no HitName,
// Args the child's name), in list order. Destruction: the children first,
// then the window.
class TXEngineBox : public TXGearBox {
    X_CLASS(TXEngineBox, TXGearBox)
public:
    explicit TXEngineBox(TComponent* owner = nullptr);
    ~TXEngineBox() override;

    [[nodiscard]] HWND WindowHandle() const noexcept { return FWindow; }
    virtual void WndProc(TMessage& message);
    // SetHandle with the box's own window (handed on to the children).
    virtual void PropagateHandle() { SetHandle(FWindow); }
    // The gear box's Execute, then PropagateHandle.
    [[nodiscard]] bool Execute() override;

private:
    HWND FWindow = 0;
};

// The message window: an engine box that takes over the application object's
// events and publishes them as its own, and handles the program's messages
// from outside.
//
// Construction: WindowText becomes the application's title, MainForm the
// owner when it is a form; the fifteen application events (all but
// OnMessage) get this object's handlers, which pass each event on to the
// published event of the same name (exceptions: EAbort is silent, others go
// to OnException or are dropped; OnMessage runs only for messages nobody
// handled). It becomes the application object's chained message and
// copy-data handler (see TXApplicationChain).
//
// Destruction leaves those application events and chained handlers empty: it
// does not restore what they held before.
//
// WndProc: the activation message "TVMActivateApplication" with WPARAM 2
// fires OnTerminate (result 1); WM_COPYDATA (LPARAM a TCopyDataStruct*)
// reads Data as UTF-16 text within the block's byte count, restores or
// raises the application for DataType 1, then fires OnWMCopyData (result
// 1); anything else goes to OnXMessage, and what stays unhandled to the
// engine box's procedure (hot keys, then the default procedure).
class TXMsgWindow : public TXEngineBox, public TApplicationEvents {
    X_CLASS(TXMsgWindow, TXEngineBox)
public:
    explicit TXMsgWindow(TComponent* owner = nullptr);
    ~TXMsgWindow() override;

    TCustomForm* MainForm = nullptr;
    [[nodiscard]] const std::string& WindowText() const noexcept { return FWindowText; }

    // The application's events are published through TApplicationEvents;
    // the message hook runs only for messages nobody handled.
    TMessageEvent OnMessage;
    TXHandledMessageEvent OnXMessage;
    TNotifyEvent OnOpen;
    TNotifyEvent OnTerminate;
    TXWMCopyDataEvent OnWMCopyData;

    void WndProc(TMessage& message) override;
    virtual void MinimizeApplication();
    virtual void RestoreApplication();
    // Shows MainForm when there is one.
    virtual void ShowMainForm();

    // The text of a copy-data block: UTF-16 code units (little-endian) as
    // UTF-8, without the terminating zero and never beyond ByteCount.
    [[nodiscard]] static std::string CopyDataText(const TCopyDataStruct* block);

private:
    void TakeOverApplication();
    void CopyData(TMessage& message);

    void AppActionExecute(TObject* action, bool& handled);
    void AppActionUpdate(TObject* action, bool& handled);
    void AppActivate(TObject* sender);
    void AppDeactivate(TObject* sender);
    void AppException(TObject* sender, std::exception_ptr error);
    void AppIdle(TObject* sender, bool& done);
    bool AppHelp(uint16_t command, int64_t data, bool& callHelp);
    void AppHint(TObject* sender);
    void AppMinimize(TObject* sender);
    void AppRestore(TObject* sender);
    void AppShowHint(std::string& hint, bool& canShow);
    void AppShortCut(TMsg& message, bool& handled);
    void AppSettingChange(TObject* sender, int32_t flag, const std::string& section,
                          int64_t& result);
    void AppModalBegin(TObject* sender);
    void AppModalEnd(TObject* sender);
    void AppMessage(TMsg& message, bool& handled);
    // A message another program sent to this window: the window procedure.
    void AppWindowMessage(TMsg& message, bool& handled);
    bool AppCopyData(uint64_t from, uint64_t dataType, const std::string& data);

    std::string FWindowText;
};

} // namespace XEngine
