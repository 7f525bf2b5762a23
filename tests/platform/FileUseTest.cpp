// Whether a file is in use: another open descriptor (in this process or
// another), a flock, a POSIX record lock or an open-file-description lock
// all count; a file nobody else has open is free. The other process is a
// forked child that holds the file until the test lets it go.
#include "FileHolder.h"
#include "Platform.FileUse.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// Where processes cannot be looked at (another user's, for anybody but
// root) a file cannot be shown to be free.
TEST_F(FileUse, AScanThatCannotSeeEveryProcessDoesNotCallAFileFree) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to look as another user";
    ::chmod(Dir.Path().c_str(), 0777);
    ::chmod(Path.c_str(), 0666);
    int answer[2];
    ASSERT_EQ(::pipe(answer), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // Another user, who may not read root's processes.
        char result = 'x';
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            const int fd = ::open(Path.c_str(), O_RDWR);
            result = fd >= 0 && ScanProcessesForFile(fd) == TFileUse::InUse ? 'u' : 'f';
        }
        (void)!::write(answer[1], &result, 1);
        ::_exit(0);
    }
    char result = 0;
    ASSERT_EQ(::read(answer[0], &result, 1), 1);
    ::waitpid(child, nullptr, 0);
    ::close(answer[0]);
    ::close(answer[1]);
    EXPECT_EQ(result, 'u');
}

} // namespace
