// The command-line shredder on real files.
#include "Platform.Files.h"
#include "Platform.Streams.h"
#include "Shred.Cli.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct TRun {
    int Status;
    std::string Out;
    std::string Err;
};

TRun Shred(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunShredCommand(args, out, err);
    return {status, out.str(), err.str()};
}

std::string Line(const std::string& path, const char* status) {
    return path + ": " + status + "\n";
}

class ShredCli : public ::testing::Test {
protected:
    TTempDir Dir;
};

TEST_F(ShredCli, EveryMethodShredsAndDeletesTheFile) {
    for (const char* method : {"basic", "improved", "thorough"}) {
        const std::string path = WriteFile(Dir.File(std::string(method) + ".txt"), "secret data");
        const TRun run = Shred({"--method", method, path});
        EXPECT_EQ(run.Status, 0) << method;
        EXPECT_EQ(run.Out, Line(path, SShredded)) << method;
        EXPECT_TRUE(run.Err.empty());
        EXPECT_FALSE(fs::exists(path)) << method;
    }
}

TEST_F(ShredCli, ShredsEveryFileInOrderWithTheDefaultMethod) {
    const std::string a = WriteFile(Dir.File("a"), std::string(70000, 'a'));
    const std::string b = WriteFile(Dir.File("b"), "");
    const TRun run = Shred({a, "--method=thorough", b});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out, Line(a, SShredded) + Line(b, SShredded));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
}

// As root too: the read-only attribute refuses the exclusive open.
TEST_F(ShredCli, ReadOnlyFileIsRefusedAndUntouched) {
    const std::string path = WriteFile(Dir.File("ro.txt"), "keep me");
    ASSERT_TRUE(FileSetReadOnly(path, true));
    const TRun run = Shred({path});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, Line(path, SUnableToShred));
    EXPECT_EQ(ReadFile(path), "keep me");
    EXPECT_TRUE(FileIsReadOnly(path));
}

TEST_F(ShredCli, FileInUseIsRefusedAndUntouched) {
    const std::string path = WriteFile(Dir.File("busy.txt"), "busy");
    TFileStream holder(path, fmOpenRead | fmShareDenyWrite);
    const TRun run = Shred({path});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(ReadFile(path), "busy");
}

TEST_F(ShredCli, FolderIsReportedAndLeftAlone) {
    const std::string folder = Dir.File("folder");
    fs::create_directory(folder);
    const std::string inside = WriteFile(folder + "/inside.txt", "inside");
    const TRun run = Shred({folder});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, Line(folder, SUnableToShred));
    EXPECT_EQ(ReadFile(inside), "inside");
}

TEST_F(ShredCli, MixedListShredsWhatItCanAndAnswersOne) {
    const std::string good = WriteFile(Dir.File("good"), "g");
    const std::string readOnly = WriteFile(Dir.File("ro"), "r");
    ASSERT_TRUE(FileSetReadOnly(readOnly, true));
    const std::string missing = Dir.File("missing");
    const TRun run = Shred({readOnly, missing, good});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, Line(readOnly, SUnableToShred) + Line(missing, SUnableToShred) +
                           Line(good, SShredded));
    EXPECT_FALSE(fs::exists(good));
    EXPECT_EQ(ReadFile(readOnly), "r");
}

TEST_F(ShredCli, DoubleDashLetsAFileStartWithADash) {
    const std::string path = WriteFile(Dir.File("-m"), "dash");
    fs::current_path(Dir.Path());
    const TRun run = Shred({"--", "-m"});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out, Line("-m", SShredded));
    EXPECT_FALSE(fs::exists(path));
}

struct TUsageCase {
    const char* Name;
    std::vector<std::string> Args;
    const char* Message; // part of what stderr must say
};

void PrintTo(const TUsageCase& c, std::ostream* os) {
    *os << c.Name;
}

class ShredCliUsage : public ::testing::TestWithParam<TUsageCase> {};

TEST_P(ShredCliUsage, BadUsageAnswersTwoAndTouchesNothing) {
    TTempDir dir;
    const std::string path = WriteFile(dir.File("f"), "f");
    std::vector<std::string> args = GetParam().Args;
    for (std::string& arg : args)
        if (arg == "FILE")
            arg = path;
    const TRun run = Shred(args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_TRUE(run.Out.empty());
    EXPECT_NE(run.Err.find(GetParam().Message), std::string::npos) << run.Err;
    EXPECT_EQ(ReadFile(path), "f");
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ShredCliUsage,
    ::testing::Values(
        TUsageCase{"NoArguments", {}, "Usage: tavrin-shred"},
        TUsageCase{"UnknownOption", {"--force", "FILE"}, "unknown option '--force'"},
        TUsageCase{"UnknownMethod", {"--method", "gutmann", "FILE"}, "unknown method 'gutmann'"},
        TUsageCase{"MissingMethod", {"FILE", "--method"}, "needs a method"},
        TUsageCase{"NoFile", {"--method", "basic"}, "no file given"},
        TUsageCase{"OnlyDoubleDash", {"--"}, "no file given"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ShredCliHelp, HelpGoesToStandardOutputAndShredsNothing) {
    TTempDir dir;
    const std::string path = WriteFile(dir.File("f"), "f");
    for (const char* flag : {"--help", "-h"}) {
        const TRun run = Shred({flag, path});
        EXPECT_EQ(run.Status, 0);
        EXPECT_NE(run.Out.find("--method basic|improved|thorough"), std::string::npos);
        EXPECT_TRUE(run.Err.empty());
    }
    EXPECT_EQ(ReadFile(path), "f");
}

TEST(PlainWorker, FollowsTheWorkerContract) {
    TXPlainWorker worker;
    EXPECT_FALSE(worker.GetTerminated());
    EXPECT_EQ(worker.GetProgress(), EmptyProgress());
    worker.Terminate(TXErrorData::Build(5, 0, "failed"));
    worker.Cancel();
    EXPECT_TRUE(worker.GetCancelled());
    worker.Terminate(TXErrorData::Build(7, 0, "late"));
    EXPECT_EQ(worker.GetError().Code, XErrorCancelled); // the first stop stands
    worker.Reset();
    EXPECT_FALSE(worker.GetTerminated());
    EXPECT_FALSE(worker.GetCancelled());
    EXPECT_EQ(worker.GetError().Code, XErrorNone);
}

} // namespace
