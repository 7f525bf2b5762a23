// What the shred job must never destroy and must never claim, each tried the
// way an attacker or an accident would: a parent folder swapped for a link,
// a mount inside a listed folder, hard links, an undeletable name, a pipe,
// a file another program has open, storage that keeps old copies.
#include "FileHolder.h"
#include "MountSupport.h"
#include "Platform.Files.h"
#include "ShredListSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QMetaObject>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

const std::string Secret = "listed secret";
const std::string Outside = "NOT LISTED: must survive";

class ShredSafety : public ShredListFixture {
protected:
    [[nodiscard]] int RowOf(const std::string& path) const {
        const std::vector<std::string> names = Names();
        const auto found = std::find(names.begin(), names.end(), path);
        return found == names.end() ? -1 : static_cast<int>(found - names.begin());
    }
    [[nodiscard]] bool Logged(const std::string& path) const {
        const std::vector<std::string> names = LoggedNames();
        return std::find(names.begin(), names.end(), path) != names.end();
    }
    void ExpectFailedRow(const std::string& path, const std::string& text) const {
        const int row = RowOf(path);
        ASSERT_GE(row, 0) << path;
        EXPECT_EQ(List->Entry(row)->Status(), ShredStatusFailed) << path;
        EXPECT_EQ(StatusText(row), text) << path;
        EXPECT_FALSE(Logged(path)) << path;
    }
};

// The content of a listed folder is reached only through that folder: a
// sub-folder swapped for a link to somewhere else, after listing and before
// the job, leads nowhere. Both ways of walking beneath the folder are tried.
TEST_F(ShredSafety, ASwappedParentFolderRedirectsNothing) {
    for (const TBeneathWalk walk : {TBeneathWalk::Auto, TBeneathWalk::StepByStep}) {
        SetBeneathWalk(walk);
        const std::string tag = walk == TBeneathWalk::Auto ? "k" : "s";
        const std::string tree = MakeFolder("tree" + tag);
        const std::string sub = MakeFolder("tree" + tag + "/sub");
        const std::string listed = WriteFile(sub + "/x.txt", Secret);
        const std::string outside = MakeFolder("outside" + tag);
        const std::string victim = WriteFile(outside + "/x.txt", Outside);
        List->AddPaths({tree});
        ASSERT_EQ(Names(), (std::vector<std::string>{tree, sub, listed}));
        fs::remove_all(sub);
        fs::create_directory_symlink(outside, sub);

        List->actShredExecute();

        EXPECT_EQ(ReadFile(victim), Outside) << tag;
        EXPECT_TRUE(fs::is_symlink(sub)) << tag;
        ExpectFailedRow(listed, SOutsideListedFolder);
        ExpectFailedRow(sub, SOutsideListedFolder); // a link is not removed as a folder
        ExpectFailedRow(tree, SFolderNotEmpty);
        List->actClearFilesExecute();
    }
}

// The listed folder itself replaced by a link: what it brought in is not
// looked for through the link.
TEST_F(ShredSafety, AReplacedListedFolderRedirectsNothing) {
    const std::string tree = MakeFolder("tree");
    const std::string listed = WriteFile(tree + "/x.txt", Secret);
    const std::string outside = MakeFolder("outside");
    const std::string victim = WriteFile(outside + "/x.txt", Outside);
    List->AddPaths({tree});
    fs::rename(tree, Dir.File("moved-away"));
    fs::create_directory_symlink(outside, tree);

    List->actShredExecute();

    EXPECT_EQ(ReadFile(victim), Outside);
    EXPECT_EQ(ReadFile(Dir.File("moved-away/x.txt")), Secret);
    ExpectFailedRow(listed, SOutsideListedFolder);
}

// A bind mount of another folder inside a listed one: the mount point gets a
// row of its own that fails, and nothing below it is listed or touched.
TEST_F(ShredSafety, ExpansionNeverEntersAMount) {
    const std::string tree = MakeFolder("tree");
    const std::string own = WriteFile(tree + "/own.txt", Secret);
    const std::string mountPoint = MakeFolder("tree/mnt");
    const std::string outside = MakeFolder("outside");
    const std::string victim = WriteFile(outside + "/x.txt", Outside);
    std::string why;
    const auto mount = TTestMount::Bind(outside, mountPoint, why);
    if (!mount)
        GTEST_SKIP() << why;

    List->AddPaths({tree});
    ASSERT_EQ(Names(), (std::vector<std::string>{tree, own, mountPoint}));
    EXPECT_TRUE(List->Entry(2)->MountPoint());
    List->actShredExecute();

    EXPECT_EQ(ReadFile(victim), Outside);
    EXPECT_FALSE(fs::exists(own));
    ExpectFailedRow(mountPoint, SMountPoint);
    ExpectFailedRow(tree, SFolderNotEmpty);
}

// A single file bind-mounted inside a listed folder, and a mount that
// appears inside the folder after it was listed.
TEST_F(ShredSafety, MountsOverFilesAndLateMountsAreRefused) {
    const std::string tree = MakeFolder("tree");
    const std::string covered = WriteFile(tree + "/covered.txt", Secret);
    const std::string victim = WriteFile(Dir.File("victim.txt"), Outside);
    std::string why;
    const auto fileMount = TTestMount::Bind(victim, covered, why);
    if (!fileMount)
        GTEST_SKIP() << why;
    const std::string sub = MakeFolder("tree/sub");
    const std::string late = WriteFile(sub + "/late.txt", Secret);
    List->AddPaths({tree});
    const std::string outside = MakeFolder("outside");
    const std::string lateVictim = WriteFile(outside + "/late.txt", Outside);
    const auto lateMount = TTestMount::Bind(outside, sub, why);
    ASSERT_TRUE(lateMount) << why;

    List->actShredExecute();

    EXPECT_EQ(ReadFile(victim), Outside);
    EXPECT_EQ(ReadFile(lateVictim), Outside);
    ExpectFailedRow(covered, SMountPoint);
    ExpectFailedRow(late, SOutsideListedFolder);
}

struct THardLinkCase {
    const char* Name;
    int ListedNames; // of the names below, how many are listed
    int AllNames;
    const char* Text; // empty: shredded
};

// A file whose data is still reached through a name nobody listed is not
// touched, whether listed directly or found in a folder.
TEST_F(ShredSafety, HardLinksToUnlistedNamesAreRefused) {
    const THardLinkCase cases[] = {
        {"one-of-two", 1, 2, "Unable to shred (hard link: 1 other name is not listed)"},
        {"one-of-three", 1, 3, "Unable to shred (hard link: 2 other names are not listed)"},
        {"both-listed", 2, 2, ""},
    };
    for (const THardLinkCase& c : cases) {
        std::vector<std::string> names;
        names.push_back(WriteFile(Dir.File(std::string(c.Name) + "-0"), Secret));
        for (int i = 1; i < c.AllNames; ++i) {
            names.push_back(Dir.File(std::string(c.Name) + "-" + std::to_string(i)));
            fs::create_hard_link(names.front(), names.back());
        }
        List->AddPaths(std::vector<std::string>(names.begin(), names.begin() + c.ListedNames));
        List->actShredExecute();
        if (*c.Text == '\0') {
            for (const std::string& name : names)
                EXPECT_FALSE(fs::exists(name)) << c.Name;
            continue;
        }
        for (const std::string& name : names)
            EXPECT_EQ(ReadFile(name), Secret) << c.Name;
        ExpectFailedRow(names.front(), c.Text);
        List->actClearFilesExecute();
    }
}

TEST_F(ShredSafety, AHardLinkFromAListedFolderToOutsideIsRefused) {
    const std::string tree = MakeFolder("tree");
    const std::string inside = WriteFile(tree + "/f.txt", Secret);
    const std::string outside = Dir.File("outside-name.txt");
    fs::create_hard_link(inside, outside);
    List->AddPaths({tree});

    List->actShredExecute();

    EXPECT_EQ(ReadFile(outside), Secret);
    ExpectFailedRow(inside, HardLinkText(1));
}

// Overwritten but not deleted is not shredded: the row stays with a text
// that says what happened, and nothing goes to the log.
TEST_F(ShredSafety, AFileThatCannotBeDeletedIsNotReportedShredded) {
    const std::string folder = MakeFolder("sticky");
    const std::string direct = WriteFile(folder + "/direct.txt", Secret);
    const std::string tree = MakeFolder("sticky/tree");
    const std::string contained = WriteFile(tree + "/contained.txt", Secret);
    const TUndeletableFolder lockFolder(folder);
    const TUndeletableFolder lockTree(tree);
    if (!lockFolder.Done() || !lockTree.Done())
        GTEST_SKIP() << "cannot make a folder's names undeletable on this file system";
    List->AddPaths({direct, tree});

    List->actShredExecute();

    for (const std::string& path : {direct, contained}) {
        ASSERT_TRUE(fs::exists(path)) << path;
        EXPECT_EQ(ReadFile(path), std::string(65536, '\0')) << path; // overwritten
        ExpectFailedRow(path, SNotDeleted);
    }
    EXPECT_TRUE(Log.empty());
}

// A pipe named directly is refused from its type: it is never opened, so a
// writer waiting for a reader keeps waiting and its message is not lost.
TEST_F(ShredSafety, APipeIsRefusedWithoutBeingOpened) {
    const std::string pipe = Dir.File("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::atomic<bool> writerOpened{false};
    std::thread writer([&] {
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGPIPE); // a reader that leaves must not end the tests
        pthread_sigmask(SIG_BLOCK, &block, nullptr);
        const int fd = ::open(pipe.c_str(), O_WRONLY);
        writerOpened = true;
        if (fd >= 0) {
            (void)!::write(fd, "message", 7);
            ::close(fd);
        }
    });
    List->AddPaths({pipe, "/dev/null"});

    List->actShredExecute();

    EXPECT_FALSE(writerOpened.load());
    ExpectFailedRow(pipe, SNotRegularFile);
    ExpectFailedRow("/dev/null", SNotRegularFile);
    const int reader = ::open(pipe.c_str(), O_RDONLY);
    char message[8] = {};
    EXPECT_EQ(::read(reader, message, 7), 7);
    EXPECT_STREQ(message, "message");
    ::close(reader);
    writer.join();
}

// In use means any other open of the file, with or without a lock.
TEST_F(ShredSafety, AFileAnotherProgramHoldsIsUntouched) {
    for (const THold hold : {THold::Open, THold::RecordLock, THold::OfdLock, THold::Flock}) {
        const std::string path =
            WriteFile(Dir.File("held" + std::to_string(static_cast<int>(hold))), Secret);
        const THolder holder(path, hold);
        ASSERT_TRUE(holder.Held());
        List->AddPaths({path});
        List->actShredExecute();
        EXPECT_EQ(ReadFile(path), Secret) << static_cast<int>(hold);
        ExpectFailedRow(path, SUnableToShred);
        List->actClearFilesExecute();
    }
}

// Storage where an overwrite cannot reach the old data: the row warns, the
// question says so, and the file is still shredded when the user goes on,
// but never reported as plainly "Shredded"; the log keeps what was said.
TEST_F(ShredSafety, FilesOnSolidStateStorageAreShreddedWithAWarning) {
    SetSolidStateOverride(true);
    const std::string path = WriteFile(Dir.File("ssd.txt"), Secret);
    List->AddPaths({path});
    ASSERT_EQ(List->Entry(0)->Risk().Kind, TXStorageKind::SolidState);
    EXPECT_FALSE(View.Item(0)->icon(ShredColumnPath).isNull());
    EXPECT_NE(View.Item(0)->toolTip(ShredColumnPath).toStdString().find("Solid-state"),
              std::string::npos);

    List->actShredExecute();

    ASSERT_EQ(Answer.Asked.size(), 1u);
    EXPECT_NE(Answer.Asked[0].Text.find(SShredRiskNote), std::string::npos);
    EXPECT_FALSE(fs::exists(path));
    ASSERT_EQ(Log.size(), 1u);
    EXPECT_EQ(Log[0].StatusText, "Shredded, but earlier copies may remain (solid-state disk)");
}

TEST_F(ShredSafety, AQuestionWithoutRiskHasNoWarning) {
    List->AddPaths({WriteFile(Dir.File("plain.txt"), Secret)});
    List->actShredExecute();
    ASSERT_EQ(Answer.Asked.size(), 1u);
    EXPECT_EQ(Answer.Asked[0].Text, SShredConfirm);
    ASSERT_EQ(Log.size(), 1u);
    EXPECT_EQ(Log[0].StatusText, SShredded);
}

// A real copy-on-write file system: a btrfs image on a loop device.
TEST_F(ShredSafety, FilesOnBtrfsAreShreddedWithAWarning) {
    const std::string mountPoint = MakeFolder("btrfs");
    std::string why;
    const auto mount = TTestMount::LoopImage(Dir.File("btrfs.img"), 128LL << 20, "mkfs.btrfs -q -f",
                                             mountPoint, why);
    if (!mount)
        GTEST_SKIP() << why;
    const std::string path = WriteFile(mountPoint + "/cow.txt", Secret);
    List->AddPaths({path});
    ASSERT_EQ(List->Entry(0)->Risk().Kind, TXStorageKind::CopyOnWrite);

    List->actShredExecute();

    EXPECT_FALSE(fs::exists(path));
    ASSERT_EQ(Log.size(), 1u);
    EXPECT_EQ(Log[0].StatusText,
              "Shredded, but earlier copies may remain (copy-on-write file system)");
}

// Memory-only storage is overwritten in place: no warning.
TEST_F(ShredSafety, FilesOnTmpfsAreOverwrittenInPlace) {
    const std::string mountPoint = MakeFolder("tmpfs");
    std::string why;
    const auto mount = TTestMount::Tmpfs(mountPoint, why);
    if (!mount)
        GTEST_SKIP() << why;
    const std::string path = WriteFile(mountPoint + "/ram.txt", Secret);
    List->AddPaths({path});
    EXPECT_EQ(List->Entry(0)->Risk().Kind, TXStorageKind::MemoryOnly);
    List->actShredExecute();
    ASSERT_EQ(Log.size(), 1u);
    EXPECT_EQ(Log[0].StatusText, SShredded);
}

// A large file's overwrite shows on the bars while it runs, and no window
// message is processed meanwhile: a call posted at its first progress runs
// only after the file is done.
TEST_F(ShredSafety, ALargeFileShowsItsProgressWithoutProcessingMessages) {
    const std::string path = WriteFile(Dir.File("large.bin"), std::string(6 << 20, 'L'));
    List->AddPaths({path});
    std::vector<int> partials;
    bool posted = false;
    bool ranDuringOverwrite = false;
    bool ran = false;
    QObject::connect(&Bar, &QProgressBar::valueChanged, &Bar, [&](int) {
        if (Bar.Partial() == 0)
            return;
        partials.push_back(Bar.Partial());
        if (!posted) {
            posted = true;
            QMetaObject::invokeMethod(
                &Bar, [&] { ran = true; }, Qt::QueuedConnection);
        } else if (ran) {
            ranDuringOverwrite = true;
        }
    });

    List->actShredExecute();

    EXPECT_FALSE(fs::exists(path));
    ASSERT_GE(partials.size(), 3u);
    EXPECT_TRUE(std::is_sorted(partials.begin(), partials.end()));
    EXPECT_LT(partials.front(), 50);
    EXPECT_EQ(partials.back(), 100);
    EXPECT_FALSE(ranDuringOverwrite);
    EXPECT_TRUE(ran); // processed after the file, between entries
    EXPECT_EQ(Bar.Partial(), 0);
}

// A listed name of a hard-linked file removed after listing no longer
// counts: the file's data is still reached through the name nobody listed.
TEST_F(ShredSafety, ANameRemovedAfterListingNoLongerCountsForTheFile) {
    const std::string keep = MakeFolder("keep");
    const std::string precious = WriteFile(keep + "/precious", Outside);
    const std::string folder = MakeFolder("d");
    fs::create_hard_link(precious, folder + "/v1");
    fs::create_hard_link(precious, folder + "/v2");
    List->AddPaths({folder});
    fs::remove(folder + "/v2");

    List->actShredExecute();

    EXPECT_EQ(ReadFile(precious), Outside);
    ExpectFailedRow(folder + "/v1", HardLinkText(1));
}

// A mount over a name is not a name of the file: it cannot make up for a
// link nobody listed.
TEST_F(ShredSafety, AMountOverANameDoesNotCountAsAListedName) {
    const std::string keep = MakeFolder("keep");
    const std::string precious = WriteFile(keep + "/F", Outside);
    const std::string folder = MakeFolder("d");
    fs::create_hard_link(precious, folder + "/a");
    const std::string slot = WriteFile(folder + "/slot", "");
    std::string why;
    const auto mount = TTestMount::Bind(precious, slot, why);
    if (!mount)
        GTEST_SKIP() << why;
    List->AddPaths({folder, slot});

    List->actShredExecute();

    EXPECT_EQ(ReadFile(precious), Outside);
    ExpectFailedRow(folder + "/a", HardLinkText(1));
}

// A file put in the place of a listed one is not what the user listed.
TEST_F(ShredSafety, AFileReplacedAfterListingIsRefused) {
    const std::string folder = MakeFolder("d");
    const std::string contained = WriteFile(folder + "/a", Secret);
    const std::string direct = WriteFile(Dir.File("direct"), Secret);
    List->AddPaths({folder, direct});
    fs::rename(WriteFile(Dir.File("new1"), Outside), contained);
    fs::rename(WriteFile(Dir.File("new2"), Outside), direct);

    List->actShredExecute();

    EXPECT_EQ(ReadFile(contained), Outside);
    EXPECT_EQ(ReadFile(direct), Outside);
    ExpectFailedRow(contained, SReplaced);
    ExpectFailedRow(direct, SReplaced);
}

// A new file that took a listed one's name, perhaps with the very inode
// number the file system just freed, is not the file that was listed.
TEST_F(ShredSafety, ANewFileWithTheOldNameIsRefusedEvenWithItsInodeNumber) {
    const std::string path = WriteFile(Dir.File("a"), Secret);
    List->AddPaths({path});
    fs::remove(path);
    WriteFile(path, Outside); // ext4 and tmpfs often hand out the same number

    List->actShredExecute();

    EXPECT_EQ(ReadFile(path), Outside);
    ExpectFailedRow(path, SReplaced);
}

// Files on an overlay are written in the upper layer; a lower one keeps the
// original, which the status says.
TEST_F(ShredSafety, FilesOnAnOverlayAreShreddedWithAWarning) {
    for (const char* folder : {"lower", "upper", "work", "merged"})
        (void)MakeFolder(folder);
    WriteFile(Dir.File("lower/old.txt"), Outside);
    const std::string options = "lowerdir=" + Dir.File("lower") + ",upperdir=" + Dir.File("upper") +
                                ",workdir=" + Dir.File("work");
    if (::mount("overlay", Dir.File("merged").c_str(), "overlay", 0, options.c_str()) != 0)
        GTEST_SKIP() << "cannot mount an overlay here: needs root with CAP_SYS_ADMIN";
    const std::string path = Dir.File("merged/old.txt");
    List->AddPaths({path});
    EXPECT_EQ(List->Entry(0)->Risk().Kind, TXStorageKind::Overlay);
    List->actShredExecute();
    ::umount2(Dir.File("merged").c_str(), MNT_DETACH);
    ASSERT_EQ(Log.size(), 1u);
    EXPECT_EQ(Log[0].StatusText, "Shredded, but earlier copies may remain (overlay file system: "
                                 "a lower layer may hold the original)");
    EXPECT_EQ(ReadFile(Dir.File("lower/old.txt")), Outside); // what the warning is about
}

// A listed folder is removed only while its name leads to the folder that
// was listed: an ancestor swapped for a link takes no other folder with it.
TEST_F(ShredSafety, AListedFolderWhosePathNowLeadsElsewhereStays) {
    const std::string parent = MakeFolder("p");
    const std::string listed = MakeFolder("p/d");
    const std::string victim = MakeFolder("victim/d");
    List->AddPaths({listed});
    fs::rename(parent, Dir.File("p.old"));
    fs::create_directory_symlink(Dir.File("victim"), parent);

    List->actShredExecute();

    EXPECT_TRUE(fs::is_directory(victim));
    EXPECT_TRUE(fs::is_directory(Dir.File("p.old/d")));
    ExpectFailedRow(listed, SReplaced);
}

// Overwriting a sparse file fills its holes; where the file system has no
// room for that, the overwrite is not begun (it would fill the disk and
// stop halfway).
TEST_F(ShredSafety, ASparseFileTooLargeForTheFreeSpaceIsNotBegun) {
    const std::string mountPoint = MakeFolder("small");
    std::string why;
    const auto mount = TTestMount::Tmpfs(mountPoint, why); // 8 MiB
    if (!mount)
        GTEST_SKIP() << why;
    const std::string sparse = WriteFile(mountPoint + "/sparse", "head");
    fs::resize_file(sparse, 64LL << 20);
    List->AddPaths({sparse});

    List->actShredExecute();

    ExpectFailedRow(sparse, SNoRoom);
    EXPECT_EQ(ReadFile(sparse).substr(0, 4), "head");
    EXPECT_GT(fs::space(mountPoint).available, 7u << 20); // nothing was filled
}

// A tree deeper than one path can name is listed and shredded whole.
TEST_F(ShredSafety, ATreeDeeperThanAPathIsShreddedWhole) {
    const std::string top = MakeFolder("deep");
    constexpr int Depth = 600; // about 5 KB of path: made one folder at a time
    int folder = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < Depth; ++level) {
        ASSERT_EQ(::mkdirat(folder, "level-x", 0755), 0) << level;
        const int next = ::openat(folder, "level-x", O_RDONLY | O_DIRECTORY);
        ::close(folder);
        folder = next;
    }
    const int bottom = ::openat(folder, "bottom.txt", O_CREAT | O_WRONLY, 0644);
    ASSERT_EQ(::write(bottom, Secret.data(), Secret.size()), ssize_t(Secret.size()));
    ::close(bottom);
    ::close(folder);
    List->AddPaths({top});
    ASSERT_EQ(List->Count(), Depth + 2);

    List->actShredExecute();

    EXPECT_FALSE(fs::exists(top));
    EXPECT_EQ(List->Count(), 0);
}

} // namespace
