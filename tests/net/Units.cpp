/*
 * Names the units this test program needs; TestUnits hands them back as one list, in the order
 * written below.
 */
#include "DIro.Classes.h"
#include "Platform.Application.h"
#include "Platform.ClassRegistry.h"
#include "TestSupport.h"
#include "XCore.App.h"
#include "XCore.Engine.Worker.h"
#include "XCore.Errors.h"
#include "XCore.Locale.h"
#include "XNimbra.Lg.YData.h"
#include "XNimbra.Lg.h"
#include "XNimbra.Toc.h"

std::vector<TUnit> TestUnits() {
    return {PlatformApplicationUnit,
            PlatformClassRegistryUnit,
            XCoreErrorsUnit,
            XCoreEngineWorkerUnit,
            XCoreAppUnit,
            XCoreLocaleUnit,
            XNimbraLgUnit,
            XNimbraLgYDataUnit,
            XNimbraTocUnit,
            DIroClassesUnit};
}
