/*
 * Lets program instances that share a title and a user find each other. A title becomes file names
 * in a per-user runtime folder, an exclusive flock on a .lock file claims the title, and a Unix
 * stream socket next to it carries messages to the instance that holds it. Each message travels as
 * one frame, a 12-byte header followed by a little-endian payload, and the receiver answers with
 * an 8-byte result before closing the connection. TInstanceChannel keeps its state in TImpl, whose
 * listener and connections are watched by Qt socket notifiers on the event loop, while a
 * one-second timer drops connections older than five seconds. SendInstanceMessageTo is the
 * blocking sender side of the same exchange.
 */
#include "Platform.Instance.h"

#include "Platform.Messages.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <type_traits>
#include <unistd.h>
#include <utility>

namespace {

// The header is these four bytes, then a version byte, a kind byte, two bytes that must be zero
// and a 32-bit payload length, 12 bytes in all.
constexpr char FrameMagic[4] = {'T', 'V', 'I', 'M'};
constexpr uint8_t FrameVersion = 1;
constexpr size_t HeaderSize = 12;
// 4 + 8 + 8 + 2 bytes, which come before the name bytes.
constexpr size_t MessageFixedSize = 22;  // number, wparam, lparam, name length
// 8 + 8 + 4 bytes, which come before the data bytes.
constexpr size_t CopyDataFixedSize = 20; // from, data type, data length
constexpr size_t MaxPayload = CopyDataFixedSize + MaxInstanceCopyData;
// An encoded name longer than this is replaced by a 17-character name made from a hash.
constexpr size_t MaxObjectName = 64;
// Serves both as the listen backlog and as the number of connections the channel keeps open at
// once.
constexpr int MaxConnections = 16;
constexpr auto ConnectionTimeout = std::chrono::seconds(5);

// --- file-system helpers -----------------------------------------------------

// A folder that is ours alone: a real folder (no link), owned by us, and
// closed to group and others.
bool IsPrivateFolder(const std::string& path) {
    // lstat, not stat, so a symbolic link to a folder is rejected rather than followed.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

// Folds each byte into a 64-bit value with an XOR and a multiply, so the same title always gives
// the same name.
uint64_t Fnv1a(const std::string& text) {
    uint64_t hash = 1469598103934665603ULL;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

// Fills the digits from the right, four bits at a time: Hex(0x2F, 2) gives "2F", and any bits
// above the last digit are dropped.
std::string Hex(uint64_t value, int digits) {
    static const char* hex = "0123456789ABCDEF";
    std::string out(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        out[static_cast<size_t>(i)] = hex[value & 0xF];
    return out;
}

// Empty when no private runtime folder is available; callers treat an empty path as failure.
std::string ObjectPath(const std::string& title, const char* suffix) {
    const std::string folder = InstanceRuntimeFolder();
    return folder.empty() ? std::string() : folder + "tavrin-" + InstanceObjectName(title) + suffix;
}

// --- little-endian framing ---------------------------------------------------

template <class T> void Put(std::string& out, T value) {
    // Appends the least significant byte first, so Put<uint16_t>(0x1234) adds 0x34 and then 0x12;
    // the unsigned copy makes shifting a negative int64_t well defined.
    auto bits = static_cast<std::make_unsigned_t<T>>(value);
    for (size_t i = 0; i < sizeof(T); ++i, bits = static_cast<decltype(bits)>(bits >> 8))
        out += static_cast<char>(bits & 0xFF);
}

// Rebuilds the value from its highest byte down, the inverse of Put; the caller must already have
// checked that data holds offset + sizeof(T) bytes.
template <class T> T Get(std::string_view data, size_t offset) {
    std::make_unsigned_t<T> bits = 0;
    for (size_t i = sizeof(T); i-- > 0;)
        bits =
            static_cast<decltype(bits)>((bits << 8) | static_cast<unsigned char>(data[offset + i]));
    return static_cast<T>(bits);
}

// The whole frame's size announced by a header, or nullopt for a header
// that breaks a rule. The header must be complete.
std::optional<size_t> FrameSize(std::string_view header) {
    // A wrong magic, a wrong version or a non-zero reserved field rejects the header before its
    // length is even looked at.
    if (std::memcmp(header.data(), FrameMagic, sizeof FrameMagic) != 0 ||
        static_cast<uint8_t>(header[4]) != FrameVersion || Get<uint16_t>(header, 6) != 0)
        return std::nullopt;
    const auto kind = static_cast<uint8_t>(header[5]);
    const uint32_t payload = Get<uint32_t>(header, 8);
    if (kind == static_cast<uint8_t>(TInstanceMessageKind::Message)) {
        // The payload is bounded by kind, so a reader never buffers more than the largest valid
        // frame: a Message with a 5-byte name has a 27-byte payload and a 39-byte frame.
        if (payload < MessageFixedSize || payload > MessageFixedSize + MaxInstanceMessageName)
            return std::nullopt;
    } else if (kind == static_cast<uint8_t>(TInstanceMessageKind::CopyData)) {
        if (payload < CopyDataFixedSize || payload > MaxPayload)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    return HeaderSize + payload;
}

// --- socket helpers ------------------------------------------------------------

std::optional<sockaddr_un> SocketAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its terminating zero byte must both fit in sun_path.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// SO_PEERCRED gives the credentials of the process at the other end of a Unix socket, and only the
// same effective user is accepted.
bool PeerIsSameUser(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           size == sizeof credentials && credentials.uid == ::geteuid();
}

bool SendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE
        // that would end the process.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0, or any error other than EINTR (a send timeout included), ends the
        // attempt.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Owns one descriptor and closes it on scope exit, unless Release hands it on.
class TSocket {
public:
    explicit TSocket(int fd) : FHandle(fd) {}
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;
    ~TSocket() {
        if (FHandle >= 0)
            ::close(FHandle);
    }
    [[nodiscard]] int Handle() const { return FHandle; }
    [[nodiscard]] int Release() { return std::exchange(FHandle, -1); }

private:
    int FHandle;
};

// True when something answers at path (a live listener).
bool SomeoneListens(const sockaddr_un& address) {
    // A successful connect shows that a listener is alive; a socket file left by a process that
    // has ended refuses the connect, so Open may remove that file.
    TSocket probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return probe.Handle() >= 0 &&
           ::connect(probe.Handle(), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
               0;
}

} // namespace

// --- names and folders -----------------------------------------------------------

std::string InstanceRuntimeFolder() {
    // XDG_RUNTIME_DIR is used only when it is an absolute path that passes IsPrivateFolder.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime))
        return WithSlash(runtime);
    // The fallback is named after the effective user id; an existing folder that is not private
    // and ours gives an empty result rather than being used.
    const std::string fallback = "/tmp/tavrin-" + std::to_string(::geteuid());
    if (::mkdir(fallback.c_str(), S_IRWXU) != 0 && errno != EEXIST)
        return {};
    return IsPrivateFolder(fallback) ? WithSlash(fallback) : std::string();
}

// Keeps letters, digits and . _ - and writes any other byte as % and two hex digits, so "a b"
// becomes "a%20b" and the result fits in one file-name component.
std::string InstanceObjectName(const std::string& title) {
    std::string name;
    for (const char ch : title) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '.' || c == '_' || c == '-')
            name += ch;
        else
            name += '%' + Hex(c, 2);
    }
    // Socket paths are short (108 bytes): a long name becomes its hash.
    if (name.size() > MaxObjectName)
        return "h" + Hex(Fnv1a(title), 16);
    // Reached only when the encoded name fits; otherwise the hash is taken from the raw title, and
    // "h" plus 16 hex digits gives 17 characters.
    return name;
}

// --- the lock ----------------------------------------------------------------------

TInstanceLock::~TInstanceLock() {
    Release();
}

bool TInstanceLock::Acquire(const std::string& title) {
    // A second Acquire on the same object fails, even for the same title, until Release is called.
    if (FHandle >= 0)
        return false; // the title is taken, by us
    const std::string path = ObjectPath(title, ".lock");
    if (path.empty())
        return false;
    // Close-on-exec: a program we start must not inherit, and so keep, the lock.
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    struct stat st {};
    int rc = ::fstat(fd, &st);
    // Anything other than a regular file owned by us counts as a failed lock.
    if (rc == 0 && (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()))
        rc = -1;
    if (rc == 0) {
        // LOCK_NB makes a lock held by another instance fail at once instead of waiting; only
        // interruptions are retried.
        do
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        while (rc != 0 && errno == EINTR);
    }
    if (rc != 0) {
        ::close(fd);
        return false;
    }
    FHandle = fd;
    return true;
}

void TInstanceLock::Release() {
    if (FHandle >= 0)
        ::close(FHandle); // closing the descriptor drops the lock
    FHandle = -1;
}

// --- frames --------------------------------------------------------------------------

std::string EncodeInstanceMessage(const TInstanceMessage& message) {
    // Returns an empty string for anything that cannot be framed (a name that is too long or holds
    // a zero byte, data that is too long, or an unknown kind), and callers take empty as failure.
    std::string payload;
    if (message.Kind == TInstanceMessageKind::Message) {
        // A name with a zero byte is refused here because DecodeInstanceMessage rejects such
        // names.
        if (message.Name.size() > MaxInstanceMessageName ||
            message.Name.find('\0') != std::string::npos)
            return {};
        Put<uint32_t>(payload, message.Number);
        Put<uint64_t>(payload, message.WParam);
        Put<int64_t>(payload, message.LParam);
        Put<uint16_t>(payload, static_cast<uint16_t>(message.Name.size()));
        payload += message.Name;
    } else if (message.Kind == TInstanceMessageKind::CopyData) {
        if (message.Data.size() > MaxInstanceCopyData)
            return {};
        Put<uint64_t>(payload, message.From);
        Put<uint64_t>(payload, message.DataType);
        Put<uint32_t>(payload, static_cast<uint32_t>(message.Data.size()));
        payload += message.Data;
    } else {
        return {};
    }
    std::string frame(FrameMagic, sizeof FrameMagic);
    frame += static_cast<char>(FrameVersion);
    frame += static_cast<char>(message.Kind);
    // The reserved field, which FrameSize requires to be zero.
    Put<uint16_t>(frame, 0);
    Put<uint32_t>(frame, static_cast<uint32_t>(payload.size()));
    return frame + payload;
}

// Accepts exactly one frame: the header must pass FrameSize, the input must be exactly the
// announced size, and the inner length field must agree with the payload size.
std::optional<TInstanceMessage> DecodeInstanceMessage(std::string_view frame) {
    if (frame.size() < HeaderSize)
        return std::nullopt;
    const auto size = FrameSize(frame.substr(0, HeaderSize));
    if (!size || frame.size() != *size)
        return std::nullopt;
    const std::string_view payload = frame.substr(HeaderSize);
    TInstanceMessage message;
    // FrameSize has already limited this byte to the two known kinds, so the else branch below
    // handles CopyData.
    message.Kind = static_cast<TInstanceMessageKind>(frame[5]);
    if (message.Kind == TInstanceMessageKind::Message) {
        // FrameSize guaranteed at least MessageFixedSize payload bytes, so these fixed-offset
        // reads stay in range.
        message.Number = Get<uint32_t>(payload, 0);
        message.WParam = Get<uint64_t>(payload, 4);
        message.LParam = Get<int64_t>(payload, 12);
        const uint16_t nameLength = Get<uint16_t>(payload, 20);
        if (payload.size() != MessageFixedSize + nameLength)
            return std::nullopt;
        message.Name = std::string(payload.substr(MessageFixedSize));
        if (message.Name.find('\0') != std::string::npos)
            return std::nullopt;
    } else {
        message.From = Get<uint64_t>(payload, 0);
        message.DataType = Get<uint64_t>(payload, 8);
        const uint32_t dataLength = Get<uint32_t>(payload, 16);
        if (payload.size() != CopyDataFixedSize + dataLength)
            return std::nullopt;
        message.Data = std::string(payload.substr(CopyDataFixedSize));
    }
    return message;
}

// --- the receiving side -----------------------------------------------------------------

struct TInstanceChannel::TImpl {
    // One accepted connection: the bytes buffered so far, the time after which Sweep drops it, and
    // its read notifier.
    struct TConnection {
        int Handle = -1;
        std::string Buffer;
        std::chrono::steady_clock::time_point Deadline;
        std::unique_ptr<QSocketNotifier> Notifier;
        ~TConnection() {
            if (Notifier) {
                // Disabled first, so it fires no more once the connection is gone.
                Notifier->setEnabled(false);
                // It may be the notifier whose signal is running right now.
                Notifier.release()->deleteLater();
            }
            if (Handle >= 0)
                ::close(Handle);
        }
    };

    int Listener = -1;
    std::string Path;
    // The inode of the socket file bound by Open; Close removes the path only while it still names
    // this inode.
    ino_t Inode = 0;
    THandler Handler;
    std::unique_ptr<QSocketNotifier> AcceptNotifier;
    std::unique_ptr<QTimer> Sweeper;
    // Keyed by descriptor, which is also what each notifier's lambda captures to find its
    // connection.
    std::map<int, std::unique_ptr<TConnection>> Connections;

    ~TImpl() { Close(); }

    bool Open(const std::string& path, THandler handler);
    void Close();
    void AcceptAll();
    void Readable(int handle);
    void Sweep();
    static void Deliver(std::unique_ptr<TConnection> connection, TInstanceMessage message,
                        const THandler& handler);
};

bool TInstanceChannel::TImpl::Open(const std::string& path, THandler handler) {
    const auto address = SocketAddress(path);
    // Refuses when another listener already answers at the path, so a second instance never takes
    // over a live socket.
    if (!address || SomeoneListens(*address))
        return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        // Only a socket that nobody answers on may go; never another file.
        if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid() || ::unlink(path.c_str()) != 0)
            return false;
    }
    // Non-blocking, so that AcceptAll can loop until accept4 reports that nothing is waiting.
    TSocket listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (listener.Handle() < 0 ||
        ::bind(listener.Handle(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) !=
            0)
        return false;
    // chmod restricts the socket to its owner, and the lstat after it records the inode that Close
    // later compares with.
    if (::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || ::lstat(path.c_str(), &st) != 0 ||
        ::listen(listener.Handle(), MaxConnections) != 0) {
        ::unlink(path.c_str());
        return false;
    }
    // From here on the descriptor belongs to TImpl, and Close closes it.
    Listener = listener.Release();
    Path = path;
    Inode = st.st_ino;
    Handler = std::move(handler);
    AcceptNotifier = std::make_unique<QSocketNotifier>(Listener, QSocketNotifier::Read);
    // The notifier is the context object of the lambda, so the connection goes away when the
    // notifier does.
    QObject::connect(AcceptNotifier.get(), &QSocketNotifier::activated, AcceptNotifier.get(),
                     [this] { AcceptAll(); });
    Sweeper = std::make_unique<QTimer>();
    // The timer is started only when a connection is accepted, and Sweep stops it again once none
    // remain.
    Sweeper->setInterval(1000);
    QObject::connect(Sweeper.get(), &QTimer::timeout, Sweeper.get(), [this] { Sweep(); });
    return true;
}

void TInstanceChannel::TImpl::Close() {
    // Connections are cleared first, closing their descriptors and releasing their notifiers,
    // before the listener is closed.
    Connections.clear();
    Sweeper.reset();
    AcceptNotifier.reset();
    if (Listener >= 0) {
        ::close(Listener);
        // Remove the socket only when it is still ours, not a successor's.
        struct stat st {};
        if (::lstat(Path.c_str(), &st) == 0 && st.st_ino == Inode)
            ::unlink(Path.c_str());
    }
    Listener = -1;
    Path.clear();
    Handler = nullptr;
}

void TInstanceChannel::TImpl::AcceptAll() {
    for (;;) {
        // Drains every pending connection, since one notifier activation may stand for several.
        const int fd = ::accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // EAGAIN: nothing more waiting
        }
        // A connection from another user, or one beyond MaxConnections, is closed unread, and its
        // sender gets no answer.
        if (!PeerIsSameUser(fd) || Connections.size() >= MaxConnections) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<TConnection>();
        connection->Handle = fd;
        connection->Deadline = std::chrono::steady_clock::now() + ConnectionTimeout;
        connection->Notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(connection->Notifier.get(), &QSocketNotifier::activated,
                         connection->Notifier.get(), [this, fd] { Readable(fd); });
        Connections.emplace(fd, std::move(connection));
        if (!Sweeper->isActive())
            Sweeper->start();
    }
}

// Reads everything available without blocking; once a complete frame is buffered, the connection
// leaves the map and the frame goes to the handler.
void TInstanceChannel::TImpl::Readable(int handle) {
    const auto found = Connections.find(handle);
    if (found == Connections.end())
        return;
    TConnection& connection = *found->second;
    char chunk[4096];
    bool ended = false;
    for (;;) {
        const ssize_t n = ::read(handle, chunk, sizeof chunk);
        if (n > 0) {
            connection.Buffer.append(chunk, static_cast<size_t>(n));
            // Judge the header as soon as it is there, before buffering more.
            if (connection.Buffer.size() >= HeaderSize) {
                const auto size =
                    FrameSize(std::string_view(connection.Buffer).substr(0, HeaderSize));
                // A bad header, or more bytes than the announced frame, drops the connection at
                // once and closes it without an answer.
                if (!size || connection.Buffer.size() > *size) {
                    Connections.erase(found);
                    return;
                }
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // n == 0 means the peer closed, and an error other than EAGAIN also ends the connection;
        // EAGAIN only means no more data for now.
        ended = n == 0 || errno != EAGAIN;
        break;
    }
    const auto size = connection.Buffer.size() >= HeaderSize
                          ? FrameSize(std::string_view(connection.Buffer).substr(0, HeaderSize))
                          : std::nullopt;
    // An incomplete frame waits for the next notifier call unless the peer has already ended;
    // Sweep removes a frame that never completes.
    if (!size || connection.Buffer.size() < *size) {
        if (ended)
            Connections.erase(found); // ended before the frame was complete
        return;
    }
    auto message = DecodeInstanceMessage(connection.Buffer);
    if (!message) {
        Connections.erase(found);
        return;
    }
    // The connection is moved out before the erase, so its socket stays open for the answer.
    auto taken = std::move(found->second);
    Connections.erase(found);
    // The handler may close or destroy this channel: it gets its own copy,
    // and nothing of the channel is touched after it returns.
    const THandler handler = Handler;
    Deliver(std::move(taken), std::move(*message), handler);
}

// Sends the handler's result back as 8 little-endian bytes; the connection closes when the
// unique_ptr goes out of scope at the end.
void TInstanceChannel::TImpl::Deliver(std::unique_ptr<TConnection> connection,
                                      TInstanceMessage message, const THandler& handler) {
    connection->Notifier->setEnabled(false);
    int64_t result = 0;
    bool known = true;
    // A named message gets the number this process has for that name; a 0 from FindWindowMessage
    // marks the name as unknown, and the handler is then skipped with a result of 0.
    if (message.Kind == TInstanceMessageKind::Message && !message.Name.empty()) {
        // Numbers of registered messages are ours alone; the name decides.
        message.Number = FindWindowMessage(message.Name);
        known = message.Number != 0;
    }
    if (known && handler) {
        try {
            result = handler(message);
        } catch (...) {
            result = 0; // an error in the handler must not leave through the event loop
        }
    }
    std::string answer;
    Put<int64_t>(answer, result);
    // A failed send is ignored; the sender then gets no answer, and SendInstanceMessageTo returns
    // nullopt.
    SendAll(connection->Handle, answer);
}

void TInstanceChannel::TImpl::Sweep() {
    const auto now = std::chrono::steady_clock::now();
    // Drops every connection whose five-second deadline has passed, whether or not any bytes have
    // arrived.
    std::erase_if(Connections, [&](const auto& item) { return item.second->Deadline <= now; });
    if (Connections.empty())
        Sweeper->stop();
}

TInstanceChannel::TInstanceChannel() = default;
TInstanceChannel::~TInstanceChannel() = default;

bool TInstanceChannel::Listen(const std::string& title, THandler handler) {
    const std::string path = ObjectPath(title, ".sock");
    return !path.empty() && ListenAt(path, std::move(handler));
}

bool TInstanceChannel::ListenAt(const std::string& socketPath, THandler handler) {
    // A channel listens at one path at a time, so Close must come before listening again.
    if (Listening())
        return false;
    // The implementation is built separately and kept only on success, so a failed Open leaves the
    // channel not listening.
    auto impl = std::make_unique<TImpl>();
    if (!impl->Open(socketPath, std::move(handler)))
        return false;
    FImpl = std::move(impl);
    return true;
}

void TInstanceChannel::Close() {
    FImpl.reset();
}

bool TInstanceChannel::Listening() const {
    return FImpl != nullptr;
}

std::string TInstanceChannel::SocketPath() const {
    return FImpl ? FImpl->Path : std::string();
}

// --- the sending side ---------------------------------------------------------------------

std::optional<int64_t> SendInstanceMessage(const std::string& title,
                                           const TInstanceMessage& message, int timeoutMs) {
    const std::string path = ObjectPath(title, ".sock");
    if (path.empty())
        return std::nullopt;
    return SendInstanceMessageTo(path, message, timeoutMs);
}

std::optional<int64_t> SendInstanceMessageTo(const std::string& socketPath,
                                             const TInstanceMessage& message, int timeoutMs) {
    const std::string frame = EncodeInstanceMessage(message);
    const auto address = SocketAddress(socketPath);
    if (frame.empty() || !address)
        return std::nullopt;
    TSocket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.Handle() < 0)
        return std::nullopt;
    // Splits the millisecond timeout into a timeval: 2500 gives 2 seconds and 500000 microseconds,
    // while 0 gives a zero timeval, which for these options means no limit.
    timeval timeout{timeoutMs / 1000, static_cast<suseconds_t>(timeoutMs % 1000) * 1000};
    ::setsockopt(socket.Handle(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    ::setsockopt(socket.Handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // The peer's user is checked before any byte goes out, so a frame is never sent to a socket at
    // that path owned by another user.
    if (::connect(socket.Handle(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) !=
            0 ||
        !PeerIsSameUser(socket.Handle()) || !SendAll(socket.Handle(), frame))
        return std::nullopt;
    char answer[8];
    size_t got = 0;
    // The answer may arrive in pieces; a close or a timeout before all 8 bytes have come gives
    // nullopt.
    while (got < sizeof answer) {
        const ssize_t n = ::recv(socket.Handle(), answer + got, sizeof answer - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        got += static_cast<size_t>(n);
    }
    // Decoded as the little-endian int64 that Deliver wrote.
    return Get<int64_t>(std::string_view(answer, sizeof answer), 0);
}
