#include "Platform.SleepInhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

TSleepInhibitor::TSleepInhibitor(QDBusConnection bus) : FBus(std::move(bus)) {}

TSleepInhibitor::~TSleepInhibitor() {
    Release();
}

void TSleepInhibitor::Acquire(const std::string& who, const std::string& why) {
    if (FRequested)
        return;
    FRequested = true;
    if (Held() || FPending || !FBus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QString::fromStdString(who) << QString::fromStdString(why)
         << QStringLiteral("block");
    FPending = std::make_unique<QDBusPendingCallWatcher>(FBus.asyncCall(call));
    QObject::connect(FPending.get(), &QDBusPendingCallWatcher::finished, FPending.get(),
                     [this](QDBusPendingCallWatcher* watcher) { Answered(watcher); });
}

void TSleepInhibitor::Answered(QDBusPendingCallWatcher* watcher) {
    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
    if (FRequested && !reply.isError()) {
        // The watcher keeps a copy of the answer, and with it of the lock:
        // it goes with the lock, in Release.
        FLock = reply.value();
        return;
    }
    // Wanted no more (or refused): dropped, which closes its descriptor.
    FPending.release()->deleteLater();
}

void TSleepInhibitor::Release() {
    FRequested = false;
    // Closing the last copy of the descriptor ends logind's lock. A call
    // still under way stays, so that its answer is recognised as late.
    FLock = QDBusUnixFileDescriptor();
    if (FPending && FPending->isFinished())
        FPending.reset();
}
