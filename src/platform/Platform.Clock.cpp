#include "Platform.Clock.h"

#include <ctime>

bool QueryPerformanceCounter(int64_t& counter) {
    timespec now{};
    if (::clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return false;
    counter = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    return true;
}

uint32_t GetTickCount() {
    // CLOCK_BOOTTIME keeps counting while the machine sleeps, as a tick count
    // since start-up does; the plain monotonic clock is the fallback.
    timespec now{};
    if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0 && ::clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return 0;
    const auto ms =
        static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
    return static_cast<uint32_t>(ms); // the wrap is part of the contract
}
