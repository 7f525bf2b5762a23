// The three methods on real files, with the system's flush.
#include "CleanTestDoubles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

using TMethodFn = bool (*)(THandleStream&, int32_t, IXWorker*);

struct TFileCase {
    const char* Name;
    TMethodFn Method;
    size_t Size;
    size_t SizeAfter;
};

void PrintTo(const TFileCase& c, std::ostream* os) {
    *os << c.Name;
}

class CleanFile : public ::testing::TestWithParam<TFileCase> {};

TEST_P(CleanFile, OverwritesTheWholeFileAndLeavesZeros) {
    const TFileCase& c = GetParam();
    TTempDir dir;
    const std::string path = WriteFile(dir.File("victim.bin"), std::string(c.Size, 'A'));
    TEventLog log;
    TTestWorker worker(log);
    {
        TFileStream stream(path, fmOpenReadWrite | fmShareExclusive);
        EXPECT_TRUE(c.Method(stream, 65536, &worker));
    }
    const std::string after = ReadFile(path);
    EXPECT_EQ(after.size(), c.SizeAfter);
    EXPECT_EQ(after.find_first_not_of('\0'), std::string::npos);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Reset"), 1);
    if (c.Size > 0) {
        EXPECT_EQ(worker.Positions().back(), static_cast<int32_t>(100 * c.SizeAfter / c.Size));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Methods, CleanFile,
    ::testing::Values(TFileCase{"BasicOneByte", &CleanBasic, 1, 65536},
                      TFileCase{"BasicPartial", &CleanBasic, 100000, 131072},
                      TFileCase{"ImprovedExact", &CleanImproved, 131072, 131072},
                      TFileCase{"ThoroughExact", &CleanThorough, 196608, 196608},
                      TFileCase{"ThoroughEmpty", &CleanThorough, 0, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

// The random passes really reach the file: stop Improved after its first
// pass and the file holds the random buffer, not its old content.
TEST(CleanFileEdge, RandomPassReachesTheFile) {
    TTempDir dir;
    const std::string path = WriteFile(dir.File("victim.bin"), std::string(65536, 'A'));
    TEventLog log;
    TTestWorker worker(log);
    TFileStream stream(path, fmOpenReadWrite | fmShareExclusive);
    int flushes = 0;
    const TXCleanFlush cancelAfterFirstPass = [&](THandleStream& s) {
        const bool ok = FlushFileBuffers(s);
        if (++flushes == 1)
            worker.Cancel();
        return ok;
    };
    EXPECT_FALSE(
        CleanFileStream(stream, CleanImprovedPasses, 65536, &worker, cancelAfterFirstPass));
    const std::string after = ReadFile(path);
    ASSERT_EQ(after.size(), 65536u);
    EXPECT_NE(after, std::string(65536, 'A'));
    EXPECT_NE(after, std::string(65536, '\0'));
}

// A descriptor opened for reading takes no bytes: writes report 0, the file
// keeps its content, and the run must not claim the file was overwritten.
TEST(CleanFileEdge, ReadOnlyStreamWritesNothingAndFails) {
    TTempDir dir;
    const std::string path = WriteFile(dir.File("victim.bin"), "content");
    TEventLog log;
    TTestWorker worker(log);
    {
        TFileStream stream(path, fmOpenRead);
        EXPECT_FALSE(CleanBasic(stream, 65536, &worker));
    }
    EXPECT_EQ(worker.Positions(), std::vector<int32_t>{0});
    EXPECT_EQ(ReadFile(path), "content");
}

} // namespace
