// The program as a whole: its start (single instance, data folder, settings
// written at once, the drop window first), the main window's commands and
// keys, dropping files on the list, and the end through Exit.
#include "ProgramTestSupport.h"

namespace {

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

// A settings file that cannot be read is kept aside, the defaults go on,
// and the program says so once.
TEST_F(Program, AnUnreadableSettingsFileIsKeptAndReported) {
    ASSERT_TRUE(ForceDirectories(DataFolder()));
    WriteFile(DataFolder() + "vuravuz.ini", "garbage");
    std::vector<std::string> lines;
    ShredderProgram = std::make_unique<TShredderProgram>();
    ShredderProgram->Report = [&](const std::string& line) { lines.push_back(line); };
    ASSERT_TRUE(ShredderProgram->Start());
    EXPECT_EQ(ReadFile(DataFolder() + "vuravuz.ini.corrupt"), "garbage");
    EXPECT_TRUE(FileExists(DataFolder() + "vuravuz.ini"));
    EXPECT_EQ(lines, std::vector<std::string>{"tavrin-shredder: Settings file " + DataFolder() +
                                              "vuravuz.ini cannot be read; it was kept as " +
                                              DataFolder() +
                                              "vuravuz.ini.corrupt and the defaults are used"});
}

// Without a data folder the program runs on, saves nothing, and says so
// once.
TEST_F(Program, NoUsableDataFolderIsReportedOnceAndNothingIsSaved) {
    WriteFile(Home.File(".config"), "a file where the folder would go");
    std::vector<std::string> lines;
    ShredderProgram = std::make_unique<TShredderProgram>();
    ShredderProgram->Report = [&](const std::string& line) { lines.push_back(line); };
    ASSERT_TRUE(ShredderProgram->Start());
    EXPECT_EQ(TVApp()->DataFolder(), "");
    EXPECT_TRUE(Mini().isVisible());
    Mini().move(40, 50);
    Main().actHideMini->trigger(); // saves the settings, were there a place
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("tavrin-shredder: Settings are not saved", 0), 0u) << lines[0];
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

    QTimer::singleShot(0, &Main(), [this] { Main().actExit->trigger(); });
    const bool loopEnded = RunApplication(5000) == 0;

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
    EXPECT_EQ(RunApplication(5000), 0);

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
    EXPECT_EQ(RunApplication(5000), 0);
    RestoreMessageDialogHandler();

    EXPECT_TRUE(exited);
    EXPECT_TRUE(Terminating());
    EXPECT_FALSE(Main().ShredList().Shredding());
    EXPECT_FALSE(FileExists(files[0]));
    EXPECT_EQ(ReadFile(files[1]), "two");
    EXPECT_EQ(ReadFile(files[2]), "three");
}

} // namespace
