#pragma once
// The generic dialog component: a non-visual component that runs a form of
// the program (TXCustomForm) with an options object and a data object, the
// way the About dialog and the help and licence text dialog run.
//
// TXGenericDialog holds the algorithm; TXDialog<TOptions, TData, TForm> is
// the typed face a concrete dialog derives from. A concrete dialog creates
// its options and data objects in Initialize (SetOptions, SetData) and its
// form in CreateForm (by default a TForm without owner).
//
// Life: build dialogs with XCreate, which runs the constructor (the contained
// observable; free after each run set), then Initialize, then
// AfterConstruction (LanguageChanged is listed with the language engine,
// which runs it at once and on every language change; a dialog whose free
// after each run was cleared in Initialize gets its form at once).
// Destruction tells the dialog's observers (TXDestroyingAspect, delivered at
// once), closes the form with 2 and frees it. A dialog must not be destroyed
// while its form runs modally (the run's stack still uses both).
//
// The observable: the dialog is a TXObservableComponent, so its contained
// observable uses the owner's engine when the owner offers one and the
// application's engine otherwise.
//
// The form: created when the dialog runs and, with free after each run set,
// released (deleteLater) once the run is over, so that a form is never
// destroyed under its own event handlers. A form may offer any of three
// interfaces, found by interface query: IXDialogOptionsReader (gets the
// options before it is shown), IXDialogDataReader (gets the data) and
// IXDialogDataWriter (gives its data back after a run that did not end
// with 2). The dialog watches the form: a form closed while shown not
// modally ends that run (its result is the form's modal result, 2 when it
// has none), and a form destroyed by someone else is forgotten.
//
// Runs:
// - Execute: 0 at once when the form is already showing modally (it is
//   brought to the front). Otherwise the form is created when there is none,
//   ShowModal (ApplyOptions, then the form's modal run) gives the result,
//   ReadBack gives the data back, and with free after each run the form is
//   released unless it is still on screen. Any exception in these steps
//   makes the result 2.
// - ExecuteOK: Execute answered 1.
// - Show: the form not modally (created when needed, options applied).
// - CloseWith(r): r becomes the last result; a modal form ends its run with
//   r, a form shown otherwise is hidden and that run ends (ReadBack, and the
//   form is released with free after each run set).
//
// The desktop openers for links in dialogs (DialogOpenDocument and
// DialogOpenMail) live here too: installable, like the message dialog.
//
// Ownership: the dialog owns its options and data objects and its form; the
// form's observers and the localizer are taken back by the destructor. Main
// thread only.

// Qt first: the standard headers it pulls in are then known to moc before
// the framework's own includes reach them.
#include <QMetaObject>

#include "Platform.Interfaces.h"
#include "Platform.Persistent.h"
#include "XCore.Engine.Notifications.h"
#include "XForms.Form.h"
#include "XNimbra.Classes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// A plain component that holds a dialog's options or data.
class TXDialogData : public TXComponent {
    X_CLASS(TXDialogData, TXComponent)
public:
    explicit TXDialogData(TComponent* owner = nullptr) : TXComponent(owner) {}
};

// What a form of a generic dialog may offer. Forms are not counted, so the
// interfaces are never used to free them.
class IXDialogOptionsReader : public virtual IInterface {
public:
    // The dialog's options, before the form is shown (may be null).
    virtual void ReadOptions(TPersistent* options) = 0;
};

class IXDialogDataReader : public virtual IInterface {
public:
    // The dialog's data, before the form is shown (may be null).
    virtual void ReadData(TPersistent* data) = 0;
};

class IXDialogDataWriter : public virtual IInterface {
public:
    // Gives the form's data back into data after a run that did not end
    // with 2 (data may be null).
    virtual void WriteData(TPersistent* data) = 0;
};

class TXGenericDialog : public TXObservableComponent {
    X_CLASS(TXGenericDialog, TXObservableComponent)
public:
    explicit TXGenericDialog(TComponent* owner = nullptr);
    ~TXGenericDialog() override;

    // Creates the options and data objects; nothing here.
    virtual void Initialize() {}
    // Lists LanguageChanged; creates the form when free after each run is
    // cleared.
    virtual void AfterConstruction();

    [[nodiscard]] virtual int32_t Execute();
    [[nodiscard]] virtual bool ExecuteOK();
    // Shows the form not modally; false when that failed.
    virtual bool Show();
    virtual void CloseWith(int32_t result);
    [[nodiscard]] virtual bool HasForm() const;
    [[nodiscard]] virtual bool IsVisible() const;
    [[nodiscard]] virtual bool IsModalShowing() const;

    [[nodiscard]] bool FreeAfterRun() const noexcept { return FFreeAfterRun; }
    void SetFreeAfterRun(bool value) noexcept { FFreeAfterRun = value; }
    // The result of the last run (0 before the first).
    [[nodiscard]] int32_t LastResult() const noexcept { return FLastResult; }

    [[nodiscard]] TXCustomForm* FormObject() const noexcept { return FForm; }
    [[nodiscard]] TPersistent* OptionsObject() const noexcept { return FOptions.get(); }
    [[nodiscard]] TPersistent* DataObject() const noexcept { return FData.get(); }

protected:
    // Creates the form, without owner.
    [[nodiscard]] virtual TXCustomForm* CreateForm() = 0;
    // Forgets the form and releases it (unless it is being destroyed
    // anyway).
    virtual void FreeForm();
    // Gives the options and the data to the form's readers.
    virtual void ApplyOptions();
    // Gives the form's data back to the data object (through its writer)
    // unless the last result is 2.
    virtual void ReadBack();
    // ApplyOptions, then the form's modal run; answers its result.
    [[nodiscard]] virtual int32_t ShowModal();
    // Runs at once and whenever the language changes; nothing here (forms
    // re-localize themselves).
    virtual void LanguageChanged() {}

    void SetOptions(std::unique_ptr<TPersistent> options) { FOptions = std::move(options); }
    void SetData(std::unique_ptr<TPersistent> data) { FData = std::move(data); }

private:
    // CreateForm and the watching of the form.
    void MakeForm();
    void FormClosed(IXNotification* notification);
    // The end of a run that was not modal.
    void EndModelessRun(int32_t result);

    std::unique_ptr<TPersistent> FOptions;
    std::unique_ptr<TPersistent> FData;
    TXCustomForm* FForm = nullptr;
    QMetaObject::Connection FFormDestroyed;
    bool FFreeAfterRun = true;
    int32_t FLastResult = 0;
};

// The typed dialog: the options of class TOptions, the data of class TData
// and the form of class TForm (a TXCustomForm).
template <class TOptions, class TData, class TForm> class TXDialog : public TXGenericDialog {
    X_CLASS(TXDialog, TXGenericDialog)
public:
    using TXGenericDialog::TXGenericDialog;

    [[nodiscard]] TOptions* Options() const noexcept {
        return static_cast<TOptions*>(OptionsObject());
    }
    [[nodiscard]] TData* Data() const noexcept { return static_cast<TData*>(DataObject()); }
    [[nodiscard]] TForm* Form() const noexcept { return static_cast<TForm*>(FormObject()); }

protected:
    [[nodiscard]] TXCustomForm* CreateForm() override { return XCreate<TForm>(); }

    void SetOptions(std::unique_ptr<TOptions> options) {
        TXGenericDialog::SetOptions(std::unique_ptr<TPersistent>(options.release()));
    }
    void SetData(std::unique_ptr<TData> data) {
        TXGenericDialog::SetData(std::unique_ptr<TPersistent>(data.release()));
    }
};

// --- Opening what a link points to ---------------------------------------------------

// Opens a target (a document or web address, or a mail address); answers
// whether it was opened.
using TXLinkOpener = std::function<bool(const std::string&)>;

// The openers the dialogs use. An empty opener stands for the built-in one:
// documents through the system object's OpenDocument, mail addresses
// through its OpenMail ("mailto:" put in front unless the text holds it);
// without a system object, through the desktop services.
struct TXLinkOpeners {
    TXLinkOpener OpenDocument;
    TXLinkOpener OpenMail;
};

// Installs openers and answers the ones they replace.
TXLinkOpeners SetLinkOpeners(TXLinkOpeners openers);
[[nodiscard]] bool DialogOpenDocument(const std::string& target);
[[nodiscard]] bool DialogOpenMail(const std::string& address);
