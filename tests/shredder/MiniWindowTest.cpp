// The drop window with real widgets and real events sent to its window, so
// Qt itself picks the widget under the pointer: the bin picture and shape,
// drops, dragging, the double click, blinking, the stored position, the close
// query and the context menu.
#include "Shred.Dlgs.Mini.h"

#include "Platform.Files.h"
#include "Shred.Images.h"
#include "ShredAppTestSupport.h"
#include "XNimbra.VCL.Indicators.h"
#include "XNimbra.VCL.Shell.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QTimerEvent>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Window positions in failure messages as x,y rather than raw bytes.
static void PrintTo(const QPoint& point, std::ostream* out) {
    *out << point.x() << "," << point.y();
}

namespace {

// The window in the application around it; the shred list is a list of
// paths that the window's drops fill and whose size the bin shows.
class MiniWindow : public TShredAppEnvironment {
protected:
    void SetUp() override {
        TShredAppEnvironment::SetUp();
        Form.reset(XCreate<TShredMiniFrm>());
        Form->RowCount = [this] { return static_cast<int>(Rows.size()); };
        Form->OnAddPaths = [this](const std::vector<std::string>& paths) {
            Rows.insert(Rows.end(), paths.begin(), paths.end());
        };
    }
    void TearDown() override {
        Form.reset();
        TShredAppEnvironment::TearDown();
    }

    // Shows the window at left, top, well inside the screen.
    void ShowAt(int left, int top) {
        Ini().SetMiniLeft(left);
        Ini().SetMiniTop(top);
        Form->ShowAtStoredPosition(Ini());
        ASSERT_EQ(Form->pos(), QPoint(left, top));
    }

    // One real mouse event at a point of the window, routed by Qt to the
    // widget under it.
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        const QPointF local(at);
        QMouseEvent event(type, local, QPointF(Form->mapToGlobal(at)), button, held,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(Form->windowHandle(), &event);
    }
    // The pointer, at a fixed place on the screen, seen from where the
    // window is now.
    [[nodiscard]] QPoint Local(QPoint global) const { return global - Form->pos(); }

    // A drag from grab by travel: press, two moves, release, with the pointer
    // following the screen positions as the window moves under it.
    void Drag(QPoint grab, QPoint travel) {
        const QPoint start = Form->mapToGlobal(grab);
        Mouse(QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
        DragCursor = Form->cursor().shape();
        const QPoint half = start + travel / 2;
        Mouse(QEvent::MouseMove, Local(half), Qt::NoButton, Qt::LeftButton);
        const QPoint end = start + travel;
        Mouse(QEvent::MouseMove, Local(end), Qt::NoButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, Local(end), Qt::LeftButton, Qt::NoButton);
    }

    // A double click as Qt delivers it: press, release, press, double
    // click, release.
    void DoubleClick(QPoint at) {
        Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }

    // Files dragged from a file manager and dropped in the window's middle;
    // answers whether the drop was taken.
    bool DropFiles(const std::vector<std::string>& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& path : paths)
            urls.append(QUrl::fromLocalFile(QString::fromStdString(path)));
        data.setUrls(urls);
        const QPoint centre = Form->rect().center();
        QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Form->windowHandle(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Form->windowHandle(), &drop);
        return drop.isAccepted();
    }

    // One tick of the blink timer, as the running timer delivers it.
    void Tick() {
        QTimerEvent tick(Form->Timer1()->timerId());
        QCoreApplication::sendEvent(Form->Timer1(), &tick);
    }

    // The shown picture, its shape and what the window paints.
    void ExpectPicture(const QImage& expected) {
        ASSERT_NE(Form->BinGraphic(), nullptr);
        EXPECT_EQ(*Form->BinGraphic(), expected);
        EXPECT_EQ(Form->size(), expected.size());
        EXPECT_EQ(Form->mask(), ShapeFromAlpha(expected));
        const QImage painted = Form->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        int differing = 0;
        for (const QRect& run : ShapeFromAlpha(expected))
            for (int x = run.left(); x <= run.right(); ++x)
                if (painted.pixel(x, run.top()) != expected.pixel(x, run.top()))
                    ++differing;
        EXPECT_EQ(differing, 0);
    }

    std::unique_ptr<TShredMiniFrm> Form;
    std::vector<std::string> Rows;
    Qt::CursorShape DragCursor = Qt::ArrowCursor;
};

} // namespace

TEST_F(MiniWindow, IsABorderlessTopMostBinWithItsPartsAsDesigned) {
    TShredMiniFrm& form = *Form;
    EXPECT_EQ(form.windowTitle(), "MiniFrm");
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(form.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(form.size(), QSize(60, 60));

    EXPECT_EQ(form.ImageGreen()->geometry(), QRect(52, 24, 3, 3));
    EXPECT_TRUE(form.ImageGreen()->isHidden());
    EXPECT_EQ(form.ImageGreen()->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
              GreenLightImage().convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(form.ProgressBar()->geometry(), QRect(3, 28, 54, 10));
    EXPECT_EQ(form.ProgressBar()->Step(), 1);
    EXPECT_TRUE(form.ProgressBar()->isHidden());
    EXPECT_EQ(form.DropNotifier()->Target(), &form);
    EXPECT_TRUE(form.DropNotifier()->Enabled());
    EXPECT_EQ(form.DropNotifier()->Owner(), &form);
    EXPECT_EQ(form.Timer1()->interval(), 700);
    EXPECT_FALSE(form.Timer1()->isActive());
    EXPECT_FALSE(form.Dragging());
}

TEST_F(MiniWindow, TheBinIsFullExactlyWhileTheListHasRows) {
    Form->show();
    ExpectPicture(BinEmptyImage());
    EXPECT_EQ(Form->BinGraphic(), &Form->ImageEmpty());

    Rows = {"/tmp/a"};
    Form->UpdateBinImage();
    ExpectPicture(BinFullImage());
    EXPECT_EQ(Form->BinGraphic(), &Form->ImageFull());

    Rows.clear();
    Form->UpdateBinImage();
    ExpectPicture(BinEmptyImage());

    // Without anyone to ask, the list counts as empty.
    Rows = {"/tmp/a"};
    Form->RowCount = nullptr;
    Form->UpdateBinImage();
    EXPECT_EQ(Form->BinGraphic(), &Form->ImageEmpty());
}

TEST_F(MiniWindow, DroppedFilesGoToTheListAndFillTheBin) {
    TTempDir dir;
    const std::vector<std::string> paths = {WriteFile(dir.File("b.txt"), "b"),
                                            WriteFile(dir.File("a.txt"), "a")};
    ShowAt(100, 100);

    EXPECT_TRUE(DropFiles(paths));

    EXPECT_EQ(Rows, paths);
    EXPECT_EQ(Form->BinGraphic(), &Form->ImageFull());
}

TEST_F(MiniWindow, DraggingMovesTheWindowByThePointersTravel) {
    const struct {
        const char* Name;
        QPoint Grab;
    } cases[] = {{"the bin", QPoint(20, 45)}, {"the green light", QPoint(53, 25)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ShowAt(200, 150);
        // The light blinks: grab it while it is lit.
        if (Form->ImageGreen()->isHidden())
            Tick();
        ASSERT_TRUE(Form->ImageGreen()->isVisible());
        ASSERT_TRUE(Form->rect().contains(c.Grab));

        Drag(c.Grab, QPoint(37, -21));

        EXPECT_EQ(DragCursor, Qt::ClosedHandCursor);
        EXPECT_EQ(Form->pos(), QPoint(237, 129));
        EXPECT_FALSE(Form->Dragging());
        EXPECT_EQ(Form->cursor().shape(), Qt::PointingHandCursor);
    }
}

TEST_F(MiniWindow, OnlyTheLeftButtonDrags) {
    ShowAt(200, 150);
    Mouse(QEvent::MouseButtonPress, QPoint(20, 45), Qt::RightButton, Qt::RightButton);
    Mouse(QEvent::MouseMove, QPoint(50, 60), Qt::NoButton, Qt::RightButton);
    Mouse(QEvent::MouseButtonRelease, QPoint(50, 60), Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(Form->pos(), QPoint(200, 150));
    EXPECT_FALSE(Form->Dragging());
}

TEST_F(MiniWindow, ADoubleClickOpensAtOnceWithoutDragging) {
    QAction open(QStringLiteral("Open"));
    int opened = 0;
    QObject::connect(&open, &QAction::triggered, [&opened] { ++opened; });
    Form->SetMenuActions(&open, nullptr, nullptr, nullptr, nullptr, nullptr);
    ShowAt(200, 150);

    DoubleClick(QPoint(20, 45));

    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(Form->Dragging());
    EXPECT_EQ(Form->pos(), QPoint(200, 150));
    EXPECT_EQ(Form->cursor().shape(), Qt::PointingHandCursor);
    // Nothing of the double click is left over: the next press drags again.
    Drag(QPoint(20, 45), QPoint(10, 5));
    EXPECT_EQ(Form->pos(), QPoint(210, 155));
    EXPECT_EQ(opened, 1);
}

TEST_F(MiniWindow, TheLightBlinksOnlyWhileTheWindowIsShown) {
    EXPECT_FALSE(Form->Timer1()->isActive());
    ShowAt(100, 100);
    ASSERT_TRUE(Form->Timer1()->isActive());
    EXPECT_TRUE(Form->ImageGreen()->isHidden());

    Tick();
    EXPECT_TRUE(Form->ImageGreen()->isVisible());
    Tick();
    EXPECT_TRUE(Form->ImageGreen()->isHidden());

    Form->Hide();
    EXPECT_FALSE(Form->Timer1()->isActive());
    Form->Show();
    EXPECT_TRUE(Form->Timer1()->isActive());
}

TEST_F(MiniWindow, TheStoredPositionIsUsedUnlessItLiesPastTheRightOrBottomEdge) {
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const struct {
        const char* Name;
        QPoint Stored;
        QPoint Shown;
    } cases[] = {
        {"inside", QPoint(100, 80), QPoint(100, 80)},
        {"last fitting pixel", QPoint(screen.width() - 60, screen.height() - 60),
         QPoint(screen.width() - 60, screen.height() - 60)},
        {"past the right edge", QPoint(screen.width() - 59, 80), QPoint(screen.width() / 2, 80)},
        {"past the bottom edge", QPoint(100, screen.height() + 400),
         QPoint(100, screen.height() / 2)},
        {"left of and above the screen", QPoint(-30, -20), QPoint(-30, -20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Ini().SetMiniLeft(c.Stored.x());
        Ini().SetMiniTop(c.Stored.y());
        Form->ShowAtStoredPosition(Ini());
        EXPECT_TRUE(Form->isVisible());
        EXPECT_EQ(Form->pos(), c.Shown);
        // Showing stores nothing.
        EXPECT_EQ(Ini().MiniLeft(), c.Stored.x());
        Form->Hide();
    }
}

TEST_F(MiniWindow, ShowingEndsADragAndShowsTheListsState) {
    ShowAt(100, 100);
    Mouse(QEvent::MouseButtonPress, QPoint(20, 45), Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(Form->Dragging());
    Form->Hide();
    Rows = {"/tmp/a"};

    Form->ShowAtStoredPosition(Ini());

    EXPECT_FALSE(Form->Dragging());
    EXPECT_EQ(Form->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(Form->BinGraphic(), &Form->ImageFull());
}

TEST_F(MiniWindow, StorePositionTakesTheWindowsCorner) {
    ShowAt(100, 100);
    Drag(QPoint(20, 45), QPoint(-15, 33));
    // Dragging alone stores nothing.
    EXPECT_EQ(Ini().MiniLeft(), 100);

    Form->StorePosition(Ini());

    EXPECT_EQ(Ini().MiniLeft(), 85);
    EXPECT_EQ(Ini().MiniTop(), 133);
}

TEST_F(MiniWindow, ClosingStoresAndSavesThePositionAndLetsGoOfDrops) {
    StartWizard();
    ShowAt(140, 90);
    Drag(QPoint(20, 45), QPoint(7, 8));

    // The close box (Alt+F4 on the focused window).
    Form->windowHandle()->close();

    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Form->DropNotifier()->Target(), nullptr);
    EXPECT_EQ(Ini().MiniLeft(), 147);
    EXPECT_EQ(Ini().MiniTop(), 98);
    TXShredIni stored;
    ASSERT_TRUE(stored.LoadFromFile(SettingsFile()));
    EXPECT_EQ(stored.MiniLeft(), 147);
    EXPECT_EQ(stored.MiniTop(), 98);
}

TEST_F(MiniWindow, ClosingAHiddenWindowStoresNothing) {
    StartWizard();
    Ini().SetMiniLeft(5);
    Form->move(300, 300);

    EXPECT_TRUE(Form->Close());

    EXPECT_EQ(Ini().MiniLeft(), 5);
    EXPECT_FALSE(FileExists(SettingsFile()));
    EXPECT_EQ(Form->DropNotifier()->Target(), nullptr);
}

TEST_F(MiniWindow, ShownAgainAfterClosingItTakesDropsAgain) {
    ShowAt(100, 100);
    ASSERT_TRUE(Form->Close());
    ASSERT_EQ(Form->DropNotifier()->Target(), nullptr);

    Form->ShowAtStoredPosition(Ini());

    EXPECT_TRUE(DropFiles({"/tmp/a"}));
    EXPECT_EQ(Rows, std::vector<std::string>{"/tmp/a"});
}

TEST_F(MiniWindow, TheContextMenuHoldsTheMainWindowsCommandsInOrder) {
    QAction open(QStringLiteral("Open"));
    QAction shred(QStringLiteral("Shred Listed Files"));
    QAction viewLog(QStringLiteral("View Log"));
    QAction help(QStringLiteral("Help"));
    QAction about(QStringLiteral("About"));
    QAction exit(QStringLiteral("Exit"));
    // Set twice: the menu is built anew, not appended to.
    Form->SetMenuActions(&open, &shred, &viewLog, &help, &about, &exit);
    Form->SetMenuActions(&open, &shred, &viewLog, &help, &about, &exit);

    std::vector<std::string> entries;
    for (const QAction* action : Form->PopupMenu1()->actions())
        entries.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    EXPECT_EQ(entries, (std::vector<std::string>{"Open", "-", "Shred Listed Files", "-", "View Log",
                                                 "-", "Help", "About", "-", "Exit"}));
    // The entries follow their actions' captions.
    about.setText(QStringLiteral("About..."));
    EXPECT_EQ(Form->PopupMenu1()->actions()[7]->text(), "About...");

    ShowAt(100, 100);
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(20, 45),
                              Form->mapToGlobal(QPoint(20, 45)));
    QCoreApplication::sendEvent(Form.get(), &request);
    EXPECT_TRUE(Form->PopupMenu1()->isVisible());
    Form->PopupMenu1()->hide();
}

// The light lies on the bin, inside the window's shape, and is drawn there
// while it is lit: every one of its pixels is inside the mask, and a picture
// of the window shows its colours when lit and the dark socket when not.
TEST_F(MiniWindow, TheGreenLightIsInsideTheWindowAndPaintedWhileItBlinks) {
    ShowAt(100, 100);
    for (const bool full : {false, true}) {
        Rows.assign(full ? 1 : 0, "row");
        Form->UpdateBinImage();
        const QRegion shape = Form->mask();
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_TRUE(shape.contains(TShredMiniFrm::GreenLightPos + QPoint(x, y)))
                    << "full " << full << " at " << x << "," << y;

        const QImage light = GreenLightImage().convertToFormat(QImage::Format_RGB32);
        if (Form->ImageGreen()->isHidden())
            Tick();
        ASSERT_TRUE(Form->ImageGreen()->isVisible());
        QImage lit = Form->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(lit.pixel(TShredMiniFrm::GreenLightPos + QPoint(x, y)), light.pixel(x, y))
                    << x << "," << y;
        Tick();
        ASSERT_TRUE(Form->ImageGreen()->isHidden());
        const QImage dark = Form->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPoint centre = TShredMiniFrm::GreenLightPos + QPoint(1, 1);
        EXPECT_NE(dark.pixel(centre), light.pixel(1, 1));
        EXPECT_EQ(qAlpha(Form->BinGraphic()->pixel(centre)), 255);
        EXPECT_EQ(dark.pixel(centre),
                  Form->BinGraphic()->convertToFormat(QImage::Format_RGB32).pixel(centre));
    }
}

// Task bars, window lists and pagers leave the bin out; the main window
// stands for the program there.
TEST_F(MiniWindow, IsAToolWindow) {
    EXPECT_EQ(Form->windowType(), Qt::Tool);
}
