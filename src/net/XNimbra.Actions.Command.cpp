/*
 * Turns an xhtExe action's target and parameters into the exact program and argument vector that
 * will run, renders them as text for the question shown to the user, and starts them without a
 * shell. Web addresses pass only the http check.
 */
#include "XNimbra.Actions.Command.h"

#include "Platform.Http.h"
#include "Platform.Shell.h"

TXTocCommand TocCommandFor(const std::string& target, const std::string& parameters) {
    // Parameters are split out only when the target itself is executable. Otherwise the opener
    // gets the target alone and the parameters are dropped.
    if (!parameters.empty() && IsExecutableFile(target))
        return {target, SplitParameters(parameters)};
    // What ShellExecuteOpen hands the opener: never an option.
    return {ShellOpener(), {!target.empty() && target.front() == '-' ? "./" + target : target}};
}

std::string TocCommandText(const TXTocCommand& command) {
    std::string text = command.Program;
    for (const std::string& argument : command.Arguments)
        text += "\n\"" + argument + "\"";
    return text;
}

bool StartTocCommand(const TXTocCommand& command) {
    return !command.Program.empty() && ShellExecuteProgram(command.Program, command.Arguments, {});
}

bool IsTocWebAddress(const std::string& address) {
    return IsHttpUrl(address);
}
