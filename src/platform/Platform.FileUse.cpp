#include "Platform.FileUse.h"

#include "Platform.FileTree.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>

#include <string>
#include <vector>

namespace {

bool HeldByRecordLock(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // the whole file
    if (::fcntl(fd, F_OFD_GETLK, &lock) != 0)
        return false; // no answer: the other probes still look
    return lock.l_type != F_UNLCK;
}

enum class TLeaseAnswer : uint8_t { Granted, Refused, Unavailable };

TLeaseAnswer TryWriteLease(int fd) {
    // SIGURG is ignored unless a program asks for it, which this one never
    // does: a lease break during the probe then passes unnoticed.
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0)
        return TLeaseAnswer::Unavailable;
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
        (void)::fcntl(fd, F_SETLEASE, F_UNLCK);
        return TLeaseAnswer::Granted;
    }
    // EAGAIN and EBUSY: another open exists. EACCES: not our file and no
    // CAP_LEASE; EINVAL: no leases on this file system.
    return (errno == EAGAIN || errno == EBUSY) ? TLeaseAnswer::Refused : TLeaseAnswer::Unavailable;
}

bool IsNumber(const std::string& name) {
    if (name.empty())
        return false;
    for (const char c : name)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

bool LockFileExclusive(int fd) noexcept {
    int rc;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// Whether a process maps the file (a mapping needs no open descriptor).
bool MapsFile(int procFd, const std::string& pid, const TFileIdentity& file, bool& unreadable) {
    const TFileHandle maps(::openat(procFd, (pid + "/maps").c_str(), O_RDONLY | O_CLOEXEC));
    if (!maps.Valid()) {
        unreadable = errno == EACCES || errno == EPERM;
        return false;
    }
    std::string text;
    char buffer[65536];
    for (ssize_t n; (n = ::read(maps.Get(), buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        // address perms offset MAJOR:MINOR inode path
        unsigned major = 0;
        unsigned minor = 0;
        unsigned long long inode = 0;
        const std::string line = text.substr(start, end - start);
        if (std::sscanf(line.c_str(), "%*s %*s %*s %x:%x %llu", &major, &minor, &inode) == 3 &&
            inode == file.Inode && makedev(major, minor) == file.Device)
            return true;
        start = end + 1;
    }
    return false;
}

TFileUse ScanProcessesForFile(int fd) {
    const auto own = StatHandle(fd);
    if (!own)
        return TFileUse::InUse; // cannot tell what to look for: assume the worst
    const TFileHandle proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<TFolderEntry> processes;
    if (!proc.Valid() || !ReadFolder(proc.Get(), processes))
        return TFileUse::InUse; // nothing can be learnt: not free for sure
    const std::string self = std::to_string(::getpid());
    const std::string ownFd = std::to_string(fd);
    bool blind = false; // a process whose descriptors the user may not read
    for (const TFolderEntry& process : processes) {
        if (!IsNumber(process.Name))
            continue;
        const TFileHandle fds(::openat(proc.Get(), (process.Name + "/fd").c_str(),
                                       O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        std::vector<TFolderEntry> entries;
        if (!fds.Valid() || !ReadFolder(fds.Get(), entries)) {
            if (errno == EACCES || errno == EPERM)
                blind = true;
            continue; // gone, or not ours to read
        }
        for (const TFolderEntry& entry : entries) {
            if (process.Name == self && entry.Name == ownFd)
                continue;
            struct stat st {};
            // stat follows the descriptor's link to the open file itself.
            if (::fstatat(fds.Get(), entry.Name.c_str(), &st, 0) == 0 &&
                st.st_dev == own->Identity.Device && st.st_ino == own->Identity.Inode)
                return TFileUse::InUse;
        }
        // Mappings are looked for where the process's map may be read; a
        // system that hides some maps even from root must not make every
        // file look in use.
        bool mapsUnreadable = false;
        if (MapsFile(proc.Get(), process.Name, own->Identity, mapsUnreadable))
            return TFileUse::InUse;
    }
    // What could not be looked at may hold the file: not free for sure.
    return blind ? TFileUse::InUse : TFileUse::Free;
}

TFileUse FileInUseByOthers(int fd, TFileUseProbe* probe) {
    const auto answer = [probe](TFileUse use, TFileUseProbe how) {
        if (probe != nullptr)
            *probe = how;
        return use;
    };
    if (HeldByRecordLock(fd))
        return answer(TFileUse::InUse, TFileUseProbe::Locks);
    switch (TryWriteLease(fd)) {
    case TLeaseAnswer::Granted:
        return answer(TFileUse::Free, TFileUseProbe::Lease);
    case TLeaseAnswer::Refused:
        return answer(TFileUse::InUse, TFileUseProbe::Lease);
    case TLeaseAnswer::Unavailable:
        break;
    }
    return answer(ScanProcessesForFile(fd), TFileUseProbe::ProcScan);
}
