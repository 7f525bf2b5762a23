#include "TestSupport.h"
#include "XCore.Engine.Worker.h"

std::vector<TUnit> TestUnits() { return {XCoreEngineWorkerUnit}; }
