#pragma once
// One running copy per user and title, and a local message channel through
// which other programs of the same user reach that copy: the stand-ins for
// the original platform's named mutex and its registered window messages and
// copy-data messages between programs.
//
// Both live in the user's private runtime folder: $XDG_RUNTIME_DIR when it is
// a folder of ours that nobody else may enter, else /tmp/tavrin-<uid>/,
// created with mode 0700 and refused when it is not a plain folder owned by
// the user with no access for anyone else. A title becomes a file name by
// percent-encoding every byte outside [A-Za-z0-9._-] (so different titles
// never share a name); long titles are replaced by a hash.
//
// The lock is an flock on "<folder>tavrin-<title>.lock". The system drops it
// when the holding descriptor closes, which includes a crash or a kill of the
// process, so a stale lock cannot keep the program from starting. The file
// itself stays; removing it would let two processes lock two different files
// of the same name.
//
// The channel is a Unix stream socket "<folder>tavrin-<title>.sock". Each
// connection carries one frame and gets an 8-byte answer (the handler's
// result, little-endian) before the server closes it. Frame layout, all
// numbers little-endian:
//   header  12 bytes: "TVIM", version 1, kind (1 message, 2 copy data),
//                     two zero bytes, payload length (u32)
//   kind 1 payload: number u32, wparam u64, lparam i64, name length u16,
//                   name (at most 255 bytes, no zero byte)
//   kind 2 payload: from u64, data type u64, data length u32, data (at most
//                   1 MiB)
// A frame that breaks any rule (magic, version, kind, reserved bytes, a
// length that disagrees with the payload, limits, bytes after the frame, a
// connection that ends or stalls for 5 s before the frame is complete) is
// dropped without reaching the handler. The server accepts only peers of the
// same user id (SO_PEERCRED), and the client checks the server the same way,
// on top of the folder's own permissions.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The private runtime folder with a trailing '/', or empty when no folder
// passes the checks.
[[nodiscard]] std::string InstanceRuntimeFolder();
// The file-name form of a title (without folder and suffix).
[[nodiscard]] std::string InstanceObjectName(const std::string& title);

// The single-instance lock. Not copyable; releasing (or destroying) it
// frees the title for the next program.
class TInstanceLock {
public:
    TInstanceLock() = default;
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;
    ~TInstanceLock();

    // True when this object now holds the title's lock. False when any
    // holder (this object included, another object or another process of
    // the user) has it, or when the lock cannot be made at all.
    [[nodiscard]] bool Acquire(const std::string& title);
    void Release();
    [[nodiscard]] bool Held() const { return FHandle >= 0; }

private:
    int FHandle = -1;
};

enum class TInstanceMessageKind : uint8_t { Message = 1, CopyData = 2 };

// One delivery: a message (by registered name, or by number when the name is
// empty) with its two parameters, or a copy-data block.
struct TInstanceMessage {
    TInstanceMessageKind Kind = TInstanceMessageKind::Message;
    uint32_t Number = 0;
    std::string Name;
    uint64_t WParam = 0;
    int64_t LParam = 0;
    uint64_t From = 0; // the sender, as it chooses to name itself
    uint64_t DataType = 0;
    std::string Data;
};

inline constexpr size_t MaxInstanceMessageName = 255;
inline constexpr size_t MaxInstanceCopyData = 1 << 20;

// The frame of a message; empty when the message breaks a limit.
[[nodiscard]] std::string EncodeInstanceMessage(const TInstanceMessage& message);
// The message of exactly one well-formed frame; nullopt otherwise.
[[nodiscard]] std::optional<TInstanceMessage> DecodeInstanceMessage(std::string_view frame);

// The receiving side. It must be created and used on a thread that runs a Qt
// event loop (the main thread): the handler is called from that loop, one
// message at a time. A message that names a registered message is handed
// over with Number set to this process's number for that name; names that
// this process never registered are dropped (answer 0). An exception from
// the handler counts as the answer 0.
class TInstanceChannel {
public:
    using THandler = std::function<int64_t(const TInstanceMessage&)>;

    TInstanceChannel();
    TInstanceChannel(const TInstanceChannel&) = delete;
    TInstanceChannel& operator=(const TInstanceChannel&) = delete;
    ~TInstanceChannel();

    // Listens under the title in the runtime folder. False when a live
    // listener already has it, or on any error. The caller should hold the
    // title's lock: a socket left behind by a crashed holder is replaced.
    [[nodiscard]] bool Listen(const std::string& title, THandler handler);
    // The same at an explicit socket path.
    [[nodiscard]] bool ListenAt(const std::string& socketPath, THandler handler);
    void Close();
    [[nodiscard]] bool Listening() const;
    [[nodiscard]] std::string SocketPath() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// The sending side: delivers one message to the program listening under the
// title and waits (at most timeoutMs for connecting, sending and the answer)
// for its answer. Nullopt when nobody listens, the listener is not of this
// user, the message breaks a limit, or the time runs out. Usable from any
// thread; it needs no event loop.
[[nodiscard]] std::optional<int64_t> SendInstanceMessage(const std::string& title,
                                                         const TInstanceMessage& message,
                                                         int timeoutMs = 5000);
[[nodiscard]] std::optional<int64_t> SendInstanceMessageTo(const std::string& socketPath,
                                                           const TInstanceMessage& message,
                                                           int timeoutMs = 5000);
