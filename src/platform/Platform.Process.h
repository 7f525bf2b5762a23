#pragma once
// Facts about the running process that the application object needs: where
// its executable lives and which arguments it was started with.

#include <string>
#include <vector>

// The full path of the running executable, read from /proc/self/exe (links
// resolved); empty when the system does not say.
[[nodiscard]] std::string GetExecutableFileName();

// Every command-line argument of the process, as the system received them.
// The first is replaced by the executable's full path (when known), so that
// argument 0 names the program the same way whatever the caller typed.
// Falls back to the path alone when /proc/self/cmdline cannot be read.
[[nodiscard]] std::vector<std::string> GetCommandLineArguments();
