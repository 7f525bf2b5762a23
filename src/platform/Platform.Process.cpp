/*
 * Reads process facts from /proc. The executable path comes from readlink on /proc/self/exe, and
 * the argument list comes from splitting /proc/self/cmdline at zero bytes, with argument 0 then
 * replaced by that path.
 */
#include "Platform.Process.h"

#include <climits>
#include <fstream>
#include <iterator>
#include <unistd.h>

std::string GetExecutableFileName() {
    std::string buffer(PATH_MAX, '\0');
    // readlink adds no terminating zero; the returned length alone bounds the path.
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // A result that fills the buffer may have been cut short: treat as unknown.
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size())
        return {};
    buffer.resize(static_cast<size_t>(length));
    return buffer;
}

std::vector<std::string> GetCommandLineArguments() {
    std::vector<std::string> arguments;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    // If the file cannot be opened, raw stays empty and the loop below adds nothing.
    const std::string raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Each argument is terminated by a zero byte.
    std::string::size_type start = 0;
    while (start < raw.size()) {
        std::string::size_type end = raw.find('\0', start);
        if (end == std::string::npos)
            end = raw.size();
        arguments.emplace_back(raw, start, end - start);
        // For "a\0b\0": end=1 gives "a" and start=2, then end=3 gives "b" and start=4 ends the
        // loop. So a trailing zero adds no empty argument.
        start = end + 1;
    }
    const std::string exe = GetExecutableFileName();
    if (arguments.empty())
        arguments.push_back(exe);
    else if (!exe.empty())
        arguments.front() = exe;
    return arguments;
}
