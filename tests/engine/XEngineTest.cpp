// Component gears, gear boxes, the engine box's hot keys, the message window
// and the one-shot timers that posted commands and RunLater ride on.
#include "XEngine.h"
#include "EventLoopSupport.h"
#include "Platform.Application.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// XCore.Engine has a TXGear of its own; the component gear gets a name here.
using XEngine::CancelTimer;
using XEngine::RunLater;
using XEngine::TXEngineBox;
using XEngine::TXGearBox;
using XEngine::TXHitType;
using XEngine::TXMessageGear;
using XEngine::TXMsgWindow;
using XEngine::xhtCustom;
using XEngine::xhtNone;
using XEngine::xhtWeb;
using TComponentGear = XEngine::TXGear;

namespace {

// Writes down every command and event it hears, in order.
class TLog : public TObject {
    X_CLASS(TLog, TObject)
public:
    std::vector<std::string> Lines;
    std::vector<TObject*> Senders;

    void IntCommand(TObject* sender, int32_t monitor, TXHitType hit, const std::string& hitName,
                    int32_t command, const std::string& args) {
        Senders.push_back(sender);
        Lines.push_back("handler " + Describe(monitor, hit, hitName, command, args));
    }
    void Notify(TObject*) { Lines.emplace_back("notify"); }
    void Named(const std::string& line) { Lines.push_back(line); }

    static std::string Describe(int32_t monitor, TXHitType hit, const std::string& hitName,
                                int32_t command, const std::string& args) {
        return std::to_string(monitor) + "/" + std::to_string(hit) + "/" + hitName + "/" +
               std::to_string(command) + "/" + args;
    }
};

// A gear that logs its DoIntCommand and answers Execute and hot keys as told.
class TProbeGear : public TComponentGear {
    X_CLASS(TProbeGear, TComponentGear)
public:
    TProbeGear(TLog& log, std::string name, bool executeAnswer = true, int32_t hotKeyAnswer = 0)
        : FLog(log), FExecuteAnswer(executeAnswer), FHotKeyAnswer(hotKeyAnswer) {
        SetName(name);
    }
    void DoIntCommand(TObject* sender, int32_t monitor, TXHitType hit, const std::string& hitName,
                      int32_t command, const std::string& args) override {
        FLog.Senders.push_back(sender);
        FLog.Lines.push_back("do " + TLog::Describe(monitor, hit, hitName, command, args));
    }
    bool Execute() override {
        FLog.Lines.push_back("execute " + Name());
        return FExecuteAnswer;
    }
    int32_t HotKeyCommand(int32_t) override { return FHotKeyAnswer; }

private:
    TLog& FLog;
    bool FExecuteAnswer;
    int32_t FHotKeyAnswer;
};

// The hot-key commands that reach a box.
class TProbeBox : public TXEngineBox {
    X_CLASS(TProbeBox, TXEngineBox)
public:
    explicit TProbeBox(TLog& log) : FLog(log) {}
    void DoIntCommand(TObject* sender, int32_t monitor, TXHitType hit, const std::string& hitName,
                      int32_t command, const std::string& args) override {
        FLog.Senders.push_back(sender);
        FLog.Lines.push_back("box " + TLog::Describe(monitor, hit, hitName, command, args));
    }

private:
    TLog& FLog;
};

// The message window's events, recorded.
class TWindowLog : public TObject {
    X_CLASS(TWindowLog, TObject)
public:
    std::vector<std::string> Lines;
    std::string Data;
    int32_t DataType = -1;
    HWND From = 0;
    bool HandleX = false;

    void Terminate(TObject*) { Lines.emplace_back("terminate"); }
    void XMessage(TMessage& message, bool& handled) {
        Lines.push_back("x " + std::to_string(message.WParam));
        handled = HandleX;
    }
    void CopyData(TObject*, HWND from, int32_t dataType, const std::string& data) {
        Lines.emplace_back("copydata");
        From = from;
        DataType = dataType;
        Data = data;
    }
    void Restore(TObject*) { Lines.emplace_back("restore"); }
    void Activate(TObject*) { Lines.emplace_back("activate"); }
    void Error(TObject*, std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            Lines.push_back(std::string("error ") + e.what());
        }
    }
    void Message(TMsg& message, bool&) {
        Lines.push_back("message " + std::to_string(message.Message));
    }
};

uint32_t ActivateMessage() {
    return RegisterWindowMessage("TVMActivateApplication");
}

// UTF-16LE bytes of an ASCII text, with the terminating zero.
std::string Utf16Z(const std::string& text) {
    std::string bytes;
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    bytes += std::string(2, '\0');
    return bytes;
}

LPARAM BlockParam(const TCopyDataStruct& block) {
    return static_cast<LPARAM>(reinterpret_cast<intptr_t>(&block));
}

class Gears : public ::testing::Test {
protected:
    void TearDown() override {
        // Nothing of one case may wait for the next.
        ASSERT_NE(Application(), nullptr);
        EXPECT_EQ(Application()->PendingOneShots(), 0u);
    }
    TLog Log;
};

} // namespace

// With no handler assigned, a send runs only the gear's own DoIntCommand, and it runs before
// SendIntCommand returns.
TEST_F(Gears, SendIntCommandRunsDoIntCommandThenTheHandlerAtOnce) {
    TProbeGear gear(Log, "g");
    gear.SendIntCommand(&Log, 2, xhtWeb, "hit", 7, "args");
    EXPECT_EQ(Log.Lines, (std::vector<std::string>{"do 2/26/hit/7/args"}));
    // Once a handler is set, a send runs DoIntCommand and then the handler, both before the call
    // returns and both with the caller's sender.
    gear.OnIntCommand = MethodOf<&TLog::IntCommand>(&Log);
    gear.SendIntCommand(&Log, 2, xhtWeb, "hit", 7, "args");
    EXPECT_EQ(Log.Lines, (std::vector<std::string>{"do 2/26/hit/7/args", "do 2/26/hit/7/args",
                                                   "handler 2/26/hit/7/args"}));
    EXPECT_EQ(Log.Senders, (std::vector<TObject*>{&Log, &Log, &Log}));
}

// A post returns at once; delivery happens only while the event loop turns, and the order stays
// DoIntCommand first, then the handler.
TEST_F(Gears, PostIntCommandWaitsForTheLoopThenRunsDoIntCommandBeforeTheHandler) {
    TProbeGear gear(Log, "g");
    gear.OnIntCommand = MethodOf<&TLog::IntCommand>(&Log);
    gear.PostIntCommand(&Log, 1, xhtCustom, "h", 42, "a");
    EXPECT_TRUE(Log.Lines.empty()); // the caller does not wait
    // One post with a handler holds two pending deliveries, one for DoIntCommand and one for the
    // handler.
    EXPECT_EQ(gear.PendingPosts(), 2u);
    ASSERT_TRUE(RunUntil([&] { return Log.Lines.size() == 2; }));
    EXPECT_EQ(Log.Lines, (std::vector<std::string>{"do 1/30/h/42/a", "handler 1/30/h/42/a"}));
    // Posted commands arrive with a null sender, even though &Log was passed when posting.
    EXPECT_EQ(Log.Senders, (std::vector<TObject*>{nullptr, nullptr}));
    // Turning the loop well past delivery shows that neither delivery fires a second time.
    RunFor(80);
    EXPECT_EQ(Log.Lines.size(), 2u); // each once
    EXPECT_EQ(gear.PendingPosts(), 0u);
}

TEST_F(Gears, AHandlerAssignedAfterPostingIsNotCalled) {
    TProbeGear gear(Log, "g");
    gear.PostIntCommand(nullptr, 0, xhtNone, "", 1, "");
    // The handler is fixed at posting time; it was unset then, so only the "do" line appears even
    // though a handler exists by delivery.
    gear.OnIntCommand = MethodOf<&TLog::IntCommand>(&Log);
    ASSERT_TRUE(RunUntil([&] { return !Log.Lines.empty(); }));
    RunFor(80);
    EXPECT_EQ(Log.Lines, (std::vector<std::string>{"do 0/0//1/"}));
}

TEST_F(Gears, PostsToAGearThatIsGoneAreDropped) {
    auto gear = std::make_unique<TProbeGear>(Log, "g");
    gear->OnIntCommand = MethodOf<&TLog::IntCommand>(&Log);
    gear->PostIntCommand(nullptr, 0, xhtNone, "", 1, "");
    gear->PostIntCommand(nullptr, 0, xhtNone, "", 2, "");
    // Two posts with a handler give four pending one-shots, two per post, as counted on the
    // application.
    EXPECT_EQ(Application()->PendingOneShots(), 4u);
    // Destroying the gear cancels its pending one-shots at once, so nothing fires later into the
    // freed object.
    gear.reset();
    EXPECT_EQ(Application()->PendingOneShots(), 0u);
    RunFor(100);
    EXPECT_TRUE(Log.Lines.empty());
}

// A bare gear gives the defaults the probes override: active, handle 0, Execute true and 0 for any
// hot key.
TEST_F(Gears, AGearStartsActiveAndHasNoHandle) {
    TComponentGear gear;
    EXPECT_TRUE(gear.Active());
    EXPECT_EQ(gear.Handle(), 0u);
    EXPECT_TRUE(gear.Execute());
    EXPECT_EQ(gear.HotKeyCommand(5), 0);
}

TEST_F(Gears, AGearBoxRunsEveryChildAndAnswersFalseWhenOneDoes) {
    TXGearBox box;
    box.Gears()->Add(new TProbeGear(Log, "a"));
    box.Gears()->Add(new TProbeGear(Log, "b", false));
    box.Gears()->Add(new TProbeGear(Log, "c"));
    // Execute does not stop at the first false answer: c still runs after b fails, and the box
    // answers false if any child does.
    EXPECT_FALSE(box.Execute());
    EXPECT_EQ(Log.Lines, (std::vector<std::string>{"execute a", "execute b", "execute c"}));
    // Deleting index 1 removes b, the only child answering false, so the box then answers true.
    box.Gears()->Delete(1);
    EXPECT_TRUE(box.Execute());
}

TEST_F(Gears, AGearBoxHandsEachKindOfChildItsHandle) {
    TXGearBox box;
    auto* plain = new TComponentGear;
    auto* messageGear = new TXMessageGear;
    auto* engineBox = new TXEngineBox;
    auto* grandChild = new TComponentGear;
    engineBox->Gears()->Add(grandChild);
    box.Gears()->Add(plain);
    box.Gears()->Add(messageGear);
    box.Gears()->Add(engineBox);
    // SetHandle passes the handle down: a plain child takes 77, while a message gear and an engine
    // box keep their own window handle and hand that one to their own children instead.
    box.SetHandle(77);
    EXPECT_EQ(box.Handle(), 77u);
    EXPECT_EQ(plain->Handle(), 77u);
    EXPECT_NE(messageGear->WindowHandle(), 0u);
    EXPECT_EQ(messageGear->Handle(), messageGear->WindowHandle());
    EXPECT_NE(engineBox->WindowHandle(), 0u);
    EXPECT_EQ(engineBox->Handle(), engineBox->WindowHandle());
    EXPECT_EQ(grandChild->Handle(), engineBox->WindowHandle());
}

TEST_F(Gears, AGearBoxOwnsItsChildrenAndAChildFreedElsewhereLeavesTheList) {
    TLog log;
    auto box = std::make_unique<TXGearBox>();
    auto* child = new TProbeGear(log, "a");
    box->Gears()->Add(child);
    box->Gears()->Add(new TProbeGear(log, "b"));
    // Deleting a child directly takes it out of the box's list, so the count drops to 1 and the
    // box will not free it a second time.
    delete child;
    ASSERT_EQ(box->Gears()->Count(), 1);
    EXPECT_EQ(box->Gears()->GetItem(0)->Name(), "b");
    box.reset(); // frees "b" (a leak checker would tell)
}

TEST_F(Gears, EngineBoxExecutePropagatesItsOwnWindow) {
    TXEngineBox box;
    auto* child = new TComponentGear;
    box.Gears()->Add(child);
    // Execute on an engine box hands its own window handle to its children, as SetHandle does on a
    // plain box.
    EXPECT_TRUE(box.Execute());
    EXPECT_EQ(child->Handle(), box.WindowHandle());
}

// Each probe's fourth argument is its hot-key answer; "silent" takes the default 0.
TEST_F(Gears, AHotKeyBecomesOneCommandPerAnsweringChildInListOrder) {
    TProbeBox box(Log);
    box.Gears()->Add(new TProbeGear(Log, "first", true, 11));
    box.Gears()->Add(new TProbeGear(Log, "silent"));
    box.Gears()->Add(new TProbeGear(Log, "second", true, 12));
    // WM_HOTKEY asks each child in list order; every nonzero answer becomes a command to the box
    // itself with hit 30, that answer as command and the child's name as args, and zero answers
    // are skipped. For example, "first" answering 11 gives 0/30//11/first. The message returns 0.
    EXPECT_EQ(SendMessage(box.WindowHandle(), WM_HOTKEY, 5, 0), 0);
    EXPECT_EQ(Log.Lines, (std::vector<std::string>{"box 0/30//11/first", "box 0/30//12/second"}));
    // Hot-key commands carry no sender.
    EXPECT_EQ(Log.Senders, (std::vector<TObject*>{nullptr, nullptr}));
}

TEST_F(Gears, AHotKeyNobodyAnswersGoesNowhere) {
    TProbeBox box(Log);
    box.Gears()->Add(new TProbeGear(Log, "silent"));
    // With every child answering 0, no command reaches the box at all.
    SendMessage(box.WindowHandle(), WM_HOTKEY, 5, 0);
    EXPECT_TRUE(Log.Lines.empty());
}

TEST_F(Gears, TheUpdateCounterCallsItsHooksAtTheOuterPairOnly) {
    class TCounted : public TXGearBox {
    public:
        int Started = 0;
        int Ended = 0;
        void UpdateStarted() override { ++Started; }
        void UpdateEnded() override { ++Ended; }
    } box;
    // Only the 0 to 1 step of BeginUpdate calls UpdateStarted and only the 1 to 0 step of
    // EndUpdate calls UpdateEnded; nested pairs in between call neither.
    box.BeginUpdate();
    box.BeginUpdate();
    box.EndUpdate();
    EXPECT_EQ(box.Started, 1);
    EXPECT_EQ(box.Ended, 0);
    box.EndUpdate();
    box.EndUpdate(); // unbalanced: ignored
    EXPECT_EQ(box.Ended, 1);
    // The extra EndUpdate leaves the counter at zero instead of taking it below zero.
    EXPECT_EQ(box.UpdateCount(), 0);
}

TEST_F(Gears, RunLaterRunsOnceAndTheTimerGoes) {
    RunLater(10, MethodOf<&TLog::Notify>(&Log));
    EXPECT_TRUE(Log.Lines.empty());
    // RunLater holds one one-shot until it fires; after it fires, the fixture's teardown finds
    // none left.
    EXPECT_EQ(Application()->PendingOneShots(), 1u);
    ASSERT_TRUE(RunUntil([&] { return !Log.Lines.empty(); }));
    // Turning the loop further shows the callback ran once, not on a repeating timer.
    RunFor(50);
    EXPECT_EQ(Log.Lines, std::vector<std::string>{"notify"});
}

TEST_F(Gears, ACancelledRunLaterNeverRuns) {
    const TOneShotId id = RunLater(10, MethodOf<&TLog::Notify>(&Log));
    // CancelTimer returns true only while the one-shot is still pending; a second cancel of the
    // same id finds nothing and returns false.
    EXPECT_TRUE(CancelTimer(id));
    EXPECT_FALSE(CancelTimer(id));
    RunFor(50);
    EXPECT_TRUE(Log.Lines.empty());
}

// --- The message window ---------------------------------------------------------

class MsgWindow : public Gears {
protected:
    // The window is destroyed first so it gives back the application events it took over. Restore
    // and clearing Title then undo what the cases changed on the shared Application object, before
    // the base checks for leftover one-shots.
    void TearDown() override {
        Window.reset();
        Application()->Restore();
        Application()->Title.clear();
        Gears::TearDown();
    }
    // Wires the four events most cases check; OnActivate, OnException and OnMessage are assigned
    // only by the cases that need them.
    void Create(TComponent* owner = nullptr) {
        Window = std::make_unique<TXMsgWindow>(owner);
        Window->OnTerminate = MethodOf<&TWindowLog::Terminate>(&Events);
        Window->OnXMessage = MethodOf<&TWindowLog::XMessage>(&Events);
        Window->OnWMCopyData = MethodOf<&TWindowLog::CopyData>(&Events);
        Window->OnRestore = MethodOf<&TWindowLog::Restore>(&Events);
    }
    // Sends straight to the window's own handle and returns whatever its window procedure answers.
    LRESULT Send(uint32_t msg, WPARAM wParam, LPARAM lParam = 0) {
        return SendMessage(Window->WindowHandle(), msg, wParam, lParam);
    }
    TWindowLog Events;
    // Held in a unique_ptr so a case can destroy the window partway through and check what its
    // destructor undoes.
    std::unique_ptr<TXMsgWindow> Window;
};

TEST_F(MsgWindow, TakesTheTitleAndAFormOwnerAsMainForm) {
    Application()->Title = "Tavrin File Shredder";
    TCustomForm form;
    // The window takes the application title as its text and, when its owner is a form, takes that
    // form as MainForm.
    auto* window = new TXMsgWindow(&form);
    EXPECT_EQ(window->WindowText(), "Tavrin File Shredder");
    EXPECT_EQ(window->MainForm, &form);
    window->ShowMainForm();
    EXPECT_TRUE(form.Visible());
    TComponentGear notAForm;
    // An owner that is not a form leaves MainForm null, and ShowMainForm then has nothing to show.
    TXMsgWindow other(&notAForm);
    EXPECT_EQ(other.MainForm, nullptr);
    other.ShowMainForm(); // nothing to show
}

TEST_F(MsgWindow, TheActivationMessageTerminatesOnlyWithTwo) {
    struct TCase {
        WPARAM WParam;
        std::vector<std::string> Expected;
        LRESULT Result;
    };
    // WParam 2 fires OnTerminate and returns 1. Any other value goes to OnXMessage and returns 0,
    // because XMessage reports handled as false here.
    const TCase cases[] = {
        {2, {"terminate"}, 1},
        {0, {"x 0"}, 0},
        {1, {"x 1"}, 0},
    };
    Create();
    for (const TCase& c : cases) {
        Events.Lines.clear();
        EXPECT_EQ(Send(ActivateMessage(), c.WParam), c.Result) << c.WParam;
        EXPECT_EQ(Events.Lines, c.Expected) << c.WParam;
    }
}

TEST_F(MsgWindow, OtherMessagesGoToOnXMessage) {
    Create();
    // A message the window has no meaning for goes to OnXMessage with its WParam, here 9.
    Send(WM_USER + 5, 9);
    EXPECT_EQ(Events.Lines, std::vector<std::string>{"x 9"});
}

// One copy-data case: Bytes is the source text, ByteCount is how many of its bytes go into the
// block, and Expected is the UTF-8 text the window should report.
struct TCopyCase {
    const char* Label;
    std::string Bytes;
    uint32_t ByteCount;
    std::string Expected;
};

TEST_F(MsgWindow, CopyDataReadsUtf16TextWithinTheBlockOnly) {
    const std::string hi = Utf16Z("Hi");
    const std::string pair = std::string("\x3D\xD8\x00\xDE", 4); // U+1F600
    // The same text is cut at different byte counts. Six bytes of "Hi" include the zero unit; 3
    // bytes hold one whole unit plus a stray byte, which is dropped and gives "H"; 1 or 0 bytes
    // give "". Only 2 of a surrogate pair's 4 bytes decode to U+FFFD.
    const TCopyCase cases[] = {
        {"whole text", hi, static_cast<uint32_t>(hi.size()), "Hi"},
        {"without the zero", hi, 4, "Hi"},
        {"cut inside a character", hi, 3, "H"},
        {"shorter than a character", hi, 1, ""},
        {"no bytes", hi, 0, ""},
        {"surrogate pair", pair, 4, "\xF0\x9F\x98\x80"},
        {"lone surrogate", pair, 2, "\xEF\xBF\xBD"},
    };
    Create();
    for (const TCopyCase& c : cases) {
        // The bytes sit in a buffer exactly ByteCount long, so a read beyond
        // it shows up under a memory checker.
        std::vector<unsigned char> buffer(c.Bytes.begin(), c.Bytes.begin() + c.ByteCount);
        // For the empty case the block carries a null pointer with a zero count.
        const TCopyDataStruct block{7, c.ByteCount, buffer.empty() ? nullptr : buffer.data()};
        Events.Lines.clear();
        // WM_COPYDATA returns 1 for every case, whether the block is empty or cut, and WParam 1234
        // comes back as the sending window.
        EXPECT_EQ(Send(WM_COPYDATA, 1234, BlockParam(block)), 1) << c.Label;
        EXPECT_EQ(Events.Data, c.Expected) << c.Label;
        EXPECT_EQ(Events.DataType, 7) << c.Label;
        EXPECT_EQ(Events.From, 1234u) << c.Label;
        EXPECT_EQ(Events.Lines, std::vector<std::string>{"copydata"}) << c.Label;
    }
}

TEST_F(MsgWindow, CopyDataOfTypeOneRestoresAMinimisedApplicationFirst) {
    Create();
    Application()->Minimize();
    ASSERT_TRUE(Application()->Minimized());
    const std::string text = Utf16Z("open");
    // Data type 1 is the type that acts on the application window before the text is reported.
    const TCopyDataStruct block{1, static_cast<uint32_t>(text.size()), text.data()};
    // With the application minimised, type 1 restores it, so OnRestore fires before OnWMCopyData.
    EXPECT_EQ(Send(WM_COPYDATA, 0, BlockParam(block)), 1);
    EXPECT_FALSE(Application()->Minimized());
    EXPECT_EQ(Events.Lines, (std::vector<std::string>{"restore", "copydata"}));
    EXPECT_EQ(Events.Data, "open");
    // Not minimised: brought to the front instead, no restore.
    Events.Lines.clear();
    Send(WM_COPYDATA, 0, BlockParam(block));
    EXPECT_EQ(Events.Lines, std::vector<std::string>{"copydata"});
}

TEST_F(MsgWindow, RepublishesTheApplicationEvents) {
    Create();
    Window->OnActivate = MethodOf<&TWindowLog::Activate>(&Events);
    Application()->Deactivate();
    Application()->Activate();
    Application()->Minimize();
    Application()->Restore(); // OnMinimize unassigned: only the restore is heard
    // The window republishes the application's activate and restore as its own events. The
    // deactivate and the minimize leave no line because the window has no handler for them.
    EXPECT_EQ(Events.Lines, (std::vector<std::string>{"activate", "restore"}));
    Application()->Deactivate();
}

TEST_F(MsgWindow, ExceptionsFromWindowProceduresGoToOnExceptionExceptAbort) {
    class TFaulty : public TXMessageGear {
    public:
        void WndProc(TMessage& message) override {
            if (message.Msg == WM_USER)
                throw std::runtime_error("boom");
            if (message.Msg == WM_USER + 1)
                throw EAbort("quiet");
            TXMessageGear::WndProc(message);
        }
    } faulty;
    Create();
    // Unhandled: dropped, and the loop goes on.
    PostMessage(faulty.WindowHandle(), WM_USER, 0, 0);
    RunFor(30);
    EXPECT_TRUE(Events.Lines.empty());
    // With OnException set, a thrown std::exception reaches it, while EAbort is swallowed without
    // a call. The abort is posted first, so a single "error boom" line shows it was dropped rather
    // than delayed.
    Window->OnException = MethodOf<&TWindowLog::Error>(&Events);
    PostMessage(faulty.WindowHandle(), WM_USER + 1, 0, 0);
    PostMessage(faulty.WindowHandle(), WM_USER, 0, 0);
    ASSERT_TRUE(RunUntil([&] { return !Events.Lines.empty(); }));
    EXPECT_EQ(Events.Lines, std::vector<std::string>{"error boom"});
}

TEST_F(MsgWindow, DestroyingItLeavesTheApplicationEventsEmpty) {
    TWindowLog before;
    // These handlers are set on the application before the window exists.
    Application()->OnActivate = MethodOf<&TWindowLog::Activate>(&before);
    Application()->OnRestore = MethodOf<&TWindowLog::Restore>(&before);
    Create();
    // Creating the window replaces the application's handlers with its own.
    EXPECT_TRUE(Application()->OnActivate);
    EXPECT_NE(Application()->OnRestore, MethodOf<&TWindowLog::Restore>(&before));
    // Destroying the window clears these handlers rather than restoring the earlier ones, so the
    // handlers set before it never run again.
    Window.reset();
    EXPECT_FALSE(Application()->OnActivate);
    EXPECT_FALSE(Application()->OnRestore);
    EXPECT_FALSE(Application()->OnException);
    EXPECT_FALSE(Application()->OnIdle);
    Application()->Activate();
    Application()->Deactivate();
    EXPECT_TRUE(before.Lines.empty());
}

TEST_F(MsgWindow, DestroyingItEmptiesEveryTakenOverEventButNotTheMessageHook) {
    TWindowLog hook;
    // This message hook is set on the application before the window is created.
    Application()->OnMessage = MethodOf<&TWindowLog::Message>(&hook);
    Create();
    Window.reset();
    const TApplication& app = *Application();
    EXPECT_FALSE(app.OnActionExecute || app.OnActionUpdate || app.OnActivate || app.OnDeactivate ||
                 app.OnException || app.OnIdle || app.OnHelp || app.OnHint || app.OnMinimize ||
                 app.OnRestore || app.OnShowHint || app.OnShortCut || app.OnSettingChange ||
                 app.OnModalBegin || app.OnModalEnd);
    // OnMessage is chained, not replaced, so destroying the window leaves the earlier hook in
    // place. The case clears it itself because TearDown does not.
    EXPECT_EQ(app.OnMessage, MethodOf<&TWindowLog::Message>(&hook))
        << "the message hook is chained, never taken over";
    Application()->OnMessage = {};
}

TEST_F(MsgWindow, ChainsIntoTheApplicationObjectAndHearsOnlyUnhandledMessages) {
    TXChainedMessageHandler chained;
    TXChainedCopyDataHandler copyData;
    // SetApplicationChain supplies the two slots that the window fills with its own message and
    // copy-data handlers when it is created.
    SetApplicationChain({&chained, &copyData});
    Create();
    Window->OnMessage = MethodOf<&TWindowLog::Message>(&Events);
    ASSERT_TRUE(chained);
    ASSERT_TRUE(copyData);
    TMsg message{WM_USER, 0, 0};
    // A message already handled further up the chain does not reach the window's OnMessage; only
    // handled == false passes it on. WM_USER is logged as 1024.
    bool handled = true;
    chained(message, handled);
    EXPECT_TRUE(Events.Lines.empty());
    handled = false;
    chained(message, handled);
    EXPECT_EQ(Events.Lines, std::vector<std::string>{"message 1024"});
    // A block from another program reaches the copy-data handling.
    Events.Lines.clear();
    // The chained copy-data handler takes sender, type and UTF-16 bytes and routes them to
    // OnWMCopyData, so the sender 99 shows up as From.
    EXPECT_TRUE(copyData(99, 3, Utf16Z("x")));
    EXPECT_EQ(Events.Lines, std::vector<std::string>{"copydata"});
    EXPECT_EQ(Events.Data, "x");
    EXPECT_EQ(Events.From, 99u);
    // Destroying the window empties both chained handlers.
    Window.reset();
    EXPECT_FALSE(chained);
    EXPECT_FALSE(copyData);
    // Clearing the chain keeps later cases from starting with it.
    SetApplicationChain({});
}
