// Walking beneath a folder descriptor: both walks (the kernel's and the
// step-by-step one) refuse links, "..", absolute paths and mount points.
#include "MountSupport.h"
#include "Platform.FileTree.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Every test runs twice, once with the kernel walk and once step by step; SetUp builds
// root/sub/deeper/file.txt next to an outside folder and opens root as the descriptor to walk
// beneath.
class FileTree : public ::testing::TestWithParam<TBeneathWalk> {
protected:
    void SetUp() override {
        SetBeneathWalk(GetParam());
        fs::create_directories(Dir.File("root/sub/deeper"));
        WriteFile(Dir.File("root/sub/deeper/file.txt"), "inside");
        fs::create_directories(Dir.File("outside"));
        WriteFile(Dir.File("outside/file.txt"), "outside");
        Root = OpenFolder(Dir.File("root"));
        ASSERT_TRUE(Root.Valid());
    }
    // The walk setting outlasts the test, so it is set back to Auto for later tests.
    void TearDown() override { SetBeneathWalk(TBeneathWalk::Auto); }

    TTempDir Dir;
    TFileHandle Root;
};

TEST_P(FileTree, ReachesWhatIsInside) {
    // Redundant "." and "//" parts must lead to the same file.
    for (const char* relative : {"sub/deeper/file.txt", "./sub//deeper/./file.txt"}) {
        const TFileHandle file = OpenBeneath(Root.Get(), relative, O_RDONLY);
        ASSERT_TRUE(file.Valid()) << relative;
        const auto opened = StatHandle(file.Get());
        const auto expected = StatPath(Dir.File("root/sub/deeper/file.txt"), false);
        ASSERT_TRUE(opened && expected);
        // Comparing identities from stat shows it is the same file, not just one with the same
        // text.
        EXPECT_EQ(opened->Identity, expected->Identity) << relative;
    }
    // An empty path with O_PATH | O_DIRECTORY opens the root folder itself.
    const TFileHandle self = OpenBeneath(Root.Get(), "", O_PATH | O_DIRECTORY);
    ASSERT_TRUE(self.Valid());
    EXPECT_EQ(StatHandle(self.Get())->Identity, StatHandle(Root.Get())->Identity);
}

// One refusal case: a name for the failure message, the path to try and the errno expected.
struct TRefusal {
    const char* Name;
    const char* Relative;
    int Error;
};

// Each way out of the folder: a link in the middle, a link at the end, a
// dangling link, "..", an absolute path.
TEST_P(FileTree, RefusesEveryWayOut) {
    // A folder link, a file link and a dangling link inside root, each pointing outside it.
    fs::create_directory_symlink(Dir.File("outside"), Dir.File("root/to-outside"));
    fs::create_symlink(Dir.File("outside/file.txt"), Dir.File("root/sub/link.txt"));
    fs::create_symlink(Dir.File("nowhere"), Dir.File("root/dangling"));
    const TRefusal cases[] = {
        {"link in the middle", "to-outside/file.txt", ELOOP},
        {"link at the end", "sub/link.txt", ELOOP},
        {"dangling link", "dangling", ELOOP},
        {"dot-dot", "sub/../../outside/file.txt", EINVAL},
        {"absolute", "/etc/passwd", EINVAL},
        {"gone", "sub/missing.txt", ENOENT},
    };
    // errno is cleared first so a value left by an earlier call cannot pass the check; for the
    // link cases ELOOP or ENOTDIR is accepted.
    for (const TRefusal& refusal : cases) {
        errno = 0;
        const TFileHandle file = OpenBeneath(Root.Get(), refusal.Relative, O_RDONLY);
        EXPECT_FALSE(file.Valid()) << refusal.Name;
        // The kernel may report a link that must not be followed as ELOOP
        // or, for "..", as EXDEV; both mean "not beneath".
        if (refusal.Error == EINVAL || refusal.Error == ENOENT)
            EXPECT_EQ(errno, refusal.Error) << refusal.Name;
        else
            EXPECT_TRUE(errno == ELOOP || errno == ENOTDIR) << refusal.Name << ": " << errno;
    }
}

TEST_P(FileTree, AskedForTheLinkItselfOpensTheLink) {
    fs::create_symlink(Dir.File("outside/file.txt"), Dir.File("root/link.txt"));
    // O_PATH | O_NOFOLLOW opens the last link itself, not its target, so nothing outside root is
    // reached.
    const TFileHandle link = OpenBeneath(Root.Get(), "link.txt", O_PATH | O_NOFOLLOW);
    ASSERT_TRUE(link.Valid());
    EXPECT_TRUE(StatHandle(link.Get())->IsLink());
}

TEST_P(FileTree, RefusesABindMountOfTheSameFileSystem) {
    fs::create_directories(Dir.File("root/mnt"));
    std::string why;
    // When the bind mount cannot be made, the test is skipped with the reason given in why.
    const auto mount = TTestMount::Bind(Dir.File("outside"), Dir.File("root/mnt"), why);
    if (!mount)
        GTEST_SKIP() << why;
    errno = 0;
    EXPECT_FALSE(OpenBeneath(Root.Get(), "mnt/file.txt", O_RDONLY).Valid());
    // Entering the mount fails with EXDEV even though both sides share one file system.
    EXPECT_EQ(errno, EXDEV);
    EXPECT_FALSE(OpenBeneath(Root.Get(), "mnt", O_PATH | O_DIRECTORY).Valid());
    const auto status = StatAt(Root.Get(), "mnt");
    const auto rootStatus = StatHandle(Root.Get());
    ASSERT_TRUE(status && rootStatus);
    // The mount may show up either as lying on another mount or as a mount root; either one
    // passes.
    EXPECT_TRUE(status->OnOtherMount(*rootStatus) || status->MountRoot);
}

INSTANTIATE_TEST_SUITE_P(Walks, FileTree,
                         ::testing::Values(TBeneathWalk::Auto, TBeneathWalk::StepByStep),
                         [](const auto& info) {
                             // Names the two instances Kernel and StepByStep.
                             return info.param == TBeneathWalk::Auto ? "Kernel" : "StepByStep";
                         });

TEST(FileTreeFolders, ReadFolderListsEveryEntryAndKeepsTheDescriptor) {
    TTempDir dir;
    WriteFile(dir.File("a"), "a");
    fs::create_directories(dir.File("b"));
    fs::create_symlink("a", dir.File("c"));
    const TFileHandle folder = OpenFolder(dir.Path());
    std::vector<TFolderEntry> entries;
    ASSERT_TRUE(ReadFolder(folder.Get(), entries));
    std::vector<std::string> names;
    for (const TFolderEntry& entry : entries)
        names.push_back(entry.Name);
    // Sorting makes the check independent of the order in which ReadFolder returns entries; the
    // link c is listed as a name, like the others.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(StatHandle(folder.Get()).has_value()); // still open
}

TEST(FileTreeFolders, SplitRelativeSeparatesTheLastName) {
    std::string folder;
    std::string name;
    // Splits at the last slash: "a/b/c" gives "a/b" and "c", and a path with no slash gives an
    // empty folder.
    SplitRelative("a/b/c", folder, name);
    EXPECT_EQ(folder, "a/b");
    EXPECT_EQ(name, "c");
    SplitRelative("c", folder, name);
    EXPECT_EQ(folder, "");
    EXPECT_EQ(name, "c");
}

} // namespace
