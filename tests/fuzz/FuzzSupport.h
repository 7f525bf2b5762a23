#pragma once
// What the libFuzzer harnesses share: the process-wide units a reader needs,
// started once for the whole run, and the input as the streams and texts the
// readers take.
//
// Every harness feeds one reader of outside bytes (a file, a network answer,
// a local socket) whatever the fuzzer makes up, and checks only that the
// reader neither crashes, leaks, hangs nor asks for more memory than its
// caps allow (the run's -rss_limit_mb): its results are the readers' own
// tests' business.

#include "Platform.MemoryStreams.h"
#include "Platform.Units.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Starts units for the rest of the process (the first call only).
inline void StartUnitsOnce(std::vector<TUnit> units) {
    static const TUnitSequence* const Started = new TUnitSequence{std::move(units)};
    (void)Started;
}

inline std::string InputText(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// The first byte picks one of count readers; the rest is their input.
struct TSelectedInput {
    unsigned Choice = 0;
    std::string Bytes;
};
inline TSelectedInput SelectReader(const uint8_t* data, size_t size, unsigned count) {
    if (size == 0)
        return {};
    return {static_cast<unsigned>(data[0] % count), InputText(data + 1, size - 1)};
}
