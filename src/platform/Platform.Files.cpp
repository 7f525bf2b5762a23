/*
 * Wraps POSIX file calls so that each returns a plain bool, an optional or a string, with failure
 * never raising. StatFollowing is the shared lookup behind the existence, read-only and info
 * queries, so those see a link's target, while DeleteFile uses lstat and so acts on the link
 * itself. The path helpers split on the last '/', and ForceDirectories builds on them, walking up
 * through ExtractFilePath until it reaches a folder that exists.
 */
#include "Platform.Files.h"

#include "Platform.DateTime.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An empty path gives nullopt without a system call; any stat failure (missing, no permission)
// also gives nullopt, so callers treat it as absent.
std::optional<struct stat> StatFollowing(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return st;
}

} // namespace

bool FileExists(const std::string& path) {
    const auto st = StatFollowing(path);
    return st && !S_ISDIR(st->st_mode);
}

bool DirectoryExists(const std::string& path) {
    const auto st = StatFollowing(path);
    return st && S_ISDIR(st->st_mode);
}

bool FileIsReadOnly(const std::string& path) {
    const auto st = StatFollowing(path);
    return st && !(st->st_mode & S_IWUSR);
}

bool FileSetReadOnly(const std::string& path, bool readOnly) {
    const auto st = StatFollowing(path);
    if (!st)
        return false;
    // Only permission bits (including setuid, setgid and sticky) are passed to chmod; the
    // file-type bits are dropped. Example: 0644 made read-only becomes 0444.
    const mode_t bits = st->st_mode & 07777;
    const mode_t wanted = readOnly ? (bits & ~S_IWUSR) : (bits | S_IWUSR);
    // When the bit is already as wanted, chmod is skipped and the answer is true.
    return wanted == bits || ::chmod(path.c_str(), wanted) == 0;
}

bool DeleteFile(const std::string& path) {
    struct stat st {};
    // Like the original platform, DeleteFile never removes a folder.
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return ::unlink(path.c_str()) == 0;
}

bool RenameFile(const std::string& oldName, const std::string& newName) {
    return ::rename(oldName.c_str(), newName.c_str()) == 0;
}

bool FlushDirectory(const std::string& path) {
    // An empty path means the current folder; "a/b/" is opened as "a/b".
    const std::string dir = path.empty() ? std::string(".") : ExcludeTrailingPathDelimiter(path);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int rc;
    // The descriptor is closed whatever fsync answered, and only that answer is returned.
    do
        rc = ::fsync(fd);
    while (rc != 0 && errno == EINTR);
    ::close(fd);
    return rc == 0;
}

bool CreateDir(const std::string& path) {
    return ::mkdir(ExcludeTrailingPathDelimiter(path).c_str(), 0777) == 0;
}

bool ForceDirectories(const std::string& path) {
    const std::string dir = ExcludeTrailingPathDelimiter(path);
    // An empty path fails, and an existing folder succeeds at once; this ends the recursion at
    // "/", which is kept whole.
    if (dir.empty() || DirectoryExists(dir))
        return !dir.empty();
    // For "/a/b/c" the parent is "/a/b/", which the recursive call trims to "/a/b". A relative
    // single name such as "a" has no parent part and is created directly.
    const std::string parent = ExtractFilePath(dir);
    if (!parent.empty() && parent != dir && !ForceDirectories(parent))
        return false;
    // A failed mkdir still counts when the folder exists afterwards, for instance made meanwhile
    // by someone else.
    return CreateDir(dir) || DirectoryExists(dir);
}

bool RemoveDir(const std::string& path) {
    return ::rmdir(ExcludeTrailingPathDelimiter(path).c_str()) == 0;
}

std::optional<TFileInfo> GetFileInfo(const std::string& path) {
    const auto st = StatFollowing(path);
    if (!st)
        return std::nullopt;
    TFileInfo info;
    info.Size = st->st_size;
    info.Directory = S_ISDIR(st->st_mode);
    info.LastWrite = UnixToDateTime(st->st_mtim.tv_sec, st->st_mtim.tv_nsec);
    return info;
}

std::string ExtractFilePath(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFileExt(const std::string& path) {
    const std::string name = ExtractFileName(path);
    const auto dot = name.rfind('.');
    // The extension keeps its dot and is searched in the name only: "d.x/a.tar.gz" gives ".gz",
    // "x." gives "." and "d.x/a" gives "".
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
    return (!path.empty() && path.back() == '/') ? path : path + '/';
}

std::string ExcludeTrailingPathDelimiter(const std::string& path) {
    // A path of just "/" is left as it is, so the root is never emptied.
    if (path.size() > 1 && path.back() == '/')
        return path.substr(0, path.size() - 1);
    return path;
}
