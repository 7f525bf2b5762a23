/*
 * Supplies, through TestUnits, the five TUnit values declared in the included headers, in the
 * order listed.
 */
#include "Platform.ClassRegistry.h"
#include "Shred.Ini.h"
#include "TestSupport.h"
#include "XCore.Engine.Worker.h"
#include "XCore.Errors.h"
#include "XCore.Math.Random.h"

std::vector<TUnit> TestUnits() {
    return {PlatformClassRegistryUnit, XCoreErrorsUnit, XCoreEngineWorkerUnit, XCoreMathRandomUnit,
            ShredIniUnit};
}
