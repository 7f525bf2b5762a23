/*
 * Tests the single-instance lock, the message frame format and the message channel, with the
 * runtime folder pointed at a fresh temporary directory for each test. The lock tests use forked
 * children that hold a lock and then end, either cleanly or as if they had crashed. The frame
 * tests round-trip messages through the encoder and feed a list of damaged frames to the decoder.
 * The channel tests listen under a title and send through SendInstanceMessage or raw socket bytes
 * while the event loop runs, checking what reaches the handler, on which thread, and what answer
 * comes back.
 */
#include "EnvGuard.h"
#include "EventLoopSupport.h"
#include "Platform.Files.h"
#include "Platform.Instance.h"
#include "Platform.Messages.h"
#include "TestSupport.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

class Instance : public ::testing::Test {
protected:
    // Points XDG_RUNTIME_DIR at the fresh temporary folder, so every lock and socket a test makes
    // lands there.
    void SetUp() override { ::setenv("XDG_RUNTIME_DIR", Runtime.Path().c_str(), 1); }
    TEnvGuard Environment{"XDG_RUNTIME_DIR"};
    TTempDir Runtime;
};

// A child process that takes the lock, says so through a pipe and then
// waits for the parent to end it.
class TLockingChild {
public:
    // If the pipe cannot be made, no child starts and Locked stays false. The child writes 'y' or
    // 'n' once and then pauses until killed, so it holds the lock for as long as it lives. The
    // parent blocks on the read, so the constructor returns only after the child has tried.
    explicit TLockingChild(const std::string& title) {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        FPid = ::fork();
        if (FPid == 0) {
            ::close(ready[0]);
            TInstanceLock lock;
            const char answer = lock.Acquire(title) ? 'y' : 'n';
            [[maybe_unused]] const ssize_t n = ::write(ready[1], &answer, 1);
            for (;;)
                ::pause(); // holds the lock until killed
        }
        ::close(ready[1]);
        // The parent's write end is already closed, so if the child dies without writing, the read
        // returns 0 and FLocked stays false.
        char answer = 0;
        if (FPid > 0 && ::read(ready[0], &answer, 1) == 1)
            FLocked = answer == 'y';
        ::close(ready[0]);
    }
    // No child outlives the object; after an explicit Kill this does nothing, because FPid is then
    // -1.
    ~TLockingChild() { Kill(SIGTERM); }
    [[nodiscard]] bool Locked() const { return FLocked; }
    // Ends the child (SIGKILL: a crash, no clean-up of any kind).
    void Kill(int signal) {
        // Covers a failed fork (-1) and a child already ended, so a second Kill or the destructor
        // is harmless.
        if (FPid <= 0)
            return;
        ::kill(FPid, signal);
        int status = 0;
        ::waitpid(FPid, &status, 0);
        FPid = -1;
    }

private:
    pid_t FPid = -1;
    bool FLocked = false;
};

// A second lock on a title fails, and so does the holder asking again while it still holds the
// title. Another title is independent, and once the lock is released the title can be taken.
TEST_F(Instance, ASecondLockOnTheSameTitleFails) {
    TInstanceLock first;
    TInstanceLock second;
    ASSERT_TRUE(first.Acquire("Tavrin File Shredder"));
    EXPECT_FALSE(second.Acquire("Tavrin File Shredder"));
    EXPECT_FALSE(first.Acquire("Tavrin File Shredder"));
    EXPECT_TRUE(first.Held());
    TInstanceLock other;
    EXPECT_TRUE(other.Acquire("Another Title"));
    first.Release();
    EXPECT_TRUE(second.Acquire("Tavrin File Shredder"));
}

// While the child holds the lock this process cannot take it. After SIGTERM and waitpid the lock
// is free.
TEST_F(Instance, ALockHeldByAnotherProcessFailsUntilThatProcessEnds) {
    TLockingChild child("Title");
    ASSERT_TRUE(child.Locked());
    TInstanceLock lock;
    EXPECT_FALSE(lock.Acquire("Title"));
    child.Kill(SIGTERM);
    EXPECT_TRUE(lock.Acquire("Title"));
}

// SIGKILL gives the child no chance to release the lock, yet the lock is free once the child is
// reaped.
TEST_F(Instance, ACrashedHolderLeavesNoStaleLock) {
    TLockingChild child("Title");
    ASSERT_TRUE(child.Locked());
    child.Kill(SIGKILL);
    TInstanceLock lock;
    EXPECT_TRUE(lock.Acquire("Title"));
}

// The child leaves through _exit with the lock object leaked and no destructors run. Its exit
// code, 0, tells the parent that it did get the lock.
TEST_F(Instance, AHolderThatExitsWithoutReleasingFreesTheLock) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        auto* lock = new TInstanceLock; // never released, never destroyed
        ::_exit(lock->Acquire("Title") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    TInstanceLock lock;
    EXPECT_TRUE(lock.Acquire("Title"));
}

// Titles are percent-encoded so spaces and slashes cannot form paths, and "a b" and "a_b" stay
// different. A 200-character title shrinks to at most 64 characters yet differs from the same
// title with one character added. The lock file is tavrin-<encoded>.lock in the runtime folder.
TEST_F(Instance, TitlesBecomeDistinctSafeFileNames) {
    EXPECT_EQ(InstanceObjectName("Tavrin File Shredder"), "Tavrin%20File%20Shredder");
    EXPECT_EQ(InstanceObjectName("../x"), "..%2Fx");
    EXPECT_NE(InstanceObjectName("a b"), InstanceObjectName("a_b"));
    const std::string longA(200, 'a');
    const std::string longB = longA + "b";
    EXPECT_LE(InstanceObjectName(longA).size(), 64u);
    EXPECT_NE(InstanceObjectName(longA), InstanceObjectName(longB));
    TInstanceLock lock;
    ASSERT_TRUE(lock.Acquire("../x"));
    EXPECT_TRUE(FileExists(Runtime.Path() + "tavrin-..%2Fx.lock"));
}

// A link already at the lock's name makes Acquire fail, and the link's target is never created.
TEST_F(Instance, ALinkPlantedAtTheLockNameIsNotFollowed) {
    const std::string victim = Runtime.File("victim");
    ASSERT_EQ(::symlink(victim.c_str(), (Runtime.Path() + "tavrin-T.lock").c_str()), 0);
    TInstanceLock lock;
    EXPECT_FALSE(lock.Acquire("T"));
    EXPECT_FALSE(FileExists(victim));
}

// Once its own folder is 0755, so others may enter it, InstanceRuntimeFolder falls back to a
// per-user folder under /tmp named by the effective uid. lstat confirms that folder is itself a
// directory with mode 0700, not something reached through a link.
TEST_F(Instance, ARuntimeFolderOthersMayEnterIsNotUsed) {
    EXPECT_EQ(InstanceRuntimeFolder(), Runtime.Path());
    ASSERT_EQ(::chmod(Runtime.Path().c_str(), 0755), 0);
    const std::string folder = InstanceRuntimeFolder();
    EXPECT_NE(folder, Runtime.Path());
    EXPECT_EQ(folder, "/tmp/tavrin-" + std::to_string(::geteuid()) + "/");
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// --- frames --------------------------------------------------------------------------

TInstanceMessage NamedMessage(const std::string& name, uint64_t wparam, int64_t lparam) {
    // Builds a message by name, leaving Kind at its default.
    TInstanceMessage message;
    message.Name = name;
    message.WParam = wparam;
    message.LParam = lparam;
    return message;
}

// Builds a copy-data message with a fixed sender of 77, so the round trip can check From.
TInstanceMessage CopyData(uint64_t type, const std::string& data) {
    TInstanceMessage message;
    message.Kind = TInstanceMessageKind::CopyData;
    message.From = 77;
    message.DataType = type;
    message.Data = data;
    return message;
}

// Extreme values survive encoding: all 64 bits of WParam set, a negative LParam, and data holding
// a zero byte and a 0xff byte.
TEST(InstanceFrames, MessagesSurviveEncoding) {
    const auto message = NamedMessage("TVMActivateApplication", 0xFFFFFFFFFFFFFFFFull, -2);
    const auto decoded = DecodeInstanceMessage(EncodeInstanceMessage(message));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Name, message.Name);
    EXPECT_EQ(decoded->WParam, message.WParam);
    EXPECT_EQ(decoded->LParam, -2);
    const auto data = CopyData(1, std::string("\0x\xff", 3));
    const auto copy = DecodeInstanceMessage(EncodeInstanceMessage(data));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Kind, TInstanceMessageKind::CopyData);
    EXPECT_EQ(copy->From, 77u);
    EXPECT_EQ(copy->Data, data.Data);
}

// The encoder refuses (returns empty) a 256-character name, a name with a zero byte, and data one
// byte over MaxInstanceCopyData. Data of exactly MaxInstanceCopyData still encodes.
TEST(InstanceFrames, MessagesBeyondTheLimitsAreNotEncoded) {
    EXPECT_EQ(EncodeInstanceMessage(NamedMessage(std::string(256, 'n'), 0, 0)), "");
    EXPECT_EQ(EncodeInstanceMessage(NamedMessage(std::string("a\0b", 3), 0, 0)), "");
    EXPECT_EQ(EncodeInstanceMessage(CopyData(0, std::string(MaxInstanceCopyData + 1, 'x'))), "");
    EXPECT_NE(EncodeInstanceMessage(CopyData(0, std::string(MaxInstanceCopyData, 'x'))), "");
}

struct TBadFrame {
    const char* Name;
    std::string Bytes;
};

// The frame is taken by value, so each bad frame is a changed copy of the good one.
std::string SetByte(std::string frame, size_t at, char value) {
    frame[at] = value;
    return frame;
}

// Each entry damages a valid frame in a single way: cut short, a changed header byte, an
// overwritten size field, a name or data length that disagrees with the contents, a byte too many,
// or a zero at the end of the name. The channel tests reuse this list.
std::vector<TBadFrame> BadFrames() {
    const std::string good = EncodeInstanceMessage(NamedMessage("Name", 1, 2));
    const std::string copy = EncodeInstanceMessage(CopyData(1, "data"));
    std::string oversize = copy;
    oversize.replace(8, 4, std::string("\xff\xff\xff\x7f", 4));
    std::string nameLength = good;
    nameLength[12 + 20] = 5; // the name is 4 bytes long
    std::string dataLength = copy;
    dataLength[12 + 16] = 3; // the data is 4 bytes long
    return {
        {"Empty", ""},
        {"ShortHeader", good.substr(0, 11)},
        {"BadMagic", SetByte(good, 0, 'X')},
        {"BadVersion", SetByte(good, 4, 2)},
        {"BadKind", SetByte(good, 5, 3)},
        {"Reserved", SetByte(good, 6, 1)},
        {"Oversize", oversize},
        {"Truncated", good.substr(0, good.size() - 1)},
        {"TrailingBytes", good + "x"},
        {"NameLengthDisagrees", nameLength},
        {"DataLengthDisagrees", dataLength},
        {"ZeroInName", SetByte(good, good.size() - 1, '\0')},
    };
}

// Every entry must be refused, and the name of any entry that gets through is printed.
TEST(InstanceFrames, MalformedFramesAreRejected) {
    for (const TBadFrame& bad : BadFrames())
        EXPECT_FALSE(DecodeInstanceMessage(bad.Bytes).has_value()) << bad.Name;
}

// --- the channel ---------------------------------------------------------------------

// Sends raw bytes and reports whether an answer came back.
bool SendRaw(const std::string& path, const std::string& bytes) {
    // The 10 s receive time-out keeps a test from hanging if the listener neither answers nor
    // closes.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    bool answered = false;
    // If connect fails, answered simply stays false.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        if (!bytes.empty())
            static_cast<void>(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL));
        ::shutdown(fd, SHUT_WR); // no more is coming
        // Shutting the write side marks the end of the frame for the listener. Only a full 8-byte
        // answer counts, so a shorter read, end of stream or time-out means no answer.
        char answer[8];
        answered = ::recv(fd, answer, sizeof answer, MSG_WAITALL) == 8;
    }
    ::close(fd);
    return answered;
}

class Channel : public Instance {
protected:
    int Calls = 0;
    TInstanceMessage Last;
    std::thread::id Thread;
    // Returns a handler that counts its calls, keeps the last message and the calling thread, and
    // answers the given number.
    TInstanceChannel::THandler Recorder(int64_t answer) {
        return [this, answer](const TInstanceMessage& message) {
            ++Calls;
            Last = message;
            Thread = std::this_thread::get_id();
            return answer;
        };
    }
};

// The name is matched regardless of case: sent in lower case, it arrives with the number
// RegisterWindowMessage gave the mixed-case name. The send runs while the event loop runs, and the
// handler executes on this main thread.
TEST_F(Channel, AMessageByNameArrivesOnTheMainThreadAndIsAnswered) {
    const uint32_t number = RegisterWindowMessage("TVMActivateApplication");
    TInstanceChannel channel;
    ASSERT_TRUE(channel.Listen("Tavrin File Shredder", Recorder(42)));
    const auto answer = WhileLoopRuns([] {
        return SendInstanceMessage("Tavrin File Shredder",
                                   NamedMessage("tvmactivateapplication", 1, 7));
    });
    EXPECT_EQ(answer, std::optional<int64_t>(42));
    ASSERT_EQ(Calls, 1);
    EXPECT_EQ(Last.Number, number);
    EXPECT_EQ(Last.WParam, 1u);
    EXPECT_EQ(Last.LParam, 7);
    EXPECT_EQ(Thread, std::this_thread::get_id());
}

// All 100000 bytes of data arrive in a single handler call.
TEST_F(Channel, ACopyDataBlockArrivesWhole) {
    TInstanceChannel channel;
    ASSERT_TRUE(channel.Listen("T", Recorder(1)));
    const std::string data(100000, 'd');
    const auto answer = WhileLoopRuns([&] { return SendInstanceMessage("T", CopyData(1, data)); });
    EXPECT_EQ(answer, std::optional<int64_t>(1));
    ASSERT_EQ(Calls, 1);
    EXPECT_EQ(Last.DataType, 1u);
    EXPECT_EQ(Last.Data, data);
}

// A name the receiving process never registered is answered with 0 and never reaches the handler.
TEST_F(Channel, ANameThisProcessNeverRegisteredIsDropped) {
    TInstanceChannel channel;
    ASSERT_TRUE(channel.Listen("T", Recorder(5)));
    const auto answer = WhileLoopRuns(
        [] { return SendInstanceMessage("T", NamedMessage("NoSuchMessageHere", 0, 0)); });
    EXPECT_EQ(answer, std::optional<int64_t>(0));
    EXPECT_EQ(Calls, 0);
}

// No bad frame gets an answer or a handler call, and a good message afterwards still goes through.
TEST_F(Channel, MalformedFramesHaveNoEffectAndTheChannelGoesOn) {
    TInstanceChannel channel;
    ASSERT_TRUE(channel.Listen("T", Recorder(1)));
    const std::string path = channel.SocketPath();
    for (const TBadFrame& bad : BadFrames()) {
        const bool answered = WhileLoopRuns([&] { return SendRaw(path, bad.Bytes); });
        EXPECT_FALSE(answered) << bad.Name;
    }
    EXPECT_EQ(Calls, 0);
    const auto answer = WhileLoopRuns([] { return SendInstanceMessage("T", CopyData(2, "ok")); });
    EXPECT_EQ(answer, std::optional<int64_t>(1));
    EXPECT_EQ(Calls, 1);
}

// With no listener under the title, the send returns an empty optional.
TEST_F(Channel, NobodyListeningMeansNoAnswer) {
    EXPECT_FALSE(SendInstanceMessage("Nobody", CopyData(0, "x"), 500).has_value());
}

// A second channel cannot take a title already being listened on, and a listening channel cannot
// listen again under another title. Close removes the socket file, after which the title is free.
TEST_F(Channel, OneListenerPerTitle) {
    TInstanceChannel first;
    TInstanceChannel second;
    ASSERT_TRUE(first.Listen("T", Recorder(1)));
    EXPECT_FALSE(second.Listen("T", Recorder(2)));
    EXPECT_FALSE(first.Listen("Other", Recorder(1)));
    first.Close();
    EXPECT_FALSE(FileExists(Runtime.Path() + "tavrin-T.sock"));
    EXPECT_TRUE(second.Listen("T", Recorder(2)));
}

// A socket file that was bound and then closed stays on disk with nobody listening. Listen
// replaces it and answers.
TEST_F(Channel, ASocketLeftByACrashedHolderIsReplaced) {
    const std::string path = Runtime.Path() + "tavrin-T.sock";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd); // the file stays, nobody answers
    TInstanceChannel channel;
    ASSERT_TRUE(channel.Listen("T", Recorder(3)));
    const auto answer = WhileLoopRuns([] { return SendInstanceMessage("T", CopyData(0, "")); });
    EXPECT_EQ(answer, std::optional<int64_t>(3));
}

// A regular file at the socket's name makes Listen fail, and its contents are kept.
TEST_F(Channel, AFileThatIsNoSocketIsLeftAlone) {
    const std::string path = WriteFile(Runtime.Path() + "tavrin-T.sock", "precious");
    TInstanceChannel channel;
    EXPECT_FALSE(channel.Listen("T", Recorder(1)));
    EXPECT_EQ(ReadFile(path), "precious");
}

// The handler may close the channel from inside a call, and its answer still reaches the sender.
TEST_F(Channel, TheHandlerMayCloseTheChannel) {
    TInstanceChannel channel;
    ASSERT_TRUE(channel.Listen("T", [&](const TInstanceMessage&) {
        channel.Close();
        return int64_t{9};
    }));
    const auto answer = WhileLoopRuns([] { return SendInstanceMessage("T", CopyData(0, "")); });
    EXPECT_EQ(answer, std::optional<int64_t>(9));
    EXPECT_FALSE(channel.Listening());
}

// An exception from the handler does not reach the sender, who gets 0 as the answer.
TEST_F(Channel, AnErrorInTheHandlerAnswersZero) {
    TInstanceChannel channel;
    ASSERT_TRUE(channel.Listen(
        "T", [](const TInstanceMessage&) -> int64_t { throw std::runtime_error("x"); }));
    const auto answer = WhileLoopRuns([] { return SendInstanceMessage("T", CopyData(0, "")); });
    EXPECT_EQ(answer, std::optional<int64_t>(0));
}

TEST_F(Channel, PeersOfAnotherUserAreRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    // A folder and socket anybody may reach, so only the peer check stands
    // between the other user and the handler.
    const std::string folder = Runtime.Path() + "open/";
    // mkdir's mode is reduced by the umask, so chmod sets 0777 explicitly; the socket gets the
    // same treatment after ListenAt.
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    TInstanceChannel channel;
    ASSERT_TRUE(channel.ListenAt(folder + "s.sock", Recorder(1)));
    ASSERT_EQ(::chmod((folder + "s.sock").c_str(), 0666), 0);
    const std::string frame = EncodeInstanceMessage(CopyData(0, "from nobody"));
    // The fork happens inside WhileLoopRuns so the parent's loop can serve the connection. The
    // child exits 2 if it cannot change user, 1 if answered and 0 if refused, and 3 stands for an
    // abnormal end.
    const int exitCode = WhileLoopRuns([&] {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(2);
            ::_exit(SendRaw(folder + "s.sock", frame) ? 1 : 0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(Calls, 0);
    // The owner still gets through.
    EXPECT_TRUE(WhileLoopRuns([&] { return SendRaw(folder + "s.sock", frame); }));
    // The owner's send through the same path was answered and reached the handler exactly once.
    EXPECT_EQ(Calls, 1);
}

} // namespace
