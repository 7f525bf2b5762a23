/*
 * Returns the error and engine worker units these engine tests use.
 */
#include "TestSupport.h"
#include "XCore.Engine.Worker.h"
#include "XCore.Errors.h"

std::vector<TUnit> TestUnits() {
    return {XCoreErrorsUnit, XCoreEngineWorkerUnit};
}
