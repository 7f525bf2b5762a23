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
    // Keeping the lock only while it is wanted: a late answer after Release
    // is dropped here, which closes its descriptor.
    if (FRequested && !reply.isError())
        FLock = reply.value();
    FPending.release()->deleteLater();
}

void TSleepInhibitor::Release() {
    FRequested = false;
    // Closing the last copy of the descriptor ends logind's lock.
    FLock = QDBusUnixFileDescriptor();
}
