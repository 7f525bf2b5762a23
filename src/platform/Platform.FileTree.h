#pragma once
// Reaching the files inside a folder by descriptor, so that a name found in
// the folder leads to that folder's own entry and nowhere else.
//
// A path string is looked up again at every use, and any component of it
// may have been swapped for a symbolic link or covered by a mount since it
// was read. Holding a descriptor of the folder and resolving names relative
// to it closes that gap: OpenBeneath walks a relative path from a folder
// descriptor and refuses
// - any symbolic link, in any component, the last one included (unless
//   O_PATH | O_NOFOLLOW asks for the link itself);
// - ".." and absolute paths (nothing above the folder can be reached);
// - any mount point, bind mounts of the same file system included (the
//   mount id is compared, not only the device).
// The kernel's openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS |
// RESOLVE_NO_XDEV does the walk in one call; a path too long for one call
// is walked in pieces, each beneath the folder the last one reached. Where
// openat2 is missing (before Linux 5.6) the walk goes one component at a
// time with openat and O_NOFOLLOW, comparing mount ids.
//
// ReopenHandle turns an O_PATH descriptor into a real open of the same file
// (through /proc/self/fd): a file can be looked at through O_PATH, which
// opens nothing (a pipe's writer is not released, a device sees no open),
// and only then opened, with no window in which another file could take its
// name.
//
// Failures answer an invalid handle (or an empty optional) and leave errno
// set: ELOOP for a link in the way, EXDEV for a mount point, ENOENT when a
// component is gone, EINVAL for ".." or an absolute path.
//
// TFileHandle owns one descriptor and closes it when it goes; it is moved,
// never copied. Everything here is thread-safe in the way the system calls
// are; the resolution mode is a process-wide setting for tests.

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

class TFileHandle {
public:
    TFileHandle() = default;
    explicit TFileHandle(int fd) noexcept : FFd(fd) {}
    ~TFileHandle();
    TFileHandle(TFileHandle&& other) noexcept : FFd(other.Release()) {}
    TFileHandle& operator=(TFileHandle&& other) noexcept;
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;

    [[nodiscard]] int Get() const noexcept { return FFd; }
    [[nodiscard]] bool Valid() const noexcept { return FFd >= 0; }
    // Gives the descriptor up without closing it.
    [[nodiscard]] int Release() noexcept;
    // Closes now; answers whether close reported success.
    bool Close() noexcept;

private:
    int FFd = -1;
};

// Which file a name led to: the file system's device and inode, and the
// file's birth time where the file system keeps one. A file system hands a
// freed inode number to the next new file at once; the birth time tells
// that file from the one that had the number before (0 where unknown, which
// the same file system answers for every file alike).
struct TFileIdentity {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t BirthSeconds = 0;
    uint32_t BirthNanoseconds = 0;
    friend bool operator==(const TFileIdentity&, const TFileIdentity&) = default;
    friend auto operator<=>(const TFileIdentity&, const TFileIdentity&) = default;
};

// What statx says of one entry.
struct TFileStatus {
    mode_t Mode = 0;
    TFileIdentity Identity;
    uint64_t MountId = 0;
    bool HasMountId = false; // the kernel reported MountId
    bool MountRoot = false;  // the entry is the root of a mount
    uint64_t Links = 0;
    uid_t Owner = 0;
    int64_t Size = 0;
    int64_t AllocatedBytes = 0; // what the file takes on the device (less for a sparse file)
    timespec Modified{};

    [[nodiscard]] bool IsRegular() const noexcept;
    [[nodiscard]] bool IsFolder() const noexcept;
    [[nodiscard]] bool IsLink() const noexcept;
    // Whether other lies on another mount than this (mount ids where both
    // have one, else devices).
    [[nodiscard]] bool OnOtherMount(const TFileStatus& other) const noexcept;
};

// The entry name names inside the folder dirFd, links not followed (an
// empty name: dirFd itself). Empty and errno set on failure.
[[nodiscard]] std::optional<TFileStatus> StatAt(int dirFd, const std::string& name);
// The entry a descriptor refers to.
[[nodiscard]] std::optional<TFileStatus> StatHandle(int fd);
// A path looked up with links followed (follow) or not.
[[nodiscard]] std::optional<TFileStatus> StatPath(const std::string& path, bool follow);

// How OpenBeneath walks: the kernel's one-call walk when available, or
// always step by step (to test that walk where the kernel has both).
enum class TBeneathWalk : uint8_t { Auto, StepByStep };
void SetBeneathWalk(TBeneathWalk walk) noexcept;
[[nodiscard]] TBeneathWalk BeneathWalk() noexcept;

// Opens relative (components separated by '/'; empty or "." is root itself)
// beneath the folder root with flags (O_CLOEXEC is always added, O_NOFOLLOW
// for the last component too). See the header comment for what is refused.
[[nodiscard]] TFileHandle OpenBeneath(int root, const std::string& relative, int flags);

// Opens the file an O_PATH descriptor refers to, with flags (O_CLOEXEC is
// always added). Fails with ENOENT where /proc is not mounted.
[[nodiscard]] TFileHandle ReopenHandle(int pathFd, int flags);

// Opens a folder the user named (links followed) to walk beneath it.
[[nodiscard]] TFileHandle OpenFolder(const std::string& path);

struct TFolderEntry {
    std::string Name;
    unsigned char Type = 0; // DT_* as the folder reports it; DT_UNKNOWN possible
};
// The entries of the folder dirFd in the order the file system enumerates
// them, without "." and "..". dirFd stays open and usable. False (errno
// set) when the folder cannot be read.
[[nodiscard]] bool ReadFolder(int dirFd, std::vector<TFolderEntry>& entries);

// Splits a relative path into its folder part and last name ("a/b/c" into
// "a/b" and "c"; "c" into "" and "c").
void SplitRelative(const std::string& relative, std::string& folder, std::string& name);
