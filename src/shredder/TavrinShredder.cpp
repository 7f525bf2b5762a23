// tavrin-shredder: the windowed shredder. Starts the process-wide units in
// their order, runs the entry sequence and the message loop, and finalizes
// the units in reverse when the main window has closed.
#include "DIro.Classes.h"
#include "DIroD.h"
#include "Platform.Application.h"
#include "Platform.ClassRegistry.h"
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

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(QString::fromUtf8(ShredderTitle));
    // The drop window is the program's face while the main window is hidden;
    // hiding the last visible window must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    try {
        const TUnitSequence units{{PlatformApplicationUnit, PlatformClassRegistryUnit,
                                   XCoreErrorsUnit, XCoreEngineWorkerUnit, XCoreMathRandomUnit,
                                   XCoreAppUnit, XNimbraClockUnit, XCoreLocaleUnit, XNimbraLgUnit,
                                   XNimbraLgYDataUnit, XNimbraSystemUnit, XNimbraAppUnit,
                                   XNimbraAppParamsUnit, XAppWUnit, XFormsUnit,
                                   XNimbraVCLTimersUnit, XNimbraDIroDUnit, ShredIniUnit}};
        TShredderProgram program;
        if (!program.Start())
            return 0;
        return QApplication::exec();
    } catch (const std::exception& e) {
        std::cerr << "tavrin-shredder: " << e.what() << "\n";
        return 1;
    }
}
