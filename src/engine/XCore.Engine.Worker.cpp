/*
 * Keeps the process-wide null progress and the standard worker's termination state. This unit's
 * start-up creates the null progress and its shut-down frees it. Each worker takes that progress
 * in Initialize, attaches ForwardProgress to it once construction ends, and detaches it before
 * destruction. Terminate and Cancel change the flag and the error under FLock, then run
 * DoTerminate and the notifications with the lock released.
 */
#include "XCore.Engine.Worker.h"

#include "XCore.Engine.Aspects.h"

namespace {
TXEmptyProgress* GEmptyProgress = nullptr;
}

IXProgress* EmptyProgress() {
    return GEmptyProgress;
}

// Shut-down clears the pointer as well, so EmptyProgress answers null afterwards and workers built
// then get no progress to attach to.
const TUnit XCoreEngineWorkerUnit{
    "XCore.Engine.Worker",
    [] { GEmptyProgress = XCreate<TXEmptyProgress>(); },
    [] {
        delete GEmptyProgress;
        GEmptyProgress = nullptr;
    },
};

// --- TXCustomWorker ------------------------------------------------------

TXCustomWorker::~TXCustomWorker() {
    DetachProgress();
}

void TXCustomWorker::Initialize() {
    TXObservable::Initialize();
    // AfterConstruction runs after this, so FProgress is already set when the handler is attached;
    // if the unit has not started, FProgress is null and nothing is attached.
    FProgress = EmptyProgress();
}

void TXCustomWorker::AfterConstruction() {
    TXObservable::AfterConstruction();
    if (FProgress) {
        FProgress->AttachAll(MethodOf<&TXCustomWorker::ForwardProgress>(this));
        // The flag makes DetachProgress a no-op on its second call, since both BeforeDestruction
        // and the destructor call it.
        FProgressAttached = true;
    }
}

void TXCustomWorker::BeforeDestruction() {
    TXObservable::BeforeDestruction();
    DetachProgress();
}

void TXCustomWorker::DetachProgress() noexcept {
    if (!FProgressAttached)
        return;
    FProgressAttached = false;
    FProgress->DetachHandler(MethodOf<&TXCustomWorker::ForwardProgress>(this));
}

std::string TXCustomWorker::GetCaption() {
    std::lock_guard guard(FLock);
    return FCaption;
}

void TXCustomWorker::SetCaption(const std::string& text) {
    std::lock_guard guard(FLock);
    FCaption = text;
}

bool TXCustomWorker::GetTerminated() {
    // Polled before every unit of work: one relaxed load.
    return FTerminated.load(std::memory_order_relaxed);
}

// Cancelled means terminated with code XErrorCancelled; after a Terminate with any other code this
// answers false.
bool TXCustomWorker::GetCancelled() {
    std::lock_guard guard(FLock);
    return FTerminated.load(std::memory_order_relaxed) && FError.Code == XErrorCancelled;
}

TXErrorData TXCustomWorker::GetError() {
    std::lock_guard guard(FLock);
    return FError;
}

void TXCustomWorker::Reset() {
    std::lock_guard guard(FLock);
    FTerminated.store(false, std::memory_order_relaxed);
    FError.Clear();
}

void TXCustomWorker::Terminate(const TXErrorData& error) {
    // Copies are taken under the lock so the notifications run without FLock held; an observer
    // that calls GetCaption or GetError would otherwise block on the non-recursive mutex.
    std::string caption;
    TXErrorData stored;
    {
        std::lock_guard guard(FLock);
        if (FTerminated.load(std::memory_order_relaxed))
            return; // the first termination stands
        FTerminated.store(true, std::memory_order_relaxed);
        FError = error;
        caption = FCaption;
        stored = FError;
    }
    DoTerminate();
    Notify(
        XNotification(new TXOperationTerminatedAspect(std::move(caption), std::move(stored)), this)
            .Get());
    Notify(XNotification(new TXTaskTerminatedAspect, this).Get());
}

void TXCustomWorker::Cancel() {
    {
        std::lock_guard guard(FLock);
        FTerminated.store(true, std::memory_order_relaxed);
        FError = TXErrorData::Build(XErrorCancelled, 0, {});
    }
    DoTerminate();
    Notify(XNotification(new TXTaskTerminatedAspect, this).Get());
}

void TXCustomWorker::ForwardProgress(IXNotification* notification) {
    // Posting with the worker as sender makes the engine later deliver the notification to this
    // worker's own Notify on the engine's thread.
    if (IXEngine* engine = GetEngine())
        engine->Post(this, notification);
    else
        Notify(notification);
}
