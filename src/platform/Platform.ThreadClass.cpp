#include "Platform.ThreadClass.h"

#include "Platform.Exceptions.h"
#include "Platform.Threads.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <chrono>
#include <deque>
#include <memory>

namespace {

// One synchronized call on its way to the main thread.
struct TSyncCall {
    std::function<void()> Call;
    std::exception_ptr Error;
    bool Done = false;
};

// The shared state lives for the whole process and is never destroyed: a
// thread may still be waiting in Synchronize when the process exits (its
// owner let it go), and destroying a condition variable that a thread waits
// on blocks the exit for ever.
std::mutex& SyncLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::condition_variable& SyncDone() {
    static auto* done = new std::condition_variable;
    return *done;
}
// Also signalled when a call is queued, so that WaitFor wakes for it.
std::condition_variable& SyncQueued() {
    static auto* queued = new std::condition_variable;
    return *queued;
}
std::deque<TSyncCall*>& SyncQueue() {
    static auto* queue = new std::deque<TSyncCall*>;
    return *queue;
}
// Receives, on the main thread, the wake-up event with which Synchronize
// asks it to run the queued calls (in whatever event loop it turns, nested
// ones included). A receiver of our own, rather than a queued functor: what
// crosses Qt's event queue is then a plain event, whose only use is its type.
class TSyncWakeReceiver : public QObject {
public:
    [[nodiscard]] static QEvent::Type WakeType() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() != WakeType())
            return QObject::event(event);
        (void)CheckSynchronize();
        return true;
    }
};

// Made by the first thread that synchronizes and handed to the application's
// thread; never destroyed (a thread may synchronize until the process ends).
QObject* SyncWakeReceiver(QCoreApplication* app) {
    static QObject* const receiver = [app] {
        auto* made = new TSyncWakeReceiver;
        made->moveToThread(app->thread());
        return made;
    }();
    return receiver;
}

} // namespace

bool CheckSynchronize() {
    if (!IsMainThread())
        return false;
    bool ran = false;
    for (;;) {
        TSyncCall* call = nullptr;
        {
            std::lock_guard guard(SyncLock());
            if (SyncQueue().empty())
                return ran;
            call = SyncQueue().front();
            SyncQueue().pop_front();
        }
        try {
            call->Call();
        } catch (...) {
            call->Error = std::current_exception();
        }
        ran = true;
        {
            std::lock_guard guard(SyncLock());
            call->Done = true;
        }
        SyncDone().notify_all();
    }
}

void TThread::Synchronize(const std::function<void()>& call) {
    if (IsMainThread()) {
        call();
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        throw EInvalidOperation("Synchronize needs the application object");
    TSyncCall request{call, nullptr, false};
    {
        std::lock_guard guard(SyncLock());
        SyncQueue().push_back(&request);
    }
    SyncQueued().notify_all();
    // A queued call reaches the main thread through whatever event loop it
    // runs, nested ones included.
    QCoreApplication::postEvent(SyncWakeReceiver(app), new QEvent(TSyncWakeReceiver::WakeType()));
    std::unique_lock lock(SyncLock());
    SyncDone().wait(lock, [&] { return request.Done; });
    lock.unlock();
    if (request.Error)
        std::rethrow_exception(request.Error);
}

TThread::TThread() = default;

TThread::~TThread() {
    if (FStarted && !FFinished) {
        Terminate();
        WaitFor();
    }
    if (FThread.joinable()) {
        if (FThread.get_id() == std::this_thread::get_id())
            FThread.detach();
        else
            FThread.join();
    }
}

void TThread::Start() {
    if (FStarted)
        throw EInvalidOperation("Thread already started");
    FStarted = true;
    FThread = std::thread([this] { Run(); });
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [&] { return FThreadID.load() != 0; });
}

void TThread::Terminate() {
    FTerminated = true;
    TerminatedSet();
}

void TThread::DoTerminate() {
    if (OnTerminate)
        OnTerminate(this);
}

void TThread::Run() {
    {
        std::lock_guard guard(FLock);
        FThreadID = GetCurrentThreadId();
    }
    FChanged.notify_all();
    try {
        Execute();
    } catch (...) {
        FFatal = std::current_exception();
    }
    try {
        Synchronize([this] { DoTerminate(); });
    } catch (...) {
        // The terminate handler's failure must not end the process.
    }
    const bool freeSelf = FreeOnTerminate;
    {
        std::lock_guard guard(FLock);
        FFinished = true;
    }
    FChanged.notify_all();
    {
        // Wakes a main thread waiting in WaitFor.
        std::lock_guard guard(SyncLock());
    }
    SyncQueued().notify_all();
    if (freeSelf)
        delete this;
}

void TThread::WaitFor() {
    (void)WaitFor(std::chrono::milliseconds::max());
}

bool TThread::WaitFor(std::chrono::milliseconds limit) {
    if (!FStarted)
        return true;
    if (FThread.joinable() && FThread.get_id() == std::this_thread::get_id())
        throw EInvalidOperation("A thread cannot wait for itself");
    const bool unlimited = limit == std::chrono::milliseconds::max();
    const auto deadline = unlimited ? std::chrono::steady_clock::time_point::max()
                                    : std::chrono::steady_clock::now() + limit;
    if (IsMainThread()) {
        while (!FFinished) {
            CheckSynchronize();
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::unique_lock lock(SyncLock());
            SyncQueued().wait_for(lock, std::chrono::milliseconds(10),
                                  [&] { return FFinished.load() || !SyncQueue().empty(); });
        }
    } else {
        std::unique_lock lock(FLock);
        if (unlimited)
            FChanged.wait(lock, [&] { return FFinished.load(); });
        else if (!FChanged.wait_until(lock, deadline, [&] { return FFinished.load(); }))
            return false;
    }
    if (FThread.joinable())
        FThread.join();
    return true;
}
