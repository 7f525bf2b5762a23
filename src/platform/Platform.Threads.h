#pragma once
// Thread identities.
//
// Thread ids are the kernel's ids of threads (32-bit, unique among the live
// threads of the system). The framework keys per-thread state by them (the
// thread error records) and tells the main thread apart by them.
//
// The main thread is the thread that runs the start-up sequence; the unit that
// needs to know it records it there with SetMainThreadID. Until something is
// recorded, the process's initial thread counts as the main thread (on Linux
// its id equals the process id).

#include <cstdint>

// The calling thread's id; never 0.
[[nodiscard]] uint32_t GetCurrentThreadId() noexcept;

// The main thread's id.
[[nodiscard]] uint32_t MainThreadID() noexcept;

// Records the main thread's id; 0 returns to the default (the initial thread).
void SetMainThreadID(uint32_t threadId) noexcept;

// True when the calling thread is the main thread.
[[nodiscard]] bool IsMainThread() noexcept;
