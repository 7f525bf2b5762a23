#pragma once
// TXCustomForm: the framework's form base, the top-level window every window
// of the program derives from. It adds to a plain Qt window what the
// program's windows rely on:
//
// - Modal runs. ShowModal shows the form application-modal in an event loop
//   of its own and answers ModalResult once the run ends. Setting a non-zero
//   ModalResult while the run is active ends it as soon as control returns
//   to the run's loop, through the close query (a refused close puts
//   ModalResult back to 0 and the run goes on). Closing the form (close box,
//   Close) ends the run with 2 (cancel) unless a result was already set.
//   The form is hidden afterwards, not destroyed.
// - The close query (CloseQuery), which every close goes through: the
//   form's OnCloseQuery handler first; if it allows the close, a
//   TXRequestActionAspect with action XActionClose (-3) goes to the form's
//   observers, and any of them setting Denied refuses; otherwise a
//   TXActionAspect -3 follows and, when the form is the application's main
//   form, the application-wide terminating flag is set.
// - A window procedure (WndProc) that sees window-level commands before the
//   base acts on them. The window system's close command (the close box,
//   Alt+F4) arrives as WM_SYSCOMMAND with SC_CLOSE; the base lets it go on
//   to the close query, an override may swallow it (a window whose close box
//   hides it instead). Close() from the program is not a window command and
//   does not pass through WndProc.
// - Closing the application's main form ends the application's message loop
//   (the quit message is posted), after the terminating flag is set.
// - Re-localization: AfterConstruction lists the virtual Localize with the
//   language engine (which runs it at once and on every language change);
//   the destructor takes it off the list. Build forms with XCreate<T>(...)
//   (or call AfterConstruction yourself) so that the derived Localize runs.
// - Observability: the form offers IXObservable through a contained
//   observable whose GetObject is the form. Its engine is the application's
//   engine (none before the application core exists: then everything is
//   delivered at once).
// - The main form: SetMainForm makes a form the application's main form
//   (TApplication::MainForm and its main window); the form clears both again
//   when it is destroyed.
//
// Ownership: a top-level widget without a Qt parent. Its owner component
// (may be null) destroys it; without one, the creator does. Observers and
// handlers are not owned. A form must not be destroyed while it runs
// modally. Main thread only.

#include "Platform.Application.h"
#include "Platform.Methods.h"
#include "Platform.Windows.h"
#include "XCore.Engine.h"

#include <QFont>
#include <QWidget>

#include <cstdint>

class QAbstractButton;
class QEventLoop;

// The window-level command message and its close command (the numbers the
// original platform gives them).
inline constexpr uint32_t WM_SYSCOMMAND = 0x0112;
inline constexpr WPARAM SC_CLOSE = 0xF060;

// The close query handler: sender and "may close" (true on entry).
using TCloseQueryEvent = TMethod<void(TObject*, bool&)>;

// The program windows' design font, Tahoma 8 pt. Where Tahoma is not
// installed, the application's font family at 8 pt stands in for it.
[[nodiscard]] QFont FormDesignFont();

class TXCustomForm : public QWidget, public TCustomForm, public TXObservableForwarder {
    X_CLASS(TXCustomForm, TCustomForm)
    Q_OBJECT
public:
    explicit TXCustomForm(TComponent* owner = nullptr);
    ~TXCustomForm() override;

    // Objects are not counted: interface references never free a form.
    int32_t _AddRef() noexcept override { return -1; }
    int32_t _Release() noexcept override { return -1; }

    // Lists Localize with the language engine (which runs it at once).
    virtual void AfterConstruction();
    // Reads the form's texts again; nothing here.
    virtual void Localize() {}

    // Shows the form modally and answers its modal result. Raises
    // EInvalidOperation when the form is already visible.
    [[nodiscard]] virtual int32_t ShowModal();
    [[nodiscard]] int32_t ModalResult() const noexcept { return FModalResult; }
    // Stores the result; a non-zero one ends an active modal run.
    void SetModalResult(int32_t value);
    [[nodiscard]] bool Modal() const noexcept { return FModalLoop != nullptr; }

    void Show() override;
    void Hide();
    // Asks the close query and, when it allows, closes (hides) the form;
    // works on a hidden form too. Answers whether the form closed.
    bool Close();

    // Runs the close query (see the class comment); true: the form may close.
    [[nodiscard]] virtual bool CloseQuery();
    [[nodiscard]] bool IsMainForm() const noexcept;

    TCloseQueryEvent OnCloseQuery;

    [[nodiscard]] TXContainedObservable* Observable() const noexcept { return FObservable; }

protected:
    // The window procedure. The base acts on SC_CLOSE by letting the close
    // go on to the close query; every other message is left alone.
    // Overrides call the inherited procedure for what they do not handle.
    virtual void WndProc(TMessage& message);

    // Clicking button sets ModalResult to result.
    void BindModalResult(QAbstractButton* button, int32_t result);
    // Esc that no control of the form took clicks button (when it is
    // visible and enabled); null: Esc does nothing special.
    void SetCancelButton(QAbstractButton* button);
    // Enter or Return that no control of the form took clicks the push
    // button that has the focus, or else button (when it is visible and
    // enabled), which is drawn as the default button; null: none.
    void SetDefaultButton(QAbstractButton* button);
    // Puts the form in the middle of the primary screen.
    void CenterOnScreen();

    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    [[nodiscard]] IXObservable& ForwardTarget() override;

private:
    // A modal run's end: the close query, unless the form closed through it
    // already. False: the run goes on.
    [[nodiscard]] bool EndModalRun();
    // What follows an accepted close: the modal run ends (with cancel unless
    // a result is set); the main form ends the message loop.
    void Closed();

    TXContainedObservable* FObservable = nullptr; // owned
    QEventLoop* FModalLoop = nullptr;             // the active run's loop
    int32_t FModalResult = 0;
    // Set by the base WndProc: the close command goes on to the close query.
    bool FCloseCommandPassed = false;
    // The form closed through the close query during the current modal run.
    bool FClosedInRun = false;
    QAbstractButton* FCancelButton = nullptr;
    QAbstractButton* FDefaultButton = nullptr;
};

// Makes form the application's main form: TApplication::MainForm and the
// application's main window (form's window, created here when needed); null
// clears both. Nothing without the application object.
void SetMainForm(TXCustomForm* form);
// The application's main form when it is a TXCustomForm, else null.
[[nodiscard]] TXCustomForm* MainXForm() noexcept;
