#pragma once
// What a catalogue action may start or open, decided in one place for the
// panel list and for RunTocAction: the exact command an xhtExe action runs
// (so the question the user answers shows what will run), and which
// addresses web actions and downloads may use.
//
// Safety: a command is an argument vector, never a shell line; addresses
// are http and https only. Pure functions, any thread, except
// StartTocCommand, which starts a process.

#include <string>
#include <vector>

// What an xhtExe action starts, exactly as it is started: an executable
// target with its parameters split as the original platform splits them,
// or else the desktop's opener with the target as its one argument.
struct TXTocCommand {
    std::string Program;
    std::vector<std::string> Arguments;
};
// target and parameters as they are after ExpandPath.
[[nodiscard]] TXTocCommand TocCommandFor(const std::string& target, const std::string& parameters);
// The program, then each argument, one a line (arguments in quotes).
[[nodiscard]] std::string TocCommandText(const TXTocCommand& command);
// Starts the command (argument vector, never a shell); whether it started.
[[nodiscard]] bool StartTocCommand(const TXTocCommand& command);
// Whether an action may open or fetch address: http and https only.
[[nodiscard]] bool IsTocWebAddress(const std::string& address);
