#include "Shred.Program.h"

#include "Platform.Application.h"
#include "Platform.Instance.h"
#include "Platform.Signals.h"
#include "Shred.Dlgs.Log.h"
#include "Shred.Dlgs.Main.h"
#include "Shred.Dlgs.Mini.h"
#include "Shred.Dlgs.Options.h"
#include "Shred.Images.h"
#include "Shred.Ini.h"
#include "Shred.UniQ.h"
#include "XAppW.h"
#include "XCore.App.h"
#include "XCore.Classes.h"
#include "XNimbra.App.h"
#include "XNimbra.System.h"
#include "XNimbra.VCL.Shell.h"

#include <QApplication>

#include <unistd.h>

#include <exception>
#include <iostream>
#include <optional>

namespace {

bool IsDemoSwitch(const std::string& argument) {
    if (argument.size() != 5)
        return false;
    std::string folded = argument;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded == "/demo";
}

// The copy-data block of a text: UTF-16 little-endian, as the message
// window reads it.
std::string Utf16Block(const std::string& ascii) {
    std::string block;
    block.reserve(ascii.size() * 2);
    for (const char c : ascii) {
        block.push_back(c);
        block.push_back('\0');
    }
    return block;
}

} // namespace

std::string ShredderDataRoot() {
    const std::string appData = ExpandPath("<appdata>");
    // Without a known application-data folder there is no data root; the
    // wizard then finds no folder and the settings are not saved.
    return appData.empty() ? std::string() : appData + "Tavrin/Shredder/";
}

void ConfigureShredderApplication() {
    // The windows draw their menus themselves. Without this, making the
    // main window's menu bar asks the session bus for a global menu
    // service (starting a bus where there is none), which costs every
    // start time for a menu bar that is not used.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    // The drop window is the program's face while the main window is hidden;
    // hiding the last visible window must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // Every window and dialog without an icon of its own shows the program's
    // (the message dialogs' and About's application icon set is taken from
    // it when the forms unit starts). No display name is set: the desktop
    // would add it to every window's title.
    QApplication::setWindowIcon(AppIcon());
}

TShredderProgram::TShredderProgram() = default;

TShredderProgram::~TShredderProgram() {
    FSignals.reset();
    delete LogFrm;
    delete OptionsFrm;
    delete MiniFrm;
    if (MainFrm)
        SetMainForm(nullptr);
    delete MainFrm;
    delete UniQ;
}

bool TShredderProgram::Start() {
    if (TApplication* application = Application())
        application->Title = ShredderTitle;
    TXTVApp* app = TVApp();
    if (app == nullptr || !app->IsFirstInstance(ShredderTitle))
        return false;

    // From here on a request to end waits in the signals' pipe until the
    // message loop runs, and then ends the program as Exit does.
    try {
        FSignals = std::make_unique<TTerminationSignals>([this](int) { RequestExit(); });
    } catch (const std::exception&) {
        // Without the pipe the signals keep their ordinary effect.
    }

    UniQ = new TUniQ;
    MainFrm = XCreate<TMainFrm>();
    SetMainForm(MainFrm);
    MiniFrm = XCreate<TShredMiniFrm>();
    OptionsFrm = XCreate<TShredOptionsFrm>();
    LogFrm = XCreate<TShredLogFrm>();
    MainFrm->SetWindows(MiniFrm, OptionsFrm, LogFrm);
    MainFrm->OnSettingsProblem = [this](const std::string& text) { ReportSettingsProblem(text); };

    SetDataRoot(ShredderDataRoot());
    TXShredIni* settings = ShredIni();
    MainFrm->AppWizard->AttachIni(settings);
    settings->SetFileName("<data>vuravuz.ini");
    // A failed start leaves the defaults; the main window has told why.
    (void)MainFrm->AppWizard->StartApp();

    MainFrm->actShowMiniExecute();
    return true;
}

void TShredderProgram::OpenPaths(const std::vector<std::string>& paths) {
    if (MainFrm)
        MainFrm->OpenPaths(paths);
}

void TShredderProgram::RequestExit() {
    if (MainFrm == nullptr || Terminating())
        return;
    // The way the wizard's terminate event ends the program: Exit.
    MainFrm->actExitExecute();
}

void TShredderProgram::ReportSettingsProblem(const std::string& text) {
    if (FReported)
        return;
    FReported = true;
    const std::string line = "tavrin-shredder: " + text;
    if (Report)
        Report(line);
    else
        std::cerr << line << std::endl;
}

TShredderArguments ParseShredderArguments(const std::vector<std::string>& arguments,
                                          const std::string& currentFolder) {
    TShredderArguments result;
    bool options = true;
    for (const std::string& argument : arguments) {
        if (argument.empty())
            continue;
        if (options && argument == "--") {
            options = false;
            continue;
        }
        if (options && (argument == "--help" || argument == "-h")) {
            result.Help = true;
            continue;
        }
        if (options && argument == "--version") {
            result.Version = true;
            continue;
        }
        if (options && IsDemoSwitch(argument))
            continue;
        if (options && argument.front() == '-') {
            result.Error = "unknown option " + argument;
            continue;
        }
        if (argument.front() == '/' || currentFolder.empty())
            result.Paths.push_back(argument);
        else
            result.Paths.push_back(currentFolder + (currentFolder.back() == '/' ? "" : "/") +
                                   argument);
    }
    return result;
}

std::string ShredderUsage() {
    return "Usage: tavrin-shredder [/demo] [--] [PATH...]\n"
           "Starts Tavrin File Shredder. Each PATH (a file or a folder) is put on the\n"
           "shred list and the main window is shown; nothing is shredded until you\n"
           "choose Shred Listed Files and answer Yes. When the program already runs,\n"
           "the paths are handed to it and this command ends at once.\n"
           "\n"
           "  /demo      keep the settings in a separate demonstration folder\n"
           "  --help     show this text\n"
           "  --version  show the version\n";
}

bool ForwardPathsToRunningCopy(const std::vector<std::string>& paths) {
    // Whole URLs per block, each block within the channel's limit (two
    // bytes per character).
    constexpr size_t MaxCharacters = MaxInstanceCopyData / 2;
    std::vector<std::string> blocks(1);
    for (const std::string& path : paths) {
        const std::string url = UriListFromPaths({path});
        if (url.size() > MaxCharacters)
            return false; // no path is that long
        if (blocks.back().size() + url.size() > MaxCharacters)
            blocks.emplace_back();
        blocks.back() += url;
    }
    for (const std::string& block : blocks) {
        TInstanceMessage message;
        message.Kind = TInstanceMessageKind::CopyData;
        message.From = static_cast<uint64_t>(::getpid());
        message.DataType = ShredderPathsDataType;
        message.Data = Utf16Block(block);
        const std::optional<int64_t> answer = SendInstanceMessage(ShredderTitle, message);
        if (!answer || *answer == 0)
            return false;
    }
    return true;
}
