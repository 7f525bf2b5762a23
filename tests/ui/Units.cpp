#include "Platform.Application.h"
#include "Platform.ClassRegistry.h"
#include "TestSupport.h"
#include "XCore.App.h"
#include "XCore.Engine.Worker.h"
#include "XCore.Errors.h"
#include "XCore.Locale.h"
#include "XForms.h"
#include "XNimbra.Lg.YData.h"
#include "XNimbra.Lg.h"

// The dialogs take their texts from the language engine and run on the
// application's message loop.
std::vector<TUnit> TestUnits() {
    return {PlatformApplicationUnit,
            PlatformClassRegistryUnit,
            XCoreErrorsUnit,
            XCoreEngineWorkerUnit,
            XCoreAppUnit,
            XCoreLocaleUnit,
            XNimbraLgUnit,
            XNimbraLgYDataUnit,
            XFormsUnit};
}
