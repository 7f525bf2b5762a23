#include "Platform.ClassRegistry.h"
#include "Shred.Ini.h"
#include "TestSupport.h"
#include "XCore.Engine.Worker.h"
#include "XCore.Errors.h"
#include "XCore.Math.Random.h"

#include <gtest/gtest.h>

std::vector<TUnit> TestUnits() {
    return {PlatformClassRegistryUnit, XCoreErrorsUnit, XCoreEngineWorkerUnit, XCoreMathRandomUnit,
            ShredIniUnit};
}

namespace {

// Every test starts with the settings a new process has: the settings
// object is process-wide, and what one test's windows stored in it (a
// method, the bin's position) would be the next test's first start.
class TFreshSettings : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& /*info*/) override {
        ShredIniUnit.Finalize();
        ShredIniUnit.Initialize();
    }
};

const bool FreshSettingsListened = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TFreshSettings);
    return true;
}();

} // namespace
