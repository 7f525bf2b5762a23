#pragma once
// Answering real modal windows from a test: the window's own event loop
// (a dialog's exec, a form's ShowModal) runs a polling timer that finds the
// window once it shows, waits for it to become the active window and then
// lets the test act on it with real key and mouse events (QTest).

#include "TestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>
#include <utility>

// The result a dialog is ended with when the test's action left it open:
// a failing test then ends instead of hanging.
inline constexpr int ModalLeftOpen = -99;

// Runs act on the next modal window of class W (a dialog, a framework form
// shown with ShowModal, any widget) that shows within timeoutMs. When the
// window is still open timeoutMs after act, finish ends it: a failing test
// then ends instead of hanging.
template <class W>
void AnswerModalWindow(std::function<void(W*)> act, std::function<void(W*)> finish,
                       int timeoutMs = 5000) {
    // The poll and the finishing timer belong to the running test: a modal
    // window of a later test never meets this test's act.
    auto* poll = new QTimer(TestScope());
    poll->setInterval(5);
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(poll, &QTimer::timeout, [poll, act, finish, deadline, timeoutMs] {
        auto* modal = qobject_cast<W*>(QApplication::activeModalWidget());
        if (modal == nullptr || !modal->isVisible()) {
            if (deadline.hasExpired())
                poll->deleteLater();
            return;
        }
        poll->stop();
        poll->deleteLater();
        (void)QTest::qWaitForWindowActive(modal, 1000);
        const QPointer<W> window(modal);
        act(modal);
        QTimer::singleShot(timeoutMs, TestScope(), [window, finish] {
            if (window && window->isVisible())
                finish(window);
        });
    });
    poll->start();
}

// Runs act on the next modal dialog that shows within timeoutMs. When the
// dialog is still open timeoutMs after act, it is ended with ModalLeftOpen.
inline void AnswerModal(std::function<void(QDialog*)> act, int timeoutMs = 5000) {
    AnswerModalWindow<QDialog>(
        std::move(act), [](QDialog* dialog) { dialog->done(ModalLeftOpen); }, timeoutMs);
}

// Presses a key on the modal dialog's focused control (the dialog itself
// when none has the focus).
inline void PressKey(QDialog* dialog, Qt::Key key) {
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target != nullptr ? target : dialog, key);
}
