// Running catalogue actions: which opener call each kind makes, the
// per-language argument, the handlers' order and the action logs.
#include "Platform.Shell.h"
#include "TestSupport.h"
#include "XNimbra.Actions.Hit.h"
#include "XNimbra.Lg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives RunTocAction through a fixture that swaps the opener hooks for recorders, so each test
// sees which opener a catalogue action reaches and with what text. SetUp installs lambdas that
// append a tagged line to Calls, store confirmation questions and refused addresses, and return
// the OpenerWorks or ConfirmPrograms flags. TearDown installs an empty opener set. Every test runs
// the single action "go" of the entry "offer". Logging is on for both that action and the
// catalogue, so a successful run is expected to leave a log line.
class TocActionRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hooks capture this and read the flags on each call. A test can flip OpenerWorks or
        // ConfirmPrograms between runs, and the next run sees the new value.
        SetTocOpener({
            .ShellOpen =
                [this](const std::string& target, const std::string& parameters) {
                    // Shell calls are recorded as "exe target | parameters" so one string carries
                    // both parts; the case table in EachKindReachesItsOpener matches this exact
                    // format.
                    Calls.push_back("exe " + target + " | " + parameters);
                    return OpenerWorks;
                },
            .OpenMail =
                [this](const std::string& address) {
                    Calls.push_back("mail " + address);
                    return OpenerWorks;
                },
            .OpenDocument =
                [this](const std::string& target) {
                    Calls.push_back("web " + target);
                    return OpenerWorks;
                },
            .ConfirmProgram =
                [this](const TXTocCommand& command) {
                    // The question is kept as TocCommandText of the command, the same text the
                    // program confirmation test compares against.
                    Questions.push_back(TocCommandText(command));
                    return ConfirmPrograms;
                },
            .RefuseAddress = [this](const std::string& address) { Refused.push_back(address); },
        });
        Entry = Catalogue.Add();
        Entry->SetDisplayName("offer");
        Action = Entry->Actions()->Add();
        Action->SetDisplayName("go");
        Action->SetLog(true);
        // A log line needs both switches, the action's Log flag and the catalogue's LogActions, as
        // the logging test in TocTest also shows.
        Catalogue.LogActions = true;
    }
    // Putting back the empty opener keeps these lambdas, which capture this, from being called
    // after the fixture is gone.
    void TearDown() override { SetTocOpener({}); }

    // Handlers is passed on every run, so a test may set OnAction, OnHit or OnDownload between
    // runs and the next run uses them.
    bool Run() { return RunTocAction(Catalogue, *Entry, *Action, Handlers); }

    TXTocCollection Catalogue;
    TXTocItem* Entry = nullptr;
    TXTocActionItem* Action = nullptr;
    TXTocActionHandlers Handlers;
    std::vector<std::string> Calls;
    std::vector<std::string> Questions;
    std::vector<std::string> Refused;
    // Return values of every opener hook and of the confirmation hook; both start true, so actions
    // succeed unless a test turns them off.
    bool OpenerWorks = true;
    bool ConfirmPrograms = true;
};

TEST_F(TocActionRunTest, EachKindReachesItsOpener) {
    using namespace XEngine;
    struct Case {
        TXHitType Hit;
        const char* Command;
        const char* Args;
        const char* Call; // "" when nothing is opened
    };
    // An empty Call means Run must return false and no hook fires. An exe with no command, a web
    // action with no args and a close action all open nothing.
    const std::vector<Case> cases = {
        {xhtExe, "/opt/tool", "--check now", "exe /opt/tool | --check now"},
        {xhtExe, "", "--check", ""},
        {xhtMail, "", "sales@example.org", "mail sales@example.org"},
        {xhtWeb, "", "https://example.org/", "web https://example.org/"},
        {xhtWeb, "", "", ""},
        {xhtClose, "", "x", ""},
    };
    // The same action is reused for every row, so each row sets hit, command and args, and Calls
    // is cleared to hold only that row's call.
    for (const Case& c : cases) {
        Calls.clear();
        Action->SetHit(c.Hit);
        Action->SetCommand(c.Command);
        Action->SetArgs(c.Args);
        const bool ran = Run();
        EXPECT_EQ(ran, std::string(c.Call) != "") << c.Call;
        EXPECT_EQ(Calls, std::string(c.Call).empty() ? std::vector<std::string>{}
                                                     : std::vector<std::string>{c.Call});
    }
}

// A program starts only when the user, shown it, says yes; only web
// addresses open or download.
TEST_F(TocActionRunTest, ProgramsNeedAYesAndOnlyWebAddressesAreUsed) {
    using namespace XEngine;
    Action->SetHit(xhtExe);
    Action->SetCommand("/opt/tool");
    Action->SetArgs("--check now");
    ConfirmPrograms = false;
    // The user saying no shows as false from Run and no exe call, yet the question was still asked
    // exactly once.
    EXPECT_FALSE(Run());
    EXPECT_TRUE(Calls.empty());
    ASSERT_EQ(Questions.size(), 1u);
    // Not an executable file: the desktop's opener gets it.
    EXPECT_EQ(Questions[0], ShellOpener() + "\n\"/opt/tool\"");

    // This handler records a call, so the download row would show up in Calls if its address got
    // through.
    Handlers.OnDownload = [&](TXTocItem&, TXTocActionItem&, const TXTocDownload&) {
        Calls.push_back("download");
        return true;
    };
    // The download row's address sits inside a url tag; Refused holds it bare, so the tag is
    // parsed before the address is judged.
    const std::vector<std::pair<TXHitType, std::string>> refused = {
        {xhtWeb, "file:///etc/passwd"},
        {xhtWeb, "javascript:alert(1)"},
        {xhtDownload, "<url>file:///etc/shadow</url>"},
    };
    for (const auto& [hit, args] : refused) {
        Action->SetHit(hit);
        Action->SetArgs(args);
        EXPECT_FALSE(Run()) << args;
    }
    // Calls stays empty across all three rows, so neither the opener nor OnDownload ran for any
    // refused address.
    EXPECT_TRUE(Calls.empty());
    EXPECT_EQ(Refused, (std::vector<std::string>{"file:///etc/passwd", "javascript:alert(1)",
                                                 "file:///etc/shadow"}));
    // Declined and refused actions write no log line even though logging is on.
    EXPECT_EQ(Catalogue.OtherLog().Count(), 0);
}

TEST(TocCommandTest, ExecutablesGetTheirSplitArgumentsOthersTheOpener) {
    // Quotes group words: "-c \"echo hi\"" splits into two arguments with the quotes removed.
    // TocCommandText writes the program, then each argument quoted on its own line.
    const TXTocCommand program = TocCommandFor("/bin/sh", "-c \"echo hi\"");
    EXPECT_EQ(program.Program, "/bin/sh");
    EXPECT_EQ(program.Arguments, (std::vector<std::string>{"-c", "echo hi"}));
    EXPECT_EQ(TocCommandText(program), "/bin/sh\n\"-c\"\n\"echo hi\"");
    // A name that is no executable goes to ShellOpener() as its only argument. Its leading dash
    // gets a "./" prefix, so it cannot be taken for an option.
    const TXTocCommand document = TocCommandFor("-notes.txt", "");
    EXPECT_EQ(document.Program, ShellOpener());
    EXPECT_EQ(document.Arguments, (std::vector<std::string>{"./-notes.txt"}));
}

TEST_F(TocActionRunTest, ArgumentOfTheLanguageReplacesArgs) {
    Action->SetHit(XEngine::xhtWeb);
    Action->SetArgs("https://example.org/");
    // Text stored in Argument under the current GetLanguageID takes the place of Args when the
    // action runs.
    Action->Argument()->SetTextFor(static_cast<uint32_t>(GetLanguageID()),
                                   "https://example.org/here");
    EXPECT_TRUE(Run());
    EXPECT_EQ(Calls, (std::vector<std::string>{"web https://example.org/here"}));
}

TEST_F(TocActionRunTest, HandlersComeFirstAndOthersGoToTheHitHandler) {
    std::vector<std::string> seen;
    // OnAction is asked first. Returning true ends the run as done, which is why the mail run
    // calls no opener. Returning false lets the run go on.
    Handlers.OnAction = [&](TXTocItem&, TXTocActionItem& action) {
        seen.push_back("action " + action.GetDisplayName());
        return action.Hit() == XEngine::xhtMail;
    };
    Handlers.OnHit = [&](TXTocItem&, TXTocActionItem&) {
        seen.push_back("hit");
        return true;
    };
    Action->SetHit(XEngine::xhtMail);
    Action->SetArgs("a@example.org");
    EXPECT_TRUE(Run());
    EXPECT_TRUE(Calls.empty());
    // With OnAction false and no OnDownload set, the download falls through to OnHit.
    Action->SetHit(XEngine::xhtDownload);
    Action->SetArgs("<url>https://example.org/f.zip</url><file>f.zip</file>");
    EXPECT_TRUE(Run());
    // OnAction ran for both runs, OnHit only for the download.
    EXPECT_EQ(seen, (std::vector<std::string>{"action go", "action go", "hit"}));

    TXTocDownload got;
    // Once OnDownload is set, the download is handed to it with the args parsed. Url and File come
    // from their tags, and Open stays empty because the args have no tag for it.
    Handlers.OnDownload = [&](TXTocItem&, TXTocActionItem&, const TXTocDownload& download) {
        got = download;
        return true;
    };
    EXPECT_TRUE(Run());
    EXPECT_EQ(got.Url, "https://example.org/f.zip");
    EXPECT_EQ(got.File, "f.zip");
    EXPECT_EQ(got.Open, "");
}

TEST_F(TocActionRunTest, OnlyRunActionsAreLogged) {
    Action->SetHit(XEngine::xhtWeb);
    Action->SetArgs("https://example.org/");
    // With the opener failing, Run returns false and nothing is logged. Only the later successful
    // run writes "entry=action" plus CRLF to OtherLog. DefaultLog stays empty because the action
    // is not the default one.
    OpenerWorks = false;
    EXPECT_FALSE(Run());
    EXPECT_EQ(Catalogue.OtherLog().Count(), 0);
    OpenerWorks = true;
    EXPECT_TRUE(Run());
    EXPECT_EQ(Catalogue.OtherLog().Text(), "offer=go\r\n");
    EXPECT_EQ(Catalogue.DefaultLog().Count(), 0);
}

} // namespace
