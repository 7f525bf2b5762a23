// Engine throughput: notifications posted from a background thread and
// delivered on the main thread, the wake-ups that bursts cost, and plain
// synchronous deliveries to ten observers. Prints its figures; checks
// nothing.
#include "Platform.Units.h"
#include "Platform.Windows.h"
#include "XCore.Engine.Aspects.h"
#include "XCore.Engine.Worker.h"
#include "XCore.Engine.h"
#include "XCore.Errors.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// Counts each wake message as one drain, then hands every message on to TXEngine::WndProc so that
// counting changes nothing about how the engine handles it.
class TCountingEngine : public TXEngine {
    X_CLASS(TCountingEngine, TXEngine)
public:
    void WndProc(TMessage& message) override {
        if (message.Msg == XEngineWakeMessage)
            ++Drains;
        TXEngine::WndProc(message);
    }
    int64_t Drains = 0;
};

class TCounter : public TXObject {
    X_CLASS(TCounter, TXObject)
public:
    void Handle(IXNotification*) { ++Count; }
    int64_t Count = 0;
};

// Each pass waits for events, but for at most 5 ms, so done() is checked again even when nothing
// arrives; if done() never turns true, the loop never returns.
void RunUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

double Seconds(TClock::time_point from) {
    return std::chrono::duration<double>(TClock::now() - from).count();
}

// A producer thread posts count notifications while the main thread delivers.
void CrossThreadRate(TCountingEngine* engine, int64_t count) {
    auto* observable = XCreate<TXObservable>(engine);
    TCounter counter;
    observable->Attach(ClassOf<TXActionAspect>(), MethodOf<&TCounter::Handle>(&counter));
    // The engine and its counters carry over from earlier calls, so each figure is the difference
    // from these snapshots.
    const uint64_t wakeUpsBefore = ThreadMessageWakeUps();
    const int64_t drainsBefore = engine->Drains;

    // The clock starts before the thread is created, so the thread's start-up is part of the
    // measured time.
    const auto start = TClock::now();
    std::thread producer([&] {
        for (int64_t i = 0; i < count; ++i)
            observable->Post(XNotification(new TXActionAspect(static_cast<int32_t>(i))).Get());
    });
    // The wait ends only on an exact match, so a lost or doubled delivery would leave it spinning
    // or stopping early.
    RunUntil([&] { return counter.Count == count; });
    const double seconds = Seconds(start);
    producer.join();

    std::printf("cross-thread post -> main-thread delivery: %lld notifications in %.3f s = "
                "%.0f /s (goal >= 500000 /s)\n",
                static_cast<long long>(count), seconds, static_cast<double>(count) / seconds);
    std::printf("  Qt wake-ups: %llu, drains: %lld (deliveries per drain: %.1f)\n",
                static_cast<unsigned long long>(ThreadMessageWakeUps() - wakeUpsBefore),
                static_cast<long long>(engine->Drains - drainsBefore),
                static_cast<double>(count) /
                    static_cast<double>(std::max<int64_t>(1, engine->Drains - drainsBefore)));
    observable->Free();
}

// Bursts posted while the main thread is idle, each delivered before the next.
void WakeUpsPerBurst(TCountingEngine* engine, int bursts, int burstSize) {
    auto* observable = XCreate<TXObservable>(engine);
    TCounter counter;
    observable->Attach(ClassOf<TXActionAspect>(), MethodOf<&TCounter::Handle>(&counter));
    const uint64_t wakeUpsBefore = ThreadMessageWakeUps();
    const int64_t drainsBefore = engine->Drains;
    for (int b = 0; b < bursts; ++b) {
        // The whole burst is posted and the producer joined before the main thread processes any
        // events, so each burst finds the main thread idle.
        std::thread producer([&] {
            for (int i = 0; i < burstSize; ++i)
                observable->Post(XNotification(new TXActionAspect(i)).Get());
        });
        producer.join();
        // The target is cumulative because one counter serves every burst: with a burst size of 3,
        // the third burst (b = 2) waits for 9. Widening b + 1 first keeps the product out of int
        // overflow.
        RunUntil([&] { return counter.Count == int64_t{b + 1} * burstSize; });
    }
    std::printf("bursts of %d: %.2f Qt wake-ups and %.2f drains per burst (goal: 1)\n", burstSize,
                static_cast<double>(ThreadMessageWakeUps() - wakeUpsBefore) / bursts,
                static_cast<double>(engine->Drains - drainsBefore) / bursts);
    observable->Free();
}

// Synchronous Notify to ten observers of the notification's class.
void NotifyTenObservers(int64_t count) {
    // No engine here: Notify delivers on the calling thread, so nothing is posted or drained.
    auto* observable = XCreate<TXObservable>();
    // The vector is never resized after the Attach calls, so the counter addresses it hands out
    // stay fixed.
    std::vector<TCounter> counters(10);
    for (TCounter& counter : counters)
        observable->Attach(ClassOf<TXActionAspect>(), MethodOf<&TCounter::Handle>(&counter));
    const auto start = TClock::now();
    for (int64_t i = 0; i < count; ++i)
        observable->Notify(XNotification(new TXActionAspect(1)).Get());
    const double seconds = Seconds(start);
    std::printf("Notify to ten observers: %lld notifications in %.3f s = %.0f /s "
                "(%.0f handler calls /s)\n",
                static_cast<long long>(count), seconds, static_cast<double>(count) / seconds,
                static_cast<double>(count) * 10 / seconds);
    // The same notification again and again: the delivery alone.
    const auto shared = XNotification(new TXActionAspect(1));
    // Reusing one notification takes its allocation out of the timing, leaving the delivery alone.
    const auto startShared = TClock::now();
    for (int64_t i = 0; i < count; ++i)
        observable->Notify(shared.Get());
    const double sharedSeconds = Seconds(startShared);
    std::printf("  delivery alone (one notification reused): %.0f /s\n",
                static_cast<double>(count) / sharedSeconds);
    observable->Free();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TUnitSequence units{{XCoreErrorsUnit, XCoreEngineWorkerUnit}};
    auto* engine = XCreate<TCountingEngine>();
    // The same engine serves every run, and each run reports only its own differences.
    CrossThreadRate(engine, 200000); // warm-up
    CrossThreadRate(engine, 2000000);
    // Bursts of 3 and of 1000 should both cost one wake-up each if posts coalesce.
    WakeUpsPerBurst(engine, 1000, 3);
    WakeUpsPerBurst(engine, 200, 1000);
    NotifyTenObservers(2000000);
    engine->Free();
    return 0;
}
