#pragma once
// Running programs from the desktop tests: a command with its own
// environment, its output, its end. Everything a test starts is ended when
// the test ends.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// The outcome of a finished command.
struct TRunResult {
    bool Finished = false; // false: did not start or ran out of time (killed)
    bool Crashed = false;  // ended by a signal
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

// The path of a program on PATH, or "" when it is not installed.
inline std::string FindProgram(const char* name) {
    return QStandardPaths::findExecutable(QString::fromUtf8(name)).toStdString();
}

inline QStringList ToArguments(const std::vector<std::string>& arguments) {
    QStringList list;
    for (const std::string& argument : arguments)
        list << QString::fromStdString(argument);
    return list;
}

// Runs program with arguments to its end (at most timeoutMs).
inline TRunResult
RunProgram(const std::string& program, const std::vector<std::string>& arguments,
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
           int timeoutMs = 30000, const std::string& folder = {}) {
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!folder.empty())
        process.setWorkingDirectory(QString::fromStdString(folder));
    process.start(QString::fromStdString(program), ToArguments(arguments));
    TRunResult result;
    if (!process.waitForStarted(10000))
        return result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    result.Finished = true;
    result.Crashed = process.exitStatus() == QProcess::CrashExit;
    result.ExitCode = process.exitCode();
    result.Out = process.readAllStandardOutput().toStdString();
    result.Err = process.readAllStandardError().toStdString();
    return result;
}

// A program left running while the test goes on; killed when it goes.
class TBackgroundProgram {
public:
    TBackgroundProgram() = default;
    TBackgroundProgram(const TBackgroundProgram&) = delete;
    TBackgroundProgram& operator=(const TBackgroundProgram&) = delete;
    ~TBackgroundProgram() { Kill(); }

    bool Start(const std::string& program, const std::vector<std::string>& arguments,
               const QProcessEnvironment& environment) {
        FProcess.setProcessEnvironment(environment);
        FProcess.start(QString::fromStdString(program), ToArguments(arguments));
        return FProcess.waitForStarted(10000);
    }
    [[nodiscard]] bool Running() const { return FProcess.state() != QProcess::NotRunning; }
    [[nodiscard]] qint64 Pid() const { return FProcess.processId(); }
    // Waits for the end; false when it did not come within timeoutMs.
    bool WaitForEnd(int timeoutMs) { return !Running() || FProcess.waitForFinished(timeoutMs); }
    [[nodiscard]] bool Crashed() const { return FProcess.exitStatus() == QProcess::CrashExit; }
    [[nodiscard]] int ExitCode() const { return FProcess.exitCode(); }
    std::string ReadOut() { return FProcess.readAllStandardOutput().toStdString(); }
    std::string ReadErr() { return FProcess.readAllStandardError().toStdString(); }
    void Kill() {
        if (Running()) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }

private:
    QProcess FProcess;
};
