/*
 * Gives the test run its units: the class registry, the error unit and the engine worker.
 */
#include "Platform.ClassRegistry.h"
#include "TestSupport.h"
#include "XCore.Engine.Worker.h"
#include "XCore.Errors.h"

std::vector<TUnit> TestUnits() {
    return {PlatformClassRegistryUnit, XCoreErrorsUnit, XCoreEngineWorkerUnit};
}
