#include "Platform.Application.h"
#include "TestSupport.h"
#include "XCore.App.h"
#include "XCore.Engine.Worker.h"
#include "XCore.Errors.h"
#include "XCore.Locale.h"
#include "XNimbra.Lg.YData.h"
#include "XNimbra.Lg.h"

std::vector<TUnit> TestUnits() {
    return {PlatformApplicationUnit, XCoreErrorsUnit, XCoreEngineWorkerUnit, XCoreAppUnit,
            XCoreLocaleUnit,         XNimbraLgUnit,   XNimbraLgYDataUnit};
}
