#pragma once
// TThread: the platform's thread object. A thread object is created
// suspended; Start runs Execute on a new thread of its own.
//
// Ending: Terminate only sets Terminated (and calls TerminatedSet, so a
// descendant can also abort a blocking call); Execute is expected to look at
// Terminated and return. When Execute has returned, OnTerminate runs on the
// main thread (through Synchronize), then the thread counts as Finished. An
// exception that leaves Execute is kept in FatalException.
//
// Synchronize(call) runs call on the main thread while the calling thread
// waits; an exception of the call is raised again in the caller. On the main
// thread it simply runs the call. The main thread services these calls from
// any Qt event loop it runs (so a modal dialog's nested loop serves them as
// well) and from WaitFor, so:
//   - the main thread may WaitFor (or destroy) a thread that is waiting in
//     Synchronize: the pending call runs inside WaitFor;
//   - a synchronized call must never free, or WaitFor, its own thread (the
//     thread waits for the call that waits for the thread);
//   - Synchronize needs the Qt application object; without one it raises
//     EInvalidOperation instead of waiting for ever;
//   - a thread left waiting while the main thread runs no event loop any
//     more does not hold up the process's exit.
//
// Ownership: with FreeOnTerminate the thread frees itself after OnTerminate
// (on its own thread); nobody else may free it or WaitFor it once started.
// Otherwise the creator frees it; the destructor terminates a running
// thread and waits for it (WaitFor rules above). That happens after a
// subclass's own members are gone: a subclass whose Execute uses them
// terminates and waits in its own destructor first.

#include "Platform.Classes.h"
#include "Platform.Methods.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class TThread : public TObject {
    X_CLASS(TThread, TObject)
public:
    TThread();
    ~TThread() override;
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Runs Execute on a new thread; a second Start raises EInvalidOperation.
    void Start();
    void Terminate();
    [[nodiscard]] bool Terminated() const noexcept { return FTerminated.load(); }
    [[nodiscard]] bool Started() const noexcept { return FStarted; }
    [[nodiscard]] bool Finished() const noexcept { return FFinished.load(); }
    // The kernel's id of the thread; 0 before Start.
    [[nodiscard]] uint32_t ThreadID() const noexcept { return FThreadID.load(); }
    // Waits until the thread has finished (OnTerminate included); on the main
    // thread, runs the synchronized calls of every thread meanwhile.
    void WaitFor();
    // WaitFor for at most limit; answers whether the thread finished.
    [[nodiscard]] bool WaitFor(std::chrono::milliseconds limit);
    [[nodiscard]] std::exception_ptr FatalException() const { return FFatal; }

    bool FreeOnTerminate = false;
    TNotifyEvent OnTerminate;

    // Runs call on the main thread and waits for it.
    static void Synchronize(const std::function<void()>& call);

protected:
    virtual void Execute() = 0;
    // Runs (on the terminating thread) right after Terminated was set.
    virtual void TerminatedSet() {}
    // Runs OnTerminate; on the main thread.
    virtual void DoTerminate();

private:
    void Run();

    std::thread FThread;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    std::atomic<uint32_t> FThreadID{0};
    bool FStarted = false;
    std::exception_ptr FFatal;
    std::mutex FLock;
    std::condition_variable FChanged;
};

// Runs the synchronized calls that wait for the main thread; answers
// whether any ran. Main thread only (elsewhere it does nothing).
bool CheckSynchronize();
