#include "XForms.Form.h"

#include "Platform.Exceptions.h"
#include "XCommandFr.h"
#include "XCore.App.h"
#include "XCore.Engine.Aspects.h"
#include "XNimbra.Classes.h"
#include "XNimbra.Lg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>

QFont FormDesignFont() {
    static const QString Tahoma = QStringLiteral("Tahoma");
    QFont font = QFontDatabase::hasFamily(Tahoma) ? QFont(Tahoma) : QApplication::font();
    font.setPointSize(8);
    return font;
}

TXCustomForm::TXCustomForm(TComponent* owner) : QWidget(nullptr, Qt::Window), TCustomForm(owner) {
    FObservable = XCreate<TXContainedObservable>(ApplicationEngine(), this);
}

TXCustomForm::~TXCustomForm() {
    UnregisterLocalizer(MethodOf<&TXCustomForm::Localize>(this));
    if (IsMainForm())
        SetMainForm(nullptr);
    delete FObservable;
}

void TXCustomForm::AfterConstruction() {
    // Registering runs Localize at once, so the form has its texts before it
    // is first shown.
    RegisterLocalizer(MethodOf<&TXCustomForm::Localize>(this));
}

IXObservable& TXCustomForm::ForwardTarget() {
    return *FObservable;
}

// --- Showing --------------------------------------------------------------------------

void TXCustomForm::Show() {
    show();
    raise();
    activateWindow();
}

void TXCustomForm::Hide() {
    hide();
}

void TXCustomForm::showEvent(QShowEvent* event) {
    FVisible = true;
    QWidget::showEvent(event);
}

void TXCustomForm::hideEvent(QHideEvent* event) {
    FVisible = false;
    QWidget::hideEvent(event);
}

void TXCustomForm::CenterOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect area = screen->geometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

// --- Modal runs -----------------------------------------------------------------------

int32_t TXCustomForm::ShowModal() {
    if (isVisible() || FModalLoop != nullptr)
        throw EInvalidOperation("Cannot make a visible window modal");
    TApplication* application = Application();
    if (application != nullptr)
        application->ModalBegin();
    const Qt::WindowModality modality = windowModality();
    QEventLoop loop;
    FModalLoop = &loop;
    FModalResult = 0;
    FClosedInRun = false;
    // However the run ends, the form is hidden and ordinary again.
    const auto restore = qScopeGuard([this, modality, application] {
        FModalLoop = nullptr;
        hide();
        setWindowModality(modality);
        if (application != nullptr)
            application->ModalEnd();
    });
    setWindowModality(Qt::ApplicationModal);
    Show();
    do {
        if (FModalResult == 0)
            loop.exec();
        // The loop was ended from outside (the application is quitting):
        // the run ends as cancelled, as far as the close query allows.
        if (FModalResult == 0)
            FModalResult = mrCancel;
    } while (!EndModalRun());
    return FModalResult;
}

bool TXCustomForm::EndModalRun() {
    if (FClosedInRun || CloseQuery())
        return true;
    FModalResult = 0;
    return false;
}

void TXCustomForm::SetModalResult(int32_t value) {
    FModalResult = value;
    // Ends the loop once the current event is handled; the run then asks
    // the close query.
    if (value != 0 && FModalLoop != nullptr)
        FModalLoop->quit();
}

void TXCustomForm::BindModalResult(QAbstractButton* button, int32_t result) {
    connect(button, &QAbstractButton::clicked, this, [this, result] { SetModalResult(result); });
}

void TXCustomForm::SetCancelButton(QAbstractButton* button) {
    FCancelButton = button;
}

void TXCustomForm::SetDefaultButton(QAbstractButton* button) {
    if (auto* old = qobject_cast<QPushButton*>(FDefaultButton))
        old->setDefault(false);
    FDefaultButton = button;
    if (auto* push = qobject_cast<QPushButton*>(button))
        push->setDefault(true);
}

namespace {

bool Pressable(const QAbstractButton* button) {
    return button != nullptr && button->isVisible() && button->isEnabled();
}

} // namespace

void TXCustomForm::keyPressEvent(QKeyEvent* event) {
    // Enter reaches the form when the control with the focus did not want
    // it: a focused push button takes it, as on a dialog; otherwise the
    // default button does.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        QAbstractButton* target = Pressable(focused) ? focused : FDefaultButton;
        if (Pressable(target)) {
            event->accept();
            target->click();
            return;
        }
    }
    // Esc reaches the form when no control wanted it; a hidden or disabled
    // cancel button cannot be pressed, not even by Esc.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        FCancelButton != nullptr && FCancelButton->isVisible() && FCancelButton->isEnabled()) {
        event->accept();
        FCancelButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// --- Closing --------------------------------------------------------------------------

bool TXCustomForm::IsMainForm() const noexcept {
    const TApplication* application = Application();
    return application != nullptr && application->MainForm == static_cast<const TCustomForm*>(this);
}

bool TXCustomForm::CloseQuery() {
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    if (!canClose)
        return false;
    const auto request = XNotification(std::make_unique<TXRequestActionAspect>(XActionClose), this);
    FObservable->Notify(request.Get());
    if (request->GetTypedAspect()->Denied)
        return false;
    const auto action = XNotification(std::make_unique<TXActionAspect>(XActionClose), this);
    FObservable->Notify(action.Get());
    // Overwrites in progress poll this flag, so the main form's close also
    // stops a running job at its next write.
    if (IsMainForm())
        TerminateApplication();
    return true;
}

bool TXCustomForm::Close() {
    // The query is asked here rather than through Qt's close event, which a
    // hidden window does not always receive: the main form is usually hidden
    // when the program ends.
    if (!CloseQuery())
        return false;
    hide();
    Closed();
    return true;
}

void TXCustomForm::Closed() {
    if (FModalLoop != nullptr) {
        FClosedInRun = true;
        if (FModalResult == 0)
            FModalResult = mrCancel;
        FModalLoop->quit();
    }
    if (IsMainForm())
        PostQuitMessage(0);
}

bool TXCustomForm::event(QEvent* event) {
    // Every close event comes from outside the program (the close box,
    // Alt+F4, the application closing its windows): the window procedure
    // sees it as the close command first.
    if (event->type() == QEvent::Close) {
        TMessage message{WM_SYSCOMMAND, SC_CLOSE, 0, 0};
        FCloseCommandPassed = false;
        WndProc(message);
        if (!FCloseCommandPassed) {
            event->ignore();
            return true;
        }
    }
    return QWidget::event(event);
}

void TXCustomForm::WndProc(TMessage& message) {
    if (message.Msg == WM_SYSCOMMAND && message.WParam == SC_CLOSE)
        FCloseCommandPassed = true;
}

void TXCustomForm::closeEvent(QCloseEvent* event) {
    if (!CloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    Closed();
}

// --- The main form --------------------------------------------------------------------

void SetMainForm(TXCustomForm* form) {
    TApplication* application = Application();
    if (application == nullptr)
        return;
    application->MainForm = form;
    if (form != nullptr) {
        // The application's window state follows the main form's window,
        // which exists only once the widget has a native window.
        form->winId();
        application->SetMainWindow(form->windowHandle());
    } else {
        application->SetMainWindow(nullptr);
    }
}

TXCustomForm* MainXForm() noexcept {
    const TApplication* application = Application();
    if (application == nullptr)
        return nullptr;
    return dynamic_cast<TXCustomForm*>(application->MainForm);
}
