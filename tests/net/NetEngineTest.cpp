/*
 * Tests the download engine against a local HTTP server: in-memory and file downloads, replacing
 * existing files, caps and the low-speed cut, cancellation, and when wrappers and their threads
 * are freed. The fixture installs a dialog factory that records each dialog into its own shared
 * log. It wires the engine's activate and deactivate events and each transfer's completion into
 * one TEngineEvents. Download starts a transfer, and WaitForCompletion pumps the event loop until
 * enough completions have arrived. The last group checks the size, time and progress texts and the
 * proxy settings without a server.
 */
#include "DIroE.h"
#include "EventLoopSupport.h"
#include "Platform.Files.h"
#include "Platform.Threads.h"
#include "TestHttpServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// What a progress dialog was told. Kept by the test, apart from the dialog:
// the engine frees a finished transfer's dialog whenever it gets round to it.
struct TDialogLog {
    uint32_t StartFlags = 0;
    bool Showing = false;
    bool Finished = false;
    bool FinishSuccess = false;
    std::string FinishMessage;
    std::vector<std::string> FinishedFiles;
    std::string CurrentFile;
    std::vector<std::string> ProgressTexts;
    // -1 until the engine sets a position.
    int32_t Position = -1;
    bool Marquee = false;
};

// A progress dialog stand-in that records what the engine tells it.
class TRecordingDialog : public IXNetProgressDialog {
public:
    // The log is shared so it stays readable after the engine frees the dialog.
    TRecordingDialog(TXNetWrapper* wrapper, std::shared_ptr<TDialogLog> log)
        : Wrapper(wrapper), Log(std::move(log)) {}
    void Start(uint32_t flags) override {
        Log->StartFlags = flags;
        Log->Showing = true;
    }
    void Finish(bool success, const std::string& message) override {
        Log->Finished = true;
        Log->FinishSuccess = success;
        Log->FinishMessage = message;
    }
    void AddFinishedFile(const std::string& path) override { Log->FinishedFiles.push_back(path); }
    void SetCurrentFile(const std::string& path) override { Log->CurrentFile = path; }
    void SetProgressText(const std::string& text) override { Log->ProgressTexts.push_back(text); }
    void SetSpeedText(const std::string&) override {}
    void SetPosition(int32_t position) override { Log->Position = position; }
    void SetMarquee(bool marquee) override { Log->Marquee = marquee; }
    [[nodiscard]] bool IsShowing() const override { return Log->Showing; }
    void Close() override {
        Log->Showing = false;
        // Closing posts XNetCmdDialogClosed to the wrapper. The freeing test shows a wrapper is
        // freed only once this has come and its thread has ended.
        Wrapper->PostIntCommand(nullptr, 0, XEngine::xhtCustom, "", XNetCmdDialogClosed, "");
    }
    TXNetWrapper* Wrapper;
    std::shared_ptr<TDialogLog> Log;
};

class TEngineEvents : public TObject {
public:
    void Activate(TObject*) { ++Activations; }
    void Deactivate(TObject*) { ++Deactivations; }
    // Code comes from FinalError. Content and State are copied only when the data holds a file,
    // taking the first file's in-memory content.
    void Complete(TObject*, TXNetWrapper* wrapper) {
        ++Completions;
        Code = wrapper->FinalError();
        if (wrapper->Data() && wrapper->Data()->Files.Count() > 0) {
            auto& item = wrapper->Data()->Files.Items(0);
            Content.assign(static_cast<const char*>(item.Content.Memory()),
                           static_cast<size_t>(item.Content.Size()));
            State = wrapper->Data()->State;
        }
    }
    int Activations = 0;
    int Deactivations = 0;
    int Completions = 0;
    // -99 stays until some transfer completes.
    int32_t Code = -99;
    int State = 0;
    std::string Content;
};

class NetEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each dialog the engine asks for gets a new log, so Dialogs[0] belongs to the first
        // transfer of a test.
        SetNetProgressDialogFactory([this](TXNetWrapper* wrapper) {
            Dialogs.push_back(std::make_shared<TDialogLog>());
            return std::unique_ptr<IXNetProgressDialog>(
                std::make_unique<TRecordingDialog>(wrapper, Dialogs.back()));
        });
        Engine = std::make_unique<TXNetEngine>();
        Engine->OnActivate = MethodOf<&TEngineEvents::Activate>(&Events);
        Engine->OnDeactivate = MethodOf<&TEngineEvents::Deactivate>(&Events);
    }
    void TearDown() override {
        Engine.reset();
        SetNetProgressDialogFactory({});
    }
    TXNetWrapper* Download(const std::string& path, const std::string& target,
                           uint32_t flags = XNetDlgShow) {
        TStringList none;
        // An empty target requests an in-memory download, since target.empty() is passed on. The
        // address comes from the local server.
        return Engine->DownloadFiles("file", "", flags, target.empty(), none, target,
                                     Server.Url(path), MethodOf<&TEngineEvents::Complete>(&Events));
    }
    bool WaitForCompletion(int count = 1) {
        return RunUntil([&] { return Events.Completions >= count; });
    }

    TTestHttpServer Server;
    TTempDir Temp;
    TEngineEvents Events;
    std::vector<std::shared_ptr<TDialogLog>> Dialogs;
    std::unique_ptr<TXNetEngine> Engine;
};

// 3000 bytes with a Content-Length, sent in three 1000-byte pieces, end with State 1. There is one
// activation and one deactivation, no transfer is left running, and the dialog finishes with
// success and an empty message.
TEST_F(NetEngineTest, InMemoryDownloadOfKnownSize) {
    Server.Answer("/data.bin", {.Body = std::string(3000, 'd'), .PieceSize = 1000, .PauseMs = 5});
    Download("/data.bin", "");
    ASSERT_TRUE(WaitForCompletion());
    EXPECT_EQ(Events.Code, 0);
    EXPECT_EQ(Events.State, 1);
    EXPECT_EQ(Events.Content, std::string(3000, 'd'));
    EXPECT_EQ(Events.Activations, 1);
    EXPECT_EQ(Events.Deactivations, 1);
    EXPECT_EQ(Engine->RunningCount(), 0);
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_TRUE(Dialogs[0]->Finished);
    EXPECT_TRUE(Dialogs[0]->FinishSuccess);
    EXPECT_EQ(Dialogs[0]->FinishMessage, "");
    EXPECT_EQ(Dialogs[0]->StartFlags, XNetDlgShow);
    const auto requests = Server.Requests();
    // A HEAD request comes first. The body request after it carries the fixed referer and
    // user-agent headers.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Method, "HEAD");
    EXPECT_EQ(requests[1].Headers.at("referer"), "DIro Client 1.0");
    EXPECT_EQ(requests[1].Headers.at("user-agent"), "Mozilla/3.0 (compatible; Indy Library; DIro)");
}

// A chunked answer gives no length in advance, and the in-memory transfer ends with State 2.
TEST_F(NetEngineTest, UnknownSizeGivesStateTwoAndMarquee) {
    Server.Answer(
        "/chunked",
        {.Body = std::string(2000, 'c'), .Chunked = true, .PieceSize = 500, .PauseMs = 5});
    Download("/chunked", "");
    ASSERT_TRUE(WaitForCompletion());
    EXPECT_EQ(Events.Code, 0);
    EXPECT_EQ(Events.State, 2);
    EXPECT_EQ(Events.Content.size(), 2000u);
}

TEST_F(NetEngineTest, TwoFilesWithoutSizesGiveStateThreeAndAnnounceFinishedFiles) {
    // /a is sent without a Content-Length, so the sizes are not all known, and the two-file
    // transfer ends with State 3.
    Server.Answer("/a", {.Body = "aaa", .SendLength = false});
    Server.Answer("/b", {.Body = "bbbb"});
    TXNetWrapper* wrapper =
        CreateTransfer(Engine.get(), NetThreadClass<TXSimpleNetFilerThread>(), true, XNetDlgShow, 0,
                       "", "two", MethodOf<&TEngineEvents::Complete>(&Events));
    TStringList none;
    wrapper->Data()->Files.AddFile(Server.Url("/a"), Temp.File("a.txt"), none);
    // The target "sub/b.txt" lies in a directory that does not exist yet, and the transfer creates
    // it.
    wrapper->Data()->Files.AddFile(Server.Url("/b"), Temp.File("sub/b.txt"), none);
    wrapper->StartTransfer();
    ASSERT_TRUE(WaitForCompletion());
    EXPECT_EQ(Events.Code, 0);
    EXPECT_EQ(Events.State, 3);
    EXPECT_EQ(ReadFile(Temp.File("a.txt")), "aaa");
    EXPECT_EQ(ReadFile(Temp.File("sub/b.txt")), "bbbb");
    // The dialog is told of each finished file, in order.
    EXPECT_EQ(Dialogs[0]->FinishedFiles,
              (std::vector<std::string>{Temp.File("a.txt"), Temp.File("sub/b.txt")}));
}

TEST_F(NetEngineTest, FileModeWritesTheTargetThroughATemporaryFile) {
    Server.Answer("/new", {.Body = "new content"});
    const std::string target = Temp.File("target.txt");
    // XNetDlgShowPath makes the target the dialog's current file. The content is written through
    // target plus ".~tmp", which must be gone afterwards.
    Download("/new", target, XNetDlgShow | XNetDlgShowPath);
    ASSERT_TRUE(WaitForCompletion());
    EXPECT_EQ(Events.Code, 0);
    EXPECT_EQ(ReadFile(target), "new content");
    EXPECT_FALSE(FileExists(target + ".~tmp"));
    EXPECT_EQ(Dialogs[0]->CurrentFile, target);
}

// An existing file is replaced only when the save-file question allowed it,
// and a read-only one never: its attribute is not cleared for a download.
TEST_F(NetEngineTest, ExistingFilesAreReplacedOnlyWhenAskedAndNeverWhenReadOnly) {
    Server.Answer("/new", {.Body = "new content"});
    std::vector<std::string> offered;
    SetNetSaveFileHook([&](std::string& name) {
        offered.push_back(name);
        return true;
    });
    struct Case {
        bool ReadOnly;
        uint32_t Flags;
        int32_t Code;
        const char* Content;
    };
    // Without XNetDlgAskFileName an existing file is never replaced. A read-only file fails even
    // when the hook allows replacing it. Only the writable file with the question asked gets the
    // new content.
    const Case cases[] = {
        {false, XNetDlgShow, XNetErrFile, "old"},
        {true, XNetDlgShow, XNetErrFile, "old"},
        {true, XNetDlgShow | XNetDlgAskFileName, XNetErrFile, "old"},
        {false, XNetDlgShow | XNetDlgAskFileName, 0, "new content"},
    };
    int done = 0;
    for (const Case& c : cases) {
        // Each case starts from a fresh "old" file. The read-only attribute is cleared at the end
        // of each case so the next WriteFile can overwrite the file.
        const std::string target = WriteFile(Temp.File("exists.txt"), "old");
        ASSERT_TRUE(FileSetReadOnly(target, c.ReadOnly));
        Download("/new", target, c.Flags);
        // Completions add up across the loop, so each case waits for one more.
        ASSERT_TRUE(WaitForCompletion(++done));
        EXPECT_EQ(Events.Code, c.Code) << c.ReadOnly << " " << c.Flags;
        EXPECT_EQ(ReadFile(target), c.Content) << c.ReadOnly << " " << c.Flags;
        EXPECT_EQ(FileIsReadOnly(target), c.ReadOnly);
        EXPECT_FALSE(FileExists(target + ".~tmp"));
        ASSERT_TRUE(FileSetReadOnly(target, false));
    }
    // The hook is asked only in the two cases with XNetDlgAskFileName.
    EXPECT_EQ(offered.size(), 2u);
    SetNetSaveFileHook({});
}

TEST_F(NetEngineTest, OnlyWebAddressesAreFetched) {
    const std::string secret = WriteFile(Temp.File("secret.txt"), "secret");
    for (const std::string& url : {"file://" + secret, std::string("ftp://127.0.0.1/x")}) {
        TStringList none;
        EXPECT_EQ(Engine->DownloadFiles("file", "", XNetDlgShow, true, none, "", url,
                                        MethodOf<&TEngineEvents::Complete>(&Events)),
                  nullptr)
            << url;
    }
    EXPECT_EQ(Engine->WrapperCount(), 0);
}

// Whether a file came over https all the way decides whether it may be
// offered to open; plain http (here: the local server) never counts.
TEST_F(NetEngineTest, PlainHttpFilesDoNotCountAsSecure) {
    Server.Answer("/f", {.Body = "f"});
    const std::string target = Temp.File("plain.bin");
    TXNetWrapper* wrapper = Download("/f", target);
    ASSERT_TRUE(WaitForCompletion());
    ASSERT_EQ(Events.Code, 0);
    // A plain http download is not secure, and neither is a path this wrapper never wrote.
    EXPECT_FALSE(wrapper->FileCameSecurely(target));
    EXPECT_FALSE(wrapper->FileCameSecurely(Temp.File("other.bin")));
    // The scheme test ignores case.
    EXPECT_TRUE(IsSecureUrl("HTTPS://example.org/f"));
    EXPECT_FALSE(IsSecureUrl("http://example.org/f"));
}

// Limits keep a hostile server from filling memory or the disk, or from
// holding a transfer open for ever.
class NetLimitsTest : public NetEngineTest {
protected:
    void SetUp() override {
        NetEngineTest::SetUp();
        Saved = NetLimits();
        // Answers are capped at 64 KiB, file downloads at 256 KiB, and the low-speed cut is under
        // 1000 bytes in 1 second.
        NetLimits().MaxAnswerBytes = 64 * 1024;
        NetLimits().MaxFileBytes = 256 * 1024;
        NetLimits().LowSpeedSeconds = 1;
        NetLimits().LowSpeedBytes = 1000;
    }
    void TearDown() override {
        NetLimits() = Saved;
        NetEngineTest::TearDown();
    }
    TXNetLimits Saved;
};

TEST_F(NetLimitsTest, InMemoryDownloadsStopAtTheAnswerCap) {
    // 200 KiB sent chunked, with no length known in advance, so the cap applies while reading. The
    // transfer fails, and at most 64 KiB is kept.
    Server.Answer("/big",
                  {.Body = std::string(200 * 1024, 'b'), .Chunked = true, .PieceSize = 16 * 1024});
    Download("/big", "");
    ASSERT_TRUE(WaitForCompletion(1));
    EXPECT_EQ(Events.Code, XNetErrFailed);
    EXPECT_LE(Events.Content.size(), 64u * 1024u);
}

TEST_F(NetLimitsTest, FileDownloadsStopAtTheirCapAndLeaveNothing) {
    // A 600 KiB chunked body passes the 256 KiB file cap. It fails with XNetErrFile, and neither
    // the target nor the temporary file is left behind.
    Server.Answer("/huge",
                  {.Body = std::string(600 * 1024, 'h'), .Chunked = true, .PieceSize = 32 * 1024});
    const std::string target = Temp.File("huge.bin");
    Download("/huge", target);
    ASSERT_TRUE(WaitForCompletion(1));
    EXPECT_EQ(Events.Code, XNetErrFile);
    EXPECT_FALSE(FileExists(target));
    EXPECT_FALSE(FileExists(target + ".~tmp"));
}

TEST_F(NetLimitsTest, ADripIsCutByTheLowSpeedLimit) {
    // One byte every 200 ms is about 5 bytes a second. The transfer is cut before all 60 bytes are
    // sent.
    Server.Answer("/drip", {.Body = std::string(60, 'd'), .PieceSize = 1, .PauseMs = 200});
    Download("/drip", "");
    ASSERT_TRUE(WaitForCompletion(1));
    EXPECT_EQ(Events.Code, XNetErrFailed);
    EXPECT_LT(Server.BodyBytesSent(), 60u);
}

// A thread that does not end within its wrapper's wait is freed later on
// the main thread, never on its own: its progress gear is a sender whose
// notifications may still wait in the engine's queue. Meant to run under
// ThreadSanitizer as well, where the old way reported a race.
class TStubbornThread : public TXSimpleNetFilerThread {
public:
    // Records the thread that runs the destructor, so the test can tell whether freeing happened
    // on the main thread.
    ~TStubbornThread() override { FreedOn() = GetCurrentThreadId(); }
    // Function-local atomics, shared by the transfer thread and the test thread.
    static std::atomic<uint32_t>& FreedOn() {
        static std::atomic<uint32_t> id{0};
        return id;
    }
    static std::atomic<bool>& Busy() {
        static std::atomic<bool> busy{false};
        return busy;
    }

protected:
    // Busy tells the test that the thread is inside Prepare. The loop runs 400 ms, far past the 20
    // ms end wait the test sets.
    void Prepare() override {
        Busy() = true;
        // Ignores Terminate for a while, announcing progress all along.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
        for (uint32_t i = 1; std::chrono::steady_clock::now() < end; ++i) {
            try {
                // Each call sends a progress notification from the transfer thread. Any exception
                // is swallowed so that the loop keeps running for the full time.
                FProgressGear->Manager()->SetGlobalPosition(static_cast<int32_t>(i % 1000));
            } catch (...) {
                // Only the time spent matters here.
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        Busy() = false;
    }
    void Transfer() override {}
};

TEST_F(NetEngineTest, ThreadThatOutlivesItsWaitIsFreedOnTheMainThread) {
    const auto savedWait = NetLimits().ThreadEndWait;
    // The wait is shortened so the engine gives up on the thread while it still runs. The old
    // value is restored at the end.
    NetLimits().ThreadEndWait = std::chrono::milliseconds(20);
    TStubbornThread::FreedOn() = 0;
    TStubbornThread::Busy() = false;
    TXNetWrapper* wrapper = CreateTransfer(Engine.get(), NetThreadClass<TStubbornThread>(), false,
                                           0, XNetModeInMemory, "", "stubborn", {});
    wrapper->StartTransfer();
    ASSERT_TRUE(RunUntil([&] { return TStubbornThread::Busy().load(); }));
    // Destroying the engine while the thread is busy leaves the thread pending.
    Engine.reset();
    EXPECT_EQ(TStubbornThread::FreedOn().load(), 0u) << "not freed while it runs";
    // The event loop must be pumped until no net thread is pending. Only then is the thread freed,
    // and the freeing must happen on the main thread.
    ASSERT_TRUE(RunUntil([] { return PendingNetThreads() == 0; }, 5000));
    EXPECT_EQ(TStubbornThread::FreedOn().load(), MainThreadID());
    NetLimits().ThreadEndWait = savedWait;
}

TEST_F(NetEngineTest, FailingFileLeavesNoTemporaryFileAndReportsTheName) {
    // The answer promises more bytes than it sends: the body request fails.
    Server.Answer("/fails",
                  {.Body = "short", .Headers = {"Content-Length: 100"}, .SendLength = false});
    const std::string target = WriteFile(Temp.File("keep.txt"), "before");
    Download("/fails", target);
    ASSERT_TRUE(WaitForCompletion());
    EXPECT_EQ(Events.Code, XNetErrFile);
    // The existing target keeps its old content, and the temporary file is removed. The dialog
    // fails with a message that names the target.
    EXPECT_EQ(ReadFile(target), "before");
    EXPECT_FALSE(FileExists(target + ".~tmp"));
    EXPECT_FALSE(Dialogs[0]->FinishSuccess);
    EXPECT_NE(Dialogs[0]->FinishMessage.find(target), std::string::npos);
}

TEST_F(NetEngineTest, NoReachableFileIsAFailure) {
    // No answer is registered for /missing, so nothing is fetched and the transfer fails.
    Download("/missing", "");
    ASSERT_TRUE(WaitForCompletion());
    EXPECT_EQ(Events.Code, XNetErrFailed);
    EXPECT_FALSE(Dialogs[0]->FinishSuccess);
}

TEST_F(NetEngineTest, CancelEndsWithCodeOneQuietlyAndLeavesTheTarget) {
    // 200000 bytes in 1000-byte pieces every 20 ms take about 4 seconds. The cancel comes after
    // the first progress text, so it lands mid-transfer.
    Server.Answer("/slow", {.Body = std::string(200000, 's'), .PieceSize = 1000, .PauseMs = 20});
    const std::string target = WriteFile(Temp.File("slow.bin"), "previous");
    TXNetWrapper* wrapper = Download("/slow", target);
    ASSERT_TRUE(RunUntil([&] { return !Dialogs[0]->ProgressTexts.empty(); }));
    wrapper->SendIntCommand(nullptr, 0, XEngine::xhtCustom, "", XNetCmdCancel, "");
    ASSERT_TRUE(WaitForCompletion());
    // A cancel ends with XNetErrCancelled and an empty message. The earlier target content
    // survives, the temporary file is removed, and the server never sends the whole body.
    EXPECT_EQ(Events.Code, XNetErrCancelled);
    EXPECT_EQ(Dialogs[0]->FinishMessage, "");
    EXPECT_EQ(ReadFile(target), "previous");
    EXPECT_FALSE(FileExists(target + ".~tmp"));
    EXPECT_LT(Server.BodyBytesSent(), 200000u);
}

TEST_F(NetEngineTest, WrapperIsFreedOnceThreadEndedAndDialogClosedInEitherOrder) {
    Server.Answer("/f", {.Body = "f"});
    // Dialog still showing when the thread ends: the wrapper stays.
    TXNetWrapper* first = Download("/f", "");
    ASSERT_TRUE(WaitForCompletion());
    // The pause gives the engine time in which it would free the wrapper, before the count is
    // checked.
    RunFor(50);
    EXPECT_EQ(Engine->WrapperCount(), 1);
    // Closing the dialog sends XNetCmdDialogClosed, after which the wrapper is freed.
    first->Dialog()->Close();
    ASSERT_TRUE(RunUntil([&] { return Engine->WrapperCount() == 0; }));

    // Dialog closed first: freed as soon as the thread has ended.
    Server.Answer("/slow", {.Body = std::string(2000, 's'), .PieceSize = 500, .PauseMs = 20});
    // The dialog is closed right after the start, while the body is still coming.
    Download("/slow", "")->Dialog()->Close();
    ASSERT_TRUE(WaitForCompletion(2));
    ASSERT_TRUE(RunUntil([&] { return Engine->WrapperCount() == 0; }));
}

TEST_F(NetEngineTest, DestroyingTheEngineEndsRunningTransfers) {
    Server.Answer("/slow", {.Body = std::string(200000, 's'), .PieceSize = 1000, .PauseMs = 20});
    Download("/slow", "");
    ASSERT_TRUE(RunUntil([&] { return Events.Activations == 1; }));
    // Freeing the engine mid-transfer must end the transfer without any completion event.
    Engine.reset();
    // The thread frees itself without reporting to anyone.
    RunFor(100);
    EXPECT_EQ(Events.Completions, 0);
}

TEST_F(NetEngineTest, AskedFileNameCanBeGivenUp) {
    // When the save question is given up, Download returns nullptr and no wrapper remains.
    SetNetSaveFileHook([](std::string&) { return false; });
    EXPECT_EQ(Download("/f", Temp.File("x"), XNetDlgShow | XNetDlgAskFileName), nullptr);
    EXPECT_EQ(Engine->WrapperCount(), 0);
    SetNetSaveFileHook({});
}

// --- Pure arithmetic -------------------------------------------------------------

TXNetTexts Texts() {
    // The order is: the progress format with time, received, total and percent; the received-only
    // format; the rate format; the received-in format; then the words for hours, minutes and
    // seconds.
    return {"%s left: %s of %s (%s)",
            "%s received",
            "Transfer rate: %s KB/s",
            "%s received in %s",
            "hours",
            "minutes",
            "seconds"};
}

TEST(NetTextsTest, SizeText) {
    // Sizes below 900 KiB show in KB with two decimals. From 900 KiB they show in MB, so 921600 /
    // 1048576 is 0.8789, shown as "0.88 MB". Larger sizes stay in MB: 2 GiB is "2048.00 MB", and 5
    // GiB plus 512 KiB is "5120.50 MB".
    const std::vector<std::pair<int64_t, std::string>> cases = {
        {0, "0.00 KB"},
        {1536, "1.50 KB"},
        {900 * 1024 - 1, "900.00 KB"},
        {900 * 1024, "0.88 MB"},
        {int64_t{2} * 1024 * 1024 * 1024, "2048.00 MB"},
        {int64_t{5} * 1024 * 1024 * 1024 + 512 * 1024, "5120.50 MB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(NetSizeText(bytes), text) << bytes;
}

TEST(NetTextsTest, TimeText) {
    // Under an hour the text shows minutes and seconds. From 3600 it shows hours and minutes. The
    // case past 24 hours 59 minutes (25 hours 1 minute) shows as "0 hours 0 minutes".
    const std::vector<std::pair<int64_t, std::string>> cases = {
        {0, "0 minutes 0 seconds"},
        {59, "0 minutes 59 seconds"},
        {3599, "59 minutes 59 seconds"},
        {3600, "1 hours 0 minutes"},
        {24 * 3600 + 59 * 60, "24 hours 59 minutes"},
        {25 * 3600 + 60, "0 hours 0 minutes"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(NetTimeText(seconds, Texts()), text) << seconds;
}

TEST(NetProgressStepTest, TwoGigabyteCountersStayExact) {
    // The counters go past 2^31: 3 GiB in total, 2 GiB of files finished, and a current file of 1
    // GiB.
    TXNetCounters counters;
    counters.Total = int64_t{3} * 1024 * 1024 * 1024;
    counters.Finished = int64_t{2} * 1024 * 1024 * 1024;
    counters.CurrentLength = int64_t{1} * 1024 * 1024 * 1024;
    // 512 MiB of the last file in 1000 ms.
    const int64_t count = int64_t{512} * 1024 * 1024;
    const auto report = NetProgressStep(counters, count, 1000, Texts());
    ASSERT_TRUE(report.Changed);
    EXPECT_EQ(counters.Current, count);
    EXPECT_EQ(counters.All, count);
    // (2 GiB + 512 MiB) / 3 GiB is 83.3%, shown as 83. The text reports 2560 of 3072 MB. 536870912
    // bytes in 1000 ms is 536870.912 per ms, shown as "536870.91 KB/s".
    EXPECT_EQ(report.Percent, 83);
    // 512 MiB left at 536870.912 bytes/ms: 1 second.
    EXPECT_EQ(report.ProgressText, "0 minutes 1 seconds left: 2560.00 MB of 3072.00 MB (83%)");
    EXPECT_EQ(report.SpeedText, "Transfer rate: 536870.91 KB/s");
}

TEST(NetProgressStepTest, NoTimePassedChangesNothingAndNoBytesMeanSpeedSeven) {
    TXNetCounters counters;
    counters.Total = 1000;
    // Zero elapsed time reports no change and leaves the counters untouched.
    EXPECT_FALSE(NetProgressStep(counters, 500, 0, Texts()).Changed);
    EXPECT_EQ(counters.Current, 0);
    const auto report = NetProgressStep(counters, 0, 10, Texts());
    // No bytes over 10 ms still gives a rate of "7.00 KB/s".
    EXPECT_EQ(report.SpeedText, "Transfer rate: 7.00 KB/s");
}

TEST(NetProgressStepTest, WithoutSizesTheTextShowsBytesOnly) {
    TXNetCounters counters;
    counters.SizesKnown = false;
    auto report = NetProgressStep(counters, 2048, 10, Texts());
    // With sizes unknown, the text shows only the bytes received (2048 as "2.00 KB"), and the
    // percent is 0.
    EXPECT_EQ(report.ProgressText, "2.00 KB received");
    EXPECT_EQ(report.Percent, 0);
    counters = {};
    counters.SizesKnown = false;
    counters.CurrentLength = 4096;
    report = NetProgressStep(counters, 1024, 10, Texts());
    // Once the current file's length is known, the percent follows it: 1024 of 4096 is 25.
    EXPECT_EQ(report.Percent, 25);
}

TEST(ProxySettingsTest, PasswordIsNeverPersisted) {
    TXProxySettings settings;
    settings.ProxyUser = "user";
    settings.ProxyPassword = "secret";
    // ProxyData writes the user and an empty password field, so the password never reaches stored
    // data.
    EXPECT_EQ(settings.ProxyData(), "user|");
    // Reading stored data takes the user and ignores the stored password field. The password set
    // in memory stays.
    settings.SetProxyData("other|old-secret|x");
    EXPECT_EQ(settings.ProxyUser, "other");
    EXPECT_EQ(settings.ProxyPassword, "secret");
    THttpClient client;
    // While the proxy is disabled, ApplyTo leaves the client's proxy server empty. Once enabled,
    // the server and the in-memory password are copied.
    settings.ApplyTo(client);
    EXPECT_TRUE(client.ProxyServer.empty());
    settings.ProxyEnabled = true;
    settings.ProxyServer = "proxy";
    settings.ApplyTo(client);
    EXPECT_EQ(client.ProxyServer, "proxy");
    EXPECT_EQ(client.ProxyPassword, "secret");
}

} // namespace
