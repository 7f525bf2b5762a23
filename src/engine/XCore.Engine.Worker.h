#pragma once
// The contract of long operations: the error record, the worker that an
// operation polls and reports through, and its progress.
//
// The caller hands the operation an IXWorker. The operation calls Reset, then
// Start on GetProgress(); before every unit of work it tests the
// application's terminating flag and then GetTerminated, and stops when
// either is set; it reports through GetProgress()->SetPosition or Step. The
// caller stops it with Cancel (the user) or Terminate (a detected failure).
//
// The null progress is one process-wide, uncounted observable created by this
// unit's start-up: every own operation of it does nothing (the query answers
// 0) and it never notifies, so reporting on it costs one virtual call.
//
// IXProgress and IXWorker extend IXObservable virtually: a class based on
// TXObservable implements them with the observable's own operations.

#include "Platform.Units.h"
#include "XCore.Classes.h"
#include "XCore.Engine.Interfaces.h"
#include "XCore.Engine.Notifications.h"
#include "XCore.Engine.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

struct TXErrorData {
    int32_t Code = 0;
    int32_t SubCode = 0;
    std::string Message;
    // RaiseSet (words 0-1), two unused words, SeenSet (words 4-5).
    std::array<uint32_t, 6> Block{};

    // A record built from (code, sub-code, message): the block is zeroed.
    [[nodiscard]] static TXErrorData Build(int32_t code, int32_t subCode, std::string message) {
        return TXErrorData{code, subCode, std::move(message), {}};
    }
    // Clearing keeps the block as it was.
    void Clear() {
        Code = 0;
        SubCode = 0;
        Message.clear();
    }
};

inline constexpr int32_t XErrorNone = 0;
inline constexpr int32_t XErrorCancelled = 1;
inline constexpr int32_t XErrorUnknown = 3;

class IXProgress : public virtual IXObservable {
public:
    static constexpr TGUID IID{
        0x9629854F, 0x687C, 0x48C9, {0xB8, 0x34, 0x01, 0x12, 0x14, 0xA2, 0x3A, 0x34}};
    [[nodiscard]] virtual int32_t GetPosition() = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void BeginSection(uint8_t percent) = 0;
    virtual void BeginStep() = 0;
    virtual void SetSectionText(const std::string& text) = 0;
    virtual void SetStyle(uint8_t style) = 0;
    virtual void SetCount(int32_t count) = 0;
    virtual void Step() = 0;
    virtual void SetMax(int32_t max) = 0;
    virtual void SetPosition(int32_t value) = 0;
    virtual void SetPercent(uint8_t percent) = 0;
    virtual void Finish() = 0;
    virtual void EndSection() = 0;
};

class IXWorker : public virtual IXObservable {
public:
    static constexpr TGUID IID{
        0xF8750091, 0x49E0, 0x49BC, {0xB3, 0xF6, 0xCE, 0x3B, 0xAC, 0xF8, 0x7C, 0x85}};
    [[nodiscard]] virtual std::string GetCaption() = 0;
    virtual void SetCaption(const std::string& text) = 0;
    [[nodiscard]] virtual bool GetTerminated() = 0;
    [[nodiscard]] virtual bool GetCancelled() = 0;
    [[nodiscard]] virtual TXErrorData GetError() = 0;
    [[nodiscard]] virtual IXProgress* GetProgress() = 0;
    virtual void Reset() = 0;
    virtual void Terminate(const TXErrorData& error) = 0;
    virtual void Cancel() = 0;
};

// The null progress: an ordinary observable (observers can attach and
// detach) that never raises a notification itself. Its own progress
// operations return at once; the query answers 0. Not counted.
class TXEmptyProgress : public TXObservable, public IXProgress {
    X_CLASS(TXEmptyProgress, TXObservable)
public:
    int32_t GetPosition() override { return 0; }
    void Start() override {}
    void Stop() override {}
    void BeginSection(uint8_t) override {}
    void BeginStep() override {}
    void SetSectionText(const std::string&) override {}
    void SetStyle(uint8_t) override {}
    void SetCount(int32_t) override {}
    void Step() override {}
    void SetMax(int32_t) override {}
    void SetPosition(int32_t) override {}
    void SetPercent(uint8_t) override {}
    void Finish() override {}
    void EndSection() override {}
};

// Marks the end of a worker's task, by cancel or by termination. No data.
class TXTaskTerminatedAspect : public TXCustomAspect {
    X_CLASS(TXTaskTerminatedAspect, TXCustomAspect)
};

// The standard worker.
//
// Terminate(error) stands only the first time: it sets the terminated flag
// and the error, runs DoTerminate, then delivers at once, on the calling
// thread, an operation-terminated notification (Caption and Error) and a
// task-terminated one to the worker's own observers. Cancel always sets the
// cancelled error (code 1, an earlier error is overwritten), runs
// DoTerminate and delivers one task-terminated notification. Reset makes the
// worker run again. Exceptions of observers reach the caller of Terminate or
// Cancel.
//
// Progress is the shared null progress; the worker forwards anything its
// progress announces (ForwardProgress, attached for every aspect from the end
// of construction to the start of destruction): through the engine when the
// worker has one (posted, so it arrives on the engine's thread), else at once
// to its own observers.
//
// Ownership: built without counting (optionally with an engine) the worker
// belongs to whoever made it; built counted (mode 1, no engine) the last
// interface reference frees it.
//
// Threads: the operation polls GetTerminated on its own thread while another
// thread may Cancel or Terminate; the flag is atomic and the error record
// has a small lock of its own, so those may race safely. Notifications run
// on the thread that terminates.
class TXCustomWorker : public TXObservable, public virtual IXWorker {
    X_CLASS(TXCustomWorker, TXObservable)
public:
    explicit TXCustomWorker(IXEngine* engine = nullptr, uint8_t refMode = RefNone)
        : TXObservable(engine, refMode) {}
    ~TXCustomWorker() override;

    void Initialize() override;
    void AfterConstruction() override;
    void BeforeDestruction() override;

    [[nodiscard]] std::string GetCaption() override;
    void SetCaption(const std::string& text) override;
    [[nodiscard]] bool GetTerminated() override;
    [[nodiscard]] bool GetCancelled() override;
    [[nodiscard]] TXErrorData GetError() override;
    [[nodiscard]] IXProgress* GetProgress() override { return FProgress; }
    void Reset() override;
    void Terminate(const TXErrorData& error) override;
    void Cancel() override;

    // Hands on what the progress announces (see the class comment).
    void ForwardProgress(IXNotification* notification);

protected:
    // Runs when the worker becomes terminated, after the flag and the error
    // are set and before any notification. Empty here.
    virtual void DoTerminate() {}

private:
    void DetachProgress() noexcept;

    std::mutex FLock; // guards Caption and Error
    std::string FCaption;
    std::atomic<bool> FTerminated{false};
    TXErrorData FError;
    IXProgress* FProgress = nullptr; // the shared null progress, never owned
    bool FProgressAttached = false;
};

// The shared null progress; valid between this unit's start-up and shut-down.
[[nodiscard]] IXProgress* EmptyProgress();

extern const TUnit XCoreEngineWorkerUnit;
