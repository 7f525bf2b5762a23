// The drop-files notifier with real widgets: drag and drop events are sent to
// the top-level window, so Qt itself picks the widget that accepts drops, as
// it does for a drag from a file manager.

#include "XNimbra.VCL.Lists.h"
#include "XNimbra.VCL.Shell.h"

#include "DragSourceSupport.h"
#include "Platform.Application.h"
#include "Platform.Exceptions.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

class TDropRecorder : public TObject {
public:
    void Dropped(TObject* sender, TStringList* files) {
        Senders.push_back(sender);
        std::vector<std::string> paths;
        for (int i = 0; i < files->Count(); ++i)
            paths.push_back(files->Strings(i));
        Calls.push_back(paths);
        if (FreeOnDrop)
            FreeOnDrop->reset();
        if (ClearTargetOnDrop)
            ClearTargetOnDrop->SetTarget(nullptr);
        if (Raise)
            throw EInvalidOperation("handler failed");
    }
    void Error(TObject*, std::exception_ptr) { ++Errors; }

    std::vector<std::vector<std::string>> Calls;
    std::vector<TObject*> Senders;
    std::unique_ptr<TXShellDropFilesNotifier>* FreeOnDrop = nullptr;
    TXShellDropFilesNotifier* ClearTargetOnDrop = nullptr;
    bool Raise = false;
    int Errors = 0;
};

std::unique_ptr<QMimeData> FileDrag(const std::vector<std::string>& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const std::string& path : paths)
        urls.append(QUrl::fromLocalFile(QString::fromStdString(path)));
    data->setUrls(urls);
    return data;
}

constexpr Qt::DropActions CopyOrMove = Qt::CopyAction | Qt::MoveAction;

// A window with two side-by-side children, either of which can be the
// notifier's target.
class DropFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Window.resize(400, 200);
        Left = new QWidget(&Window);
        Left->setGeometry(0, 0, 200, 200);
        Right = new QWidget(&Window);
        Right->setGeometry(200, 0, 200, 200);
        Window.show();
        Notifier = std::make_unique<TXShellDropFilesNotifier>();
        Notifier->OnDropFiles = MethodOf<&TDropRecorder::Dropped>(&Recorder);
    }

    static QPoint CentreOf(const QWidget* widget) { return widget->geometry().center(); }

    // A drag enters the window at point; answers whether the widget under it
    // accepts (false: the no-drop cursor).
    bool Enter(QPoint point, const QMimeData& data, Qt::DropActions actions = CopyOrMove) {
        QDragEnterEvent event(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Window.windowHandle(), &event);
        return event.isAccepted();
    }
    void Leave() {
        QDragLeaveEvent event;
        QCoreApplication::sendEvent(Window.windowHandle(), &event);
    }
    // A whole drag and drop at point; answers whether the drop was taken. A
    // refused drag ends with the leave, as it does when the user lets go over
    // the no-drop cursor.
    bool DragAndDrop(QPoint point, const QMimeData& data, Qt::DropActions actions = CopyOrMove) {
        if (!Enter(point, data, actions)) {
            Leave();
            return false;
        }
        QDropEvent event(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Window.windowHandle(), &event);
        LastDropAction = event.dropAction();
        return event.isAccepted();
    }

    QWidget Window;
    QWidget* Left = nullptr;
    QWidget* Right = nullptr;
    TDropRecorder Recorder;
    std::unique_ptr<TXShellDropFilesNotifier> Notifier;
    Qt::DropAction LastDropAction = Qt::IgnoreAction;
};

TEST_F(DropFilesTest, ThreeFilesAndAFolderArriveAsOneCallInTheGivenOrder) {
    TTempDir dir;
    const std::vector<std::string> paths = {WriteFile(dir.File("c.txt"), "c"), dir.File("folder"),
                                            WriteFile(dir.File("a.txt"), "a"),
                                            WriteFile(dir.File("b.txt"), "b")};
    std::filesystem::create_directory(paths[1]);
    Notifier->SetTarget(Left);

    EXPECT_TRUE(Left->acceptDrops());
    EXPECT_TRUE(DragAndDrop(CentreOf(Left), *FileDrag(paths)));

    ASSERT_EQ(Recorder.Calls.size(), 1u);
    EXPECT_EQ(Recorder.Calls[0], paths);
    EXPECT_EQ(Recorder.Senders[0], Notifier.get());
    // Taken as a copy: the drag source must not delete what it dragged.
    EXPECT_EQ(LastDropAction, Qt::CopyAction);
}

TEST_F(DropFilesTest, PathsAreTheFileNamesBytesAndOnlyLocalFilesCount) {
    QMimeData data;
    // A folder with its trailing '/', a name that is not UTF-8, a web address,
    // a file on another host and one on this host by name.
    data.setData("text/uri-list", "file:///tmp/dir/\r\n"
                                  "file:///tmp/x%FFy\r\n"
                                  "http://example.com/a\r\n"
                                  "file://otherhost/share/f\r\n"
                                  "file://localhost/tmp/l\r\n");
    Notifier->SetTarget(Left);

    EXPECT_TRUE(DragAndDrop(CentreOf(Left), data));

    ASSERT_EQ(Recorder.Calls.size(), 1u);
    EXPECT_EQ(Recorder.Calls[0], (std::vector<std::string>{"/tmp/dir/", "/tmp/x\xFFy", "/tmp/l"}));
}

TEST_F(DropFilesTest, DragsWithoutFilesOrThatOnlyMoveAreRefused) {
    Notifier->SetTarget(Left);
    QMimeData text;
    text.setText("not a file");
    QMimeData web;
    web.setUrls({QUrl("http://example.com/a")});

    EXPECT_FALSE(DragAndDrop(CentreOf(Left), text));
    EXPECT_FALSE(DragAndDrop(CentreOf(Left), web));
    EXPECT_FALSE(DragAndDrop(CentreOf(Left), *FileDrag({"/tmp/a"}), Qt::MoveAction));
    EXPECT_TRUE(Recorder.Calls.empty());
}

TEST_F(DropFilesTest, DisabledTargetShowsNoDropAndGetsNoCall) {
    Notifier->SetTarget(Left);
    Notifier->SetEnabled(false);
    const auto data = FileDrag({"/tmp/a"});

    EXPECT_FALSE(Left->acceptDrops());
    EXPECT_FALSE(DragAndDrop(CentreOf(Left), *data));
    // Even a drop that reaches the widget directly is left to the widget.
    QDropEvent drop(QPointF(10, 10), CopyOrMove, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Left, &drop);
    EXPECT_TRUE(Recorder.Calls.empty());

    Notifier->SetEnabled(true);
    EXPECT_TRUE(DragAndDrop(CentreOf(Left), *data));
    EXPECT_EQ(Recorder.Calls.size(), 1u);
}

TEST_F(DropFilesTest, ChangingTheTargetMovesTheAcceptance) {
    const auto data = FileDrag({"/tmp/a"});
    Notifier->SetTarget(Left);
    Notifier->SetTarget(Right);

    EXPECT_FALSE(Left->acceptDrops());
    EXPECT_TRUE(Right->acceptDrops());
    EXPECT_FALSE(DragAndDrop(CentreOf(Left), *data));
    EXPECT_TRUE(Recorder.Calls.empty());
    EXPECT_TRUE(DragAndDrop(CentreOf(Right), *data));
    EXPECT_EQ(Recorder.Calls.size(), 1u);
}

TEST_F(DropFilesTest, DestroyedTargetIsForgotten) {
    const auto data = FileDrag({"/tmp/a"});
    Notifier->SetTarget(Left);

    delete Left;
    Left = nullptr;

    EXPECT_EQ(Notifier->Target(), nullptr);
    // Still usable, and nothing of the old target is touched again.
    Notifier->SetEnabled(false);
    Notifier->SetEnabled(true);
    Notifier->SetTarget(Right);
    EXPECT_TRUE(DragAndDrop(CentreOf(Right), *data));
    EXPECT_EQ(Recorder.Calls.size(), 1u);
    Notifier.reset();
}

TEST_F(DropFilesTest, DestroyedNotifierGivesTheTargetBackAsItWas) {
    // A widget that accepted drops for its own purposes keeps doing so.
    struct TCase {
        bool OwnAcceptDrops;
        bool Enabled;
    };
    for (const TCase& c : {TCase{false, true}, TCase{true, true}, TCase{true, false}}) {
        SCOPED_TRACE(testing::Message() << "own " << c.OwnAcceptDrops << " enabled " << c.Enabled);
        auto notifier = std::make_unique<TXShellDropFilesNotifier>();
        notifier->OnDropFiles = MethodOf<&TDropRecorder::Dropped>(&Recorder);
        Left->setAcceptDrops(c.OwnAcceptDrops);
        notifier->SetEnabled(c.Enabled);
        notifier->SetTarget(Left);
        EXPECT_EQ(Left->acceptDrops(), c.Enabled || c.OwnAcceptDrops);

        notifier.reset();

        EXPECT_EQ(Left->acceptDrops(), c.OwnAcceptDrops);
        // The widget's own handling (which refuses) decides again.
        EXPECT_FALSE(DragAndDrop(CentreOf(Left), *FileDrag({"/tmp/a"})));
    }
    EXPECT_TRUE(Recorder.Calls.empty());
}

TEST_F(DropFilesTest, ListViewTargetTakesDropsOnItsRows) {
    auto* view = new TXListView(&Window);
    view->setGeometry(Right->geometry());
    view->AddColumn("Path", 100);
    view->show();
    Notifier->SetTarget(view);

    EXPECT_TRUE(DragAndDrop(CentreOf(view), *FileDrag({"/tmp/a", "/tmp/b"})));

    ASSERT_EQ(Recorder.Calls.size(), 1u);
    EXPECT_EQ(Recorder.Calls[0], (std::vector<std::string>{"/tmp/a", "/tmp/b"}));
}

// A Qt-based file manager offers its item model's data before the files'
// URLs. Over a list's rows the notifier reads the URLs alone; the list's own
// item drop, which would turn the model data into rows, never runs.
TEST_F(DropFilesTest, AListViewTargetReadsOnlyTheUriListOfAFileManagersDrag) {
    auto* view = new TXListView(&Window);
    view->setGeometry(Right->geometry());
    view->AddColumn("Path", 100);
    view->show();
    Notifier->SetTarget(view);
    const QPoint overRows = view->viewport()->mapTo(&Window, view->viewport()->rect().center());
    ASSERT_EQ(view->childAt(view->mapFrom(&Window, overRows)), view->viewport());

    EXPECT_TRUE(DragAndDrop(overRows, *FileManagerData({"/tmp/a", "/tmp/b"})));
    ASSERT_EQ(Recorder.Calls.size(), 1u);
    EXPECT_EQ(Recorder.Calls[0], (std::vector<std::string>{"/tmp/a", "/tmp/b"}));
    EXPECT_EQ(LastDropAction, Qt::CopyAction);
    EXPECT_EQ(view->topLevelItemCount(), 0);

    // The model data alone is not a file drag: refused, nothing inserted.
    QMimeData modelOnly;
    modelOnly.setData(ItemModelMimeType, ItemModelData("a.txt"));
    EXPECT_FALSE(DragAndDrop(overRows, modelOnly));
    EXPECT_EQ(view->topLevelItemCount(), 0);
    // Nor does the list take it once the notifier is gone.
    Notifier->SetTarget(nullptr);
    EXPECT_FALSE(DragAndDrop(overRows, *FileManagerData({"/tmp/a"})));
    EXPECT_EQ(view->topLevelItemCount(), 0);
    EXPECT_EQ(Recorder.Calls.size(), 1u);
}

TEST(UriList, PathsGoOutAndComeBackByteForByte) {
    const std::vector<std::string> paths = {"/tmp/plain.txt",   "/tmp/with space/and#hash",
                                            "/tmp/100%",        std::string("/tmp/x\xff\x01y"),
                                            "/tmp/caf\xc3\xa9", "/-starts-with-dash"};
    const std::string list = UriListFromPaths(paths);
    EXPECT_EQ(list.find(' '), std::string::npos);
    EXPECT_EQ(list.substr(0, 22), "file:///tmp/plain.txt\r");
    EXPECT_EQ(LocalPathsFromUriList(list), paths);
}

TEST(UriList, OnlyLocalFileUrlsAreRead) {
    const std::string list = "# comment\n"
                             "file:///tmp/a\n" // LF alone
                             "file://localhost/tmp/b\r\n"
                             "file://otherhost/tmp/c\r\n"
                             "https://example.com/d\r\n"
                             "/tmp/e\r\n" // not a URL
                             "\r\n"
                             "file:///tmp/f%20g"; // no line end
    EXPECT_EQ(LocalPathsFromUriList(list),
              (std::vector<std::string>{"/tmp/a", "/tmp/b", "/tmp/f g"}));
    EXPECT_TRUE(LocalPathsFromUriList("").empty());
}

TEST_F(DropFilesTest, HandlerMayFreeTheNotifierOrDropTheTarget) {
    const auto data = FileDrag({"/tmp/a"});
    Notifier->SetTarget(Left);
    Recorder.FreeOnDrop = &Notifier;

    EXPECT_TRUE(DragAndDrop(CentreOf(Left), *data));
    EXPECT_EQ(Notifier, nullptr);
    EXPECT_FALSE(Left->acceptDrops());

    Notifier = std::make_unique<TXShellDropFilesNotifier>();
    Notifier->OnDropFiles = MethodOf<&TDropRecorder::Dropped>(&Recorder);
    Notifier->SetTarget(Left);
    Recorder.FreeOnDrop = nullptr;
    Recorder.ClearTargetOnDrop = Notifier.get();

    EXPECT_TRUE(DragAndDrop(CentreOf(Left), *data));
    EXPECT_EQ(Notifier->Target(), nullptr);
    EXPECT_FALSE(DragAndDrop(CentreOf(Left), *data));
    EXPECT_EQ(Recorder.Calls.size(), 2u);
}

TEST_F(DropFilesTest, HandlerExceptionGoesToTheApplicationAndTheDropStaysTaken) {
    TDropRecorder errors;
    Application()->OnException = MethodOf<&TDropRecorder::Error>(&errors);
    Notifier->SetTarget(Left);
    Recorder.Raise = true;

    EXPECT_TRUE(DragAndDrop(CentreOf(Left), *FileDrag({"/tmp/a"})));

    EXPECT_EQ(Recorder.Calls.size(), 1u);
    EXPECT_EQ(errors.Errors, 1);
    Application()->OnException = {};
}

} // namespace
