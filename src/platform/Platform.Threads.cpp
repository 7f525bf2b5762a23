#include "Platform.Threads.h"

#include <atomic>
#include <unistd.h>

namespace {
// Constant-initialised: no start-up order to get wrong.
std::atomic<uint32_t> GMainThreadID{0};
} // namespace

uint32_t GetCurrentThreadId() noexcept {
    return static_cast<uint32_t>(::gettid());
}

uint32_t MainThreadID() noexcept {
    const uint32_t recorded = GMainThreadID.load(std::memory_order_acquire);
    // The initial thread of a Linux process has the process's id as its id.
    return recorded != 0 ? recorded : static_cast<uint32_t>(::getpid());
}

void SetMainThreadID(uint32_t threadId) noexcept {
    GMainThreadID.store(threadId, std::memory_order_release);
}

bool IsMainThread() noexcept {
    return GetCurrentThreadId() == MainThreadID();
}
