#pragma once
// Window messages as plain records, and the process's table of registered
// message names (the stand-in for the original platform's registered window
// messages).
//
// Registered numbers lie in 0xC000..0xFFFF; the same name (compared without
// regard to ASCII case) always gives the same number within the process.
// Numbers are local to the process: another program names a registered
// message by its name (see the message channel of Platform.Instance).

#include <cstdint>
#include <string>

// A message as taken from the main thread's queue.
struct TMsg {
    uint32_t Message = 0;
    uint64_t WParam = 0;
    int64_t LParam = 0;
};

inline constexpr uint32_t FirstRegisteredMessage = 0xC000;
inline constexpr uint32_t LastRegisteredMessage = 0xFFFF;

// The number of the named message, registering the name when it is new;
// 0 for an empty name or when the table is full. Thread-safe.
[[nodiscard]] uint32_t RegisterWindowMessage(const std::string& name);
// The number of a name registered before; 0 when it is not registered.
[[nodiscard]] uint32_t FindWindowMessage(const std::string& name);
