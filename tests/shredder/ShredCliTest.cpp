// The command-line shredder on real files.
#include "FileHolder.h"
#include "Platform.Files.h"
#include "Platform.Streams.h"
#include "Shred.Cli.h"
#include "ShredCommandSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <streambuf>

namespace fs = std::filesystem;

namespace {

// Builds the expected stdout line for one path, so Line("a", "x") gives "a: x\n"; the CLI tests
// compare whole outputs as these lines joined in order.
std::string Line(const std::string& path, const char* status) {
    return path + ": " + status + "\n";
}

class ShredCli : public ::testing::Test {
protected:
    // The solid-state check is forced off, so plain files on any disk get the plain status;
    // TearDown passes nullopt to clear the override for later tests.
    void SetUp() override { SetSolidStateOverride(false); }
    void TearDown() override { SetSolidStateOverride(std::nullopt); }
    TTempDir Dir;
};

TEST_F(ShredCli, EveryMethodShredsAndDeletesTheFile) {
    // Each method name runs on its own file, and the method is streamed into the failure message
    // so a failing run names the method.
    for (const char* method : {"basic", "improved", "thorough"}) {
        const std::string path = WriteFile(Dir.File(std::string(method) + ".txt"), "secret data");
        const TShredRun run = RunShred({"--method", method, path});
        EXPECT_EQ(run.Status, 0) << method;
        EXPECT_EQ(run.Out, Line(path, SShredded)) << method;
        EXPECT_TRUE(run.Err.empty());
        EXPECT_FALSE(fs::exists(path)) << method;
    }
}

TEST_F(ShredCli, ShredsEveryFileInOrderWithTheDefaultMethod) {
    // A 70000-byte file and an empty one: the option may sit between file names in its equals
    // form, and the lines follow the argument order.
    const std::string a = WriteFile(Dir.File("a"), std::string(70000, 'a'));
    const std::string b = WriteFile(Dir.File("b"), "");
    const TShredRun run = RunShred({a, "--method=thorough", b});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out, Line(a, SShredded) + Line(b, SShredded));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
}

// As root too: the read-only attribute refuses the exclusive open.
TEST_F(ShredCli, ReadOnlyFileIsRefusedAndUntouched) {
    const std::string path = WriteFile(Dir.File("ro.txt"), "keep me");
    // The test expects status 1 and both the content and the read-only attribute to be unchanged
    // afterwards.
    ASSERT_TRUE(FileSetReadOnly(path, true));
    const TShredRun run = RunShred({path});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, Line(path, SUnableToShred));
    EXPECT_EQ(ReadFile(path), "keep me");
    EXPECT_TRUE(FileIsReadOnly(path));
}

TEST_F(ShredCli, FileInUseIsRefusedAndUntouched) {
    const std::string path = WriteFile(Dir.File("busy.txt"), "busy");
    // The holder keeps the file open with write sharing denied for the whole run, so the
    // shredder's open is refused; only the status and the content are checked.
    TFileStream holder(path, fmOpenRead | fmShareDenyWrite);
    const TShredRun run = RunShred({path});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(ReadFile(path), "busy");
}

TEST_F(ShredCli, FolderWithoutRecursiveIsReportedAndLeftAlone) {
    const std::string folder = Dir.File("folder");
    fs::create_directory(folder);
    const std::string inside = WriteFile(folder + "/inside.txt", "inside");
    // The folder is named without -r, so the run refuses it and the file inside keeps its content.
    const TShredRun run = RunShred({folder});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out,
              Line(folder, "Unable to shred (a folder: use -r to shred it with its content)"));
    EXPECT_EQ(ReadFile(inside), "inside");
}

TEST_F(ShredCli, MixedListShredsWhatItCanAndAnswersOne) {
    const std::string good = WriteFile(Dir.File("good"), "g");
    const std::string readOnly = WriteFile(Dir.File("ro"), "r");
    ASSERT_TRUE(FileSetReadOnly(readOnly, true));
    const std::string missing = Dir.File("missing");
    // One refusal and one missing path give status 1 even though the last file is shredded; each
    // path still gets its line, in argument order.
    const TShredRun run = RunShred({readOnly, missing, good});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, Line(readOnly, SUnableToShred) +
                           Line(missing, "Unable to shred (no such file or folder)") +
                           Line(good, SShredded));
    EXPECT_FALSE(fs::exists(good));
    EXPECT_EQ(ReadFile(readOnly), "r");
}

TEST_F(ShredCli, DoubleDashLetsAFileStartWithADash) {
    const std::string path = WriteFile(Dir.File("-m"), "dash");
    // The working directory becomes the temp folder so the relative name "-m" finds the file; "--"
    // makes the next argument a file name, not an option.
    fs::current_path(Dir.Path());
    const TShredRun run = RunShred({"--", "-m"});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out, Line("-m", SShredded));
    EXPECT_FALSE(fs::exists(path));
}

// One bad command line; "FILE" in Args is replaced by a real file's path before the run.
struct TUsageCase {
    const char* Name;
    std::vector<std::string> Args;
    const char* Message; // part of what stderr must say
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const TUsageCase& c, std::ostream* os) {
    *os << c.Name;
}

class ShredCliUsage : public ::testing::TestWithParam<TUsageCase> {};

// Bad usage must answer 2, print nothing on stdout, name the fault on stderr and leave the file as
// written.
TEST_P(ShredCliUsage, BadUsageAnswersTwoAndTouchesNothing) {
    TTempDir dir;
    const std::string path = WriteFile(dir.File("f"), "f");
    std::vector<std::string> args = GetParam().Args;
    for (std::string& arg : args)
        if (arg == "FILE")
            arg = path;
    const TShredRun run = RunShred(args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_TRUE(run.Out.empty());
    EXPECT_NE(run.Err.find(GetParam().Message), std::string::npos) << run.Err;
    EXPECT_EQ(ReadFile(path), "f");
}

// The last lambda names each instance after its case, so a failure shows e.g.
// "Errors/ShredCliUsage.BadUsageAnswersTwoAndTouchesNothing/NoArguments".
INSTANTIATE_TEST_SUITE_P(
    Errors, ShredCliUsage,
    ::testing::Values(
        TUsageCase{"NoArguments", {}, "Usage: tavrin-shred"},
        TUsageCase{"UnknownOption", {"--force", "FILE"}, "unknown option --force"},
        TUsageCase{"UnknownMethod", {"--method", "gutmann", "FILE"}, "unknown method gutmann"},
        TUsageCase{"MissingMethod", {"FILE", "--method"}, "needs a method"},
        TUsageCase{"NoFile", {"--method", "basic"}, "no file given"},
        TUsageCase{"OnlyDoubleDash", {"--"}, "no file given"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ShredCliHelp, HelpGoesToStandardOutputAndShredsNothing) {
    TTempDir dir;
    const std::string path = WriteFile(dir.File("f"), "f");
    // A file path follows the flag in both runs, and the file must still be there with its content
    // after both.
    for (const char* flag : {"--help", "-h"}) {
        const TShredRun run = RunShred({flag, path});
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
    // The sequence is an error stop, a cancel, then a later error stop; the test expects the
    // cancelled code after it, and Reset to clear all three states.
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

// -r lists a folder exactly as a drop on the bin does and runs both phases:
// files in list order, then folders from the last row up.
TEST_F(ShredCli, RecursiveShredsAFolderWithItsContent) {
    const std::string tree = Dir.File("tree");
    fs::create_directories(tree + "/sub");
    const std::string a = WriteFile(tree + "/a.txt", "a");
    const std::string b = WriteFile(tree + "/sub/b.txt", "b");
    const std::string outside = WriteFile(Dir.File("outside.txt"), "outside");
    // The link inside the tree points outside it; the outside file's content must stay the same
    // after the run.
    fs::create_symlink(outside, tree + "/link");
    const TShredRun run = RunShred({"-r", tree});
    EXPECT_EQ(run.Status, 0) << run.Out;
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_EQ(ReadFile(outside), "outside");
    // a.txt and the link in the folder's own order, then sub's file, then
    // the folders, deepest first.
    EXPECT_NE(
        run.Out.find(Line(b, SShredded) + Line(tree + "/sub", SShredded) + Line(tree, SShredded)),
        std::string::npos)
        << run.Out;
    EXPECT_NE(run.Out.find(Line(a, SShredded)), std::string::npos);
    EXPECT_NE(run.Out.find(Line(tree + "/link", SShredded)), std::string::npos);
}

TEST_F(ShredCli, HardLinksToUnlistedNamesAreRefused) {
    const std::string path = WriteFile(Dir.File("linked"), "linked");
    // The file gets a second name that is not on the command line, so the run refuses it with
    // status 1 and keeps the content.
    fs::create_hard_link(path, Dir.File("other-name"));
    const TShredRun run = RunShred({path});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, Line(path, HardLinkText(1).c_str()));
    EXPECT_EQ(ReadFile(path), "linked");
}

TEST_F(ShredCli, AFileThatCannotBeDeletedIsReportedAndAnswersOne) {
    const std::string folder = Dir.File("locked");
    fs::create_directory(folder);
    const std::string path = WriteFile(folder + "/f", "content");
    const TUndeletableFolder lock(folder);
    // Where the file system cannot lock a folder's names, the test is skipped instead of failing.
    if (!lock.Done())
        GTEST_SKIP() << "cannot make a folder's names undeletable on this file system";
    const TShredRun run = RunShred({path});
    EXPECT_EQ(run.Status, 1);
    // The overwrite may have happened, but the name remains, so the line says not deleted and the
    // status is 1.
    EXPECT_EQ(run.Out, Line(path, SNotDeleted));
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(ShredCli, FilesAtRiskAreShreddedWithAWarning) {
    // With the disk taken as solid-state the file is still shredded and the status stays 0, but
    // stdout says copies may remain and stderr adds a warning line.
    SetSolidStateOverride(true);
    const std::string path = WriteFile(Dir.File("ssd"), "ssd");
    const TShredRun run = RunShred({path});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out, Line(path, "Shredded, but earlier copies may remain (solid-state disk)"));
    EXPECT_EQ(run.Err, "tavrin-shred: warning: " + path + ": " +
                           StorageReason(TXStorageKind::SolidState) + "\n");
}

// A name with a newline and a forged status must stay on one line.
TEST_F(ShredCli, NamesCannotSplitOrForgeALine) {
    // The slash after the newline makes "evil\n" a folder, so that folder chain is created before
    // the file is written.
    const std::string evil = Dir.File("evil\n/tmp/x: Shredded");
    fs::create_directories(ExtractFilePath(evil));
    WriteFile(evil, "evil");
    const TShredRun run = RunShred({evil});
    // Exactly one newline means the embedded one was printed quoted as $'\n' and did not start a
    // forged second line.
    EXPECT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 1) << run.Out;
    EXPECT_NE(run.Out.find("$'\\n'"), std::string::npos) << run.Out;
}

struct TQuoteCase {
    const char* Name;
    std::string Raw;
    std::string Printed;
};

TEST(ShredCliNames, QuoteNameWritesWhatAShellReadsBack) {
    // Harmless ASCII names stay bare; anything else is single-quoted, a quote becomes '\'', and
    // bytes outside printable ASCII other than valid UTF-8 letters become $'\NNN' octal escapes,
    // one per byte.
    const TQuoteCase cases[] = {
        {"plain", "/tmp/a-b_c.txt", "/tmp/a-b_c.txt"},
        {"space", "a b", "'a b'"},
        {"quote", "it's", "'it'\\''s'"},
        {"newline", "a\nb", "'a'$'\\n''b'"},
        {"escape", std::string("x\x1b[2Jy"), "'x'$'\\033''[2Jy'"},
        {"utf8", "caf\xc3\xa9", "'caf\xc3\xa9'"},
        {"invalid utf8",
         "a\xff"
         "b",
         "'a'$'\\377''b'"},
        {"line separator",
         "a\xe2\x80\xa8"
         "b",
         "'a'$'\\342'$'\\200'$'\\250''b'"},
        {"zero-width space",
         "a\xe2\x80\x8b"
         "b",
         "'a'$'\\342'$'\\200'$'\\213''b'"},
        {"byte-order mark",
         "\xef\xbb\xbf"
         "a",
         "$'\\357'$'\\273'$'\\277''a'"},
        {"empty", "", "''"},
    };
    for (const TQuoteCase& c : cases)
        EXPECT_EQ(QuoteName(c.Raw), c.Printed) << c.Name;
}

TEST(ShredCliVersion, VersionGoesToStandardOutput) {
    const TShredRun run = RunShred({"--version"});
    EXPECT_EQ(run.Status, 0);
    // The version answer starts with the program name and a space and is a single line.
    EXPECT_EQ(run.Out.rfind("tavrin-shred ", 0), 0u);
    EXPECT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 1);
}

TEST_F(ShredCli, VerboseShowsTheProgressOfLargeFiles) {
    // 5 << 20 is 5 MiB, large enough for progress lines on stderr; the one-byte file must get
    // none.
    const std::string large = WriteFile(Dir.File("large"), std::string(5 << 20, 'x'));
    const std::string small = WriteFile(Dir.File("small"), "x");
    const TShredRun run = RunShred({"-v", large, small});
    EXPECT_EQ(run.Status, 0);
    EXPECT_NE(run.Err.find(large + ": 100%\n"), std::string::npos) << run.Err;
    EXPECT_EQ(run.Err.find(small + ":"), std::string::npos);
}

// Standard error that raises a signal at its first write: with -v that is
// the first progress line, in the middle of the overwrite.
class TSignalOnWrite : public std::streambuf {
public:
    // Installed as stderr's buffer; both the single-character and the block write paths raise, so
    // whichever the stream uses triggers the signal.
    explicit TSignalOnWrite(int signal) : FSignal(signal) {}

protected:
    int overflow(int c) override {
        Raise();
        return c;
    }
    std::streamsize xsputn(const char*, std::streamsize count) override {
        Raise();
        return count;
    }

private:
    void Raise() {
        // The signal is raised once only; later writes pass through silently, and returning the
        // full count keeps the stream from failing.
        if (!FRaised)
            std::raise(FSignal);
        FRaised = true;
    }
    int FSignal;
    bool FRaised = false;
};

TEST_F(ShredCli, AStopSignalKeepsTheFileBeingOverwrittenAndEndsTheRun) {
    // Each signal runs on fresh files that are removed at the end of the pass, so the second pass
    // starts from the same state.
    for (const int signal : {SIGTERM, SIGINT}) {
        const std::string large = WriteFile(Dir.File("large"), std::string(6 << 20, 'L'));
        const std::string next = WriteFile(Dir.File("next"), "next");
        // The stop-signal handlers are installed first, so the raised signal is recorded by the
        // shredder instead of ending the test process.
        const TShredStopSignals stopSignals;
        TSignalOnWrite buffer(signal);
        std::ostream err(&buffer);
        std::ostringstream out;
        const int status = RunShredCommand({"-j", "1", "-v", large, next}, out, err);
        // The status is 128 plus the signal number, 143 for SIGTERM (15) and 130 for SIGINT (2);
        // with -j 1 the second file is never begun.
        EXPECT_EQ(status, 128 + signal);
        EXPECT_EQ(out.str(), Line(large, SInterrupted));
        EXPECT_TRUE(fs::exists(large));
        EXPECT_EQ(ReadFile(next), "next");
        fs::remove(large);
        fs::remove(next);
    }
}

// With several files overwritten at once, every one of them is stopped, kept
// and reported; none is started after the signal.
// A signal while the paths are listed: nothing is begun or reported.
TEST_F(ShredCli, AStopSignalBeforeTheJobTouchesNothing) {
    const std::string path = WriteFile(Dir.File("small"), "small");
    const TShredStopSignals stopSignals;
    // The signal comes before the run starts, so the run stops at once with status 130 and an
    // empty stdout.
    std::raise(SIGINT);
    const TShredRun run = RunShred({path});
    EXPECT_EQ(run.Status, 128 + SIGINT);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(ReadFile(path), "small");
}

TEST_F(ShredCli, UsageErrorsQuoteWhatWasTyped) {
    // The bad option itself contains a newline; stderr must hold exactly two lines, with the
    // option quoted as typed.
    const TShredRun run = RunShred({"--bogus\nx: Shredded", "f"});
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 2) << run.Err;
    EXPECT_NE(run.Err.find("$'\\n'"), std::string::npos) << run.Err;
}

TEST_F(ShredCli, AStopSignalStopsEveryParallelOverwrite) {
    const std::string one = WriteFile(Dir.File("one"), std::string(6 << 20, '1'));
    const std::string two = WriteFile(Dir.File("two"), std::string(6 << 20, '2'));
    const std::string three = WriteFile(Dir.File("three"), "3");
    const TShredStopSignals stopSignals;
    TSignalOnWrite buffer(SIGTERM);
    std::ostream err(&buffer);
    std::ostringstream out;
    // Two worker threads take the first two files; the third is only reached after one of them
    // ends, which the signal prevents.
    const int status = RunShredCommand({"-j", "2", "-v", one, two, three}, out, err);
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_TRUE(fs::exists(one));
    EXPECT_TRUE(fs::exists(two));
    EXPECT_EQ(ReadFile(three), "3");
    // The second file may or may not have begun when the signal came: what
    // began is reported as interrupted, what its thread had taken but not
    // begun as not shredded, in list order; the third is never taken.
    const std::string text = out.str();
    EXPECT_EQ(text.find(three), std::string::npos) << text;
    EXPECT_EQ(text.find("Shredded"), std::string::npos) << text;
    EXPECT_NE(text.find(SInterrupted), std::string::npos) << text;
}

} // namespace
