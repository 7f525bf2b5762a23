#pragma once
// TSleepInhibitor: keeps the computer from suspending while the program does
// something that must not stop halfway (a shred job), through logind's
// inhibitor locks on the system bus (org.freedesktop.login1.Manager.Inhibit
// with what "sleep" and mode "block").
//
// Acquire asks logind for a lock without waiting for the answer; the lock
// is the file descriptor logind hands back, held until Release (or the
// object's end) closes it. The bus daemon and Qt's D-Bus thread close the
// copies they made in passing on their own time, so when Release follows
// the answer closely the lock may end a moment after it. An answer that
// arrives after Release is closed at once. Acquire while a lock is held or
// asked for changes nothing. Without a bus connection, without logind, or
// when logind refuses, nothing is held and nothing is reported: the program
// works as before, only the computer may sleep.
//
// The bus is the system bus unless the caller names another connection
// (tests run a private bus with a stand-in for logind). Main thread only:
// answers are delivered through the creating thread's event loop.

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>

#include <memory>
#include <string>

class QDBusPendingCallWatcher;

class TSleepInhibitor {
public:
    explicit TSleepInhibitor(QDBusConnection bus = QDBusConnection::systemBus());
    ~TSleepInhibitor();
    TSleepInhibitor(const TSleepInhibitor&) = delete;
    TSleepInhibitor& operator=(const TSleepInhibitor&) = delete;

    // who: the program's name; why: what it is doing, as logind shows it.
    void Acquire(const std::string& who, const std::string& why);
    void Release();

    // A lock was asked for and not released.
    [[nodiscard]] bool Requested() const noexcept { return FRequested; }
    // logind's lock is held now.
    [[nodiscard]] bool Held() const noexcept { return FLock.isValid(); }

private:
    void Answered(QDBusPendingCallWatcher* watcher);

    QDBusConnection FBus;
    QDBusUnixFileDescriptor FLock;
    std::unique_ptr<QDBusPendingCallWatcher> FPending;
    bool FRequested = false;
};
