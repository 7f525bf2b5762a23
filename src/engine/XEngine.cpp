/*
 * Implements the engine gears: one-shot timers run by the application object; gears that deliver
 * integer commands at once or by timer; gear boxes that pass Execute and window handles down their
 * child list; engine boxes that turn hot keys into commands; and the message window. GChain holds
 * pointers to the application layer's handler fields. TXMsgWindow writes its own methods into
 * those fields at construction and empties them at destruction. Each gear keeps the ids of its
 * posted commands so its destructor can cancel them. Window messages go from TXMsgWindow::WndProc
 * to OnXMessage, then to the engine box's hot-key handling, then to the default procedure.
 */
#include "XEngine.h"

#include "Platform.CodePage.h"
#include "Platform.Exceptions.h"

#include <algorithm>
#include <utility>

namespace {

// The one registered chain. It is replaced whole by SetApplicationChain and read by copy, so a
// null field means that handler is not lent.
TXApplicationChain GChain;

// Name of the registered window message that TXMsgWindow::WndProc checks before anything else.
constexpr const char* ActivateMessageName = "TVMActivateApplication";
// With the activation message, this WPARAM value fires OnTerminate; other values fall through to
// OnXMessage.
constexpr WPARAM ActivateTerminate = 2;
// A copy-data block with this DataType asks the program to restore or come to the front before
// OnWMCopyData runs.
constexpr int32_t RestoreDataType = 1;

// Gives timer starts a live application object, or throws so the caller's unique_ptr still frees
// the timer.
[[nodiscard]] TApplication& RequireApplication() {
    TApplication* application = Application();
    if (!application)
        throw EInvalidOperation("No application object to own the timer");
    return *application;
}

[[nodiscard]] bool IsHighSurrogate(uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

[[nodiscard]] bool IsLowSurrogate(uint32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// UTF-16LE code units to UTF-8; a lone surrogate becomes U+FFFD, the first
// zero unit ends the text.
[[nodiscard]] std::string Utf16ToUtf8(const unsigned char* bytes, size_t units) {
    // Little-endian: byte 2i is the low half and byte 2i+1 the high half of unit i.
    const auto unitAt = [bytes](size_t i) {
        return static_cast<uint32_t>(bytes[2 * i]) | (static_cast<uint32_t>(bytes[2 * i + 1]) << 8);
    };
    std::string out;
    for (size_t i = 0; i < units; ++i) {
        const uint32_t unit = unitAt(i);
        if (unit == 0)
            break;
        // A high surrogate followed by a low one makes one code point. For example, 0xD83D 0xDE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The i + 1 < units check makes a high
        // surrogate in the last unit fall to U+FFFD.
        if (IsHighSurrogate(unit) && i + 1 < units && IsLowSurrogate(unitAt(i + 1))) {
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 1) - 0xDC00));
            // Skips the low surrogate that was just consumed.
            ++i;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

} // namespace

void SetApplicationChain(const TXApplicationChain& chain) noexcept {
    GChain = chain;
}

TXApplicationChain ApplicationChain() noexcept {
    return GChain;
}

namespace XEngine {

// --- One-shot timers ---------------------------------------------------------

TOneShotId TXStartTimer::Start(std::unique_ptr<TXStartTimer> timer) {
    TApplication& application = RequireApplication();
    // Read before the move below, which leaves the unique_ptr empty.
    const uint32_t interval = timer->Interval;
    // The application object's action owns the timer: it is freed once the
    // action has run, or unfired when the timer is cancelled or the
    // application object goes.
    std::shared_ptr<TXStartTimer> owned(std::move(timer));
    // The returned id is what CancelTimer and OneShotPending take.
    return application.StartOneShot(interval, [owned] { owned->Timer(); });
}

void TXStartTimer::Timer() {
    // The timer passes itself as the sender, so RunLater's method sees the timer object.
    if (OnTimer)
        OnTimer(this);
}

bool CancelTimer(TOneShotId id) {
    TApplication* application = Application();
    // False without an application object, since no timer can then be pending.
    return application && application->CancelOneShot(id);
}

TXIntCommandTimer::TXIntCommandTimer(uint32_t interval, TXIntCommandEvent method, int32_t monitor,
                                     TXHitType hit, std::string hitName, int32_t command,
                                     std::string args)
    : TXStartComponentTimer(interval), Method(method), Monitor(monitor), Hit(hit),
      HitName(std::move(hitName)), Command(command), Args(std::move(args)) {}

void TXIntCommandTimer::Fire() {
    // Sender is always null for a delayed command; the other five values were copied at
    // construction.
    if (Method)
        Method(nullptr, Monitor, Hit, HitName, Command, Args);
}

TOneShotId RunLater(uint32_t interval, TNotifyEvent method) {
    // The method runs with the new TXStartTimer as its sender.
    return TXStartTimer::Start(std::make_unique<TXStartTimer>(interval, method));
}

// --- TXGear --------------------------------------------------------------------

TXGear::TXGear(TComponent* owner) : TComponent(owner) {}

TXGear::~TXGear() {
    // Cleared first, so anything running during teardown sees the gear as inactive.
    FActive = false;
    // A posted command never reaches a gear that is gone.
    for (const TOneShotId id : std::exchange(FPosted, {}))
        CancelTimer(id);
    // During this destructor virtual dispatch reaches only TXGear::ReleaseHandle, which does
    // nothing.
    if (FHandle != 0)
        ReleaseHandle();
}

void TXGear::DoCommand(TObject*, int32_t, TXHitType, const std::string&, const std::string&,
                       const std::string&) {}

void TXGear::DoIntCommand(TObject*, int32_t, TXHitType, const std::string&, int32_t,
                          const std::string&) {}

int32_t TXGear::HotKeyCommand(int32_t) {
    return 0;
}

void TXGear::SendIntCommand(TObject* sender, int32_t monitor, TXHitType hit,
                            const std::string& hitName, int32_t command, const std::string& args) {
    // The gear's own override runs before the assigned handler, synchronously on the caller's
    // stack.
    DoIntCommand(sender, monitor, hit, hitName, command, args);
    if (OnIntCommand)
        OnIntCommand(sender, monitor, hit, hitName, command, args);
}

void TXGear::PostIntCommand(TObject*, int32_t monitor, TXHitType hit, const std::string& hitName,
                            int32_t command, const std::string& args) {
    // Drops ids of timers that already ran before adding one or two new ones.
    PrunePosts();
    // The handler is taken now: one assigned later is not called.
    const TXIntCommandEvent handler = OnIntCommand;
    // The timer holds a method bound to this gear. The id kept in FPosted lets the destructor
    // cancel it, so it never fires on a freed gear.
    FPosted.push_back(TXStartTimer::Start(std::make_unique<TXIntCommandTimer>(
        PostedCommandDelay, MethodOf<&TXGear::DoIntCommand>(this), monitor, hit, hitName, command,
        args)));
    // With a handler, one post yields two ids: DoIntCommand due after 20 ms and the handler after
    // 50 ms.
    if (handler)
        FPosted.push_back(TXStartTimer::Start(std::make_unique<TXIntCommandTimer>(
            PostedHandlerDelay, handler, monitor, hit, hitName, command, args)));
}

size_t TXGear::PendingPosts() const {
    // No application object means no timer can be pending, so the answer is 0.
    const TApplication* application = Application();
    if (!application)
        return 0;
    // Counts only ids still pending. FPosted may hold ids that already ran until the next
    // PrunePosts, so its size can be larger.
    return static_cast<size_t>(
        std::count_if(FPosted.begin(), FPosted.end(),
                      [application](auto id) { return application->OneShotPending(id); }));
}

void TXGear::PrunePosts() {
    // Timers that ran leave their ids behind; a busy gear must not collect
    // them forever.
    const TApplication* application = Application();
    // Without an application object every id is dropped.
    std::erase_if(FPosted, [application](TOneShotId id) {
        return !application || !application->OneShotPending(id);
    });
}

// --- TXMessageGear ---------------------------------------------------------------

TXMessageGear::TXMessageGear(TComponent* owner)
    : TXGear(owner), FWindow(AllocateHWnd(MethodOf<&TXMessageGear::WndProc>(this))) {}

TXMessageGear::~TXMessageGear() {
    // FWindow reads 0 from here on, even while the window is being deallocated.
    DeallocateHWnd(std::exchange(FWindow, 0));
}

void TXMessageGear::WndProc(TMessage& message) {
    // Any message reaching the gear's window gets the default processing; descendants override
    // this to react.
    message.Result = DefWindowProc(FWindow, message.Msg, message.WParam, message.LParam);
}

// --- TXGearBox ---------------------------------------------------------------------

TXGearBox::TXGearBox(TComponent* owner)
    : TXGear(owner), FGears(std::make_unique<TXGearList>(true)) {}

TXGearBox::~TXGearBox() {
    // Children go before TXGear's destructor runs ReleaseHandle. TXGear's version is empty, so
    // children get no release call from here.
    FreeGears();
}

void TXGearBox::FreeGears() noexcept {
    // Resetting the list frees the children it owns; Gears() answers null afterwards, and the
    // loops below check for that.
    FGears.reset();
}

bool TXGearBox::Execute() {
    // The base answer counts too. A false child does not stop the loop, so every child still runs.
    bool result = TXGear::Execute();
    // By index with the bound checked each time: a child may change the list.
    for (int32_t i = 0; FGears && i < FGears->Count(); ++i)
        if (!FGears->GetItem(i)->Execute())
            result = false;
    return result;
}

void TXGearBox::SetHandle(HWND handle) {
    TXGear::SetHandle(handle);
    for (int32_t i = 0; FGears && i < FGears->Count(); ++i) {
        TXGear* child = FGears->GetItem(i);
        // The engine-box test comes first because an engine box is also a gear box. It gives its
        // own window to its subtree instead of the parent's handle.
        if (auto* box = dynamic_cast<TXEngineBox*>(child))
            box->PropagateHandle();
        else if (auto* gear = dynamic_cast<TXMessageGear*>(child))
            gear->UseOwnHandle();
        else
            child->SetHandle(handle);
    }
}

void TXGearBox::ReleaseHandle() {
    // Only the children are released; this box's own FHandle stays stored.
    for (int32_t i = 0; FGears && i < FGears->Count(); ++i)
        FGears->GetItem(i)->ReleaseHandle();
}

void TXGearBox::BeginUpdate() {
    // Only the 0→1 step starts. For example, Begin, Begin, End, End calls UpdateStarted once at
    // the first Begin and UpdateEnded once at the last End.
    if (FUpdateCount++ == 0)
        UpdateStarted();
}

void TXGearBox::EndUpdate() {
    // An EndUpdate with no open BeginUpdate is ignored, so the counter never goes negative.
    if (FUpdateCount == 0)
        return; // unbalanced: nothing was begun
    if (--FUpdateCount == 0)
        UpdateEnded();
}

// --- TXEngineBox -------------------------------------------------------------------

TXEngineBox::TXEngineBox(TComponent* owner)
    : TXGearBox(owner), FWindow(AllocateHWnd(MethodOf<&TXEngineBox::WndProc>(this))) {}

TXEngineBox::~TXEngineBox() {
    // The children go while the window they may have been lent still exists.
    FreeGears();
    DeallocateHWnd(std::exchange(FWindow, 0));
}

void TXEngineBox::WndProc(TMessage& message) {
    // Only hot keys get special handling; WParam carries the hot-key id asked of each child.
    if (message.Msg == WM_HOTKEY) {
        const auto id = static_cast<int32_t>(message.WParam);
        bool answered = false;
        // Every answering child produces its own command, not just the first. Gears() is re-read
        // on each pass in case the list changes.
        for (int32_t i = 0; Gears() && i < Gears()->Count(); ++i) {
            TXGear* child = Gears()->GetItem(i);
            const int32_t command = child->HotKeyCommand(id);
            if (command == 0)
                continue;
            answered = true;
            // Args carries the child's name so the receiver can tell which gear claimed the hot
            // key.
            SendIntCommand(nullptr, 0, xhtCustom, {}, command, child->Name());
        }
        // When no child answered, the hot key falls through to the default procedure.
        if (answered)
            return;
    }
    message.Result = DefWindowProc(FWindow, message.Msg, message.WParam, message.LParam);
}

bool TXEngineBox::Execute() {
    const bool result = TXGearBox::Execute();
    // Runs after the children's Execute, so handles are handed down through the whole tree again.
    PropagateHandle();
    return result;
}

// --- TXMsgWindow -------------------------------------------------------------------

TXMsgWindow::TXMsgWindow(TComponent* owner) : TXEngineBox(owner) {
    // Null when the owner is not a form; ShowMainForm then does nothing.
    MainForm = dynamic_cast<TCustomForm*>(owner);
    // Runs during construction, so the application's events point at this object from the moment
    // it exists.
    TakeOverApplication();
}

TXMsgWindow::~TXMsgWindow() {
    // Left empty: whatever the events held before is not restored.
    if (TApplication* app = Application())
        static_cast<TApplicationEvents&>(*app) = {};
    // The chain is read again here. Only the fields registered at destruction time are emptied.
    const TXApplicationChain chain = ApplicationChain();
    if (chain.Message)
        *chain.Message = {};
    if (chain.CopyData)
        *chain.CopyData = {};
    if (chain.Window)
        *chain.Window = {};
}

void TXMsgWindow::TakeOverApplication() {
    if (TApplication* app = Application()) {
        // The window text is copied once; later title changes are not followed. It stays empty
        // without an application object.
        FWindowText = app->Title;
        app->OnActionExecute = MethodOf<&TXMsgWindow::AppActionExecute>(this);
        app->OnActionUpdate = MethodOf<&TXMsgWindow::AppActionUpdate>(this);
        app->OnActivate = MethodOf<&TXMsgWindow::AppActivate>(this);
        app->OnDeactivate = MethodOf<&TXMsgWindow::AppDeactivate>(this);
        app->OnException = MethodOf<&TXMsgWindow::AppException>(this);
        app->OnIdle = MethodOf<&TXMsgWindow::AppIdle>(this);
        app->OnHelp = MethodOf<&TXMsgWindow::AppHelp>(this);
        app->OnHint = MethodOf<&TXMsgWindow::AppHint>(this);
        app->OnMinimize = MethodOf<&TXMsgWindow::AppMinimize>(this);
        app->OnRestore = MethodOf<&TXMsgWindow::AppRestore>(this);
        app->OnShowHint = MethodOf<&TXMsgWindow::AppShowHint>(this);
        app->OnShortCut = MethodOf<&TXMsgWindow::AppShortCut>(this);
        app->OnSettingChange = MethodOf<&TXMsgWindow::AppSettingChange>(this);
        app->OnModalBegin = MethodOf<&TXMsgWindow::AppModalBegin>(this);
        app->OnModalEnd = MethodOf<&TXMsgWindow::AppModalEnd>(this);
    }
    // Each chained field is written only when the application layer registered it.
    const TXApplicationChain chain = ApplicationChain();
    if (chain.Message)
        *chain.Message = MethodOf<&TXMsgWindow::AppMessage>(this);
    if (chain.CopyData)
        *chain.CopyData = MethodOf<&TXMsgWindow::AppCopyData>(this);
    if (chain.Window)
        *chain.Window = MethodOf<&TXMsgWindow::AppWindowMessage>(this);
}

void TXMsgWindow::WndProc(TMessage& message) {
    // RegisterWindowMessage answers the same id for the same name, so this compares against the
    // shared activation message on each call.
    if (message.Msg == RegisterWindowMessage(ActivateMessageName) &&
        message.WParam == ActivateTerminate) {
        if (OnTerminate)
            OnTerminate(this);
        message.Result = 1;
        return;
    }
    if (message.Msg == WM_COPYDATA) {
        // Copy data never reaches OnXMessage or the hot-key code.
        CopyData(message);
        return;
    }
    bool handled = false;
    // OnXMessage can claim a message by setting handled; otherwise it continues to the engine box.
    if (OnXMessage)
        OnXMessage(message, handled);
    if (!handled)
        TXEngineBox::WndProc(message);
}

void TXMsgWindow::CopyData(TMessage& message) {
    // A null LParam is tolerated: DataType 0, empty text, and OnWMCopyData still fires.
    const auto* block = reinterpret_cast<const TCopyDataStruct*>(message.LParam);
    const int32_t dataType = block ? static_cast<int32_t>(block->DataType) : 0;
    const std::string data = CopyDataText(block);
    if (dataType == RestoreDataType) {
        try {
            // A minimized application is restored; otherwise it is brought to the front.
            if (Application() && Application()->Minimized())
                RestoreApplication();
            else if (Application())
                Application()->BringToFront();
        } catch (...) {
            // Coming to the front is a courtesy; the block is still delivered.
        }
    }
    if (OnWMCopyData)
        OnWMCopyData(this, static_cast<HWND>(message.WParam), dataType, data);
    // Result 1 answers the sender that the block was taken, whether or not a handler exists.
    message.Result = 1;
}

std::string TXMsgWindow::CopyDataText(const TCopyDataStruct* block) {
    // Fewer than two bytes hold no full code unit.
    if (!block || !block->Data || block->ByteCount < 2)
        return {};
    // An odd byte count drops the last byte; for example, ByteCount 7 reads 3 units.
    return Utf16ToUtf8(static_cast<const unsigned char*>(block->Data), block->ByteCount / 2);
}

void TXMsgWindow::MinimizeApplication() {
    if (TApplication* app = Application())
        app->Minimize();
}

void TXMsgWindow::RestoreApplication() {
    if (TApplication* app = Application())
        app->Restore();
}

void TXMsgWindow::ShowMainForm() {
    if (MainForm)
        MainForm->Show();
}

// The application events, passed on.

void TXMsgWindow::AppActionExecute(TObject* action, bool& handled) {
    if (OnActionExecute)
        OnActionExecute(action, handled);
}

void TXMsgWindow::AppActionUpdate(TObject* action, bool& handled) {
    if (OnActionUpdate)
        OnActionUpdate(action, handled);
}

void TXMsgWindow::AppActivate(TObject* sender) {
    if (OnActivate)
        OnActivate(sender);
}

void TXMsgWindow::AppDeactivate(TObject* sender) {
    if (OnDeactivate)
        OnDeactivate(sender);
}

void TXMsgWindow::AppException(TObject* sender, std::exception_ptr error) {
    // Rethrowing only identifies the type; the original exception_ptr is what OnException
    // receives.
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        return;
    } catch (...) {
    }
    // Without a handler the error is dropped: no error box while a message
    // window exists.
    if (OnException)
        OnException(sender, error);
}

void TXMsgWindow::AppIdle(TObject* sender, bool& done) {
    if (OnIdle)
        OnIdle(sender, done);
}

bool TXMsgWindow::AppHelp(uint16_t command, int64_t data, bool& callHelp) {
    // Without a handler, the answer is false and callHelp is left as the application set it.
    return OnHelp ? OnHelp(command, data, callHelp) : false;
}

void TXMsgWindow::AppHint(TObject* sender) {
    // The platform layer has no default hint display (no status bar of its
    // own), so an unassigned OnHint shows nothing.
    if (OnHint)
        OnHint(sender);
}

void TXMsgWindow::AppMinimize(TObject* sender) {
    if (OnMinimize)
        OnMinimize(sender);
}

void TXMsgWindow::AppRestore(TObject* sender) {
    if (OnRestore)
        OnRestore(sender);
}

void TXMsgWindow::AppShowHint(std::string& hint, bool& canShow) {
    if (OnShowHint)
        OnShowHint(hint, canShow);
}

void TXMsgWindow::AppShortCut(TMsg& message, bool& handled) {
    if (OnShortCut)
        OnShortCut(message, handled);
}

void TXMsgWindow::AppSettingChange(TObject* sender, int32_t flag, const std::string& section,
                                   int64_t& result) {
    if (OnSettingChange)
        OnSettingChange(sender, flag, section, result);
}

void TXMsgWindow::AppModalBegin(TObject* sender) {
    if (OnModalBegin)
        OnModalBegin(sender);
}

void TXMsgWindow::AppModalEnd(TObject* sender) {
    if (OnModalEnd)
        OnModalEnd(sender);
}

void TXMsgWindow::AppMessage(TMsg& message, bool& handled) {
    // A message already handled by the application layer never reaches OnMessage.
    if (!handled && OnMessage)
        OnMessage(message, handled);
}

void TXMsgWindow::AppWindowMessage(TMsg& message, bool& handled) {
    // Result starts at 0; only the copy-data and activation branches set it to 1.
    TMessage windowMessage{message.Message, static_cast<WPARAM>(message.WParam),
                           static_cast<LPARAM>(message.LParam), 0};
    WndProc(windowMessage);
    // Set regardless of Result, so the application layer never processes the message further.
    handled = true;
}

bool TXMsgWindow::AppCopyData(uint64_t from, uint64_t dataType, const std::string& data) {
    // A block from another program, handed to the window procedure as the
    // copy-data message it stands for.
    const TCopyDataStruct block{dataType, static_cast<uint32_t>(data.size()), data.data()};
    TMessage message{WM_COPYDATA, static_cast<WPARAM>(from),
                     static_cast<LPARAM>(reinterpret_cast<intptr_t>(&block)), 0};
    WndProc(message);
    // TXMsgWindow's own copy-data branch always sets 1; an override of WndProc can answer
    // otherwise.
    return message.Result != 0;
}

} // namespace XEngine
