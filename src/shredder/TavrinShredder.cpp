// tavrin-shredder: the windowed shredder. Reads the command line, makes sure
// there is a display before Qt needs one, starts the process-wide units in
// their order, runs the entry sequence and the message loop, and finalizes
// the units in reverse when the main window has closed. A second start hands
// its paths to the running copy and ends at once.
#include "DIro.Classes.h"
#include "DIroD.h"
#include "Platform.Application.h"
#include "Platform.ClassRegistry.h"
#include "Platform.Desktop.h"
#include "Shred.Ini.h"
#include "Shred.Program.h"
#include "XAppW.h"
#include "XCore.App.h"
#include "XCore.Engine.Worker.h"
#include "XCore.Errors.h"
#include "XCore.Locale.h"
#include "XCore.Math.Random.h"
#include "XForms.h"
#include "XNimbra.App.h"
#include "XNimbra.Clock.h"
#include "XNimbra.Lg.YData.h"
#include "XNimbra.Lg.h"
#include "XNimbra.System.h"
#include "XNimbra.Toc.h"
#include "XNimbra.VCL.Timers.h"

#include <QApplication>

#include <unistd.h>

#include <climits>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::string CurrentFolder() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

std::vector<std::string> ArgumentsOf(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

// Help and version need no display: answered before Qt starts.
bool AnswerWithoutWindows(const TShredderArguments& arguments, int& exitCode) {
    if (arguments.Help) {
        std::cout << ShredderUsage();
        exitCode = 0;
        return true;
    }
    if (arguments.Version) {
        std::cout << "tavrin-shredder " << ProgramVersionText() << "\n";
        exitCode = 0;
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    int exitCode = 0;
    if (AnswerWithoutWindows(ParseShredderArguments(ArgumentsOf(argc, argv), {}), exitCode))
        return exitCode;
    // Without a display Qt prints its own text and aborts the process.
    if (!DisplayAvailable()) {
        std::cerr << SNoDisplay << "\n";
        return 1;
    }
    // The program draws nothing with OpenGL: without Qt's GL integration it
    // does not load the GL driver stack, which costs start-up time and
    // memory. A value the user set stays.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");

    QApplication application(argc, argv);
    // Qt has taken its own options (-style, -platform, ...) out of argv.
    const TShredderArguments arguments =
        ParseShredderArguments(ArgumentsOf(argc, argv), CurrentFolder());
    if (!arguments.Error.empty()) {
        std::cerr << "tavrin-shredder: " << arguments.Error << "\n" << ShredderUsage();
        return 2;
    }
    ConfigureShredderApplication();
    try {
        const TUnitSequence units{{PlatformApplicationUnit, PlatformClassRegistryUnit,
                                   XCoreErrorsUnit, XCoreEngineWorkerUnit, XCoreMathRandomUnit,
                                   XCoreAppUnit, XNimbraClockUnit, XCoreLocaleUnit, XNimbraLgUnit,
                                   XNimbraLgYDataUnit, XNimbraSystemUnit, XNimbraAppUnit,
                                   XNimbraAppParamsUnit, XAppWUnit, XFormsUnit,
                                   XNimbraVCLTimersUnit, XNimbraDIroDUnit, ShredIniUnit}};
        TShredderProgram program;
        if (!program.Start()) {
            // Another copy runs: it lists the paths; this one ends at once.
            if (arguments.Paths.empty())
                return 0;
            if (ForwardPathsToRunningCopy(arguments.Paths))
                return 0;
            std::cerr << "tavrin-shredder: the running copy did not take the paths\n";
            return 1;
        }
        program.OpenPaths(arguments.Paths);
        return QApplication::exec();
    } catch (const std::exception& e) {
        std::cerr << "tavrin-shredder: " << e.what() << "\n";
        return 1;
    }
}
