#include "XCore.Engine.Worker.h"

namespace {
TXEmptyProgress* GEmptyProgress = nullptr;
}

IXProgress* EmptyProgress() { return GEmptyProgress; }

const TUnit XCoreEngineWorkerUnit{
    "XCore.Engine.Worker",
    [] { GEmptyProgress = XCreate<TXEmptyProgress>(); },
    [] {
        delete GEmptyProgress;
        GEmptyProgress = nullptr;
    },
};
