#pragma once
// Opening documents, web addresses and mail addresses with the desktop, the
// stand-in for the original platform's shell execute.
//
// Programs are always started directly with an argument vector, never
// through a shell command line, so no file name, address or parameter can
// run a command of its own. Starting is detached: the caller does not wait,
// and success means that the program was started, not what it did next.

#include <string>
#include <vector>

// Opens target (a file, folder or address) with the desktop's opener,
// xdg-open by default, started in folder (empty: the current folder). An
// empty target fails; a target that begins with '-' is passed as
// "./<target>" so the opener cannot take it for an option.
[[nodiscard]] bool ShellExecuteOpen(const std::string& target, const std::string& folder = {});

// True for a regular file that we may execute (links followed).
[[nodiscard]] bool IsExecutableFile(const std::string& path);

// Starts program with the given arguments in folder (empty: the current
// folder).
[[nodiscard]] bool ShellExecuteProgram(const std::string& program,
                                       const std::vector<std::string>& arguments,
                                       const std::string& folder);

// Splits a parameter text the way programs of the original platform split
// their command line: blanks separate arguments, double quotes group, a
// doubled quote inside quotes is one quote, and backslashes are literal
// except before a quote (2n backslashes + quote: n backslashes and a group
// boundary; 2n+1: n backslashes and a literal quote).
[[nodiscard]] std::vector<std::string> SplitParameters(const std::string& text);

// The opener program in use, and a way to replace it (tests use a harmless
// program); the empty text restores xdg-open.
[[nodiscard]] std::string ShellOpener();
void SetShellOpener(const std::string& program);
