#pragma once
// Running the main thread's Qt event loop from a test: engines deliver their
// posted messages only from there.

#include "XCore.Engine.Aspects.h"
#include "XCore.Engine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

// Runs the loop until done() answers true or the time is up.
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
// it with -1 after timeoutMs.
inline int RunApplication(int timeoutMs = 5000) {
    QTimer::singleShot(timeoutMs, [] { QCoreApplication::exit(-1); });
    return QCoreApplication::exec();
}

// An engine that counts how often its window procedure sees the wake-up
// message (one drain per wake-up handled).
class TCountingEngine : public TXEngine {
    X_CLASS(TCountingEngine, TXEngine)
public:
    void WndProc(TMessage& message) override {
        if (message.Msg == XEngineWakeMessage)
            ++Wakes;
        TXEngine::WndProc(message);
    }
    int Wakes = 0;
};
