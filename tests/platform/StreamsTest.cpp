// The file stream's refusals (the guarantees exclusive shredding relies on)
// and its reporting of writes and flushes.
#include "Platform.Files.h"
#include "Platform.Streams.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <thread>

namespace {

// The mode that exclusive shredding uses: read and write, with no other open allowed.
constexpr uint32_t ExclusiveReadWrite = fmOpenReadWrite | fmShareExclusive;

// Opens in a helper thread: a refusal must come at once, never by blocking.
bool OpensWithoutHanging(const std::string& path, uint32_t mode) {
    // The promise is shared with the detached thread, so it stays alive even if the thread is
    // still blocked when this function gives up.
    auto done = std::make_shared<std::promise<bool>>();
    auto result = done->get_future();
    std::thread([path, mode, done] {
        try {
            TFileStream stream(path, mode);
            done->set_value(true);
        } catch (const EFOpenError&) {
            done->set_value(false);
        }
    }).detach();
    // Opening a FIFO for reading blocks until a writer appears, so a wait that times out means the
    // open blocked instead of refusing.
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "opening " << path << " blocked";
        std::_Exit(1); // the blocked thread cannot be joined
    }
    return result.get();
}

// The expectations are the same whatever user runs the test; a plain read-only open still
// succeeds.
TEST(FileStream, ExclusiveOpenOfAReadOnlyFileIsRefusedForRootToo) {
    TTempDir dir;
    const std::string path = WriteFile(dir.File("ro.txt"), "keep me");
    ASSERT_TRUE(FileSetReadOnly(path, true));
    EXPECT_THROW(TFileStream(path, ExclusiveReadWrite), EFOpenError);
    EXPECT_THROW(TFileStream(path, fmOpenWrite), EFOpenError);
    // A create is reported with EFCreateError, not EFOpenError, and leaves the content as it was.
    EXPECT_THROW(TFileStream(path, fmCreate), EFCreateError);
    EXPECT_EQ(ReadFile(path), "keep me"); // fmCreate did not truncate it either
    EXPECT_NO_THROW(TFileStream(path, fmOpenRead));
}

// A create may name its sharing mode; it is still a create: the file is
// made or emptied and can be written.
TEST(FileStream, CreateWithASharingModeCreatesAndWrites) {
    TTempDir dir;
    // The file is rewritten with "old content" before each mode, so each iteration starts from the
    // same state.
    for (const uint32_t share : {fmShareExclusive, fmShareDenyWrite, fmShareDenyNone}) {
        const std::string path = WriteFile(dir.File("c.txt"), "old content");
        {
            TFileStream stream(path, fmCreate | share);
            EXPECT_EQ(stream.GetSize(), 0) << share;
            EXPECT_EQ(stream.Write("new", 3), 3) << share;
        }
        EXPECT_EQ(ReadFile(path), "new") << share;
    }
    const std::string fresh = dir.File("fresh.txt");
    { TFileStream stream(fresh, fmCreate | fmShareDenyWrite); }
    EXPECT_TRUE(FileExists(fresh));
}

class FileStreamHeld : public ::testing::TestWithParam<uint32_t> {};

// While the holder is open, the exclusive open fails; after the holder's scope ends, the same open
// succeeds.
TEST_P(FileStreamHeld, ExclusiveOpenIsRefusedWhileAnotherOpenHoldsALock) {
    TTempDir dir;
    const std::string path = WriteFile(dir.File("held.txt"), "x");
    {
        TFileStream holder(path, GetParam());
        EXPECT_THROW(TFileStream(path, ExclusiveReadWrite), EFOpenError);
    }
    EXPECT_NO_THROW(TFileStream(path, ExclusiveReadWrite)); // closing released it
}

// Each of these modes, including a read-only one, holds a lock that refuses an exclusive open.
INSTANTIATE_TEST_SUITE_P(Holders, FileStreamHeld,
                         ::testing::Values(fmOpenReadWrite | fmShareExclusive,
                                           fmOpenRead | fmShareExclusive,
                                           fmOpenRead | fmShareDenyWrite));

TEST(FileStream, OpenWithoutSharingDoesNotBlockAnExclusiveOpen) {
    TTempDir dir;
    const std::string path = WriteFile(dir.File("open.txt"), "x");
    // An open with fmShareDenyNone takes no lock, so the exclusive open succeeds while it is still
    // open.
    TFileStream reader(path, fmOpenRead | fmShareDenyNone);
    EXPECT_NO_THROW(TFileStream(path, ExclusiveReadWrite));
}

TEST(FileStream, FoldersFifosAndMissingFilesAreRefusedAtOnce) {
    TTempDir dir;
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0777), 0);
    // The folder is tried with and without a trailing slash, along with a FIFO and a missing name,
    // each in all three modes.
    for (const std::string& path : {dir.Path(), dir.File("sub/"), fifo, dir.File("missing")}) {
        for (const uint32_t mode :
             {ExclusiveReadWrite, uint32_t{fmOpenRead}, uint32_t{fmOpenWrite}})
            EXPECT_FALSE(OpensWithoutHanging(path, mode)) << path << " mode " << mode;
    }
}

TEST(FileStream, WriteThroughAReadOnlyOpenReportsNothing) {
    TTempDir dir;
    const std::string path = WriteFile(dir.File("r.txt"), "abc");
    TFileStream stream(path, fmOpenRead);
    // Write reports zero bytes written, while WriteBuffer raises EWriteError; the file keeps
    // "abc".
    EXPECT_EQ(stream.Write("xyz", 3), 0);
    EXPECT_THROW(stream.WriteBuffer("xyz", 3), EWriteError);
    EXPECT_EQ(ReadFile(path), "abc");
}

TEST(FileStream, WritesGrowTheFileFromThePosition) {
    TTempDir dir;
    const std::string path = WriteFile(dir.File("w.txt"), "abcdef");
    TFileStream stream(path, ExclusiveReadWrite);
    EXPECT_EQ(stream.GetSize(), 6);
    // Writing three bytes at offset 4 of a six-byte file overwrites "ef" and adds one byte: size
    // 7, position 7.
    stream.Seek(4, TSeekOrigin::soBeginning);
    EXPECT_EQ(stream.Write("XYZ", 3), 3);
    EXPECT_EQ(stream.GetSize(), 7);
    EXPECT_EQ(stream.GetPosition(), 7);
    EXPECT_EQ(ReadFile(path), "abcdXYZ");
}

TEST(FileStream, CreateTruncatesAnExistingWritableFile) {
    TTempDir dir;
    const std::string path = WriteFile(dir.File("c.txt"), "old content");
    {
        TFileStream stream(path, fmCreate);
        stream.WriteBuffer("new", 3);
    }
    EXPECT_EQ(ReadFile(path), "new");
}

TEST(FlushFileBuffers, SucceedsOnAnOpenFileAndFailsOnABadHandle) {
    TTempDir dir;
    const std::string path = WriteFile(dir.File("f.txt"), "");
    TFileStream stream(path, ExclusiveReadWrite);
    stream.WriteBuffer("data", 4);
    EXPECT_TRUE(FlushFileBuffers(stream));
    EXPECT_EQ(ReadFile(path), "data");

    // A stream on handle -1 fails to flush, and raises EStreamError on size and seek.
    THandleStream bad(-1);
    EXPECT_FALSE(FlushFileBuffers(bad));
    EXPECT_THROW((void)bad.GetSize(), EStreamError);
    EXPECT_THROW(bad.Seek(0, TSeekOrigin::soBeginning), EStreamError);
}

} // namespace
