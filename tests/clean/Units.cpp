/*
 * Supplies the worker and random units to the clean tests' support code.
 */
#include "TestSupport.h"
#include "XCore.Engine.Worker.h"
#include "XCore.Math.Random.h"

std::vector<TUnit> TestUnits() {
    return {XCoreEngineWorkerUnit, XCoreMathRandomUnit};
}
