#pragma once
// Per-thread error records and the framework's exception.
//
// Framework operations that can fail mostly answer a Boolean and leave the
// reason in the calling thread's error record (TXErrorData) instead of
// raising; when asked to raise they raise EXError, whose message is the
// error code in decimal digits.
//
// The records live in one process-wide table keyed by thread id, guarded by
// one lock that every operation takes. The current record of a call is:
//   1. the record of the calling thread, except that the main thread uses
//      the on-behalf thread's record while ActOnBehalf is in force;
//   2. when that thread has no record, the main thread's record (added on
//      demand), so a thread that never registered shares the main thread's.
// A background thread calls AddThreadRecord when it starts and
// RemoveThreadRecord when it ends; while the main thread runs a synchronised
// call for it, ActOnBehalf/EndOnBehalf bracket the call.
//
// The table exists between XCoreErrorsUnit's start-up and shut-down. Outside
// that time (and once shut-down has begun) records are neither read nor
// written: reads answer code 3 and an empty message, writes do nothing.
// Raising still happens when a caller asks for it, so a failure never turns
// into a silent success.
//
// The record's block carries two code sets: RaiseSet (words 0-1) and SeenSet
// (words 4-5); bit n stands for code n, codes of 64 and above share bit 3.
// CheckError marks the recorded code in SeenSet and raises when RaiseSet
// holds the code, or holds bit 0 (every code raises).

#include "Platform.Exceptions.h"
#include "Platform.Units.h"
#include "XCore.Engine.Worker.h"

#include <cstdint>
#include <string>

// The framework's exception: carries an error code, its message is the code.
class EXError : public Exception {
public:
    explicit EXError(int32_t code);
    [[nodiscard]] int32_t Code() const noexcept { return FCode; }

private:
    int32_t FCode;
};

// Adds a cleared record (0, 0, empty) for the thread unless it has one.
void AddThreadRecord(uint32_t threadId);
// Removes the thread's record, if any.
void RemoveThreadRecord(uint32_t threadId);

// Code, sub-code and message of the current record to 0, 0, empty (the block
// stays).
void ClearError();
// Sets code, sub-code and message; then, if raise, raises EXError(code).
void SetError(int32_t code, int32_t subCode = 0, const std::string& message = {},
              bool raise = false);
// Like SetError, but only when no error is recorded (Code 0); a raise uses
// the recorded code, which may be the earlier one.
void SetErrorOnce(int32_t code, int32_t subCode = 0, const std::string& message = {},
                  bool raise = false);
// Success clears the record, failure is SetError. Answers success.
bool ReportResult(bool success, int32_t code, int32_t subCode = 0, bool raise = false,
                  const std::string& message = {});
// Failure is SetErrorOnce, success leaves the record alone. Answers success.
bool ReportResultOnce(bool success, int32_t code, int32_t subCode = 0, bool raise = false,
                      const std::string& message = {});

// The current record's code; 3 when there is no table.
[[nodiscard]] int32_t GetErrorCode();
// The current record's message; empty when there is no table.
[[nodiscard]] std::string GetErrorMessage();
// A copy of the current record; (3, 0, empty) when there is no table.
[[nodiscard]] TXErrorData GetErrorData();

// Raises EXError with the recorded code; a code of 0 becomes 3 first.
[[noreturn]] void RaiseError();
// Marks the recorded code in SeenSet and raises when RaiseSet asks for it.
// Nothing when no error is recorded; a negative code is not marked and
// raises only through bit 0.
void CheckError();
// Replaces the current record's RaiseSet. Nothing in the shipped program
// calls it, so by default CheckError never raises.
void SetErrorRaiseSet(uint64_t codes);

// Makes the main thread use the record of threadId (0 = its own again).
void ActOnBehalf(uint32_t threadId);
void EndOnBehalf();

// True from the start of shut-down until the next start-up.
[[nodiscard]] bool ErrorTableGone() noexcept;

// Creates the table and records the calling thread as the main thread;
// shut-down marks the table gone, waits 100 ms, then clears and frees it.
extern const TUnit XCoreErrorsUnit;
