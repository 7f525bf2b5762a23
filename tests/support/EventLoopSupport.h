#pragma once
// Running the main thread's Qt event loop from a test: hidden windows,
// engines, timers and the per-user message channel deliver only from there.
//
// Every helper turns the loop of the calling thread, which must have a Qt
// application object (the test main makes one). RunUntil, RunFor and
// WhileLoopRuns never wait for events: each turn handles what is pending for
// at most a few milliseconds, so conditions set by other threads are seen
// promptly. RunApplication runs the real loop (exec), which does wait.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>
#include <future>

// Runs the loop until done() answers true (true) or the time is up (false).
inline bool RunUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Runs the loop for a while, for "nothing more arrives" checks.
inline void RunFor(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs the application's loop until something ends it; a safety timer ends
// it with -1 after timeoutMs. The timer goes with the call, so it can never
// end a later test's loop.
inline int RunApplication(int timeoutMs = 5000) {
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    safety.start(timeoutMs);
    return QCoreApplication::exec();
}

// Runs work on another thread while this thread's loop turns, as it does in
// the program while another thread or process talks to it; answers work's
// result (or rethrows its exception). The loop stops turning after 20
// seconds; the call then still waits for work to end.
template <class F> auto WhileLoopRuns(F work) {
    auto future = std::async(std::launch::async, work);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.get();
}
