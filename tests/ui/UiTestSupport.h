#pragma once
// Answering real modal dialogs from a test: the dialog's own event loop
// (exec) runs a polling timer that finds the dialog once it shows, waits
// for it to become the active window and then lets the test act on it with
// real key and mouse events (QTest).

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>

// The result a dialog is ended with when the test's action left it open:
// a failing test then ends instead of hanging.
inline constexpr int ModalLeftOpen = -99;

// Runs act on the next modal dialog that shows within timeoutMs. When the
// dialog is still open timeoutMs after act, it is ended with ModalLeftOpen.
inline void AnswerModal(std::function<void(QDialog*)> act, int timeoutMs = 5000) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(5);
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(poll, &QTimer::timeout, [poll, act, deadline, timeoutMs] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (modal == nullptr || !modal->isVisible()) {
            if (deadline.hasExpired())
                poll->deleteLater();
            return;
        }
        poll->stop();
        poll->deleteLater();
        (void)QTest::qWaitForWindowActive(modal, 1000);
        const QPointer<QDialog> dialog(modal);
        act(modal);
        QTimer::singleShot(timeoutMs, [dialog] {
            if (dialog && dialog->isVisible())
                dialog->done(ModalLeftOpen);
        });
    });
    poll->start();
}

// Presses a key on the modal dialog's focused control (the dialog itself
// when none has the focus).
inline void PressKey(QDialog* dialog, Qt::Key key) {
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target != nullptr ? target : dialog, key);
}
