#pragma once
// The framework's source of pseudo-random integers.
//
// TXTVRandom draws from one process-wide 32-bit seed with the linear
// congruential generator seed := seed * 134775813 + 1 (mod 2^32); a draw
// below `range` is the high half of the 64-bit product range * seed. The
// overwrite passes depend on exactly this sequence and scaling (their byte
// distribution is built on it), so the generator must not be swapped for a
// "better" one behind callers' backs. RandomBelow is virtual so that a
// different source can still be put in place deliberately.
//
// Ownership: the shared instance is created and freed by XCoreMathRandomUnit,
// which also seeds the generator once from the performance counter (or the
// tick count); callers reach it through XRandom() and never own it.
//
// Not thread-safe: the seed is read and written without a lock. All draws of
// this system happen on one thread.

#include "Platform.Units.h"
#include "XCore.Classes.h"

#include <cstdint>

inline constexpr uint32_t RandomMultiplier = 134775813u;

// One step of the generator on an explicit seed: advances it and scales the
// new state into 0 .. range - 1 (for a positive range). The range is taken as
// an unsigned 32-bit factor, so 0 gives 0 and a negative range gives the same
// bits the original platform's unsigned multiply did.
[[nodiscard]] constexpr int32_t NextRandomBelow(uint32_t& seed, int32_t range) noexcept {
    seed = seed * RandomMultiplier + 1u;
    const uint64_t product = static_cast<uint64_t>(static_cast<uint32_t>(range)) * seed;
    return static_cast<int32_t>(static_cast<uint32_t>(product >> 32));
}

class TXTVRandom : public TXObject {
    X_CLASS(TXTVRandom, TXObject)
public:
    // A value from 0 to range - 1; advances the shared seed once.
    [[nodiscard]] virtual int32_t RandomBelow(int32_t range);
};

// The generator's process-wide state, shared by every draw.
[[nodiscard]] uint32_t RandSeed() noexcept;
void SetRandSeed(uint32_t seed) noexcept;

// The shared instance; valid between this unit's start-up and shut-down.
[[nodiscard]] TXTVRandom* XRandom() noexcept;

// Creates the shared instance and seeds the generator once.
extern const TUnit XCoreMathRandomUnit;
