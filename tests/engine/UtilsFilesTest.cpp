// ForceDeleteFile: deletes read-only files and links, leaves everything that
// is not an existing file alone. The tests run as root in CI, where the
// permission bits decide nothing, so they check the attribute itself.
#include "TestSupport.h"
#include "XCore.Utils.Files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

fs::perms Mode(const std::string& path) {
    return fs::status(path).permissions() & fs::perms::mask;
}

bool Exists(const std::string& path) {
    return fs::exists(fs::symlink_status(path));
}

TEST(ForceDeleteFile, MissingFileIsAlreadyGone) {
    TTempDir dir;
    EXPECT_TRUE(ForceDeleteFile(dir.File("missing")));
}

TEST(ForceDeleteFile, DeletesAWritableFile) {
    TTempDir dir;
    const std::string path = WriteFile(dir.File("f.txt"), "x");
    EXPECT_TRUE(ForceDeleteFile(path));
    EXPECT_FALSE(Exists(path));
}

// A second hard link shows what happened to the file's attribute: only the
// owner-write bit was added before the name was removed.
TEST(ForceDeleteFile, ClearsTheReadOnlyAttributeKeepingTheOtherBits) {
    TTempDir dir;
    const std::string path = WriteFile(dir.File("ro.txt"), "x");
    fs::create_hard_link(path, dir.File("witness"));
    fs::permissions(path, fs::perms(0456));
    EXPECT_TRUE(ForceDeleteFile(path));
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(Mode(dir.File("witness")), fs::perms(0656));
}

TEST(ForceDeleteFile, LinkLosesItsTargetsAttributeAndIsDeletedItself) {
    TTempDir dir;
    const std::string target = WriteFile(dir.File("target.txt"), "keep");
    fs::permissions(target, fs::perms(0444));
    fs::create_symlink(target, dir.File("link"));
    EXPECT_TRUE(ForceDeleteFile(dir.File("link")));
    EXPECT_FALSE(Exists(dir.File("link")));
    EXPECT_EQ(ReadFile(target), "keep");
    EXPECT_EQ(Mode(target), fs::perms(0644));
}

// No file there: a dangling link and a folder are left as they are.
TEST(ForceDeleteFile, DanglingLinkAndFolderAreNotFiles) {
    TTempDir dir;
    fs::create_symlink(dir.File("nowhere"), dir.File("dangling"));
    fs::create_directory(dir.File("folder"));
    fs::permissions(dir.File("folder"), fs::perms(0555));
    EXPECT_TRUE(ForceDeleteFile(dir.File("dangling")));
    EXPECT_TRUE(ForceDeleteFile(dir.File("folder")));
    EXPECT_TRUE(fs::is_symlink(dir.File("dangling")));
    EXPECT_TRUE(fs::is_directory(dir.File("folder")));
    EXPECT_EQ(Mode(dir.File("folder")), fs::perms(0555));
}

} // namespace
