// The application message hook end to end: another program's activation
// message, sent through the real per-user channel, becomes a notification on
// the application engine's observers; copy-data blocks and other messages
// reach the message window.
#include "AppTestSupport.h"
#include "Platform.Application.h"
#include "Platform.Instance.h"
#include "XCore.App.h"
#include "XCore.Engine.Aspects.h"
#include "XCore.Engine.Worker.h"
#include "XCore.Errors.h"
#include "XEngine.h"
#include "XNimbra.App.h"

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* Title = "Tavrin File Shredder";

// What the application engine's observers heard.
class TAppObserver : public TXObject {
    X_CLASS(TAppObserver, TXObject)
public:
    void Heard(IXNotification* n) {
        TXCustomAspect* aspect = n->GetAspect();
        std::string line(aspect->ClassName());
        if (auto* custom = dynamic_cast<TXAppCustomActivateAspect*>(aspect))
            line += " " + std::to_string(custom->Value);
        if (auto* open = dynamic_cast<TXAppOpenAspect*>(aspect))
            line += " " + std::to_string(open->Value);
        Lines.push_back(line);
    }
    std::vector<std::string> Lines;
};

class TWindowEvents : public TObject {
    X_CLASS(TWindowEvents, TObject)
public:
    void Terminate(TObject*) { Lines.push_back("terminate"); }
    void CopyData(TObject*, HWND from, int32_t type, const std::string& data) {
        Lines.push_back("copydata " + std::to_string(from) + " " + std::to_string(type) + " " +
                        data);
    }
    void Message(TMsg& message, bool& handled) {
        Lines.push_back("message " + std::to_string(message.WParam));
        handled = true;
    }
    std::vector<std::string> Lines;
};

class MessageHook : public TAppEnvironment {
protected:
    void SetUp() override {
        TAppEnvironment::SetUp();
        Units = std::make_unique<TUnitSequence>(std::initializer_list<std::vector<TUnit>>{
            {PlatformApplicationUnit, XCoreErrorsUnit, XCoreEngineWorkerUnit, XCoreAppUnit}});
        GetAppEngine()->AttachAll(MethodOf<&TAppObserver::Heard>(&Observer));
        App.reset(XCreate<TXTVApp>());
        ASSERT_TRUE(App->IsFirstInstance(Title));
        ASSERT_TRUE(App->ChannelListening());
    }
    void TearDown() override {
        App.reset();
        GetAppEngine()->DetachHandler(MethodOf<&TAppObserver::Heard>(&Observer));
        Units.reset();
        ResetTerminatingForTests();
        TAppEnvironment::TearDown();
    }
    static std::optional<int64_t> SendFromOutside(const TInstanceMessage& message) {
        return WhileLoopRuns([&] { return SendInstanceMessage(Title, message); });
    }
    static TInstanceMessage Activation(uint64_t wParam, int64_t lParam) {
        TInstanceMessage message;
        message.Name = "TVMActivateApplication";
        message.WParam = wParam;
        message.LParam = lParam;
        return message;
    }

    TAppObserver Observer;
    std::unique_ptr<TUnitSequence> Units;
    std::unique_ptr<TXTVApp> App;
};

} // namespace

TEST_F(MessageHook, TheActivationMessageFromAnotherProgramReachesTheEnginesObservers) {
    struct TCase {
        uint64_t WParam;
        int64_t LParam;
        std::vector<std::string> Expected;
    };
    const TCase cases[] = {
        {0, 5, {"TXAppCustomActivateAspect 5"}},
        {1, 42, {"TXAppOpenAspect 42"}},
        {2, 9, {"TXAppTerminateAspect"}},
        {3, 9, {}}, // swallowed: handled, nothing announced
    };
    for (const TCase& c : cases) {
        Observer.Lines.clear();
        EXPECT_EQ(SendFromOutside(Activation(c.WParam, c.LParam)), std::optional<int64_t>(1))
            << c.WParam;
        EXPECT_EQ(Observer.Lines, c.Expected) << c.WParam;
    }
    EXPECT_FALSE(Terminating()); // a request to end, not the end itself
}

TEST_F(MessageHook, TheApplicationObjectIsThePlatformsMessageHookWhileItLives) {
    EXPECT_EQ(Application()->OnMessage, MethodOf<&TXTVApp::ProcessMessage>(App.get()));
    TMsg message{TVMActivateApplication(), 1, 3};
    EXPECT_TRUE(Application()->ProcessMessage(message));
    EXPECT_EQ(Observer.Lines, std::vector<std::string>{"TXAppOpenAspect 3"});
    App.reset();
    EXPECT_FALSE(Application()->OnMessage);
}

TEST_F(MessageHook, BlocksAndOtherMessagesFromOutsideReachTheMessageWindow) {
    TWindowEvents events;
    auto window = std::make_unique<XEngine::TXMsgWindow>();
    window->OnWMCopyData = MethodOf<&TWindowEvents::CopyData>(&events);
    window->OnMessage = MethodOf<&TWindowEvents::Message>(&events);

    TInstanceMessage block;
    block.Kind = TInstanceMessageKind::CopyData;
    block.From = 77;
    block.DataType = 4;
    block.Data = std::string("o\0k\0", 4); // UTF-16LE "ok"
    EXPECT_EQ(SendFromOutside(block), std::optional<int64_t>(1));

    static_cast<void>(RegisterWindowMessage("TVMSomethingElse"));
    TInstanceMessage other;
    other.Name = "TVMSomethingElse";
    other.WParam = 6;
    EXPECT_EQ(SendFromOutside(other), std::optional<int64_t>(1));

    // The activation and open requests stay with the application object.
    EXPECT_EQ(SendFromOutside(Activation(1, 8)), std::optional<int64_t>(1));
    EXPECT_EQ(events.Lines, (std::vector<std::string>{"copydata 77 4 ok", "message 6"}));
    EXPECT_EQ(Observer.Lines, std::vector<std::string>{"TXAppOpenAspect 8"});

    window.reset(); // the chain is empty again: blocks are refused
    EXPECT_EQ(SendFromOutside(block), std::optional<int64_t>(0));
}

// Another program asks the program to end by sending the activation message
// with WPARAM 2 to its message window: while there is one, its OnTerminate
// runs (the shredder's Exit); the application object announces nothing.
// Without a message window the application object announces the request.
TEST_F(MessageHook, TheRequestToEndReachesTheMessageWindowsOnTerminate) {
    TWindowEvents events;
    auto window = std::make_unique<XEngine::TXMsgWindow>();
    window->OnTerminate = MethodOf<&TWindowEvents::Terminate>(&events);
    window->OnMessage = MethodOf<&TWindowEvents::Message>(&events);
    EXPECT_EQ(SendFromOutside(Activation(2, 0)), std::optional<int64_t>(1));
    EXPECT_EQ(events.Lines, std::vector<std::string>{"terminate"});
    EXPECT_TRUE(Observer.Lines.empty());
    EXPECT_FALSE(Terminating()); // the handler decides what ending means

    window.reset();
    events.Lines.clear();
    EXPECT_EQ(SendFromOutside(Activation(2, 0)), std::optional<int64_t>(1));
    EXPECT_TRUE(events.Lines.empty());
    EXPECT_EQ(Observer.Lines, std::vector<std::string>{"TXAppTerminateAspect"});
}
