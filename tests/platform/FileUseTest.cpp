// Whether a file is in use: another open descriptor (in this process or
// another), a flock, a POSIX record lock or an open-file-description lock
// all count; a file nobody else has open is free. The other process is a
// forked child that holds the file until the test lets it go.
#include "FileHolder.h"
#include "Platform.FileUse.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

class FileUse : public ::testing::Test {
protected:
    void SetUp() override { Path = WriteFile(Dir.File("f"), "data"); }
    // The descriptor a shredder would hold: read and write.
    [[nodiscard]] int OpenOwn() const { return ::open(Path.c_str(), O_RDWR | O_CLOEXEC); }

    TTempDir Dir;
    std::string Path;
};

TEST_F(FileUse, AFileNobodyElseHasIsFree) {
    const int fd = OpenOwn();
    EXPECT_EQ(FileInUseByOthers(fd), TFileUse::Free);
    EXPECT_EQ(ScanProcessesForFile(fd), TFileUse::Free);
    EXPECT_TRUE(LockFileExclusive(fd));
    ::close(fd);
}

TEST_F(FileUse, EveryKindOfHoldInAnotherProcessCounts) {
    for (const THold hold : {THold::Open, THold::Flock, THold::RecordLock, THold::OfdLock}) {
        const THolder holder(Path, hold);
        ASSERT_TRUE(holder.Held()) << static_cast<int>(hold);
        const int fd = OpenOwn();
        EXPECT_EQ(FileInUseByOthers(fd), TFileUse::InUse) << static_cast<int>(hold);
        // Where no lease can be taken, the scan still finds the holder.
        EXPECT_EQ(ScanProcessesForFile(fd), TFileUse::InUse) << static_cast<int>(hold);
        ::close(fd);
    }
}

TEST_F(FileUse, AnotherDescriptorOfThisProcessCounts) {
    const int other = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    const int fd = OpenOwn();
    EXPECT_EQ(FileInUseByOthers(fd), TFileUse::InUse);
    EXPECT_EQ(ScanProcessesForFile(fd), TFileUse::InUse);
    ::close(other);
    EXPECT_EQ(FileInUseByOthers(fd), TFileUse::Free);
    ::close(fd);
}

TEST_F(FileUse, AnExclusiveLockFailsWhileAnotherIsHeld) {
    const THolder holder(Path, THold::Flock);
    ASSERT_TRUE(holder.Held());
    const int fd = OpenOwn();
    EXPECT_FALSE(LockFileExclusive(fd));
    ::close(fd);
}

} // namespace
