#include "XCore.App.h"

#include <atomic>

namespace {
// Read by overwrite loops on one thread while another (or a signal of the
// UI) sets it: relaxed atomics keep the poll as cheap as a plain Boolean.
std::atomic<bool> GTerminating{false};
} // namespace

bool Terminating() noexcept { return GTerminating.load(std::memory_order_relaxed); }
void SetTerminating() noexcept { GTerminating.store(true, std::memory_order_relaxed); }
void ResetTerminatingForTests() noexcept { GTerminating.store(false, std::memory_order_relaxed); }
