#include "Platform.Timers.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <climits>

struct TTimer::TImpl {
    QTimer Timer;
};

TTimer::TTimer(TObject* sender) : FImpl(std::make_unique<TImpl>()), FSender(sender) {
    // A precise timer: a coarse one may fire up to 5 % early, which would let
    // a one-second clock skip or repeat a second.
    FImpl->Timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FImpl->Timer, &QTimer::timeout, [this] { Tick(); });
    Restart();
}

TTimer::~TTimer() {
    FImpl->Timer.stop();
}

void TTimer::SetEnabled(bool value) {
    FEnabled = value;
    Restart();
}

void TTimer::SetInterval(uint32_t value) {
    FInterval = value;
    Restart();
}

bool TTimer::Active() const {
    return FImpl->Timer.isActive();
}

void TTimer::Restart() {
    FImpl->Timer.stop();
    if (FEnabled && FInterval > 0 && QCoreApplication::instance() != nullptr)
        FImpl->Timer.start(static_cast<int>(std::min<uint32_t>(FInterval, INT_MAX)));
}

void TTimer::Tick() {
    if (OnTimer)
        OnTimer(FSender);
}
