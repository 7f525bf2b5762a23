// The update-check gear: its day counts, the last check date behind its
// reference (and the save that writing it causes), the Check Now / No
// Thanks question, and the action it raises on the application engine.
#include "EventLoopSupport.h"
#include "XAppW.h"
#include "XCommandFr.h"
#include "XCore.App.h"
#include "XCore.Engine.Aspects.h"
#include "XForms.h"
#include "XNimbra.Classes.h"
#include "XNimbra.Lg.Texts.h"
#include "XNimbra.Lg.h"
#include "XNimbra.VCL.Timers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Answers message dialogs with a fixed result and keeps what it was asked.
class TAnswer : public TObject {
public:
    explicit TAnswer(int32_t result) : Result(result) {}
    int32_t Ask(const TXMessageDialogArgs& args) {
        Asked.push_back(args);
        return Result;
    }
    int32_t Result;
    std::vector<TXMessageDialogArgs> Asked;
};

// Counts the wizard's settings saves and the actions on the engine.
class TWatch : public TXObject {
    X_CLASS(TWatch, TXObject)
public:
    void Saved(TObject*) { ++Saves; }
    void Action(IXNotification* n) {
        Actions.push_back(static_cast<TXActionAspect*>(n->GetAspect())->Action);
    }
    int Saves = 0;
    std::vector<int32_t> Actions;
};

class CheckUpdatesGear : public ::testing::Test {
protected:
    void SetUp() override {
        Wizard.OnSaveIni = MethodOf<&TWatch::Saved>(&Watch);
        GetAppEngine()->Attach(ClassOf<TXActionAspect>(), MethodOf<&TWatch::Action>(&Watch));
    }
    void TearDown() override {
        GetAppEngine()->DetachHandler(MethodOf<&TWatch::Action>(&Watch));
        RestoreMessageDialogHandler();
    }
    TXAppWizard Wizard;
    TWatch Watch;
    TXTimedCheckUpdatesGear Gear;
};

TEST_F(CheckUpdatesGear, StartsWithItsDefaultDayCounts) {
    EXPECT_EQ(Gear.DayCount1(), 5);
    EXPECT_EQ(Gear.DayCount1Left(), 5);
    EXPECT_EQ(Gear.DayCount2(), 30);
    EXPECT_EQ(Gear.DayCount3(), 10);
    EXPECT_TRUE(Gear.DayCount1Set());
    Gear.SetDayCount1(12);
    EXPECT_EQ(Gear.DayCount1(), 12);
    EXPECT_EQ(Gear.DayCount1Left(), 12);
}

TEST_F(CheckUpdatesGear, WithoutAReferenceTheDateIsZeroAndNothingIsSaved) {
    EXPECT_EQ(Gear.GetLastCheckDate(), 0);
    Gear.SetLastCheckDate(46000.5);
    EXPECT_EQ(Gear.GetLastCheckDate(), 0);
    EXPECT_EQ(Watch.Saves, 0);
}

TEST_F(CheckUpdatesGear, TheDateLivesBehindTheReferenceAndWritingItSaves) {
    TDateTime lastCheck = 46001.25;
    Gear.LastCheckDateRef = &lastCheck;
    EXPECT_EQ(Gear.GetLastCheckDate(), 46001.25);
    Gear.SetLastCheckDate(46010.75);
    EXPECT_EQ(lastCheck, 46010.75);
    EXPECT_EQ(Watch.Saves, 1);
}

TEST_F(CheckUpdatesGear, ConfirmAsksCheckNowOrNoThanks) {
    struct TCase {
        int32_t Answer;
        bool Confirmed;
    };
    // 1 Check Now, 2 No Thanks (or the close box), anything else is no yes.
    for (const TCase c : {TCase{1, true}, TCase{2, false}, TCase{0, false}}) {
        TAnswer answer(c.Answer);
        (void)SetMessageDialogHandler(MethodOf<&TAnswer::Ask>(&answer));
        EXPECT_EQ(Gear.ConfirmCheck(), c.Confirmed) << c.Answer;
        ASSERT_EQ(answer.Asked.size(), 1U);
        const TXMessageDialogArgs& args = answer.Asked.front();
        EXPECT_EQ(args.Text, GetText(SUpdCheckPrompt));
        EXPECT_TRUE(args.Caption.empty()); // the application's title
        EXPECT_EQ(args.Icon, TXDialogIcon(IDI_APPLICATION));
        EXPECT_EQ(args.CommandFrame, ClassOf<TXCmdCheckNowNoThanks>());
        EXPECT_EQ(args.DefaultButton, 1);
    }
}

TEST_F(CheckUpdatesGear, ExecutePostsTheCheckForUpdatesAction) {
    Gear.ExecuteCheck();
    EXPECT_TRUE(Watch.Actions.empty()); // posted, not sent
    ASSERT_TRUE(RunUntil([&] { return !Watch.Actions.empty(); }));
    EXPECT_EQ(Watch.Actions, (std::vector<int32_t>{XActionCheckUpdates}));
}

} // namespace
