// The progress tree, its manager and gear: weighted sections and steps,
// rounding, a position that only grows within a run, one announcement per
// change, the notifications of Start, and delivery through an engine.
#include "EventLoopSupport.h"
#include "Platform.Threads.h"
#include "XCore.Engine.Aspects.h"
#include "XCore.Progress.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Writes the announcements it receives as "P<position>", "S:<text>" and
// "Y<style>".
class TProgressLog : public TXObject {
    X_CLASS(TProgressLog, TXObject)
public:
    // Records the thread and sender for every notification, including ones whose aspect is none of
    // the three kinds; those add no entry to Lines, so Threads and Senders can be longer than
    // Lines.
    void Handle(IXNotification* n) {
        Threads.push_back(GetCurrentThreadId());
        if (auto* p = dynamic_cast<TXProgressChangedAspect*>(n->GetAspect()))
            Lines.push_back(std::string("P").append(std::to_string(p->Position)));
        else if (auto* s = dynamic_cast<TXProgressSectionChangedAspect*>(n->GetAspect()))
            Lines.push_back("S:" + s->SectionText);
        else if (auto* y = dynamic_cast<TXProgressStyleChangedAspect*>(n->GetAspect()))
            Lines.push_back(std::string("Y").append(std::to_string(y->Style)));
        Senders.push_back(n->GetSender());
    }
    // Binds Handle to this log as a handler that Attach accepts.
    [[nodiscard]] TXNotificationHandler H() { return MethodOf<&TProgressLog::Handle>(this); }
    // The position announcements only.
    [[nodiscard]] std::vector<std::string> Positions() const {
        // Every line Handle pushes starts with P, S or Y, so line[0] always exists.
        std::vector<std::string> positions;
        for (const std::string& line : Lines)
            if (line[0] == 'P')
                positions.push_back(line);
        return positions;
    }
    std::vector<std::string> Lines;
    std::vector<uint32_t> Threads;
    std::vector<TObject*> Senders;
};

// A gear without an engine: announcements arrive at once.
class ProgressFixture : public ::testing::Test {
protected:
    // The gear has no engine, so the attached handler runs inside each progress call, and the
    // tests can check Log right after the call. The manager is taken from the gear and is never
    // freed here.
    void SetUp() override {
        Gear.reset(XCreate<TXProgressGear>());
        Gear->Attach(ClassOf<TXProgressAspect>(), Log.H());
        Manager = Gear->Manager();
    }
    std::unique_ptr<TXProgressGear> Gear;
    TXProgressManager* Manager = nullptr;
    TProgressLog Log;
};

TEST_F(ProgressFixture, TheGearOwnsAManagerThatAnnouncesThroughIt) {
    ASSERT_NE(Manager, nullptr);
    EXPECT_EQ(Manager->Gear(), static_cast<IXGear*>(Gear.get()));
    EXPECT_EQ(Manager->GetEngine(), nullptr) << "the manager has no engine of its own";
    TXProgress* root = Manager->Start("Reading");
    EXPECT_EQ(Manager->Root(), root);
    EXPECT_EQ(Manager->Current(), root);
    EXPECT_EQ(root->Base(), 0);
    EXPECT_EQ(root->Span(), 1000u);
    EXPECT_EQ(root->Max(), 1000u);
    EXPECT_EQ(root->Manager(), Manager);
    // Start announces the section text and then the style, with a null sender for both, as the
    // next check shows.
    EXPECT_EQ(Log.Lines, (std::vector<std::string>{"S:Reading", "Y0"}));
    EXPECT_EQ(Log.Senders, (std::vector<TObject*>{nullptr, nullptr}));
}

// The root spans 1000 per mille, so a section of 98 covers 980 of them, and 50 percent of it is
// global 490. Ending the section moves to its end at 980. The next section of 2 starts there with
// a span of 20, and ending the root reaches 1000 and leaves no current progress.
TEST_F(ProgressFixture, SectionsOf98And2) {
    TXProgress* root = Manager->Start("");
    TXProgress* first = root->BeginSection(98);
    EXPECT_EQ(Manager->Current(), first);
    EXPECT_EQ(first->Parent(), root);
    first->SetPercent(50);
    EXPECT_EQ(Log.Positions(), (std::vector<std::string>{"P490"}));
    first->EndSection();
    EXPECT_EQ(Manager->Current(), root);
    EXPECT_EQ(Manager->GetPosition(), 980);
    TXProgress* second = root->BeginSection(2);
    EXPECT_EQ(second->Base(), 980);
    EXPECT_EQ(second->Span(), 20u);
    second->EndSection();
    root->EndSection();
    EXPECT_EQ(Manager->GetPosition(), 1000);
    EXPECT_EQ(Manager->Current(), nullptr);
    EXPECT_EQ(Log.Positions(), (std::vector<std::string>{"P490", "P980", "P1000"}));
}

// A count of 4 makes each step a quarter of 1000, so each ended step adds 250.
TEST_F(ProgressFixture, FourStepsOfACountOfFour) {
    TXProgress* root = Manager->Start("");
    root->SetCount(4);
    for (int i = 0; i < 4; ++i)
        root->BeginStep()->EndSection();
    EXPECT_EQ(Log.Positions(), (std::vector<std::string>{"P250", "P500", "P750", "P1000"}));
}

// A section of 10 of the root's 1000 units covers global 0 to 100. Half of it gives 50, and
// opening the next section moves the first to its end, so the new child's base is 100.
TEST_F(ProgressFixture, OpeningASectionEndsTheOpenOne) {
    TXProgress* root = Manager->Start("");
    root->BeginSection(10)->SetPercent(50); // 50
    root->BeginSection(10);                 // ends the first at 100
    EXPECT_EQ(Log.Positions(), (std::vector<std::string>{"P50", "P100"}));
    EXPECT_EQ(root->Position(), 100u);
    EXPECT_EQ(root->Child()->Base(), 100);
}

// After SetMax(2000), the local 500 is global 250 and 600 is global 300. Both are below the 500
// already reached, so the global position stays at 500. 1200 maps to 600 and is announced, and 0
// is accepted as a reset.
TEST_F(ProgressFixture, ThePositionNeverMovesBackButZeroResetsIt) {
    TXProgress* root = Manager->Start("");
    root->SetPosition(500);
    root->SetMax(2000); // 500 of 2000 is global 250
    root->SetPosition(600);
    EXPECT_EQ(Manager->GetPosition(), 500);
    root->SetPosition(1200); // global 600
    root->SetPosition(0);
    EXPECT_EQ(Manager->GetPosition(), 0);
    EXPECT_EQ(Log.Positions(), (std::vector<std::string>{"P500", "P600", "P0"}));
}

// Steps of 7 over 100000 pass through every per mille value from 1 to 1000, giving one
// announcement each. The starting 0 equals the initial position and is not announced. The loop
// stops at 99995, so the final call makes sure the end is reached.
TEST_F(ProgressFixture, OneAnnouncementPerChangeOfThePerMillePosition) {
    TXProgress* root = Manager->Start("");
    root->SetMax(100000);
    for (uint32_t v = 0; v <= 100000; v += 7)
        root->SetPosition(v);
    root->SetPosition(100000);
    const auto positions = Log.Positions();
    EXPECT_EQ(positions.size(), 1000u);
    EXPECT_EQ(positions.back(), "P1000");
}

struct TRoundCase {
    uint32_t Count;
    uint32_t Position;
    int32_t Global;
};

// A count of 16 makes each unit 62.5 per mille, and each exact half goes to the even neighbour:
// 62, 188, 312, 438. For 2000 units, 0.5 rounds to 0 and 1.5 rounds to 2.
TEST_F(ProgressFixture, QuotientsRoundHalvesToEven) {
    const TRoundCase cases[] = {
        {16, 1, 62},  // 62.5
        {16, 3, 188}, // 187.5
        {16, 5, 312}, // 312.5
        {16, 7, 438}, // 437.5
        {3, 1, 333},  // 333.33
        {3, 2, 667},  // 666.67
        {2000, 1, 0}, // 0.5, no announcement
        {2000, 3, 2}, // 1.5
    };
    for (const TRoundCase& c : cases) {
        // Start keeps the position and the position never moves back, so each case first resets
        // the global position to 0.
        Manager->SetGlobalPosition(0);
        TXProgress* root = Manager->Start("");
        root->SetCount(c.Count);
        root->SetPosition(c.Position);
        EXPECT_EQ(Manager->GetPosition(), c.Global) << c.Count << "/" << c.Position;
    }
}

TEST_F(ProgressFixture, PercentOfAMaximumRoundsHalvesToEven) {
    TXProgress* root = Manager->Start("");
    root->SetMax(3);
    root->SetPercent(50); // 1.5 -> 2
    EXPECT_EQ(root->Position(), 2u);
    // The child's span of 500 is half the root's 1000 per mille, while its end in parent units
    // adds the rounded half of 3 to the current position of 2.
    TXProgress* child = root->BeginSection(50); // of 3 units: EndInParent 2 + 2
    EXPECT_EQ(child->EndInParent(), 4u);
    EXPECT_EQ(child->Span(), 500u);
}

TEST_F(ProgressFixture, ZeroMaximaAreIgnoredAndPositionsClampToTheMaximum) {
    TXProgress* root = Manager->Start("");
    // Neither zero is taken, so the maximum stays at 1000, and 5000 is clamped to it.
    root->SetMax(0);
    root->SetCount(0);
    EXPECT_EQ(root->Max(), 1000u);
    root->SetPosition(5000);
    EXPECT_EQ(root->Position(), 1000u);
    root->SetMax(10);
    EXPECT_EQ(root->Position(), 10u) << "lowered with the maximum";
    root->SetCount(5); // a count below the position brings it back (not announced: 500 < 1000)
    EXPECT_EQ(root->Position(), 5u);
}

// The third step goes past a count of 2 and stays at 1000, so it adds no announcement.
TEST_F(ProgressFixture, StepsBeyondTheCountStopAtTheEndOfTheScale) {
    TXProgress* root = Manager->Start("");
    root->SetCount(2);
    for (int i = 0; i < 3; ++i)
        root->BeginStep()->EndSection();
    EXPECT_EQ(Manager->GetPosition(), 1000);
    EXPECT_EQ(Log.Positions(), (std::vector<std::string>{"P500", "P1000"}));
}

TEST_F(ProgressFixture, StartTwiceAnnouncesSectionAndStyleEachTime) {
    Manager->SetStyle(2);
    Manager->Start("Sending");
    Manager->Root()->SetPosition(300);
    Manager->Start("Sending");
    Manager->Start("Sending");
    // SetStyle announces Y2 before any Start. Each Start announces the section and the style again
    // even when they are unchanged, and only the SetPosition adds a position.
    EXPECT_EQ(Log.Lines, (std::vector<std::string>{"Y2", "S:Sending", "Y2", "P300", "S:Sending",
                                                   "Y2", "S:Sending", "Y2"}))
        << "the position is announced only when it differs from the last one";
    EXPECT_EQ(Manager->GetPosition(), 300) << "Start keeps the position";
}

TEST_F(ProgressFixture, StartResetsTheWorkerAndAnnouncesAPositionNotYetAnnounced) {
    // Cancel terminates the manager's worker state before the run, and Start clears the terminated
    // flag and the error.
    Manager->Cancel();
    Manager->SetGlobalPosition(0);
    TXProgress* root = Manager->Start("");
    EXPECT_FALSE(Manager->GetTerminated());
    EXPECT_EQ(Manager->GetError().Code, 0);
    root->SetPosition(400);
    Log.Lines.clear();
    // The first "x" differs from the empty section text of the run and is announced. The repeated
    // "x" and the unchanged style 0 are not.
    Manager->SetSectionText("x");
    Manager->SetSectionText("x");
    Manager->SetStyle(0);
    EXPECT_EQ(Log.Lines, (std::vector<std::string>{"S:x"})) << "unchanged values stay quiet";
}

TEST(ProgressGear, AnnouncementsDrivenOnAnotherThreadReachObserversOnTheMainThreadInOrder) {
    // With an engine, announcements are posted instead of delivered. They reach the log only while
    // this thread runs the event loop in RunUntil, which is why every recorded thread id is the
    // test thread's.
    auto* engine = XCreate<TXEngine>();
    std::unique_ptr<TXProgressGear> gear(XCreate<TXProgressGear>(engine));
    TProgressLog log;
    gear->Attach(ClassOf<TXProgressAspect>(), log.H());
    std::thread driver([&] {
        TXProgress* root = gear->Manager()->Start("Download");
        root->SetCount(4);
        for (int i = 0; i < 4; ++i)
            root->BeginStep()->EndSection();
        root->EndSection();
    });
    driver.join();
    EXPECT_TRUE(log.Lines.empty()) << "the driving thread never delivers";
    // The six lines are the section, the style and four steps of 250. The root's EndSection adds
    // nothing, because 1000 has already been announced.
    ASSERT_TRUE(RunUntil([&] { return log.Lines.size() == 6; }));
    EXPECT_EQ(log.Lines,
              (std::vector<std::string>{"S:Download", "Y0", "P250", "P500", "P750", "P1000"}));
    for (const uint32_t thread : log.Threads)
        EXPECT_EQ(thread, GetCurrentThreadId());
    // The gear is freed before the engine it posts to.
    gear.reset();
    engine->Free();
}

TEST(ProgressGear, AGearFreedBeforeDeliveryLeavesNothingBehind) {
    auto* engine = XCreate<TXEngine>();
    TProgressLog log;
    {
        std::unique_ptr<TXProgressGear> gear(XCreate<TXProgressGear>(engine));
        gear->Attach(ClassOf<TXProgressAspect>(), log.H());
        // This queues three announcements: the section, the style and the position 10 of 1000,
        // which is global 10.
        gear->Manager()->Start("x")->SetPosition(10);
        EXPECT_EQ(engine->Queue().Count(), 3);
    }
    // Freeing the gear removes its posted announcements from the engine's queue, so running the
    // loop afterwards delivers nothing.
    EXPECT_EQ(engine->Queue().Count(), 0);
    RunFor(20);
    EXPECT_TRUE(log.Lines.empty());
    engine->Free();
}

} // namespace
