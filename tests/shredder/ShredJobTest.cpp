// The shred job on real files: the question, both phases, the status texts,
// cancellation through the message loop, the hand-over to the log, and what
// the job refuses to destroy.
#include "Platform.Files.h"
#include "ShredListSupport.h"
#include "XCommandFr.h"
#include "XCore.Math.Random.h"

#include <gtest/gtest.h>

#include <QMetaObject>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using ShredJob = ShredListFixture;

const std::string Secret = "secret data";

// Runs action inside the job when the main progress bar reaches position:
// right after that entry's step, before the window's messages are processed.
void AtStep(TXProgressBar& bar, int position, std::function<void()> action) {
    QObject::connect(&bar, &QProgressBar::valueChanged, &bar,
                     [position, action = std::move(action)](int value) {
                         if (value == position)
                             action();
                     });
}

TEST_F(ShredJob, OnlyYesGoesOn) {
    // No (also Esc, the cancel button), the close box, a failed dialog.
    for (const int32_t answer : {7, 2, 0}) {
        const std::string path =
            WriteFile(Dir.File(std::string("f").append(std::to_string(answer))), Secret);
        List->AddPaths({path});
        Answer.Result = answer;
        List->actShredExecute();

        EXPECT_EQ(ReadFile(path), Secret) << answer;
        EXPECT_EQ(List->Entry(List->Count() - 1)->Status(), ShredStatusListed);
        EXPECT_EQ(StatusText(List->Count() - 1), "");
    }
    EXPECT_TRUE(StatusTexts.empty());
    EXPECT_TRUE(Log.empty());
    EXPECT_FALSE(List->Shredding());
    ASSERT_EQ(Answer.Asked.size(), 3u);
    const TXMessageDialogArgs& args = Answer.Asked.front();
    EXPECT_EQ(args.Text, "Are you sure you want to shred listed files?");
    EXPECT_EQ(args.Caption, "");
    EXPECT_EQ(args.Icon, TXDialogIcon(IDI_QUESTION));
    EXPECT_EQ(args.CommandFrame, ClassOf<TXCmdYesNo>());
    EXPECT_EQ(args.DefaultButton, 7);
}

TEST_F(ShredJob, AnEmptyListAsksNothing) {
    List->actShredExecute();
    EXPECT_TRUE(Answer.Asked.empty());
}

TEST_F(ShredJob, ShreddedFilesLeaveTheListForTheLog) {
    const std::string a = WriteFile(Dir.File("a.txt"), std::string(70000, 'a'));
    const std::string empty = WriteFile(Dir.File("empty.txt"), "");
    List->AddPaths({a, empty});
    bool shreddingSeen = false;
    AtStep(Bar, 1,
           [&] { shreddingSeen = List->Shredding() && Bar.isVisible() && MiniBar.isVisible(); });

    List->actShredExecute();

    EXPECT_TRUE(shreddingSeen);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(empty)); // nothing to write, still shredded
    EXPECT_EQ(LoggedNames(), (std::vector<std::string>{a, empty}));
    for (const TLogged& entry : Log) {
        EXPECT_EQ(entry.Status, ShredStatusShredded);
        EXPECT_GT(entry.ShredTimeStamp, 0.0);
    }
    EXPECT_EQ(List->Count(), 0);
    EXPECT_EQ(BinRows.back(), 0);
    EXPECT_EQ(StatusTexts, (std::vector<std::string>{"Working... Press Esc to cancel", ""}));
    for (const TXProgressBar* bar : {&Bar, &MiniBar}) {
        EXPECT_EQ(bar->Max(), 2);
        EXPECT_EQ(bar->Position(), 2);
        EXPECT_FALSE(bar->isVisible());
    }
    EXPECT_FALSE(List->Shredding());
}

TEST_F(ShredJob, AReadOnlyFileFailsAndIsUntouched) {
    const std::string path = WriteFile(Dir.File("ro.txt"), Secret);
    ASSERT_TRUE(FileSetReadOnly(path, true));
    List->AddPaths({path});

    List->actShredExecute();

    EXPECT_EQ(ReadFile(path), Secret);
    ASSERT_EQ(List->Count(), 1);
    EXPECT_EQ(List->Entry(0)->Status(), ShredStatusFailed);
    EXPECT_EQ(StatusText(0), "Unable to shred (read only or currently in use)");
    EXPECT_TRUE(Log.empty());
    (void)FileSetReadOnly(path, false);
}

TEST_F(ShredJob, AFolderHoldingAReadOnlyFileFailsWithEveryListedParent) {
    const std::string top = MakeFolder("top");
    const std::string mid = MakeFolder("top/mid");
    const std::string ro = WriteFile(mid + "/ro.txt", Secret);
    ASSERT_TRUE(FileSetReadOnly(ro, true));
    List->AddPaths({top});

    List->actShredExecute();

    EXPECT_EQ(ReadFile(ro), Secret);
    ASSERT_EQ(Names(), (std::vector<std::string>{top, mid, ro}));
    EXPECT_EQ(StatusText(0), "Folder not empty");
    EXPECT_EQ(StatusText(1), "Folder not empty");
    EXPECT_EQ(StatusText(2), "Unable to shred (read only or currently in use)");
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(List->Entry(row)->Status(), ShredStatusFailed) << row;
    EXPECT_TRUE(Log.empty());
    (void)FileSetReadOnly(ro, false);
}

TEST_F(ShredJob, TheSameFileTwiceIsShreddedOnceAndFailsOnce) {
    const std::string path = WriteFile(Dir.File("twice.txt"), Secret);
    List->AddPaths({path, path});

    List->actShredExecute();

    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(LoggedNames(), std::vector<std::string>{path});
    ASSERT_EQ(List->Count(), 1);
    EXPECT_EQ(List->Entry(0)->Status(), ShredStatusFailed);
    EXPECT_EQ(StatusText(0), "Unable to shred (read only or currently in use)");
}

TEST_F(ShredJob, AFolderAddedTwiceGoesAtItsLaterRow) {
    const std::string folder = MakeFolder("d");
    const std::string file = WriteFile(folder + "/f.txt", Secret);
    List->AddPaths({folder, folder}); // d, f, d, f

    List->actShredExecute();

    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(LoggedNames(), (std::vector<std::string>{file, folder}));
    ASSERT_EQ(Names(), (std::vector<std::string>{folder, file}));
    EXPECT_EQ(StatusText(0), "Folder not empty");
    EXPECT_EQ(StatusText(1), "Unable to shred (read only or currently in use)");
}

// Esc arrives while the third of five files is overwritten; the overwrite
// processes no messages, so the key reaches actCancelExecute through the
// message loop right after that file, which is where it is posted here.
TEST_F(ShredJob, EscDuringTheThirdOfFiveFilesStopsBeforeTheFourth) {
    const std::string folder = MakeFolder("five");
    for (int i = 1; i <= 5; ++i)
        WriteFile(folder + "/" + std::to_string(i), Secret);
    List->AddPaths({folder});
    const std::vector<std::string> listed = Names(); // folder, then the files
    ASSERT_EQ(listed.size(), 6u);
    List->Entry(5)->SetStatus(ShredStatusFailed);
    View.SetCellText(5, ShredColumnStatus, "earlier text");
    AtStep(Bar, 3, [this] {
        QMetaObject::invokeMethod(
            &View, [this] { List->actCancelExecute(); }, Qt::QueuedConnection);
    });

    List->actShredExecute();

    EXPECT_TRUE(List->CancelRequested());
    EXPECT_EQ(LoggedNames(), (std::vector<std::string>{listed[1], listed[2], listed[3]}));
    for (int i = 1; i <= 3; ++i)
        EXPECT_FALSE(fs::exists(listed[i])) << listed[i];
    for (int i = 4; i <= 5; ++i)
        EXPECT_EQ(ReadFile(listed[i]), Secret) << listed[i];
    EXPECT_TRUE(fs::exists(folder)); // phase 2 skipped
    ASSERT_EQ(Names(), (std::vector<std::string>{folder, listed[4], listed[5]}));
    EXPECT_EQ(StatusText(0), "");
    EXPECT_EQ(StatusText(1), "");
    EXPECT_EQ(StatusText(2), "earlier text");
    EXPECT_EQ(Bar.Position(), 3);
}

TEST_F(ShredJob, EscWhileIdleDoesNotStopTheNextJob) {
    const std::string path = WriteFile(Dir.File("f.txt"), Secret);
    List->actCancelExecute();
    EXPECT_TRUE(List->Worker()->GetTerminated());
    List->AddPaths({path});

    List->actShredExecute();

    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(LoggedNames(), std::vector<std::string>{path});
}

TEST_F(ShredJob, ACancelPendingRefusesTheFileUntouched) {
    const std::string path = WriteFile(Dir.File("f.txt"), Secret);
    List->actCancelExecute();
    EXPECT_FALSE(List->ShredFile(path));
    EXPECT_EQ(ReadFile(path), Secret);
}

TEST_F(ShredJob, AListedTreeOfEmptyFoldersGoesInOneJob) {
    const std::string a = MakeFolder("a");
    const std::string b = MakeFolder("a/b");
    const std::string c = MakeFolder("a/b/c");
    List->AddPaths({a});

    List->actShredExecute();

    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(LoggedNames(), (std::vector<std::string>{a, b, c}));
    EXPECT_EQ(Bar.Position(), 3); // phase 2 steps only
    EXPECT_EQ(List->Count(), 0);
}

// Every random byte takes two draws from the shared generator: Basic draws
// none, Improved one random pass, Thorough four (65536 bytes each).
TEST_F(ShredJob, ShredLevelChoosesTheMethodThatRuns) {
    const std::vector<std::pair<int32_t, int>> cases{{0, 0}, {1, 1}, {2, 4}, {9, 0}};
    for (const auto& [level, randomPasses] : cases) {
        const std::string path =
            WriteFile(Dir.File(std::string("m").append(std::to_string(level))), "x");
        ShredIni()->SetShredLevel(level);
        SetRandSeed(2024);
        uint32_t expected = 2024;
        for (int draw = 0; draw < randomPasses * 2 * 65536; ++draw)
            (void)NextRandomBelow(expected, 1);

        EXPECT_TRUE(List->ShredFile(path)) << level;
        EXPECT_EQ(RandSeed(), expected) << level;
        EXPECT_FALSE(fs::exists(path)) << level;
    }
}

// While a job runs, removing and clearing do nothing and a second start is
// ignored; rows added meanwhile wait for the next job, even an empty folder.
TEST_F(ShredJob, TheListChangedDuringAJobIsNeverWalkedPastItsRows) {
    const std::string one = WriteFile(Dir.File("1"), Secret);
    const std::string two = WriteFile(Dir.File("2"), Secret);
    const std::string late = WriteFile(Dir.File("late"), Secret);
    const std::string lateFolder = MakeFolder("late-folder");
    List->AddPaths({one, two});
    AtStep(Bar, 1, [&] {
        View.SetSelected(0, true);
        View.SetSelected(1, true);
        List->actRemoveFileExecute();
        List->actClearFilesExecute();
        List->actShredExecute();
        List->AddPaths({late, lateFolder});
    });

    List->actShredExecute();

    EXPECT_EQ(Answer.Asked.size(), 1u);
    EXPECT_EQ(LoggedNames(), (std::vector<std::string>{one, two}));
    EXPECT_EQ(Names(), (std::vector<std::string>{late, lateFolder}));
    EXPECT_EQ(ReadFile(late), Secret);
    EXPECT_TRUE(fs::exists(lateFolder));
    EXPECT_EQ(List->Entry(1)->Status(), ShredStatusListed);
}

// Links inside a listed folder go without their targets being touched, so
// the folder can still be emptied and removed.
TEST_F(ShredJob, LinksInsideAListedFolderLoseOnlyTheLink) {
    const std::string outside = MakeFolder("outside");
    const std::string keepFile = WriteFile(outside + "/keep.txt", Secret);
    const std::string other = WriteFile(Dir.File("other.txt"), Secret);
    const std::string folder = MakeFolder("listed");
    const std::string own = WriteFile(folder + "/own.txt", Secret);
    fs::create_symlink(other, folder + "/to-file");
    fs::create_directory_symlink(outside, folder + "/to-folder");
    fs::create_symlink(Dir.File("nowhere"), folder + "/dangling");
    List->AddPaths({folder});

    List->actShredExecute();

    EXPECT_EQ(ReadFile(other), Secret);
    EXPECT_EQ(ReadFile(keepFile), Secret);
    EXPECT_FALSE(fs::exists(own));
    EXPECT_FALSE(fs::exists(folder)); // emptied and removed
    EXPECT_EQ(Log.size(), 5u);
    EXPECT_EQ(List->Count(), 0);
}

// A file listed as the content of a folder and swapped for a link before
// the job: the link's target is not overwritten.
TEST_F(ShredJob, AContainedFileSwappedForALinkIsRefused) {
    const std::string other = WriteFile(Dir.File("other.txt"), Secret);
    const std::string folder = MakeFolder("listed");
    const std::string file = WriteFile(folder + "/f.txt", "listed content");
    List->AddPaths({folder});
    fs::remove(file);
    fs::create_symlink(other, file);

    List->actShredExecute();

    EXPECT_EQ(ReadFile(other), Secret);
    EXPECT_TRUE(fs::is_symlink(file));
    ASSERT_EQ(Names(), (std::vector<std::string>{folder, file}));
    EXPECT_EQ(StatusText(1), "Unable to shred (the path no longer leads inside the listed folder)");
    EXPECT_EQ(StatusText(0), "Folder not empty");
}

// A link the user lists directly stands for what it points at: that file is
// overwritten and deleted, and the link goes with it, so nothing is left
// that "Shredded" would not cover.
TEST_F(ShredJob, ALinkListedDirectlyShredsItsTarget) {
    const std::string target = WriteFile(Dir.File("target.txt"), Secret);
    const std::string link = Dir.File("link");
    fs::create_symlink(target, link);
    List->AddPaths({link});

    List->actShredExecute();

    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(LoggedNames(), std::vector<std::string>{link});
}

} // namespace
