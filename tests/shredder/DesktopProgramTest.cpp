// The program as a desktop expects it: the main window centred, the bin left
// out of task bars, titles without additions, the program's icon on every
// window, requests to end from other programs and from signals handled as
// Exit, settings problems told once, paths forwarded by a second start
// listed like a drop, the columns wide enough for their texts, and the
// computer kept awake while a job runs.
#include "DragSourceSupport.h"
#include "FakeLogindSupport.h"
#include "Platform.DateTime.h"
#include "Platform.Format.h"
#include "Platform.Instance.h"
#include "Platform.SleepInhibitor.h"
#include "ProgramTestSupport.h"
#include "Shred.Cli.h"
#include "Shred.Dlgs.Log.h"
#include "Shred.Dlgs.Options.h"
#include "Shred.Images.h"
#include "XCore.Utils.Strings.h"
#include "XNimbra.VCL.Dlgs.About.Product.h"
#include "XNimbra.VCL.Shell.h"

#include <QFontMetrics>
#include <QIcon>
#include <QProcess>
#include <QStyle>

#include <signal.h>

#include <future>
#include <thread>

namespace {

// Counts the questions asked, answering No.
class TCountQuestions : public TObject {
public:
    explicit TCountQuestions(int& count) : FCount(count) {}
    int32_t Answer(const TXMessageDialogArgs&) {
        ++FCount;
        return 7;
    }

private:
    int& FCount;
};

// The program configured as its entry does it, before any unit starts (the
// forms unit takes the application icon set from the window icon).
class DesktopProgram : public Program {
protected:
    void SetUp() override {
        FQuitOnLastWindowClosed = QApplication::quitOnLastWindowClosed();
        ConfigureShredderApplication();
        Program::SetUp();
    }
    void TearDown() override {
        Program::TearDown();
        QApplication::setWindowIcon(QIcon());
        QApplication::setQuitOnLastWindowClosed(FQuitOnLastWindowClosed);
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar, false);
        ResetTerminatingForTests();
    }

    // Runs the message loop until the program ends (0) or five seconds
    // pass (-1).
    static int RunUntilTheEnd() { return RunApplication(5000); }

    static TInstanceMessage RequestToEnd() {
        TInstanceMessage message;
        message.Name = "TVMActivateApplication";
        message.WParam = 2;
        return message;
    }

    std::vector<std::string> ListedNames() const {
        std::vector<std::string> names;
        for (int i = 0; i < Main().ShredList().Count(); ++i)
            names.push_back(Main().ShredList().Entry(i)->FileName());
        return names;
    }

private:
    bool FQuitOnLastWindowClosed = true;
};

TEST_F(DesktopProgram, TheMainWindowIsCentredAtItsFirstShow) {
    StartProgram();
    Main().actHideMiniExecute();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Half a pixel of rounding each way.
    const QPoint expected((screen.width() - Main().width()) / 2,
                          (screen.height() - Main().height()) / 2);
    EXPECT_EQ(Main().pos(), screen.topLeft() + expected);
    EXPECT_NE(Main().pos(), QPoint(0, 0));
}

TEST_F(DesktopProgram, TheBinIsAToolWindowThatTaskBarsLeaveOut) {
    StartProgram();
    EXPECT_EQ(Mini().windowType(), Qt::Tool);
    EXPECT_TRUE(Mini().windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(Mini().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(Main().windowType(), Qt::Window); // the main window owns the task-bar entry
}

// The desktop adds the application's display name to every title when one
// is set; none is, so each window shows its own text alone.
TEST_F(DesktopProgram, WindowTitlesAreExactlyTheirTexts) {
    StartProgram();
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    EXPECT_EQ(Main().windowTitle(), "Tavrin File Shredder");
    EXPECT_EQ(Mini().windowTitle(), "MiniFrm");
    EXPECT_EQ(ShredderProgram->OptionsFrm->windowTitle(), "Options");
    EXPECT_EQ(ShredderProgram->LogFrm->windowTitle(), "Log");
}

TEST_F(DesktopProgram, EveryWindowAndDialogShowsTheProgramsIcon) {
    StartProgram();
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    for (const int size : AppIconSizes())
        EXPECT_EQ(icon.pixmap(size, size).size(), QSize(size, size)) << size;
    for (QWidget* window : std::vector<QWidget*>{&Main(), &Mini(), ShredderProgram->OptionsFrm,
                                                 ShredderProgram->LogFrm})
        EXPECT_EQ(window->windowIcon().cacheKey(), icon.cacheKey())
            << window->objectName().toStdString();

    // The message dialogs' application icon and the About box's picture.
    const TXIconSet* set = StandardIconSet(IDI_APPLICATION);
    ASSERT_NE(set, nullptr);
    EXPECT_FALSE(set->Empty());
    EXPECT_FALSE(MessageDialogPicture(IDI_APPLICATION).isNull());
    bool pictured = false;
    AnswerModalWindow<TXAboutFrm>(
        [&](TXAboutFrm* about) {
            const QPixmap picture = about->ProductFrame->ProgramIcon->pixmap();
            pictured =
                !picture.isNull() &&
                picture.toImage().pixelColor(picture.width() / 2, picture.height() / 2).alpha() ==
                    255;
            about->SetModalResult(1);
        },
        [](TXAboutFrm* about) { about->SetModalResult(ModalLeftOpen); });
    Main().actAbout->trigger();
    ASSERT_TRUE(RunUntil([&] { return pictured; }, 10000));
    // The About form goes later; it must go while the framework still runs.
    ASSERT_TRUE(RunUntil([] { return QApplication::activeModalWidget() == nullptr; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Another program asks the running copy to end (the activation message
// with WPARAM 2, sent over the per-user channel): the program ends exactly
// as Exit ends it -- the list is dropped, not shredded, and the bin's new
// place is not stored.
TEST_F(DesktopProgram, AnotherProgramsRequestToEndEndsItAsExitDoes) {
    StartProgram();
    const std::string file = WriteFile(Files.File("kept.txt"), "kept");
    Main().AddPaths({file});
    const int32_t storedLeft = ShredIni()->MiniLeft();
    Mini().move(Mini().pos() + QPoint(15, 0));

    auto answer = std::async(std::launch::async, [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return SendInstanceMessage(ShredderTitle, RequestToEnd());
    });
    EXPECT_EQ(RunUntilTheEnd(), 0);
    EXPECT_EQ(answer.get(), std::optional<int64_t>(1));
    EXPECT_TRUE(Terminating());
    EXPECT_FALSE(Main().isVisible());
    EXPECT_EQ(Main().ShredList().Count(), 0);
    EXPECT_EQ(ReadFile(file), "kept");
    TXShredIni stored;
    ASSERT_TRUE(stored.LoadFromFile(DataFolder() + "vuravuz.ini"));
    EXPECT_EQ(stored.MiniLeft(), storedLeft);
}

class DesktopProgramSignal : public DesktopProgram, public ::testing::WithParamInterface<int> {};

TEST_P(DesktopProgramSignal, EndsTheProgramAsExitDoes) {
    StartProgram();
    const std::string file = WriteFile(Files.File("kept.txt"), "kept");
    Main().AddPaths({file});
    // Caught at once, handled once the loop runs.
    ASSERT_EQ(::raise(GetParam()), 0);
    EXPECT_EQ(RunUntilTheEnd(), 0);
    EXPECT_TRUE(Terminating());
    EXPECT_EQ(Main().ShredList().Count(), 0);
    EXPECT_EQ(ReadFile(file), "kept");
}

INSTANTIATE_TEST_SUITE_P(TerminationSignals, DesktopProgramSignal,
                         ::testing::Values(SIGTERM, SIGINT, SIGHUP));

// A signal while a job runs: the file being shredded is finished, the rest
// stays as it was, and the program ends once the job has unwound.
TEST_F(DesktopProgram, ASignalDuringAJobStopsItAfterTheCurrentFile) {
    StartProgram();
    const std::vector<std::string> files = {WriteFile(Files.File("1.txt"), "one"),
                                            WriteFile(Files.File("2.txt"), "two"),
                                            WriteFile(Files.File("3.txt"), "three")};
    Main().AddPaths(files);
    TSayYes yes;
    (void)SetMessageDialogHandler(MethodOf<&TSayYes::Answer>(&yes));
    bool raised = false;
    QObject::connect(Main().ProgressBar, &QProgressBar::valueChanged, &Main(), [&](int value) {
        if (value == 1 && !raised) {
            raised = true;
            ::raise(SIGTERM);
        }
    });
    QTimer::singleShot(0, &Main(), [this] { Main().actShred->trigger(); });
    EXPECT_EQ(RunUntilTheEnd(), 0);
    RestoreMessageDialogHandler();

    EXPECT_TRUE(raised);
    EXPECT_TRUE(Terminating());
    EXPECT_FALSE(FileExists(files[0]));
    EXPECT_EQ(ReadFile(files[1]), "two");
    EXPECT_EQ(ReadFile(files[2]), "three");
}

// Settings that cannot be used or kept are told once, on standard error and
// in the status bar, however often the program then tries to save.
struct TSettingsCase {
    const char* Name;
    // Spoils the user's folders (the home) before the start.
    void (*Spoil)(const std::string& home);
    const char* Begins; // how the line begins after "tavrin-shredder: "
};

void BlockTheDataFolder(const std::string& home) {
    (void)ForceDirectories(home + ".config");
    (void)WriteFile(home + ".config/Tavrin", "a file where the folder would be");
}
void SpoilTheSettingsFile(const std::string& home) {
    (void)ForceDirectories(home + ".config/Tavrin/Shredder");
    (void)WriteFile(home + ".config/Tavrin/Shredder/vuravuz.ini", "not a settings file");
}
void MakeTheSettingsUnsavable(const std::string& home) {
    // A folder where the file would be: renaming over it fails.
    (void)ForceDirectories(home + ".config/Tavrin/Shredder/vuravuz.ini");
    (void)WriteFile(home + ".config/Tavrin/Shredder/vuravuz.ini/keep", "x");
}

class DesktopProgramSettings : public DesktopProgram,
                               public ::testing::WithParamInterface<TSettingsCase> {};

TEST_P(DesktopProgramSettings, AProblemIsToldOnceOnStandardErrorAndInTheStatusBar) {
    GetParam().Spoil(Home.Path());
    std::vector<std::string> lines;
    ShredderProgram = std::make_unique<TShredderProgram>();
    ShredderProgram->Report = [&](const std::string& line) { lines.push_back(line); };
    ASSERT_TRUE(ShredderProgram->Start());
    // More saves: the bin's position is stored when the window opens.
    Main().actHideMiniExecute();
    Main().actShowMiniExecute();
    Main().actHideMiniExecute();

    ASSERT_EQ(lines.size(), 1u);
    const std::string prefix = std::string("tavrin-shredder: ") + GetParam().Begins;
    EXPECT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
    EXPECT_EQ(Main().StatusNotice->text().toStdString(),
              lines[0].substr(std::string("tavrin-shredder: ").size()));
    // The program goes on with the defaults.
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_EQ(ShredIni()->ShredLevel(), 0);
    EXPECT_EQ(Main().isVisible(), true);
    (void)screen;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopProgramSettings,
    ::testing::Values(TSettingsCase{"NoDataFolder", &BlockTheDataFolder, "Settings are not saved"},
                      TSettingsCase{"Unreadable", &SpoilTheSettingsFile, "Settings file"},
                      TSettingsCase{"Unsavable", &MakeTheSettingsUnsavable,
                                    "Settings cannot be saved"}),
    [](const ::testing::TestParamInfo<TSettingsCase>& info) { return info.param.Name; });

TEST_F(DesktopProgram, GoodSettingsTellNothing) {
    std::vector<std::string> lines;
    ShredderProgram = std::make_unique<TShredderProgram>();
    ShredderProgram->Report = [&](const std::string& line) { lines.push_back(line); };
    ASSERT_TRUE(ShredderProgram->Start());
    Main().actHideMiniExecute();
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(Main().StatusNotice->text(), "");
}

// tavrin-shredder PATH... started while the program runs: the paths go to
// the running copy, which lists them and shows its main window; the second
// process ends at once. A relative path is the second start's own.
TEST_F(DesktopProgram, PathsOfASecondStartAreListedByTheRunningCopy) {
    StartProgram();
    const std::string file = WriteFile(Files.File("first.txt"), "1");
    const std::string relative = WriteFile(Files.File("second.txt"), "2");
    const std::string folder = Files.Path() + "folder";
    ASSERT_TRUE(ForceDirectories(folder));
    const std::string inner = WriteFile(folder + "/inner.txt", "3");

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(environment);
    second.setWorkingDirectory(QString::fromStdString(Files.Path()));
    second.start(QString::fromUtf8(TAVRIN_SHREDDER_EXE),
                 {QString::fromStdString(file), "second.txt", QString::fromStdString(folder),
                  QString::fromStdString(Files.File("missing.txt"))});
    ASSERT_TRUE(RunUntil([&] { return second.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    EXPECT_TRUE(Main().isVisible());
    EXPECT_FALSE(Mini().isVisible());
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{file, relative, folder, inner}));
    EXPECT_EQ(ReadFile(inner), "3");
}

// What arrives over the channel is read like a drop: local files that exist,
// nothing else, and nothing is shredded or even asked.
TEST_F(DesktopProgram, PathsFromTheChannelAreCheckedLikeADrop) {
    StartProgram();
    const std::string file = WriteFile(Files.File("real name.txt"), "data");
    int asked = 0;
    TCountQuestions questions(asked);
    (void)SetMessageDialogHandler(MethodOf<&TCountQuestions::Answer>(&questions));
    const std::string list = "# a comment\r\n" + UriListFromPaths({file}) +
                             UriListFromPaths({Files.File("missing.txt")}) +
                             "file://elsewhere/etc/passwd\r\nhttps://example.com/x\r\n"
                             "not a url\r\n/etc/hostname\r\n";
    TInstanceMessage message;
    message.Kind = TInstanceMessageKind::CopyData;
    message.DataType = ShredderPathsDataType;
    for (const char c : list) {
        message.Data.push_back(c);
        message.Data.push_back('\0');
    }
    const auto answer = WhileLoopRuns([&] { return SendInstanceMessage(ShredderTitle, message); });
    RestoreMessageDialogHandler();
    EXPECT_EQ(answer, std::optional<int64_t>(1));
    EXPECT_EQ(ListedNames(), std::vector<std::string>{file});
    EXPECT_TRUE(Main().isVisible());
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(ReadFile(file), "data");
}

// The list's columns, given in the design font's pixels, are wide enough
// for the texts they show in the font the windows really use.
TEST_F(DesktopProgram, TheColumnsAreWideEnoughForTheirTexts) {
    StartProgram();
    TXListView* view = Main().FilesView;
    const QFontMetrics metrics(view->font());
    const int margins =
        2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    const auto fits = [&](TXListView* list, int column, const std::string& text) {
        const int needed = metrics.horizontalAdvance(QString::fromStdString(text)) + margins;
        EXPECT_GE(list->columnWidth(column), needed) << text;
    };
    fits(view, ShredColumnStatus, SUnableToShred);
    fits(view, ShredColumnStatus, SFolderNotEmpty);
    fits(view, ShredColumnStatus, SShredded);
    // A date with wide digits and a long size.
    const std::string date =
        DateTimeToStr(EncodeDate(2028, 12, 28) + (20 * 3600 + 58 * 60 + 58) / 86400.0);
    fits(view, ShredColumnDate, date);
    fits(view, ShredColumnSize, FormatByteSize(1023LL * 1024 * 1024 * 1024 + 1000LL * 1024 * 1024));
    TXListView* log = ShredderProgram->LogFrm->LogView;
    fits(log, 3, date);
}

// While a job runs the computer must not suspend: the program holds a
// logind sleep lock from the job's start to its end.
TEST_F(DesktopProgram, AJobHoldsTheSleepLockWhileItRuns) {
    TPrivateBus bus;
    if (!bus.Start())
        GTEST_SKIP() << "dbus-daemon is not installed or does not start";
    StartProgram();
    Main().SetSleepInhibitor(std::make_unique<TSleepInhibitor>(bus.Client()));
    std::vector<std::string> files;
    for (const char* name : {"1.txt", "2.txt", "3.txt"})
        files.push_back(WriteFile(Files.File(name), name));
    Main().AddPaths(files);
    TSayYes yes;
    (void)SetMessageDialogHandler(MethodOf<&TSayYes::Answer>(&yes));
    bool heldDuringTheJob = false;
    QObject::connect(Main().ProgressBar, &QProgressBar::valueChanged, &Main(), [&](int value) {
        if (value == 1)
            heldDuringTheJob = RunUntil([&] { return bus.Logind.LockHeld(); });
    });
    EXPECT_FALSE(Main().SleepInhibitor()->Requested());
    Main().actShred->trigger();
    RestoreMessageDialogHandler();

    EXPECT_TRUE(heldDuringTheJob);
    ASSERT_EQ(bus.Logind.Calls.size(), 1u);
    EXPECT_EQ(bus.Logind.Calls[0].What, "sleep");
    EXPECT_EQ(bus.Logind.Calls[0].Mode, "block");
    EXPECT_FALSE(Main().SleepInhibitor()->Requested());
    EXPECT_TRUE(bus.Logind.LockLetGo());
    for (const std::string& file : files)
        EXPECT_FALSE(FileExists(file));
}

} // namespace
