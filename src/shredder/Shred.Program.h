#pragma once
// TShredderProgram: the shredder's entry sequence and the windows it makes.
//
// Start runs the sequence up to the message loop: the application's title,
// the single-instance check under that title (another running copy ends
// this one at once: no window, nothing saved), the application data module
// (TUniQ, which acts on About, Help and Check for Updates), the windows in
// their order (main window, drop window, Options, Log), the data root
// (<appdata> + "Tavrin/Shredder/"), the settings handed to the application
// wizard as "<data>vuravuz.ini", the wizard's start (data folder, settings,
// language), and finally the drop window shown at its stored position (which
// saves the settings once, so a first start writes them at once).
//
// Around the sequence, what a desktop program owes its session:
// - Requests to end from outside -- SIGTERM, SIGINT, SIGHUP, and the
//   activation message with WPARAM 2 from another program (through the
//   application wizard's OnTerminate) -- end the program as Exit does: a
//   running job stops after its current file, nothing else is saved.
// - Settings that cannot be used or kept (no data folder that can be
//   written, a settings file that cannot be read, a save that fails) are
//   reported once: one line through Report (standard error by default) and
//   the same text in the main window's status bar. The program goes on with
//   what it has.
// - OpenPaths lists paths given on the command line or forwarded by a
//   second start (see ForwardPathsToRunningCopy) and shows the main window
//   with them; nothing is ever shredded without the user's question.
//
// The program then runs the message loop until Exit closes the main window.
// The destructor stops catching the signals, then frees the windows in
// reverse order and the data module; nothing is saved at the end. The
// process-wide units (settings object, language, application core, ...)
// must be started before Start and outlive this object. Main thread only;
// one per process.

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TMainFrm;
class TTerminationSignals;
class TUniQ;
class TShredLogFrm;
class TShredMiniFrm;
class TShredOptionsFrm;

// The application's title: the main window's caption and the single-instance
// key.
inline constexpr const char* ShredderTitle = "Tavrin File Shredder";

class TShredderProgram {
public:
    TShredderProgram();
    ~TShredderProgram();
    TShredderProgram(const TShredderProgram&) = delete;
    TShredderProgram& operator=(const TShredderProgram&) = delete;

    // False when another copy runs (nothing was created then).
    [[nodiscard]] bool Start();

    // Lists paths (existing files and folders only, as a drop does) and
    // shows the main window with them. Nothing for an empty list.
    void OpenPaths(const std::vector<std::string>& paths);

    // Ends the program as its Exit command does (also while a job runs: the
    // job stops after its current file). Nothing once the program ends.
    void RequestExit();

    // Where a settings problem is told (once); standard error by default.
    std::function<void(const std::string& line)> Report;

    TUniQ* UniQ = nullptr;
    TMainFrm* MainFrm = nullptr;
    TShredMiniFrm* MiniFrm = nullptr;
    TShredOptionsFrm* OptionsFrm = nullptr;
    TShredLogFrm* LogFrm = nullptr;

private:
    // Tells a settings problem once; later ones are not repeated.
    void ReportSettingsProblem(const std::string& text);
    void WatchSettings();

    std::unique_ptr<TTerminationSignals> FSignals;
    bool FReported = false;
};

// The data root under the user's application-data folder.
[[nodiscard]] std::string ShredderDataRoot();

// What the process sets up before its first window: windows without a
// suffix to their titles (no application display name), the program's icon
// for every window and dialog, and a program that goes on while only
// hidden windows are left (the drop window hides the main window). Needs
// the Qt application object.
void ConfigureShredderApplication();

// The command line of tavrin-shredder (after Qt took its own options).
struct TShredderArguments {
    bool Help = false;
    bool Version = false;
    // Paths to list, made absolute against the current folder (not
    // resolved: a link stays the link the user named).
    std::vector<std::string> Paths;
    // Set for a command line that cannot be used; the program says it and
    // ends with 2.
    std::string Error;
};
// Reads arguments (without the program path): "--help"/"-h", "--version",
// "/demo" (any case; the wizard's switch, not a path), "--" (everything
// after it is a path), other arguments beginning with "-" are errors, the
// rest are paths. Empty arguments are ignored.
[[nodiscard]] TShredderArguments ParseShredderArguments(const std::vector<std::string>& arguments,
                                                        const std::string& currentFolder);
// The usage text of --help.
[[nodiscard]] std::string ShredderUsage();

// Hands paths to the copy that runs under the title (the single-instance
// check said there is one): copy-data blocks of ShredderPathsDataType over
// the per-user channel, cut where a block would pass the channel's limit.
// True when the running copy took every block.
[[nodiscard]] bool ForwardPathsToRunningCopy(const std::vector<std::string>& paths);
