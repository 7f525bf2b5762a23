#pragma once
// String utilities of the framework.

#include <cstdint>
#include <string>

// A byte count as display text in the user's locale (its decimal separator):
// below 1024 "<n> bytes", below 1 MiB "<x.xx> KB", from 1 GiB on
// "<x.xx> GB", otherwise "<x.xx> MB". Should the formatting fail, the result
// is the format string itself, so a display never goes blank.
[[nodiscard]] std::string FormatByteSize(int64_t bytes);
