#include "XCore.Math.Random.h"

#include "Platform.Clock.h"

namespace {
uint32_t GRandSeed = 0;
TXTVRandom* GRandom = nullptr;

// Seeded from the fastest-moving clock there is, so that two runs started at
// different moments draw different random passes.
uint32_t StartUpSeed() {
    int64_t counter = 0;
    if (QueryPerformanceCounter(counter))
        return static_cast<uint32_t>(counter);
    return GetTickCount();
}
} // namespace

int32_t TXTVRandom::RandomBelow(int32_t range) {
    return NextRandomBelow(GRandSeed, range);
}

uint32_t RandSeed() noexcept {
    return GRandSeed;
}
void SetRandSeed(uint32_t seed) noexcept {
    GRandSeed = seed;
}

TXTVRandom* XRandom() noexcept {
    return GRandom;
}

const TUnit XCoreMathRandomUnit{
    "XCore.Math.Random",
    [] {
        GRandSeed = StartUpSeed();
        GRandom = XCreate<TXTVRandom>();
    },
    [] {
        delete GRandom;
        GRandom = nullptr;
    },
};
