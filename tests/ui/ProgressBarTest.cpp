// The progress bar's range and stepping, its normal painting, and the
// marquee painting of its style hook (the hook's timer is driven by hand).

#include "XNimbra.VCL.Indicators.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QProgressBar>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ProgressBar, StartsAsThePlatformsBar) {
    TXProgressBar bar;
    EXPECT_EQ(bar.Min(), 0);
    EXPECT_EQ(bar.Max(), 100);
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(bar.Step(), 10);
    EXPECT_EQ(bar.Style(), TProgressBarStyle::pbstNormal);
    EXPECT_FALSE(bar.isTextVisible());
}

TEST(ProgressBar, StepItAddsTheStepAndStartsOverPastTheEnds) {
    struct TCase {
        int32_t Min, Max, Position, Step, Expected;
    };
    const std::vector<TCase> cases = {
        {0, 100, 0, 10, 10}, {0, 10, 9, 1, 10}, {0, 10, 10, 1, 1},    {0, 10, 8, 5, 3},
        {0, 10, 1, -3, 8},   {5, 5, 5, 1, 5},   {-10, 10, -5, 10, 5}, {0, 10, 10, 20, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.Min << ".." << c.Max << " at " << c.Position << " step " << c.Step);
        TXProgressBar bar;
        bar.SetMax(c.Max);
        bar.SetMin(c.Min);
        bar.SetPosition(c.Position);
        bar.SetStep(c.Step);
        bar.StepIt();
        EXPECT_EQ(bar.Position(), c.Expected);
        EXPECT_EQ(bar.value(), c.Expected);
    }
}

TEST(ProgressBar, OneStepPerEntryFillsTheBar) {
    TXProgressBar bar;
    bar.SetMax(7);
    bar.SetStep(1);
    for (int entry = 0; entry < 7; ++entry)
        bar.StepIt();
    EXPECT_EQ(bar.Position(), 7);
    EXPECT_EQ(bar.value(), bar.maximum());
}

TEST(ProgressBar, PositionStaysWithinTheRange) {
    TXProgressBar bar;
    bar.SetPosition(150);
    EXPECT_EQ(bar.Position(), 100);
    bar.SetPosition(-5);
    EXPECT_EQ(bar.Position(), 0);

    bar.SetPosition(80);
    bar.SetMax(50);
    EXPECT_EQ(bar.Position(), 50);
    bar.SetMin(60);
    EXPECT_EQ(bar.Max(), 60);
    EXPECT_EQ(bar.Position(), 60);

    bar.StepBy(-1000);
    EXPECT_EQ(bar.Position(), 60);
}

// A long step shown while it runs: part of the next step is filled on
// screen, Position stays, and any change of the position clears it.
TEST(ProgressBar, APartialStepShowsWithoutMovingThePosition) {
    TXProgressBar bar;
    bar.SetMax(4);
    bar.SetPosition(1);
    bar.SetPartial(40);
    EXPECT_EQ(bar.Position(), 1);
    EXPECT_EQ(bar.Partial(), 40);
    EXPECT_DOUBLE_EQ(double(bar.value() - bar.minimum()) / (bar.maximum() - bar.minimum()),
                     1.4 / 4);
    bar.SetPartial(250); // clamped to a whole step
    EXPECT_EQ(bar.Partial(), 100);
    bar.StepBy(1);
    EXPECT_EQ(bar.Partial(), 0);
    EXPECT_EQ(bar.value(), 2);
    EXPECT_EQ(bar.maximum(), 4);
    bar.SetPosition(4);
    bar.SetPartial(50); // nothing after the last step
    EXPECT_EQ(bar.Partial(), 0);
    EXPECT_EQ(bar.value(), 4);
}

TEST(ProgressBar, AnEmptyRangeShowsAnEmptyBarNotABusyOne) {
    TXProgressBar bar;
    bar.SetMax(0);
    EXPECT_NE(bar.minimum(), bar.maximum());
    EXPECT_EQ(bar.value(), bar.minimum());
}

TEST(ProgressBar, NormalStylePaintsAsQtsBar) {
    TXProgressBar bar;
    bar.SetMax(8);
    bar.SetPosition(3);
    bar.resize(160, 20);
    QProgressBar plain;
    plain.setRange(0, 8);
    plain.setValue(3);
    plain.setTextVisible(false);
    plain.resize(160, 20);

    EXPECT_EQ(bar.grab().toImage(), plain.grab().toImage());
}

class MarqueeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Bar.resize(200, 20);
        Bar.show();
        Bar.SetStyle(TProgressBarStyle::pbstMarquee);
        // Paints queued by showing the bar advance the counter too; let them
        // happen first.
        QCoreApplication::processEvents();
    }

    TXProgressBar Bar;
};

TEST_F(MarqueeTest, TimerRepaintsEvery200ms) {
    EXPECT_TRUE(Bar.StyleHook().Active());
    EXPECT_TRUE(Bar.StyleHook().Timer().isActive());
    EXPECT_EQ(Bar.StyleHook().Timer().interval(), 200);
}

TEST_F(MarqueeTest, EachPaintMovesOneTenthAlongAndWrapsFromNineToZero) {
    TXProgressBarStyleHook& hook = Bar.StyleHook();
    while (hook.ChunkCounter() != 0)
        hook.TimerTick();

    std::vector<QRect> chunks;
    for (int tick = 0; tick < 10; ++tick) {
        EXPECT_EQ(hook.ChunkCounter(), tick);
        hook.TimerTick();
        chunks.push_back(hook.LastChunk());
    }
    EXPECT_EQ(hook.ChunkCounter(), 0);

    const int width = chunks[0].width();
    EXPECT_NEAR(width, Bar.width() / 10, 2);
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(chunks[static_cast<size_t>(i)].left(), chunks[0].left() + i * width);
    hook.TimerTick();
    EXPECT_EQ(hook.LastChunk(), chunks[0]);
    EXPECT_EQ(hook.ChunkCounter(), 1);
}

TEST_F(MarqueeTest, TimerStopsWhileHiddenAndInNormalStyle) {
    TXProgressBarStyleHook& hook = Bar.StyleHook();
    Bar.hide();
    hook.TimerTick();
    EXPECT_FALSE(hook.Timer().isActive());

    // Shown again, the marquee moves on again.
    Bar.show();
    EXPECT_TRUE(hook.Timer().isActive());

    Bar.SetStyle(TProgressBarStyle::pbstNormal);
    EXPECT_FALSE(hook.Active());
    EXPECT_FALSE(hook.Timer().isActive());
    const int counter = hook.ChunkCounter();
    Bar.repaint();
    EXPECT_EQ(hook.ChunkCounter(), counter);
}

} // namespace

namespace {

// Forms set their controls by published property, through the TObject part
// of a class that is a Qt widget first.
TEST(ProgressBar, FormsSetItByItsPublishedProperties) {
    TXProgressBar bar;
    SetOrdProp(&bar, "Max", 8);
    SetOrdProp(&bar, "Step", 1);
    SetEnumProp(&bar, "Style", "pbstMarquee");

    EXPECT_EQ(bar.Max(), 8);
    EXPECT_EQ(bar.maximum(), 8);
    EXPECT_EQ(bar.Step(), 1);
    EXPECT_TRUE(bar.StyleHook().Active());
}

} // namespace
