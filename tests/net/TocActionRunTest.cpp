// Running catalogue actions: which opener call each kind makes, the
// per-language argument, the handlers' order and the action logs.
#include "TestSupport.h"
#include "XNimbra.Actions.Hit.h"
#include "XNimbra.Lg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class TocActionRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetTocOpener({
            .ShellOpen =
                [this](const std::string& target, const std::string& parameters) {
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
        });
        Entry = Catalogue.Add();
        Entry->SetDisplayName("offer");
        Action = Entry->Actions()->Add();
        Action->SetDisplayName("go");
        Action->SetLog(true);
        Catalogue.LogActions = true;
    }
    void TearDown() override { SetTocOpener({}); }

    bool Run() { return RunTocAction(Catalogue, *Entry, *Action, Handlers); }

    TXTocCollection Catalogue;
    TXTocItem* Entry = nullptr;
    TXTocActionItem* Action = nullptr;
    TXTocActionHandlers Handlers;
    std::vector<std::string> Calls;
    bool OpenerWorks = true;
};

TEST_F(TocActionRunTest, EachKindReachesItsOpener) {
    using namespace XEngine;
    struct Case {
        TXHitType Hit;
        const char* Command;
        const char* Args;
        const char* Call; // "" when nothing is opened
    };
    const std::vector<Case> cases = {
        {xhtExe, "/opt/tool", "--check now", "exe /opt/tool | --check now"},
        {xhtExe, "", "--check", ""},
        {xhtMail, "", "sales@example.org", "mail sales@example.org"},
        {xhtWeb, "", "https://example.org/", "web https://example.org/"},
        {xhtWeb, "", "", ""},
        {xhtClose, "", "x", ""},
    };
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

TEST_F(TocActionRunTest, ArgumentOfTheLanguageReplacesArgs) {
    Action->SetHit(XEngine::xhtWeb);
    Action->SetArgs("https://example.org/");
    Action->Argument()->SetTextFor(static_cast<uint32_t>(GetLanguageID()),
                                   "https://example.org/here");
    EXPECT_TRUE(Run());
    EXPECT_EQ(Calls, (std::vector<std::string>{"web https://example.org/here"}));
}

TEST_F(TocActionRunTest, HandlersComeFirstAndOthersGoToTheHitHandler) {
    std::vector<std::string> seen;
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
    Action->SetHit(XEngine::xhtDownload);
    Action->SetArgs("<url>https://example.org/f.zip</url><file>f.zip</file>");
    EXPECT_TRUE(Run());
    EXPECT_EQ(seen, (std::vector<std::string>{"action go", "action go", "hit"}));

    TXTocDownload got;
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
    OpenerWorks = false;
    EXPECT_FALSE(Run());
    EXPECT_EQ(Catalogue.OtherLog().Count(), 0);
    OpenerWorks = true;
    EXPECT_TRUE(Run());
    EXPECT_EQ(Catalogue.OtherLog().Text(), "offer=go\r\n");
    EXPECT_EQ(Catalogue.DefaultLog().Count(), 0);
}

} // namespace
