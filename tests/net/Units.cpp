#include "Platform.Application.h"
#include "TestSupport.h"
#include "XCore.App.h"
#include "XCore.Engine.Worker.h"
#include "XCore.Errors.h"

std::vector<TUnit> TestUnits() {
    return {PlatformApplicationUnit, XCoreErrorsUnit, XCoreEngineWorkerUnit, XCoreAppUnit};
}
