#pragma once
// Files and folders held against the shredder: a file held by another
// process (a forked child opens it, holds it as asked: open only, a flock, a
// POSIX record lock or an open-file-description lock, says so through a pipe
// and keeps it until the object goes), and a folder whose names cannot be
// removed.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

enum class THold : uint8_t { Open, Flock, RecordLock, OfdLock };

// A child process that opens path, holds it as asked, says so through a
// pipe and waits until the parent closes its end.
class THolder {
public:
    THolder(const std::string& path, THold hold) {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            throw std::runtime_error("pipe");
        FPid = ::fork();
        if (FPid == 0) {
            // Only async-signal-safe calls from here on.
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(path.c_str(), hold == THold::Open ? O_RDONLY : O_RDWR);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            bool held = fd >= 0;
            if (held && hold == THold::Flock)
                held = ::flock(fd, LOCK_SH) == 0;
            if (held && hold == THold::RecordLock)
                held = ::fcntl(fd, F_SETLK, &lock) == 0;
            if (held && hold == THold::OfdLock)
                held = ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
            const char answer = held ? '1' : '0';
            (void)!::write(ready[1], &answer, 1);
            char byte;
            (void)!::read(release[0], &byte, 1); // until the parent closes
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        FRelease = release[1];
        char answer = '0';
        (void)!::read(ready[0], &answer, 1);
        ::close(ready[0]);
        FHeld = answer == '1';
    }
    ~THolder() {
        ::close(FRelease);
        int status = 0;
        ::waitpid(FPid, &status, 0);
    }
    THolder(const THolder&) = delete;
    THolder& operator=(const THolder&) = delete;
    [[nodiscard]] bool Held() const noexcept { return FHeld; }

private:
    pid_t FPid = -1;
    int FRelease = -1;
    bool FHeld = false;
};

// Makes names in a folder impossible to remove while files in it stay
// writable: the immutable attribute for root (who ignores permissions),
// write permission taken away for anybody else.
class TUndeletableFolder {
public:
    explicit TUndeletableFolder(const std::string& folder) : FFolder(folder) {
        if (::geteuid() != 0) {
            FDone = ::chmod(folder.c_str(), 0555) == 0;
            return;
        }
        FFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (FFd >= 0 && ::ioctl(FFd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            FDone = ::ioctl(FFd, FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    ~TUndeletableFolder() {
        if (FFd >= 0) {
            int flags = 0;
            if (::ioctl(FFd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(FFd, FS_IOC_SETFLAGS, &flags);
            }
            ::close(FFd);
        } else {
            ::chmod(FFolder.c_str(), 0755);
        }
    }
    TUndeletableFolder(const TUndeletableFolder&) = delete;
    TUndeletableFolder& operator=(const TUndeletableFolder&) = delete;
    [[nodiscard]] bool Done() const noexcept { return FDone; }

private:
    std::string FFolder;
    int FFd = -1;
    bool FDone = false;
};
