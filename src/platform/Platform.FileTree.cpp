#include "Platform.FileTree.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>

#ifndef STATX_MNT_ID
#define STATX_MNT_ID 0x00001000U
#endif
#ifndef STATX_ATTR_MOUNT_ROOT
#define STATX_ATTR_MOUNT_ROOT 0x00002000
#endif

namespace {

std::atomic<TBeneathWalk> GWalk{TBeneathWalk::Auto};
// Cleared once the kernel says it has no openat2, so later walks skip it.
std::atomic<bool> GHaveOpenat2{true};

constexpr unsigned StatxMask = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_INO |
                               STATX_SIZE | STATX_BLOCKS | STATX_MTIME | STATX_BTIME | STATX_MNT_ID;

TFileStatus FromStatx(const struct statx& sx) {
    TFileStatus status;
    status.Mode = sx.stx_mode;
    status.Identity.Device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    status.Identity.Inode = sx.stx_ino;
    if (sx.stx_mask & STATX_BTIME) {
        status.Identity.BirthSeconds = sx.stx_btime.tv_sec;
        status.Identity.BirthNanoseconds = sx.stx_btime.tv_nsec;
    }
    status.HasMountId = (sx.stx_mask & STATX_MNT_ID) != 0;
    status.MountId = status.HasMountId ? sx.stx_mnt_id : 0;
    status.MountRoot = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
                       (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    status.Links = sx.stx_nlink;
    status.Owner = sx.stx_uid;
    status.Size = static_cast<int64_t>(sx.stx_size);
    status.AllocatedBytes = static_cast<int64_t>(sx.stx_blocks) * 512;
    status.Modified.tv_sec = sx.stx_mtime.tv_sec;
    status.Modified.tv_nsec = sx.stx_mtime.tv_nsec;
    return status;
}

std::optional<TFileStatus> DoStatx(int dirFd, const char* name, int flags) {
    struct statx sx {};
    if (::statx(dirFd, name, flags | AT_NO_AUTOMOUNT, StatxMask, &sx) != 0)
        return std::nullopt;
    return FromStatx(sx);
}

std::vector<std::string> Components(const std::string& relative) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= relative.size()) {
        const size_t slash = relative.find('/', start);
        const size_t end = slash == std::string::npos ? relative.size() : slash;
        std::string part = relative.substr(start, end - start);
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

// One call of the kernel's walk: -1 with errno ENOSYS when openat2 is
// missing.
int Openat2Beneath(int root, const char* path, int flags) {
    struct open_how how {};
    how.flags = static_cast<uint64_t>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV | RESOLVE_NO_MAGICLINKS;
    int fd;
    do
        fd = static_cast<int>(::syscall(SYS_openat2, root, path, &how, sizeof how));
    while (fd < 0 && errno == EAGAIN); // a rename raced the walk: the kernel asks to retry
    return fd;
}

// The kernel's walk, in pieces short enough for one call each: every piece
// but the last reaches a folder beneath the one before, so the whole path
// stays beneath root, and deep trees cost one call per piece, not one per
// component.
int OpenBeneathInKernel(int root, const std::vector<std::string>& parts, int flags) {
    constexpr size_t MaxPiece = 3072; // well below PATH_MAX
    if (parts.empty())
        return Openat2Beneath(root, ".", flags);
    TFileHandle current;
    int at = root;
    std::string piece;
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        if (!piece.empty() && piece.size() + 1 + parts[i].size() > MaxPiece) {
            TFileHandle next(Openat2Beneath(at, piece.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW));
            if (!next.Valid())
                return -1;
            current = std::move(next);
            at = current.Get();
            piece.clear();
        }
        piece += piece.empty() ? parts[i] : '/' + parts[i];
        if (last)
            return Openat2Beneath(at, piece.c_str(), flags);
    }
    return -1;
}

// One component at a time: every component is opened with O_NOFOLLOW (a
// link answers ELOOP), and each step's mount is compared with root's.
int OpenBeneathStepByStep(int root, const std::vector<std::string>& parts, int flags) {
    const auto rootStatus = StatHandle(root);
    if (!rootStatus)
        return -1;
    const auto sameMount = [&rootStatus](int fd) {
        const auto status = StatHandle(fd);
        return status && !rootStatus->OnOtherMount(*status);
    };
    if (parts.empty()) {
        const int fd = ::openat(root, ".", flags);
        return fd;
    }
    TFileHandle current;
    int at = root;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        TFileHandle next(
            ::openat(at, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.Valid()) {
            if (errno == ENOTDIR) {
                // A link at this step answers ENOTDIR with O_DIRECTORY; say why.
                const auto status = StatAt(at, parts[i]);
                if (status && status->IsLink())
                    errno = ELOOP;
            }
            return -1;
        }
        if (!sameMount(next.Get())) {
            errno = EXDEV;
            return -1;
        }
        current = std::move(next);
        at = current.Get();
    }
    // The last name: a mount root stays refused before anything is opened, so
    // that opening a fifo or device mounted over a file cannot block.
    const auto last = StatAt(at, parts.back());
    if (!last)
        return -1;
    if (last->OnOtherMount(*rootStatus) || last->MountRoot) {
        errno = EXDEV;
        return -1;
    }
    if (last->IsLink() && !((flags & O_PATH) && (flags & O_NOFOLLOW))) {
        errno = ELOOP;
        return -1;
    }
    TFileHandle file(::openat(at, parts.back().c_str(), flags | O_NOFOLLOW));
    if (!file.Valid())
        return -1;
    if (!sameMount(file.Get())) {
        errno = EXDEV;
        return -1;
    }
    return file.Release();
}

} // namespace

// --- TFileHandle

TFileHandle::~TFileHandle() {
    (void)Close();
}

TFileHandle& TFileHandle::operator=(TFileHandle&& other) noexcept {
    if (this != &other) {
        (void)Close();
        FFd = other.Release();
    }
    return *this;
}

int TFileHandle::Release() noexcept {
    const int fd = FFd;
    FFd = -1;
    return fd;
}

bool TFileHandle::Close() noexcept {
    if (FFd < 0)
        return true;
    const int saved = errno; // closing must not hide the error being reported
    const bool closed = ::close(FFd) == 0;
    FFd = -1;
    errno = saved;
    return closed;
}

// --- Status

bool TFileStatus::IsRegular() const noexcept {
    return S_ISREG(Mode);
}

bool TFileStatus::IsFolder() const noexcept {
    return S_ISDIR(Mode);
}

bool TFileStatus::IsLink() const noexcept {
    return S_ISLNK(Mode);
}

bool TFileStatus::OnOtherMount(const TFileStatus& other) const noexcept {
    if (Identity.Device != other.Identity.Device)
        return true;
    return HasMountId && other.HasMountId && MountId != other.MountId;
}

std::optional<TFileStatus> StatAt(int dirFd, const std::string& name) {
    if (name.empty())
        return DoStatx(dirFd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW);
    return DoStatx(dirFd, name.c_str(), AT_SYMLINK_NOFOLLOW);
}

std::optional<TFileStatus> StatHandle(int fd) {
    return DoStatx(fd, "", AT_EMPTY_PATH);
}

std::optional<TFileStatus> StatPath(const std::string& path, bool follow) {
    if (path.empty()) {
        errno = ENOENT;
        return std::nullopt;
    }
    return DoStatx(AT_FDCWD, path.c_str(), follow ? 0 : AT_SYMLINK_NOFOLLOW);
}

// --- Walking beneath a folder

void SetBeneathWalk(TBeneathWalk walk) noexcept {
    GWalk = walk;
}

TBeneathWalk BeneathWalk() noexcept {
    return GWalk;
}

TFileHandle OpenBeneath(int root, const std::string& relative, int flags) {
    flags |= O_CLOEXEC;
    if (!relative.empty() && relative.front() == '/') {
        errno = EINVAL;
        return TFileHandle();
    }
    const std::vector<std::string> parts = Components(relative);
    for (const std::string& part : parts)
        if (part == "..") {
            errno = EINVAL;
            return TFileHandle();
        }
    if (GWalk == TBeneathWalk::Auto && GHaveOpenat2) {
        const int fd = OpenBeneathInKernel(root, parts, flags | O_NOFOLLOW);
        if (fd >= 0 || errno != ENOSYS)
            return TFileHandle(fd);
        GHaveOpenat2 = false; // no openat2: walk step by step from now on
    }
    return TFileHandle(OpenBeneathStepByStep(root, parts, flags));
}

TFileHandle ReopenHandle(int pathFd, int flags) {
    const std::string self = "/proc/self/fd/" + std::to_string(pathFd);
    return TFileHandle(::open(self.c_str(), flags | O_CLOEXEC));
}

TFileHandle OpenFolder(const std::string& path) {
    return TFileHandle(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

bool ReadFolder(int dirFd, std::vector<TFolderEntry>& entries) {
    // fdopendir takes over the descriptor it is given, so it gets its own.
    const int own = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0)
        return false;
    DIR* dir = ::fdopendir(own);
    if (dir == nullptr) {
        ::close(own);
        return false;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            entries.push_back({std::string(name), entry->d_type});
        errno = 0;
    }
    const int error = errno;
    ::closedir(dir);
    errno = error;
    return error == 0;
}

void SplitRelative(const std::string& relative, std::string& folder, std::string& name) {
    const size_t slash = relative.rfind('/');
    if (slash == std::string::npos) {
        folder.clear();
        name = relative;
        return;
    }
    folder = relative.substr(0, slash);
    name = relative.substr(slash + 1);
}
