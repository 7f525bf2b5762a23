#include "Platform.Shell.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

namespace {

std::mutex GOpenerLock;
std::string GOpener; // empty: xdg-open

// The program's full path: as given when it names a path, else the first
// executable of that name along PATH. Empty when there is none.
std::string FindProgram(const std::string& program) {
    if (program.empty())
        return {};
    if (program.find('/') != std::string::npos)
        return IsExecutableFile(program) ? program : std::string();
    const char* path = std::getenv("PATH");
    std::stringstream folders(path && *path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty() || folder.front() != '/')
            continue; // relative PATH entries would depend on the current folder
        const std::string candidate = folder + '/' + program;
        if (IsExecutableFile(candidate))
            return candidate;
    }
    return {};
}

struct TPipe {
    int Read = -1;
    int Write = -1;
    TPipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            Read = fds[0];
            Write = fds[1];
        }
    }
    TPipe(const TPipe&) = delete;
    TPipe& operator=(const TPipe&) = delete;
    ~TPipe() {
        CloseWrite();
        if (Read >= 0)
            ::close(Read);
    }
    void CloseWrite() {
        if (Write >= 0)
            ::close(Write);
        Write = -1;
    }
    [[nodiscard]] bool Valid() const { return Read >= 0 && Write >= 0; }
};

// Runs in the grandchild between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecGrandchild(const char* path, char* const* argv, const char* folder,
                                 int nullInput, int errorPipe, int maxHandle) {
    ::setsid();
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (nullInput >= 0)
        ::dup2(nullInput, STDIN_FILENO);
    // Descriptors of ours that lack close-on-exec must not live on in the
    // opened program (a locked file, a file being shredded).
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
        for (int fd = 3; fd < maxHandle; ++fd)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    int error = 0;
    if (folder != nullptr && ::chdir(folder) != 0)
        error = errno;
    else {
        ::execve(path, argv, environ);
        error = errno;
    }
    [[maybe_unused]] const ssize_t n = ::write(errorPipe, &error, sizeof error);
    ::_exit(127);
}

// Starts the program detached (double fork, so no zombie is left behind and
// the program outlives us) and reports whether exec succeeded.
bool SpawnDetached(const std::string& path, const std::vector<std::string>& arguments,
                   const std::string& folder) {
    // Everything the child needs is built before fork: no allocation after.
    std::vector<std::string> strings{path};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    const char* dir = folder.empty() ? nullptr : folder.c_str();
    const long openMax = ::sysconf(_SC_OPEN_MAX);
    const int maxHandle = openMax > 0 && openMax < 65536 ? static_cast<int>(openMax) : 65536;

    TPipe errors;
    if (!errors.Valid())
        return false;
    const int nullInput = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::fork() == 0)
            ExecGrandchild(path.c_str(), argv.data(), dir, nullInput, errors.Write, maxHandle);
        ::_exit(0);
    }
    if (nullInput >= 0)
        ::close(nullInput);
    errors.CloseWrite();
    if (child < 0)
        return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // End of file without a word means exec succeeded (the pipe closed on it).
    int error = 0;
    ssize_t n;
    do
        n = ::read(errors.Read, &error, sizeof error);
    while (n < 0 && errno == EINTR);
    return n == 0;
}

} // namespace

std::string ShellOpener() {
    std::lock_guard guard(GOpenerLock);
    return GOpener.empty() ? std::string("xdg-open") : GOpener;
}

void SetShellOpener(const std::string& program) {
    std::lock_guard guard(GOpenerLock);
    GOpener = program;
}

bool ShellExecuteOpen(const std::string& target, const std::string& folder) {
    if (target.empty())
        return false;
    const std::string opener = FindProgram(ShellOpener());
    if (opener.empty())
        return false;
    const std::string argument = target.front() == '-' ? "./" + target : target;
    return SpawnDetached(opener, {argument}, folder);
}

bool ShellExecuteProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& folder) {
    const std::string path = FindProgram(program);
    return !path.empty() && SpawnDetached(path, arguments, folder);
}

std::vector<std::string> SplitParameters(const std::string& text) {
    std::vector<std::string> result;
    std::string current;
    bool inQuotes = false;
    bool started = false;
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            std::string::size_type run = 0;
            while (i + run < text.size() && text[i + run] == '\\')
                ++run;
            const bool beforeQuote = i + run < text.size() && text[i + run] == '"';
            current.append(beforeQuote ? run / 2 : run, '\\');
            started = true;
            i += run - 1;
            if (beforeQuote && run % 2 == 1) {
                current += '"';
                ++i; // the escaped quote is taken
            }
        } else if (c == '"') {
            if (inQuotes && i + 1 < text.size() && text[i + 1] == '"') {
                current += '"';
                ++i;
            } else {
                inQuotes = !inQuotes;
            }
            started = true;
        } else if ((c == ' ' || c == '\t') && !inQuotes) {
            if (started)
                result.push_back(std::move(current));
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    if (started)
        result.push_back(std::move(current));
    return result;
}
