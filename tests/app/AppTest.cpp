/*
 * Tests the application object: its program and data paths, path macros, the per-title instance
 * lock and channel, activation message decoding, chaining of other messages and copy-data blocks,
 * the window list, the version text, parameter matching, and the units that make and remove the
 * global application, parameters and services. Each App test runs in TAppEnvironment's temporary
 * home with a fresh TRecordingApp, which records activation requests instead of acting on them.
 * TearDown destroys the application before resetting the terminating flag and restoring the
 * environment, so no lock or macro carries over.
 */
#include "AppTestSupport.h"
#include "Platform.Instance.h"
#include "Platform.Process.h"
#include "XCore.App.h"
#include "XNimbra.App.h"
#include "XNimbra.System.h"

#include <memory>
#include <regex>

namespace {

// An application object that records what the activation seam is asked.
class TRecordingApp : public TXTVApp {
    X_CLASS(TRecordingApp, TXTVApp)
public:
    struct TCall {
        TXAppActivation Kind;
        int32_t Value;
    };
    std::vector<TCall> Calls;
    int WindowChanges = 0;
    // Counts every notification, so tests can tell which window list changes really happened.
    void WindowsChanged() override { ++WindowChanges; }

protected:
    // Records kind and value in place of the real activation, so decoding can be checked without
    // side effects.
    void ActivateApplication(TXAppActivation kind, int32_t value) override {
        Calls.push_back({kind, value});
    }
};

// The receiver of chained messages and copy-data blocks.
class TChain : public TObject {
    X_CLASS(TChain, TObject)
public:
    std::vector<uint32_t> Messages;
    std::string Data;
    uint64_t Type = 0;
    void Message(TMsg& message, bool& handled) {
        Messages.push_back(message.Message);
        // Marks everything handled, which lets a test see whether a message was passed on at all.
        handled = true;
    }
    bool CopyData(uint64_t, uint64_t type, const std::string& data) {
        Type = type;
        Data = data;
        // Accepts each block and keeps only the last one's type and data.
        return true;
    }
};

class App : public TAppEnvironment {
protected:
    void SetUp() override {
        TAppEnvironment::SetUp();
        // Made after the base SetUp, so it already sees the temporary HOME and runtime folder.
        Application.reset(XCreate<TRecordingApp>());
    }
    void TearDown() override {
        // Released before the base TearDown, so its lock and macro expander are gone while the
        // environment is still in place.
        Application.reset();
        ResetTerminatingForTests();
        TAppEnvironment::TearDown();
    }
    std::unique_ptr<TRecordingApp> Application;
};

TEST_F(App, KnowsWhereTheProgramLives) {
    EXPECT_EQ(Application->ExeName(), GetExecutableFileName());
    EXPECT_EQ(Application->AppFolder(), ExtractFilePath(GetExecutableFileName()));
    EXPECT_EQ(Application->AppFolder().back(), '/');
    EXPECT_EQ(Application->DataFolder(), "");
}

TEST_F(App, ProgramMacros) {
    // With no data folder set, <data> expands to the empty string.
    EXPECT_EQ(ExpandPath("<data>vuravuz.ini"), "vuravuz.ini"); // no data folder yet
    Application->SetDataFolder("/d/");
    EXPECT_EQ(ExpandPath("<data>a;<data>b"), "/d/a;/d/b");
    EXPECT_EQ(ExpandPath("<exe>card.ini"), Application->AppFolder() + "card.ini");
    EXPECT_EQ(ExpandPath("<exen>"), Application->ExeName());
    // Macro names are case sensitive: the upper-case form is left as it is.
    EXPECT_EQ(ExpandPath("<DATA>"), "<DATA>");
}

TEST_F(App, SystemMacrosRunBeforeTheApplicationsAndBothGoWithTheirObjects) {
    // The application is released first so the system object is made before a new application's
    // expander exists.
    Application.reset();
    std::unique_ptr<TXTVSystem> system(XCreate<TXTVSystem>());
    Application.reset(XCreate<TRecordingApp>());
    Application->SetDataFolder("<home>");
    // The application's expander runs second, so the "<home>" it puts in stays.
    EXPECT_EQ(ExpandPath("<data>|<home>"), "<home>|" + Home.Path());
    Application.reset();
    // After the application is gone, <data> is no longer expanded, so its expander left with it.
    EXPECT_EQ(ExpandPath("<data>"), "<data>");
}

TEST_F(App, OneInstancePerTitle) {
    ASSERT_TRUE(Application->IsFirstInstance("Tavrin File Shredder"));
    // A second ask under the same title fails even from the same object; another title succeeds.
    EXPECT_FALSE(Application->IsFirstInstance("Tavrin File Shredder"));
    std::unique_ptr<TXTVApp> second(XCreate<TXTVApp>());
    EXPECT_FALSE(second->IsFirstInstance("Tavrin File Shredder"));
    EXPECT_TRUE(second->IsFirstInstance("Another Program"));
    Application.reset(); // the first copy ends
    std::unique_ptr<TXTVApp> third(XCreate<TXTVApp>());
    // The lock was freed when the first application was destroyed.
    EXPECT_TRUE(third->IsFirstInstance("Tavrin File Shredder"));
}

TEST_F(App, ATerminatingApplicationIsNeverTheFirstInstance) {
    SetTerminating();
    EXPECT_FALSE(Application->IsFirstInstance("T"));
    ResetTerminatingForTests();
    EXPECT_TRUE(Application->IsFirstInstance("T"));
}

TEST_F(App, ALockThatCannotBeMadeCountsAsAnotherInstance) {
    const std::string lockName = Runtime.Path() + "tavrin-T.lock";
    // The lock path is occupied by a link into a file that does not exist, so the lock cannot be
    // made; this counts as another instance, and no channel listens.
    ASSERT_EQ(::symlink(Runtime.File("elsewhere").c_str(), lockName.c_str()), 0);
    EXPECT_FALSE(Application->IsFirstInstance("T"));
    EXPECT_FALSE(Application->ChannelListening());
}

struct TActivationCase {
    uint64_t WParam;
    int64_t LParam;
    bool Called;
    TXAppActivation Kind;
    int32_t Value;
};

TEST_F(App, TheActivationMessageIsDecodedByItsFirstParameter) {
    // Word 0 gives Custom with the parameter, 1 gives Open, and 2 gives Terminate with value 0
    // whatever the parameter. Word 3 is handled without any call. For 0x100000002 only the low 32
    // bits reach Open, giving 2.
    const TActivationCase cases[] = {
        {0, 5, true, TXAppActivation::Custom, 5},
        {1, -1, true, TXAppActivation::Open, -1},
        {1, 0x100000002LL, true, TXAppActivation::Open, 2}, // carried as 32 bits
        {2, 9, true, TXAppActivation::Terminate, 0},
        {3, 9, false, TXAppActivation::Custom, 0},
    };
    TChain chain;
    // The chain is installed only to prove that activation messages never reach it.
    Application->ChainedMessage = MethodOf<&TChain::Message>(&chain);
    for (const TActivationCase& c : cases) {
        Application->Calls.clear();
        TMsg message{TVMActivateApplication(), c.WParam, c.LParam};
        bool handled = false;
        Application->ProcessMessage(message, handled);
        EXPECT_TRUE(handled) << c.WParam;
        ASSERT_EQ(Application->Calls.size(), c.Called ? 1u : 0u) << c.WParam;
        if (c.Called) {
            EXPECT_EQ(Application->Calls[0].Kind, c.Kind) << c.WParam;
            EXPECT_EQ(Application->Calls[0].Value, c.Value) << c.WParam;
        }
    }
    EXPECT_TRUE(chain.Messages.empty()); // never passed on
}

TEST_F(App, OtherMessagesGoToTheChainedHandler) {
    TMsg message{0x0400, 1, 2};
    bool handled = false;
    Application->ProcessMessage(message, handled);
    // With no chained handler, a message that is not the activation message stays unhandled.
    EXPECT_FALSE(handled); // nobody chained
    TChain chain;
    Application->ChainedMessage = MethodOf<&TChain::Message>(&chain);
    Application->ProcessMessage(message, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(chain.Messages, std::vector<uint32_t>{0x0400});
    EXPECT_TRUE(Application->Calls.empty());
}

TEST_F(App, AnotherProgramReachesTheRunningCopyThroughTheChannel) {
    ASSERT_TRUE(Application->IsFirstInstance("Tavrin File Shredder"));
    ASSERT_TRUE(Application->ChannelListening());
    TInstanceMessage open;
    open.Name = "TVMActivateApplication";
    open.WParam = 1;
    open.LParam = 42;
    const auto answer =
        WhileLoopRuns([&] { return SendInstanceMessage("Tavrin File Shredder", open); });
    // The answer 1 shows the running copy handled the message.
    EXPECT_EQ(answer, std::optional<int64_t>(1));
    ASSERT_EQ(Application->Calls.size(), 1u);
    EXPECT_EQ(Application->Calls[0].Kind, TXAppActivation::Open);
    EXPECT_EQ(Application->Calls[0].Value, 42);
}

TEST_F(App, CopyDataGoesToItsChainedHandler) {
    ASSERT_TRUE(Application->IsFirstInstance("T"));
    TInstanceMessage block;
    block.Kind = TInstanceMessageKind::CopyData;
    block.DataType = 1;
    block.Data = "payload";
    // With no chained copy-data handler the block is refused (0); once one is set, it is accepted
    // (1).
    EXPECT_EQ(WhileLoopRuns([&] { return SendInstanceMessage("T", block); }),
              std::optional<int64_t>(0));
    TChain chain;
    Application->ChainedCopyData = MethodOf<&TChain::CopyData>(&chain);
    EXPECT_EQ(WhileLoopRuns([&] { return SendInstanceMessage("T", block); }),
              std::optional<int64_t>(1));
    EXPECT_EQ(chain.Type, 1u);
    EXPECT_EQ(chain.Data, "payload");
}

TEST_F(App, TheWindowListTakesEachWindowOnce) {
    TObject a;
    TObject b;
    Application->AddWindow(&a);
    Application->AddWindow(&a);
    Application->AddWindow(&b);
    Application->RemoveWindow(&a);
    Application->RemoveWindow(&a);
    EXPECT_EQ(Application->Windows(), std::vector<TObject*>{&b});
    // Three changes: a added, b added, a removed. The repeated add of a and the second removal of
    // a count for nothing.
    EXPECT_EQ(Application->WindowChanges, 3);
}

TEST_F(App, TheVersionComesFromTheBuild) {
    const std::string version = Application->GetVersionText();
    EXPECT_TRUE(std::regex_match(version, std::regex(R"(\d+\.\d+\.\d+\.\d+)"))) << version;
    // The version has four dotted numbers, and not all of them are zero.
    EXPECT_NE(version, "0.0.0.0");
}

// --- parameters ----------------------------------------------------------------------------

struct TParamCase {
    const char* Text;
    int Index;
};

TEST(Params, MatchWholeArgumentsOrPrefixesEndingInAColonWithoutCase) {
    std::unique_ptr<TXTVParams> params(XCreate<TXTVParams>(
        std::vector<std::string>{"/usr/bin/tavrin", "/DeMo", "-lang:DE", "file.txt", "/Demo"}));
    // "/demo" finds index 1 before "/Demo" at 4. The prefix "-lang:" ends in a colon and matches
    // "-lang:DE", and "-LANG:de" matches it as a whole without case. "/usr/bin:" is no prefix of
    // the program path, and "" matches nothing.
    const TParamCase cases[] = {
        {"/demo", 1},    {"/DEMO", 1},           {"demo", -1},      {"/dem", -1},
        {"-lang:", 2},   {"-LANG:de", 2},        {"-lang:en", -1},  {"-lang", -1},
        {"FILE.TXT", 3}, {"/usr/BIN/tavrin", 0}, {"/usr/bin:", -1}, {"", -1},
    };
    for (const TParamCase& c : cases) {
        EXPECT_EQ(params->IndexOfParam(c.Text), c.Index) << c.Text;
        // HasParam agrees with IndexOfParam being 0 or more.
        EXPECT_EQ(params->HasParam(c.Text), c.Index >= 0) << c.Text;
    }
}

TEST(Params, TheProcessArgumentsStartWithTheProgram) {
    // Made without a list, it reads the process arguments.
    std::unique_ptr<TXTVParams> params(XCreate<TXTVParams>());
    ASSERT_FALSE(params->Params().empty());
    EXPECT_EQ(params->Params()[0], GetExecutableFileName());
    EXPECT_EQ(params->IndexOfParam(GetExecutableFileName()), 0);
}

// --- the version service and the units ---------------------------------------------------

class TClientService : public TXAppVersionService {
    X_CLASS(TClientService, TXAppVersionService)
};

TEST_F(App, TheUnitsMakeTheApplicationItsServicesAndItsParameters) {
    Application.reset();
    // The units create the global application, parameters and service list in the listed order.
    TUnitSequence units{{XNimbraSystemUnit, XNimbraAppUnit, XNimbraAppParamsUnit}};
    ASSERT_NE(TVApp(), nullptr);
    ASSERT_NE(TVParams(), nullptr);
    EXPECT_GE(TVMActivateApplication(), FirstRegisteredMessage);
    auto* version = AppServices()->GetService<TXAppVersionService>();
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->ProductCode, "");
    EXPECT_EQ(version->ReleaseCode, "xx");
    EXPECT_EQ(version->GetVersionText(), TVApp()->GetVersionText());
    // <home> and <exe> both expand, each to its own folder.
    EXPECT_EQ(ExpandPath("<home><exe>"), Home.Path() + TVApp()->AppFolder());

    // A program puts its own identity service in the default one's place.
    auto* client = XCreate<TClientService>();
    // Registering under the base service type replaces the default, and the new one is found under
    // both types.
    AppServices()->RegisterService<TXAppVersionService>(client);
    EXPECT_EQ(AppServices()->GetService<TXAppVersionService>(), client);
    EXPECT_EQ(AppServices()->GetService<TClientService>(), client);
    EXPECT_EQ(AppServices()->OwnedCount(), 1u);
}

TEST_F(App, TheUnitsLeaveNothingBehind) {
    Application.reset();
    { TUnitSequence units{{XNimbraSystemUnit, XNimbraAppUnit, XNimbraAppParamsUnit}}; }
    EXPECT_EQ(TVApp(), nullptr);
    EXPECT_EQ(AppServices(), nullptr);
    EXPECT_EQ(TVParams(), nullptr);
    EXPECT_EQ(ExpandPath("<exe>"), "<exe>");
}

} // namespace
