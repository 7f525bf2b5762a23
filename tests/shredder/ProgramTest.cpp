// The program as a whole: its start (single instance, data folder, settings
// written at once, the drop window first), the main window's commands and
// keys, dropping files on the list, and the end through Exit.
#include "Shred.Program.h"

#include "../app/AppTestSupport.h"
#include "../ui/UiTestSupport.h"
#include "DIro.Classes.h"
#include "EventLoopSupport.h"
#include "Platform.Application.h"
#include "Platform.Files.h"
#include "Platform.Shell.h"
#include "Shred.Classes.h"
#include "Shred.Dlgs.Main.h"
#include "Shred.Dlgs.Mini.h"
#include "Shred.Ini.h"
#include "TestSupport.h"
#include "XAppW.h"
#include "XCore.App.h"
#include "XCore.Engine.Aspects.h"
#include "XCore.Engine.Notifications.h"
#include "XCore.Locale.h"
#include "XForms.h"
#include "XNimbra.App.h"
#include "XNimbra.Lg.YData.h"
#include "XNimbra.Lg.h"
#include "XNimbra.System.h"
#include "XNimbra.VCL.Dlgs.About.h"
#include "XNimbra.VCL.Lists.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Records the action codes that reach the application engine's observers.
class TActionLog : public TObject {
public:
    void Action(IXNotification* notification) {
        if (auto* aspect = dynamic_cast<TXActionAspect*>(notification->GetAspect()))
            Codes.push_back(aspect->Action);
    }
    std::vector<int32_t> Codes;
};

// Answers the shred question with Yes.
class TSayYes : public TObject {
public:
    int32_t Answer(const TXMessageDialogArgs&) { return 6; }
};

class Program : public TAppEnvironment {
protected:
    void SetUp() override {
        TAppEnvironment::SetUp();
        Units = std::make_unique<TUnitSequence>(std::initializer_list<std::vector<TUnit>>{
            {PlatformApplicationUnit, XCoreAppUnit, XCoreLocaleUnit, XNimbraLgUnit,
             XNimbraLgYDataUnit, XNimbraSystemUnit, XNimbraAppUnit, XNimbraAppParamsUnit, XAppWUnit,
             XFormsUnit}});
    }
    void TearDown() override {
        ShredderProgram.reset();
        Units.reset();
        TAppEnvironment::TearDown();
    }

    void StartProgram() {
        ShredderProgram = std::make_unique<TShredderProgram>();
        ShredderProgram->Messages = &Messages;
        ASSERT_TRUE(ShredderProgram->Start());
    }
    [[nodiscard]] TMainFrm& Main() const { return *ShredderProgram->MainFrm; }
    [[nodiscard]] TShredMiniFrm& Mini() const { return *ShredderProgram->MiniFrm; }
    [[nodiscard]] std::string DataFolder() const {
        return Home.Path() + ".config/Tavrin/Shredder/";
    }
    static void PressEsc(QWidget* target) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }
    // Drags the paths from outside and drops them on the widget's middle,
    // through its window, so that Qt picks the widget that takes drops.
    static void DropOn(QWidget* widget, const std::vector<std::string>& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& path : paths)
            urls.append(QUrl::fromLocalFile(QString::fromStdString(path)));
        data.setUrls(urls);
        QWidget* window = widget->window();
        const QPoint point = widget->mapTo(window, widget->rect().center());
        QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->windowHandle(), &enter);
        QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->windowHandle(), &drop);
    }

    std::unique_ptr<TUnitSequence> Units;
    std::unique_ptr<TShredderProgram> ShredderProgram;
    TTempDir Files;
    std::ostringstream Messages; // what the program says on standard error
};

TEST_F(Program, AFirstStartMakesTheDataFolderWritesTheSettingsAndShowsTheBin) {
    StartProgram();
    EXPECT_TRUE(DirectoryExists(DataFolder()));
    EXPECT_TRUE(FileExists(DataFolder() + "vuravuz.ini"));
    EXPECT_EQ(TVApp()->DataFolder(), DataFolder());

    EXPECT_TRUE(Mini().isVisible());
    EXPECT_FALSE(Main().isVisible());
    EXPECT_EQ(MainXForm(), &Main());
    EXPECT_EQ(Main().windowTitle(), QString::fromUtf8(ShredderTitle));
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_EQ(Mini().pos(), QPoint(screen.width() / 2, screen.height() / 2));
}

TEST_F(Program, AGoodStartSaysNothing) {
    StartProgram();
    EXPECT_EQ(Messages.str(), "");
}

// A settings file that cannot be read is kept aside, the defaults go on,
// and the program says so once.
TEST_F(Program, AnUnreadableSettingsFileIsKeptAndReported) {
    ASSERT_TRUE(ForceDirectories(DataFolder()));
    WriteFile(DataFolder() + "vuravuz.ini", "garbage");
    StartProgram();
    EXPECT_EQ(ReadFile(DataFolder() + "vuravuz.ini.corrupt"), "garbage");
    EXPECT_TRUE(FileExists(DataFolder() + "vuravuz.ini"));
    EXPECT_EQ(Messages.str(),
              "tavrin-shredder: the settings file could not be read; it was kept as \"" +
                  DataFolder() +
                  "vuravuz.ini.corrupt\" and the default settings "
                  "are used\n");
}

// Without a data folder the program runs on, saves nothing, and says so
// once.
TEST_F(Program, NoUsableDataFolderIsReportedOnceAndNothingIsSaved) {
    WriteFile(Home.File(".config"), "a file where the folder would go");
    StartProgram();
    EXPECT_EQ(TVApp()->DataFolder(), "");
    EXPECT_TRUE(Mini().isVisible());
    Mini().move(40, 50);
    Main().actHideMini->trigger(); // saves the settings, were there a place
    EXPECT_EQ(Messages.str(),
              "tavrin-shredder: no data folder can be used; settings will not be saved\n");
    EXPECT_EQ(ReadFile(Home.File(".config")), "a file where the folder would go");
}

TEST_F(Program, ASecondCopyEndsWithoutAnyWindow) {
    StartProgram();
    TShredderProgram second;
    EXPECT_FALSE(second.Start());
    EXPECT_EQ(second.MainFrm, nullptr);
    EXPECT_EQ(second.MiniFrm, nullptr);
    EXPECT_TRUE(Mini().isVisible()); // the first copy is left as it was
}

TEST_F(Program, TheCloseBoxSwitchesToTheBinAndKeepsTheList) {
    StartProgram();
    const std::string file = WriteFile(Files.File("keep.txt"), "data");
    Main().actHideMiniExecute();
    ASSERT_TRUE(Main().isVisible());
    Main().AddPaths({file});

    Main().windowHandle()->close();
    EXPECT_FALSE(Main().isVisible());
    EXPECT_TRUE(Mini().isVisible());
    EXPECT_EQ(Main().ShredList().Count(), 1);
    EXPECT_FALSE(Terminating());
}

TEST_F(Program, ExitWithListedFilesEndsTheProgramAndTouchesNoFile) {
    StartProgram();
    const std::string file = WriteFile(Files.File("precious.txt"), "precious");
    Main().AddPaths({file, Files.Path()});
    ASSERT_EQ(Main().ShredList().Count(), 3);

    bool loopEnded = false;
    QTimer::singleShot(0, &Main(), [this] { Main().actExit->trigger(); });
    loopEnded = RunApplication() == 0;

    EXPECT_TRUE(loopEnded);
    EXPECT_TRUE(Terminating());
    EXPECT_EQ(Main().ShredList().Count(), 0);
    EXPECT_EQ(ReadFile(file), "precious");
}

TEST_F(Program, EscWithoutAJobChangesNothingAndDoesNotStopTheNextJob) {
    StartProgram();
    const std::string file = WriteFile(Files.File("a.txt"), "a");
    Main().actHideMiniExecute();
    Main().AddPaths({file});
    PressEsc(Main().FilesView);
    EXPECT_EQ(Main().ShredList().Count(), 1);
    EXPECT_EQ(Main().StatusPanel2->text(), "");

    TSayYes yes;
    (void)SetMessageDialogHandler(MethodOf<&TSayYes::Answer>(&yes));
    Main().actShred->trigger();
    RestoreMessageDialogHandler();
    EXPECT_FALSE(FileExists(file));
    EXPECT_EQ(Main().ShredList().Count(), 0);
}

TEST_F(Program, FilesFromTheOpenDialogAndDroppedOnTheListAreListedTwice) {
    StartProgram();
    Main().actHideMiniExecute();
    const std::string one = WriteFile(Files.File("one.txt"), "1");
    const std::string two = WriteFile(Files.File("two.txt"), "2");

    QTimer::singleShot(0, &Main(), [this, one, two] {
        QFileDialog* dialog = Main().OpenDlg;
        dialog->setDirectory(QString::fromStdString(Files.Path()));
        dialog->selectFile("\"one.txt\" \"two.txt\"");
        static_cast<QDialog*>(dialog)->accept(); // as the Open button does
    });
    Main().actAddFile->trigger();
    ASSERT_EQ(Main().ShredList().Count(), 2);

    DropOn(Main().FilesView, {one, two});
    ASSERT_EQ(Main().ShredList().Count(), 4);
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i)
        names.push_back(Main().ShredList().Entry(i)->FileName());
    EXPECT_EQ(names, (std::vector<std::string>{one, two, one, two}));
}

TEST_F(Program, TheMenuOffersEveryCommandInItsPlace) {
    StartProgram();
    std::vector<std::string> top;
    for (QAction* action : Main().MainMenu1->actions())
        top.push_back(action->text().toStdString());
    EXPECT_EQ(top, (std::vector<std::string>{"File", "Shred Listed Files", "Options", "About"}));

    const auto entries = [](QMenu* menu) {
        std::vector<std::string> texts;
        for (QAction* action : menu->actions())
            texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        return texts;
    };
    EXPECT_EQ(entries(Main().MainMenu1->actions()[0]->menu()),
              (std::vector<std::string>{"Add File to List", "Remove Selected Files from List",
                                        "Remove All Files from List", "-", "View Log", "-",
                                        "Minimize", "-", "Exit"}));
    EXPECT_EQ(entries(Main().MainMenu1->actions()[3]->menu()),
              (std::vector<std::string>{"Help", "About", "-", "Check for Updates"}));
}

// The three commands leave the window as posted actions and reach the
// application data module: Help opens the product page in the browser,
// About runs the About dialog, Check for Updates records the date.
TEST_F(Program, HelpAboutAndCheckForUpdatesReachTheApplicationLater) {
    ShredIni()->SetLastUpdatesDate(0); // the settings object outlives each test
    ProcessServers().Clear();          // the check must not reach the real servers
    StartProgram();
    const std::string opened = InstallRecordingOpener();
    TActionLog log;
    GetAppEngine()->Attach(ClassOf<TXActionAspect>(), MethodOf<&TActionLog::Action>(&log));
    bool aboutShown = false;
    AnswerModalWindow<TXAboutFrm>(
        [&](TXAboutFrm* about) {
            aboutShown = true;
            QTest::mouseClick(about->CloseBtn, Qt::LeftButton);
        },
        [](TXAboutFrm* about) { about->SetModalResult(ModalLeftOpen); });
    Main().actHelp->trigger();
    Main().actAbout->trigger();
    Main().actCheckUpdates->trigger();
    EXPECT_TRUE(log.Codes.empty()); // posted, not sent
    ASSERT_TRUE(RunUntil([&] { return log.Codes.size() == 3; }, 10000));
    EXPECT_EQ(log.Codes, (std::vector<int32_t>{-100, -200, -210}));
    GetAppEngine()->DetachHandler(MethodOf<&TActionLog::Action>(&log));

    EXPECT_TRUE(aboutShown);
    EXPECT_NE(WaitForRecord(opened).find("/vuravuz.htm\n"), std::string::npos);
    EXPECT_GT(ShredIni()->LastUpdatesDate(), 0);
    SetShellOpener({});
    ResetProcessServers();
}

TEST_F(Program, OpenAndMinimizeRememberTheBinsPosition) {
    StartProgram();
    Mini().move(40, 50);
    Main().actHideMini->trigger();
    EXPECT_TRUE(Main().isVisible());
    EXPECT_FALSE(Mini().isVisible());
    EXPECT_EQ(ShredIni()->MiniLeft(), 40);
    EXPECT_EQ(ShredIni()->MiniTop(), 50);

    TXShredIni stored;
    ASSERT_TRUE(stored.LoadFromFile(DataFolder() + "vuravuz.ini"));
    EXPECT_EQ(stored.MiniLeft(), 40);

    Main().actShowMini->trigger();
    EXPECT_FALSE(Main().isVisible());
    EXPECT_TRUE(Mini().isVisible());
    EXPECT_EQ(Mini().pos(), QPoint(40, 50));
}

// Alt+F4 on the bin closes it; the program must not go on without any
// window (a second start would be refused and there is no way back in).
TEST_F(Program, ClosingTheBinItselfBringsTheMainWindowBack) {
    StartProgram();
    Mini().move(70, 80);
    Mini().windowHandle()->close();
    ASSERT_TRUE(RunUntil([&] { return Main().isVisible(); }));
    EXPECT_FALSE(Mini().isVisible());
    EXPECT_EQ(ShredIni()->MiniLeft(), 70);
    EXPECT_FALSE(Terminating());

    // Minimize still leads back to the bin, which takes drops again.
    Main().actShowMini->trigger();
    EXPECT_TRUE(Mini().isVisible());
    const std::string file = WriteFile(Files.File("dropped.txt"), "x");
    DropOn(&Mini(), {file});
    EXPECT_EQ(Main().ShredList().Count(), 1);
}

// The bin's position is stored when the main window opens or the bin closes
// itself, not by Exit: a bin moved and then left through its menu's Exit
// comes back where it was before.
TEST_F(Program, ExitFromTheBinsMenuKeepsThePositionStoredBefore) {
    StartProgram();
    const QPoint before = Mini().pos();
    Mini().move(before + QPoint(33, 44));
    EXPECT_TRUE(Mini().Timer1()->isActive());

    QAction* exit = Mini().PopupMenu1()->actions().last();
    ASSERT_EQ(exit->text(), "Exit");
    QTimer::singleShot(0, &Mini(), [exit] { exit->trigger(); });
    EXPECT_EQ(RunApplication(), 0);

    TXShredIni stored;
    ASSERT_TRUE(stored.LoadFromFile(DataFolder() + "vuravuz.ini"));
    EXPECT_EQ(QPoint(stored.MiniLeft(), stored.MiniTop()), before);
}

TEST_F(Program, TheLightBlinksOnlyWhileTheBinIsShown) {
    StartProgram();
    EXPECT_TRUE(Mini().Timer1()->isActive());
    Main().actHideMini->trigger();
    EXPECT_FALSE(Mini().Timer1()->isActive());
    Main().actShowMini->trigger();
    EXPECT_TRUE(Mini().Timer1()->isActive());
}

// Exit chosen while a job runs (its menu is reachable between files): the
// file being shredded is finished, the rest is left as it was, and the
// program ends once the job has unwound.
TEST_F(Program, ExitDuringAJobStopsAfterTheCurrentFileAndEnds) {
    StartProgram();
    const std::vector<std::string> files = {WriteFile(Files.File("1.txt"), "one"),
                                            WriteFile(Files.File("2.txt"), "two"),
                                            WriteFile(Files.File("3.txt"), "three")};
    Main().AddPaths(files);
    TSayYes yes;
    (void)SetMessageDialogHandler(MethodOf<&TSayYes::Answer>(&yes));
    bool exited = false;
    QObject::connect(Main().ProgressBar, &QProgressBar::valueChanged, &Main(), [&](int value) {
        if (value == 1 && !exited) {
            exited = true;
            QTimer::singleShot(0, &Main(),
                               [this] { Mini().PopupMenu1()->actions().last()->trigger(); });
        }
    });
    QTimer::singleShot(0, &Main(), [this] { Main().actShred->trigger(); });
    EXPECT_EQ(RunApplication(), 0);
    RestoreMessageDialogHandler();

    EXPECT_TRUE(exited);
    EXPECT_TRUE(Terminating());
    EXPECT_FALSE(Main().ShredList().Shredding());
    EXPECT_FALSE(FileExists(files[0]));
    EXPECT_EQ(ReadFile(files[1]), "two");
    EXPECT_EQ(ReadFile(files[2]), "three");
}

} // namespace
