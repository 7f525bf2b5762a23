#pragma once
// A private D-Bus bus with a stand-in for logind, for the sleep inhibitor's
// tests: a dbus-daemon of the test's own (never the machine's buses), and on
// it an object that answers org.freedesktop.login1.Manager.Inhibit as logind
// does: it records the call and hands back the writing end of a pipe whose
// reading end it keeps, so the test sees when the last copy of the lock is
// closed (the pipe then reads as ended).
//
// Start() answers false when dbus-daemon is not installed or does not start;
// the test then says so and is skipped. Needs the creating thread's Qt event
// loop to answer calls.

#include "EventLoopSupport.h"
#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

class TFakeLogind : public QDBusVirtualObject {
public:
    struct TCall {
        QString What, Who, Why, Mode;
    };

    ~TFakeLogind() override {
        if (FReadEnd >= 0)
            ::close(FReadEnd);
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("Inhibit") || message.arguments().size() != 4)
            return false;
        const QList<QVariant> args = message.arguments();
        Calls.push_back(
            {args[0].toString(), args[1].toString(), args[2].toString(), args[3].toString()});
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return false;
        if (FReadEnd >= 0)
            ::close(FReadEnd);
        FReadEnd = ends[0];
        {
            // The reply carries its own copy; this one goes at once.
            const QDBusUnixFileDescriptor lock(ends[1]);
            ::close(ends[1]);
            connection.send(message.createReply(QVariant::fromValue(lock)));
        }
        return true;
    }

    // The last lock handed out is still held by someone (its pipe has not
    // ended).
    [[nodiscard]] bool LockHeld() const {
        if (FReadEnd < 0)
            return false;
        char byte = 0;
        const ssize_t got = ::read(FReadEnd, &byte, 1);
        return got < 0; // EAGAIN: a writer is still open; 0: every copy closed
    }

    // Turns the loop until the last lock handed out is let go (true), for at
    // most a second. The lock passes through the bus daemon and Qt's D-Bus
    // thread, which close the copies they made in passing on their own time,
    // so the last copy may close a moment after its holder let go; a second
    // is far more than that takes.
    [[nodiscard]] bool LockLetGo() const {
        return RunUntil([this] { return !LockHeld(); }, 1000);
    }

    std::vector<TCall> Calls;

private:
    int FReadEnd = -1;
};

class TPrivateBus {
public:
    TPrivateBus() = default;
    TPrivateBus(const TPrivateBus&) = delete;
    TPrivateBus& operator=(const TPrivateBus&) = delete;
    ~TPrivateBus() {
        QDBusConnection::disconnectFromBus(QStringLiteral("tavrin-fake-logind"));
        QDBusConnection::disconnectFromBus(QStringLiteral("tavrin-client"));
        if (FDaemon.state() != QProcess::NotRunning) {
            FDaemon.kill();
            FDaemon.waitForFinished(5000);
        }
    }

    // Starts the bus and puts the stand-in for logind on it.
    [[nodiscard]] bool Start() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return false;
        const QString address =
            QStringLiteral("unix:path=") + QString::fromStdString(FFolder.File("bus"));
        FDaemon.start(daemon,
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--nopidfile"), QStringLiteral("--address=") + address});
        if (!FDaemon.waitForStarted(5000))
            return false;
        for (int i = 0; i < 200 && ::access(FFolder.File("bus").c_str(), F_OK) != 0; ++i)
            ::usleep(25000);
        QDBusConnection server =
            QDBusConnection::connectToBus(address, QStringLiteral("tavrin-fake-logind"));
        if (!server.isConnected() ||
            !server.registerService(QStringLiteral("org.freedesktop.login1")) ||
            !server.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &Logind))
            return false;
        FAddress = address;
        return true;
    }

    // A connection to the bus for the code under test.
    [[nodiscard]] QDBusConnection Client() const {
        return QDBusConnection::connectToBus(FAddress, QStringLiteral("tavrin-client"));
    }

    TFakeLogind Logind;

private:
    TTempDir FFolder;
    QProcess FDaemon;
    QString FAddress;
};
