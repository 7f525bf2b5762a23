#pragma once
// TShredderProgram: the shredder's entry sequence and the windows it makes.
//
// Start runs the sequence up to the message loop: the application's title,
// the single-instance check under that title (another running copy ends
// this one at once: no window, no message, nothing saved), the application
// data module (TUniQ, which acts on About, Help and Check for Updates), the
// windows in their order (main window, drop window, Options, Log), the data root
// (<appdata> + "Tavrin/Shredder/"), the settings handed to the application
// wizard as "<data>vuravuz.ini", the wizard's start (data folder, settings,
// language), and finally the drop window shown at its stored position (which
// saves the settings once, so a first start writes them at once).
//
// Settings trouble at start is said once, on Messages (standard error): a
// settings file that could not be read and was kept aside, and a start
// without any usable data folder, after which nothing is saved.
//
// The program then runs the message loop until Exit closes the main window.
// The destructor frees the windows in reverse order, then the data module;
// nothing is saved at the
// end. The process-wide units (settings object, language, application core,
// ...) must be started before Start and outlive this object. Main thread
// only; one per process.

#include <iostream>
#include <string>

class TMainFrm;
class TXAppWizard;
class TUniQ;
class TShredLogFrm;
class TShredMiniFrm;
class TShredOptionsFrm;

// The application's title: the main window's caption and the single-instance
// key.
inline constexpr const char* ShredderTitle = "Tavrin File Shredder";

class TShredderProgram {
public:
    TShredderProgram() = default;
    ~TShredderProgram();
    TShredderProgram(const TShredderProgram&) = delete;
    TShredderProgram& operator=(const TShredderProgram&) = delete;

    // False when another copy runs (nothing was created then).
    [[nodiscard]] bool Start();

    TUniQ* UniQ = nullptr;
    TMainFrm* MainFrm = nullptr;
    TShredMiniFrm* MiniFrm = nullptr;
    TShredOptionsFrm* OptionsFrm = nullptr;
    TShredLogFrm* LogFrm = nullptr;
    // Where the start tells of settings trouble; not owned.
    std::ostream* Messages = &std::cerr;
};

// One line on out for each kind of settings trouble the wizard's start met:
// an unreadable settings file kept aside, no data folder.
void ReportSettingsTrouble(const TXAppWizard& wizard, std::ostream& out);

// The data root under the user's application-data folder.
[[nodiscard]] std::string ShredderDataRoot();
