/*
 * Supplies the test runner's unit list, which holds only the class-registry unit.
 */
#include "Platform.ClassRegistry.h"
#include "TestSupport.h"

std::vector<TUnit> TestUnits() {
    return {PlatformClassRegistryUnit};
}
