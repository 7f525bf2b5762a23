#include "Platform.Windows.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>

#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct TQueued {
    HWND Window = 0;
    uint32_t Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
};

// A thread message: the quit message is the only one.
[[nodiscard]] bool IsQuit(const TQueued& m) noexcept {
    return m.Window == 0 && m.Msg == WM_QUIT;
}

[[nodiscard]] QEvent::Type WakeEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

std::atomic<TWindowExceptionHandler> GExceptionHandler{nullptr};

void CallProcedure(const TWndMethod& method, TMessage& message) {
    // Exceptions must not cross Qt's event loop; the application decides what
    // to do with them.
    try {
        method(message);
    } catch (...) {
        if (const TWindowExceptionHandler handler = GExceptionHandler.load())
            handler(std::current_exception());
    }
}

class TThreadQueue;

// Lives on the queue's thread; the Qt event it receives is the wake-up.
class TWakeReceiver final : public QObject {
public:
    explicit TWakeReceiver(TThreadQueue& queue) : FQueue(queue) {}
    bool event(QEvent* e) override;

private:
    TThreadQueue& FQueue;
};

// The message queue of one thread. The lock guards the messages, the
// wake-up flag and the receiver; it is never held while a window procedure
// runs.
class TThreadQueue {
public:
    TThreadQueue() : FOwner(std::this_thread::get_id()), FReceiver(new TWakeReceiver(*this)) {
        // A nested event loop (a modal dialog inside a window procedure)
        // that goes idle while messages wait behind the running one gets a
        // wake-up of its own, so nothing is stranded until the procedure
        // returns. The normal path never comes here with messages waiting.
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, FReceiver,
                             [this] { WakeIfWaiting(); });
    }
    TThreadQueue(const TThreadQueue&) = delete;
    TThreadQueue& operator=(const TThreadQueue&) = delete;

    [[nodiscard]] bool OwnedByCaller() const noexcept {
        return FOwner == std::this_thread::get_id();
    }

    // Appends and wakes the thread when no wake-up is on its way. False once
    // the thread has ended.
    bool Append(const TQueued& message) {
        std::lock_guard guard(FLock);
        if (!FReceiver)
            return false;
        FMessages.push_back(message);
        WakeLocked();
        return true;
    }

    void WakeIfWaiting() {
        std::lock_guard guard(FLock);
        if (!FMessages.empty())
            WakeLocked();
    }

    // The Qt event: dispatches the messages queued when it starts.
    void DispatchWake();

    [[nodiscard]] std::optional<TMsg> Peek(HWND window, uint32_t min, uint32_t max, bool remove);

    void Purge(HWND window) {
        std::lock_guard guard(FLock);
        std::erase_if(FMessages, [window](const TQueued& m) { return m.Window == window; });
    }

    [[nodiscard]] int32_t Count() {
        std::lock_guard guard(FLock);
        return static_cast<int32_t>(FMessages.size());
    }

    [[nodiscard]] uint64_t WakeUps() const noexcept { return FWakeUps.load(); }

    // The thread ends: later posts are refused; the receiver goes on its own
    // thread.
    void Shutdown() {
        TWakeReceiver* receiver = nullptr;
        {
            std::lock_guard guard(FLock);
            receiver = std::exchange(FReceiver, nullptr);
            FMessages.clear();
        }
        delete receiver;
    }

private:
    void WakeLocked() {
        if (FWakePending || !FReceiver)
            return;
        FWakePending = true;
        QCoreApplication::postEvent(FReceiver, new QEvent(WakeEventType()));
    }

    [[nodiscard]] std::optional<TQueued> TakeFirst() {
        std::lock_guard guard(FLock);
        if (FMessages.empty())
            return std::nullopt;
        TQueued message = FMessages.front();
        FMessages.pop_front();
        return message;
    }

    void Quit(int32_t exitCode);

    const std::thread::id FOwner;
    std::mutex FLock;
    std::deque<TQueued> FMessages;
    bool FWakePending = false;
    TWakeReceiver* FReceiver;
    std::atomic<uint64_t> FWakeUps{0};
};

bool TWakeReceiver::event(QEvent* e) {
    if (e->type() != WakeEventType())
        return QObject::event(e);
    FQueue.DispatchWake();
    return true;
}

struct TWindowRecord {
    TWndMethod Method;
    std::shared_ptr<TThreadQueue> Queue;
};

// Every live window of the process. Lock order: the registry before a
// queue, never the other way round.
struct TRegistry {
    std::shared_mutex Lock;
    std::map<HWND, TWindowRecord> Windows; // ordered: allocation order
    HWND Next = 1;
};

TRegistry& Registry() {
    static TRegistry registry;
    return registry;
}

// Owns the calling thread's queue; the thread's end shuts it down.
struct TThreadHolder {
    std::shared_ptr<TThreadQueue> Queue;
    TThreadHolder() = default;
    TThreadHolder(const TThreadHolder&) = delete;
    TThreadHolder& operator=(const TThreadHolder&) = delete;
    ~TThreadHolder() {
        if (Queue)
            Queue->Shutdown();
    }
};

thread_local TThreadHolder GThread;

const std::shared_ptr<TThreadQueue>& CurrentQueue() {
    if (!GThread.Queue)
        GThread.Queue = std::make_shared<TThreadQueue>();
    return GThread.Queue;
}

// The window's method, when the window is still alive.
[[nodiscard]] std::optional<TWndMethod> FindMethod(HWND window) {
    TRegistry& registry = Registry();
    std::shared_lock guard(registry.Lock);
    const auto found = registry.Windows.find(window);
    if (found == registry.Windows.end())
        return std::nullopt;
    return found->second.Method;
}

void Dispatch(const TQueued& queued) {
    // Looked up at dispatch time: a window freed after posting hears nothing.
    const std::optional<TWndMethod> method = FindMethod(queued.Window);
    if (!method)
        return;
    TMessage message{queued.Msg, queued.WParam, queued.LParam, 0};
    CallProcedure(*method, message);
}

void TThreadQueue::DispatchWake() {
    size_t budget = 0;
    {
        std::lock_guard guard(FLock);
        // Cleared first: a post from here on (also from a nested event loop
        // inside a window procedure) brings a wake-up of its own.
        FWakePending = false;
        budget = FMessages.size();
    }
    FWakeUps.fetch_add(1, std::memory_order_relaxed);
    for (; budget > 0; --budget) {
        const std::optional<TQueued> message = TakeFirst();
        if (!message)
            return;
        if (IsQuit(*message)) {
            Quit(static_cast<int32_t>(static_cast<int64_t>(message->WParam)));
            return;
        }
        Dispatch(*message);
    }
}

void TThreadQueue::Quit(int32_t exitCode) {
    std::vector<HWND> windows;
    {
        TRegistry& registry = Registry();
        std::shared_lock guard(registry.Lock);
        for (const auto& [window, record] : registry.Windows)
            if (record.Queue.get() == this)
                windows.push_back(window);
    }
    for (const HWND window : windows)
        Dispatch({window, WM_QUIT, static_cast<WPARAM>(static_cast<int64_t>(exitCode)), 0});
    // What stays queued is dispatched when a loop runs again.
    WakeIfWaiting();
    QCoreApplication* application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread())
        QCoreApplication::exit(exitCode);
    else if (QThread* thread = QThread::currentThread())
        thread->exit(exitCode);
}

std::optional<TMsg> TThreadQueue::Peek(HWND window, uint32_t min, uint32_t max, bool remove) {
    const bool anyMessage = min == 0 && max == 0;
    std::lock_guard guard(FLock);
    for (auto it = FMessages.begin(); it != FMessages.end(); ++it) {
        if (!IsQuit(*it)) {
            if (window != 0 && it->Window != window)
                continue;
            if (!anyMessage && (it->Msg < min || it->Msg > max))
                continue;
        }
        const TMsg found{it->Msg, it->WParam, it->LParam};
        if (remove)
            FMessages.erase(it);
        return found;
    }
    return std::nullopt;
}

} // namespace

HWND AllocateHWnd(TWndMethod method) {
    if (!method)
        return 0;
    std::shared_ptr<TThreadQueue> queue = CurrentQueue();
    TRegistry& registry = Registry();
    std::unique_lock guard(registry.Lock);
    const HWND window = registry.Next++;
    registry.Windows.emplace(window, TWindowRecord{method, std::move(queue)});
    return window;
}

void DeallocateHWnd(HWND window) {
    std::shared_ptr<TThreadQueue> queue;
    {
        TRegistry& registry = Registry();
        std::unique_lock guard(registry.Lock);
        const auto found = registry.Windows.find(window);
        if (found == registry.Windows.end())
            return;
        queue = std::move(found->second.Queue);
        registry.Windows.erase(found);
    }
    queue->Purge(window);
}

bool IsWindow(HWND window) {
    TRegistry& registry = Registry();
    std::shared_lock guard(registry.Lock);
    return registry.Windows.contains(window);
}

bool PostMessage(HWND window, uint32_t msg, WPARAM wParam, LPARAM lParam) {
    if (window == 0)
        return false;
    TRegistry& registry = Registry();
    // Held while appending, so the window cannot go in between.
    std::shared_lock guard(registry.Lock);
    const auto found = registry.Windows.find(window);
    if (found == registry.Windows.end())
        return false;
    return found->second.Queue->Append({window, msg, wParam, lParam});
}

LRESULT SendMessage(HWND window, uint32_t msg, WPARAM wParam, LPARAM lParam) {
    TWndMethod method;
    {
        TRegistry& registry = Registry();
        std::shared_lock guard(registry.Lock);
        const auto found = registry.Windows.find(window);
        if (found == registry.Windows.end() || !found->second.Queue->OwnedByCaller())
            return 0;
        method = found->second.Method;
    }
    TMessage message{msg, wParam, lParam, 0};
    method(message);
    return message.Result;
}

std::optional<TMsg> PeekMessage(HWND window, uint32_t msgFilterMin, uint32_t msgFilterMax,
                                uint32_t removeMsg) {
    if (!GThread.Queue)
        return std::nullopt;
    return GThread.Queue->Peek(window, msgFilterMin, msgFilterMax, (removeMsg & PM_REMOVE) != 0);
}

void PostQuitMessage(int32_t exitCode) {
    CurrentQueue()->Append({0, WM_QUIT, static_cast<WPARAM>(static_cast<int64_t>(exitCode)), 0});
}

LRESULT DefWindowProc(HWND, uint32_t, WPARAM, LPARAM) {
    return 0;
}

void SetWindowExceptionHandler(TWindowExceptionHandler handler) noexcept {
    GExceptionHandler.store(handler);
}

uint64_t ThreadMessageWakeUps() noexcept {
    return GThread.Queue ? GThread.Queue->WakeUps() : 0;
}

int32_t ThreadMessageCount() noexcept {
    return GThread.Queue ? GThread.Queue->Count() : 0;
}

// --- TSystemTimeWatcher --------------------------------------------------

struct TSystemTimeWatcher::TImpl {
    HWND Window = 0;
    int Fd = -1;
    std::unique_ptr<QSocketNotifier> Notifier;

    ~TImpl() {
        Notifier.reset();
        if (Fd >= 0)
            ::close(Fd);
    }

    // A far expiry: only the cancellation on a clock change matters.
    [[nodiscard]] bool Arm() const {
        timespec now{};
        if (::clock_gettime(CLOCK_REALTIME, &now) != 0)
            return false;
        itimerspec deadline{};
        constexpr time_t TenYears = time_t{10} * 365 * 24 * 3600;
        deadline.it_value.tv_sec = now.tv_sec + TenYears;
        return ::timerfd_settime(Fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &deadline, nullptr) ==
               0;
    }

    void Readable() const {
        uint64_t expirations = 0;
        const ssize_t n = ::read(Fd, &expirations, sizeof expirations);
        if (n < 0 && errno == ECANCELED) {
            static_cast<void>(Arm());
            PostMessage(Window, WM_TIMECHANGE, 0, 0);
        } else if (n == static_cast<ssize_t>(sizeof expirations)) {
            static_cast<void>(Arm()); // ten years went by: arm again
        }
    }
};

TSystemTimeWatcher::TSystemTimeWatcher(HWND window) : FImpl(std::make_unique<TImpl>()) {
    FImpl->Window = window;
    if (!QCoreApplication::instance())
        return;
    FImpl->Fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (FImpl->Fd < 0)
        return;
    if (!FImpl->Arm()) {
        ::close(std::exchange(FImpl->Fd, -1));
        return;
    }
    FImpl->Notifier = std::make_unique<QSocketNotifier>(FImpl->Fd, QSocketNotifier::Read);
    TImpl* impl = FImpl.get();
    QObject::connect(FImpl->Notifier.get(), &QSocketNotifier::activated, FImpl->Notifier.get(),
                     [impl] { impl->Readable(); });
}

TSystemTimeWatcher::~TSystemTimeWatcher() = default;

bool TSystemTimeWatcher::Active() const noexcept {
    return FImpl->Notifier != nullptr;
}
