#pragma once
// The application-wide terminating flag. It is false when the program starts,
// becomes true once when the application ends and never returns to false.
// Long operations only read it; the application core sets it.

// True once the application has begun to end.
[[nodiscard]] bool Terminating() noexcept;
// Sets the flag (idempotent).
void SetTerminating() noexcept;
// For tests only: a test process runs many "applications" in turn.
void ResetTerminatingForTests() noexcept;
