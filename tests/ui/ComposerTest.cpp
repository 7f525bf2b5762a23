// The composer's pen, new lines and finish, its link labels, and the frame
// base's scaling and alignment.
#include "XNimbra.VCL.Composer.h"

#include "DialogTestSupport.h"
#include "XCommandFr.h"
#include "XNimbra.VCL.Frames.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class TLinkLog : public TObject {
    X_CLASS(TLinkLog, TObject)
public:
    void Clicked(const std::string& target) { Targets.push_back(target); }
    std::vector<std::string> Targets;
};

// A window > frame (aligned to the top) > box (filling the frame, 6 down) >
// inner host (filling the box, 4 down): the chain Finish walks up.
struct THostChain {
    THostChain() {
        Window.resize(400, 300);
        Frame = new TXCustomFrame(&Window, QSize(400, 50));
        SetAlign(Frame, TXAlign::alTop);
        Box = new QGroupBox(Frame);
        SetAlign(Box, TXAlign::alClient);
        Frame->SetPadding(QMargins(0, 6, 0, 0));
        Host = new QWidget(Box);
        SetAlign(Host, TXAlign::alClient);
        RealignChildren(Box, QMargins(0, 4, 0, 0));
    }
    QWidget Window;
    TXCustomFrame* Frame;
    QGroupBox* Box;
    QWidget* Host;
};

} // namespace

// Begin sets the pen to (66, 15); each label is put at the pen and the pen then moves right by
// that label's width. With one row, the extent equals the pen's x.
TEST(ComposerTest, ItemsArePlacedAtThePenWhichMovesRightByTheirWidth) {
    QWidget host;
    TXComposer composer;
    composer.Begin(&host, QPoint(66, 15));
    const QFont font = MessageFont();
    QLabel* first = composer.AddLabel(QStringLiteral("Tavrin"), font);
    QLabel* second = composer.AddLabel(QStringLiteral(" File Shredder"), font);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->pos(), QPoint(66, 15));
    EXPECT_EQ(first->parentWidget(), &host);
    EXPECT_EQ(second->pos(), QPoint(66 + first->width(), 15));
    EXPECT_EQ(composer.Pen(), QPoint(66 + first->width() + second->width(), 15));
    EXPECT_EQ(composer.Extent(), composer.Pen().x());
    // A label is at least as wide as its text's horizontal advance in the font it was given.
    EXPECT_GE(first->width(), QFontMetrics(font).horizontalAdvance(QStringLiteral("Tavrin")));
}

TEST(ComposerTest, NewLinesGoBackToTheStartColumnAndDownByScaledSteps) {
    // At 144 pixels per inch every step is one and a half times its design
    // size, rounded; a step given in pixels is not scaled.
    const TScreenScale scale(144);
    // Down is how far the step should move the pen below the row it was on.
    struct TCase {
        const char* Name;
        std::function<void(TXComposer&)> Step;
        int32_t Down;
    };
    // At the scale of 144, NewLine's 23 is 15 × 1.5 = 22.5 rounded up, and NewLine5's 8 is 7.5
    // rounded up. NewLineBy(7) stays at 7 because it is not scaled.
    const std::vector<TCase> cases{
        {"NewLine", [](TXComposer& c) { c.NewLine(); }, 23},
        {"NewLine1", [](TXComposer& c) { c.NewLine1(); }, 2},
        {"NewLine5", [](TXComposer& c) { c.NewLine5(); }, 8},
        {"NewLine8", [](TXComposer& c) { c.NewLine8(); }, 12},
        {"NewLine20", [](TXComposer& c) { c.NewLine20(); }, 30},
        {"NewLineBy 7", [](TXComposer& c) { c.NewLineBy(7); }, 7},
    };
    QWidget host;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets a fresh composer starting at (10, 20). The label moves the pen right
        // first, so the expected x of 10 shows that a new line goes back to the start column.
        TXComposer composer;
        composer.Begin(&host, QPoint(10, 20));
        (void)composer.AddLabel(QStringLiteral("text"), MessageFont());
        c.Step(composer);
        EXPECT_EQ(composer.Pen(), QPoint(10, 20 + c.Down));
    }
}

// The extent keeps the widest row's right edge: 5 plus the first row's width, even after a shorter
// second row leaves the pen further left.
TEST(ComposerTest, TheExtentIsTheWidestRow) {
    QWidget host;
    TXComposer composer;
    composer.Begin(&host, QPoint(5, 5));
    QLabel* wide = composer.AddLabel(QStringLiteral("a rather wide first row"), MessageFont());
    composer.NewLine();
    (void)composer.AddLabel(QStringLiteral("short"), MessageFont());
    EXPECT_EQ(composer.Extent(), 5 + wide->width());
    EXPECT_LT(composer.Pen().x(), composer.Extent());
}

// Reset deletes the labels it made, so the QPointer goes null. The pen returns to the Begin point
// and the extent returns to the start x of 66.
TEST(ComposerTest, ResetAndBeginRemoveTheItems) {
    QWidget host;
    TXComposer composer;
    composer.Begin(&host, QPoint(66, 15));
    const QPointer<QLabel> item = composer.AddLabel(QStringLiteral("gone"), MessageFont());
    composer.NewLine();
    composer.Reset();
    EXPECT_TRUE(item.isNull());
    EXPECT_TRUE(composer.Items().empty());
    EXPECT_EQ(composer.Pen(), QPoint(66, 15));
    EXPECT_EQ(composer.Extent(), 66);

    const QPointer<QLabel> again = composer.AddLabel(QStringLiteral("again"), MessageFont());
    QWidget other;
    // A new Begin on another host also deletes the items made for the previous host and starts the
    // pen at the new point.
    composer.Begin(&other, QPoint(1, 2));
    EXPECT_TRUE(again.isNull());
    EXPECT_EQ(composer.Host(), &other);
    EXPECT_EQ(composer.Pen(), QPoint(1, 2));
}

// Without Begin there is no host: both adders return null and Finish leaves the item list empty.
TEST(ComposerTest, WithoutAHostNothingIsAdded) {
    TXComposer composer;
    EXPECT_EQ(composer.AddLabel(QStringLiteral("x"), MessageFont()), nullptr);
    EXPECT_EQ(composer.AddLink(QStringLiteral("x"), "t", MessageFont()), nullptr);
    composer.Finish();
    EXPECT_TRUE(composer.Items().empty());
}

// Box and Host fill their parents, so Finish sizes the frame aligned to the top. Its height is the
// frame's top padding (6), plus the host's offset in the box (4), plus the pen's y: 15 + 15
// (NewLine) + 20 + 100 = 150.
TEST(ComposerTest, FinishGivesTheFirstWidgetNotFillingItsParentTheTopsPlusThePen) {
    THostChain chain;
    TXComposer composer;
    composer.Begin(chain.Host, QPoint(66, 15));
    composer.NewLine();
    composer.NewLine20();
    composer.NewLineBy(100);
    composer.Finish();
    // The box's top (6) and the host's (4) above the pen's 15 + 15 + 20 + 100.
    EXPECT_EQ(chain.Frame->height(), 6 + 4 + 150);
    // The window above the frame is left alone.
    EXPECT_EQ(chain.Window.height(), 300);
}

// Without the minimum, the frame's height would be 6 + 4 + 15 = 25. The minimum of 80 wins.
TEST(ComposerTest, FinishKeepsToTheWidgetsMinimumHeight) {
    THostChain chain;
    chain.Frame->setMinimumHeight(80);
    TXComposer composer;
    composer.Begin(chain.Host, QPoint(66, 15));
    composer.Finish();
    EXPECT_EQ(chain.Frame->height(), 80);
}

// This host fills nothing, so it gets the pen's y as its height: 15 plus NewLine's 15 gives 30.
TEST(ComposerTest, AHostThatDoesNotFillItsParentGetsThePenAsItsHeight) {
    QWidget window;
    auto* host = new QWidget(&window);
    host->resize(100, 10);
    TXComposer composer;
    composer.Begin(host, QPoint(0, 15));
    composer.NewLine();
    composer.Finish();
    EXPECT_EQ(host->height(), 30);
}

// Only a left click passes the link's target to OnLinkClick. The right click before it must leave
// the log empty.
TEST(ComposerTest, ALeftClickOnALinkReportsItsTarget) {
    QWidget host;
    host.resize(300, 100);
    TXComposer composer;
    TLinkLog log;
    composer.OnLinkClick = MethodOf<&TLinkLog::Clicked>(&log);
    composer.Begin(&host, QPoint(10, 10));
    (void)composer.AddLabel(QStringLiteral("Made by "), MessageFont());
    TXLinkLabel* link =
        composer.AddLink(QStringLiteral("Tavrin"), "https://example.org/", MessageFont());
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->font().underline());
    host.show();
    QTest::mouseClick(link, Qt::RightButton);
    EXPECT_TRUE(log.Targets.empty());
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(log.Targets, std::vector<std::string>{"https://example.org/"});
}

// --- The frame base ---------------------------------------------------------------------

TEST(FrameTest, ScalingMultipliesSizesPaddingAndChildren) {
    // Before scaling, the filling child takes the frame less its padding: 360 − 6 − 6 = 348 wide
    // and 80 − 6 − 3 = 71 high, starting at (6, 6).
    QWidget window;
    auto* frame = new TXCustomFrame(&window, QSize(360, 80));
    frame->setMinimumHeight(80);
    frame->SetPadding(QMargins(6, 6, 6, 3));
    auto* free = new QWidget(frame);
    free->setGeometry(12, 20, 32, 32);
    free->setMinimumSize(32, 32);
    auto* filling = new QWidget(frame);
    SetAlign(filling, TXAlign::alClient);
    frame->Realign();
    EXPECT_EQ(filling->geometry(), QRect(6, 6, 348, 71));

    // Scaling by 144 multiplies each value by 1.5 and rounds. The bottom padding of 3 becomes 4.5,
    // which rounds to 5. So the filling child becomes 540 − 18 = 522 by 120 − 9 − 5 = 106.
    // DesignSize still reports the unscaled 360 × 80.
    frame->ScaleBy(144);
    EXPECT_EQ(frame->PixelsPerInch(), 144);
    EXPECT_EQ(frame->size(), QSize(540, 120));
    EXPECT_EQ(frame->minimumHeight(), 120);
    EXPECT_EQ(frame->Padding(), QMargins(9, 9, 9, 5));
    EXPECT_EQ(free->geometry(), QRect(18, 30, 48, 48));
    EXPECT_EQ(free->minimumSize(), QSize(48, 48));
    EXPECT_EQ(filling->geometry(), QRect(9, 9, 522, 106));
    EXPECT_EQ(frame->DesignSize(), QSize(360, 80));
}

// Top rows stack down from the parent's top and bottom rows stack up from its bottom. The client
// child gets the space left between them, and the side margins narrow each of them.
TEST(FrameTest, RealignStacksTopAndBottomRowsAndFillsTheRest) {
    QWidget parent;
    parent.resize(200, 100);
    auto* top = new QWidget(&parent);
    top->resize(10, 20);
    SetAlign(top, TXAlign::alTop);
    auto* bottom = new QWidget(&parent);
    bottom->resize(10, 30);
    SetAlign(bottom, TXAlign::alBottom);
    auto* hidden = new QWidget(&parent);
    hidden->resize(10, 15);
    SetAlign(hidden, TXAlign::alTop);
    hidden->hide();
    auto* rest = new QWidget(&parent);
    SetAlign(rest, TXAlign::alClient);
    auto* placed = new QWidget(&parent);
    placed->setGeometry(1, 2, 3, 4);

    // With margins of 5 on each side, the width is 200 − 10 = 190. The bottom row sits at 100 − 30
    // = 70, and the client fills from 20 to 70, so it is 50 high. The hidden top row takes no
    // space, and the unaligned child keeps its geometry.
    RealignChildren(&parent, QMargins(5, 0, 5, 0));
    EXPECT_EQ(top->geometry(), QRect(5, 0, 190, 20));
    EXPECT_EQ(bottom->geometry(), QRect(5, 70, 190, 30));
    EXPECT_EQ(rest->geometry(), QRect(5, 20, 190, 50));
    EXPECT_EQ(placed->geometry(), QRect(1, 2, 3, 4));
    EXPECT_EQ(AlignOf(placed), TXAlign::alNone);
}
