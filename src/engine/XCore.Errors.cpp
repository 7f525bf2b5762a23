/*
 * Keeps one error record per thread (code, sub-code, message and two 64-bit code sets held in the
 * record's Block words) in a table keyed by thread id, which the unit's start step builds and its
 * end step frees. Every call takes GLock and finds its record through CurrentRecord. SetError and
 * SetErrorOnce write the record and may throw EXError. CheckError throws according to the record's
 * raise set. Once the table is gone, writes do nothing and reads answer XErrorUnknown or empty
 * values.
 */
#include "XCore.Errors.h"

#include "Platform.Threads.h"
#include "XCore.Collections.Lite.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

using TErrorTable = TXLitePairs<uint32_t, TXErrorData>;

// The lock is constant-initialised and outlives the table, so a thread that
// calls in during shut-down waits for it and then finds the table gone,
// instead of touching a freed table.
std::mutex GLock;
TErrorTable* ErrorTable = nullptr; // guarded by GLock
uint32_t GOnBehalf = 0;            // guarded by GLock; 0 = none
// Atomic so that ErrorTableGone can read it without taking GLock.
std::atomic<bool> GGone{false};

// Each set takes two 32-bit Block words, low word first: the raise set is Block[0..1], the seen
// set Block[4..5].
constexpr size_t RaiseSetWord = 0;
constexpr size_t SeenSetWord = 4;

// Joins two words, e.g. Block[0]=0x20 and Block[1]=1 give 0x100000020.
[[nodiscard]] uint64_t ReadSet(const TXErrorData& record, size_t first) {
    return record.Block[first] | (uint64_t{record.Block[first + 1]} << 32);
}

void WriteSet(TXErrorData& record, size_t first, uint64_t set) {
    record.Block[first] = static_cast<uint32_t>(set);
    record.Block[first + 1] = static_cast<uint32_t>(set >> 32);
}

// The set bit of a non-negative code; codes of 64 and above share bit 3.
[[nodiscard]] uint64_t CodeBit(int32_t code) {
    // E.g. code 5 gives 0x20; code 70 gives bit 3, the same bit as code 3. CheckError calls this
    // only for codes above 0.
    return uint64_t{1} << (code >= 64 ? 3 : code);
}

// The current record, or null when there is no table. GLock must be held.
TXErrorData* CurrentRecord() {
    if (!ErrorTable || GGone.load())
        return nullptr;
    // On the main thread, while ActOnBehalf is in force, the other thread's record is used; a
    // thread without its own record shares the main thread's.
    const uint32_t mainId = MainThreadID();
    uint32_t id = GetCurrentThreadId();
    if (id == mainId && GOnBehalf != 0)
        id = GOnBehalf;
    if (TXErrorData* record = ErrorTable->FindValue(id))
        return record;
    if (TXErrorData* record = ErrorTable->FindValue(mainId))
        return record;
    // The main thread's record is made on first use. The pair just added is the last one, hence
    // index Count() - 1.
    ErrorTable->Add(mainId, TXErrorData::Build(XErrorNone, 0, {}));
    return &ErrorTable->GetPItem(ErrorTable->Count() - 1)->Value;
}

[[nodiscard]] bool TableUsable() {
    return ErrorTable && !GGone.load();
}

void CreateTable() {
    // Whichever thread runs the unit's start step becomes the main thread; a second start replaces
    // the old table and clears the on-behalf id.
    SetMainThreadID(GetCurrentThreadId());
    std::lock_guard guard(GLock);
    delete ErrorTable;
    ErrorTable = new TErrorTable();
    GOnBehalf = 0;
    GGone.store(false);
}

void DestroyTable() {
    {
        std::lock_guard guard(GLock);
        // Set under the lock so that, once it is released, no call is still working on a record,
        // and every later CurrentRecord answers null.
        GGone.store(true);
    }
    // A grace time for threads that are still finishing with their records.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard guard(GLock);
    if (ErrorTable)
        ErrorTable->Clear();
    delete ErrorTable;
    ErrorTable = nullptr;
    GOnBehalf = 0;
}

} // namespace

EXError::EXError(int32_t code) : Exception(std::to_string(code)), FCode(code) {}

void AddThreadRecord(uint32_t threadId) {
    std::lock_guard guard(GLock);
    if (TableUsable() && !ErrorTable->ContainsKey(threadId))
        ErrorTable->Add(threadId, TXErrorData::Build(XErrorNone, 0, {}));
}

void RemoveThreadRecord(uint32_t threadId) {
    std::lock_guard guard(GLock);
    if (TableUsable())
        ErrorTable->Remove(threadId);
}

void ClearError() {
    std::lock_guard guard(GLock);
    if (TXErrorData* record = CurrentRecord())
        record->Clear();
}

void SetError(int32_t code, int32_t subCode, const std::string& message, bool raise) {
    {
        std::lock_guard guard(GLock);
        if (TXErrorData* record = CurrentRecord()) {
            record->Code = code;
            record->SubCode = subCode;
            record->Message = message;
        }
    }
    if (raise)
        throw EXError(code);
}

void SetErrorOnce(int32_t code, int32_t subCode, const std::string& message, bool raise) {
    int32_t recorded = code;
    {
        std::lock_guard guard(GLock);
        if (TXErrorData* record = CurrentRecord()) {
            // The first code stays until ClearError. The throw carries the recorded code, e.g. a
            // record holding 7 turns SetErrorOnce(9, ..., true) into EXError(7). Without a table,
            // the given code is thrown.
            if (record->Code == XErrorNone) {
                record->Code = code;
                record->SubCode = subCode;
                record->Message = message;
            }
            recorded = record->Code;
        }
    }
    if (raise)
        throw EXError(recorded);
}

bool ReportResult(bool success, int32_t code, int32_t subCode, bool raise,
                  const std::string& message) {
    if (success)
        ClearError();
    else
        SetError(code, subCode, message, raise);
    return success;
}

bool ReportResultOnce(bool success, int32_t code, int32_t subCode, bool raise,
                      const std::string& message) {
    // Unlike ReportResult, success leaves the record as it is.
    if (!success)
        SetErrorOnce(code, subCode, message, raise);
    return success;
}

int32_t GetErrorCode() {
    std::lock_guard guard(GLock);
    const TXErrorData* record = CurrentRecord();
    return record ? record->Code : XErrorUnknown;
}

std::string GetErrorMessage() {
    std::lock_guard guard(GLock);
    const TXErrorData* record = CurrentRecord();
    return record ? record->Message : std::string();
}

TXErrorData GetErrorData() {
    std::lock_guard guard(GLock);
    const TXErrorData* record = CurrentRecord();
    return record ? *record : TXErrorData::Build(XErrorUnknown, 0, {});
}

void RaiseError() {
    int32_t code = XErrorUnknown;
    {
        std::lock_guard guard(GLock);
        if (TXErrorData* record = CurrentRecord()) {
            // Raising an empty record stores XErrorUnknown, so the exception never carries
            // XErrorNone.
            if (record->Code == XErrorNone)
                record->Code = XErrorUnknown;
            code = record->Code;
        }
    }
    throw EXError(code);
}

void CheckError() {
    int32_t code = XErrorNone;
    bool raise = false;
    {
        std::lock_guard guard(GLock);
        TXErrorData* record = CurrentRecord();
        if (!record || record->Code == XErrorNone)
            return;
        code = record->Code;
        const uint64_t raiseSet = ReadSet(*record, RaiseSetWord);
        // Bit 0 of the raise set raises any error. A positive code is also noted in the seen set
        // and raises when its own bit is set, e.g. raise set 0x20 throws for code 5 but not for
        // code 6.
        raise = (raiseSet & 1) != 0;
        if (code > 0) {
            const uint64_t bit = CodeBit(code);
            WriteSet(*record, SeenSetWord, ReadSet(*record, SeenSetWord) | bit);
            raise = raise || (raiseSet & bit) != 0;
        }
    }
    if (raise)
        throw EXError(code);
}

void SetErrorRaiseSet(uint64_t codes) {
    std::lock_guard guard(GLock);
    if (TXErrorData* record = CurrentRecord())
        WriteSet(*record, RaiseSetWord, codes);
}

void ActOnBehalf(uint32_t threadId) {
    std::lock_guard guard(GLock);
    // Ignored once the table is gone; EndOnBehalf passes 0, which means no other thread.
    if (TableUsable())
        GOnBehalf = threadId;
}

void EndOnBehalf() {
    ActOnBehalf(0);
}

bool ErrorTableGone() noexcept {
    return GGone.load();
}

const TUnit XCoreErrorsUnit{"XCore.Errors", &CreateTable, &DestroyTable};
