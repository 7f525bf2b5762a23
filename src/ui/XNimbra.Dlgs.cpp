#include "XNimbra.Dlgs.h"

#include "XCommandFr.h"
#include "XCore.Engine.Aspects.h"
#include "XNimbra.Lg.h"
#include "XNimbra.System.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

#include <utility>

// --- TXGenericDialog --------------------------------------------------------------------

TXGenericDialog::TXGenericDialog(TComponent* owner) : TXObservableComponent(owner) {}

TXGenericDialog::~TXGenericDialog() {
    UnregisterLocalizer(MethodOf<&TXGenericDialog::LanguageChanged>(this));
    const auto destroying = XNotification(std::make_unique<TXDestroyingAspect>(), this);
    Notify(destroying.Get());
    // The derived parts are gone: these are this class's own steps.
    TXGenericDialog::CloseWith(mrCancel);
    TXGenericDialog::FreeForm();
}

void TXGenericDialog::AfterConstruction() {
    RegisterLocalizer(MethodOf<&TXGenericDialog::LanguageChanged>(this));
    if (!FFreeAfterRun)
        MakeForm();
}

void TXGenericDialog::MakeForm() {
    TXCustomForm* form = CreateForm();
    FForm = form;
    // A form closed while shown not modally ends that run; a modal run ends
    // in Execute.
    form->Attach(ClassOf<TXActionAspect>(), MethodOf<&TXGenericDialog::FormClosed>(this));
    FFormDestroyed = QObject::connect(form, &QObject::destroyed, [this] {
        // Destroyed by someone else: nothing of it may be touched any more.
        FForm = nullptr;
    });
}

void TXGenericDialog::FreeForm() {
    TXCustomForm* form = std::exchange(FForm, nullptr);
    if (form == nullptr)
        return;
    QObject::disconnect(FFormDestroyed);
    form->Detach(ClassOf<TXActionAspect>(), MethodOf<&TXGenericDialog::FormClosed>(this));
    // Released, not destroyed at once: this may run from the form's own
    // close or from one of its handlers. Without an event loop to release it
    // there is nothing that could still be using it.
    if (QCoreApplication::instance() != nullptr)
        form->deleteLater();
    else
        delete form;
}

bool TXGenericDialog::HasForm() const {
    return FForm != nullptr;
}

bool TXGenericDialog::IsVisible() const {
    return FForm != nullptr && FForm->isVisible();
}

bool TXGenericDialog::IsModalShowing() const {
    return FForm != nullptr && FForm->Modal();
}

void TXGenericDialog::ApplyOptions() {
    if (auto* reader = SupportsPtr<IXDialogOptionsReader>(FForm))
        reader->ReadOptions(FOptions.get());
    if (auto* reader = SupportsPtr<IXDialogDataReader>(FForm))
        reader->ReadData(FData.get());
}

void TXGenericDialog::ReadBack() {
    if (FLastResult == mrCancel)
        return;
    if (auto* writer = SupportsPtr<IXDialogDataWriter>(FForm))
        writer->WriteData(FData.get());
}

int32_t TXGenericDialog::ShowModal() {
    ApplyOptions();
    return FForm->ShowModal();
}

int32_t TXGenericDialog::Execute() {
    if (IsModalShowing()) {
        FForm->raise();
        FForm->activateWindow();
        return 0;
    }
    int32_t result = mrCancel;
    try {
        if (FForm == nullptr)
            MakeForm();
        result = ShowModal();
        FLastResult = result;
        ReadBack();
    } catch (...) {
        // Whatever went wrong, the run counts as cancelled.
        result = mrCancel;
    }
    FLastResult = result;
    // A form that is still on screen (it was shown not modally before) is
    // not taken from under the user.
    if (FFreeAfterRun && FForm != nullptr && !FForm->isVisible())
        FreeForm();
    return result;
}

bool TXGenericDialog::ExecuteOK() {
    return Execute() == mrOk;
}

bool TXGenericDialog::Show() {
    try {
        if (FForm == nullptr)
            MakeForm();
        if (FForm->Modal()) {
            FForm->raise();
            return true;
        }
        // A form that is kept between runs starts this one without a result.
        FForm->SetModalResult(mrNone);
        ApplyOptions();
        FForm->Show();
        return true;
    } catch (...) {
        if (FFreeAfterRun && FForm != nullptr && !FForm->isVisible())
            FreeForm();
        return false;
    }
}

void TXGenericDialog::CloseWith(int32_t result) {
    FLastResult = result;
    if (FForm == nullptr)
        return;
    if (FForm->Modal()) {
        FForm->SetModalResult(result);
        return;
    }
    if (FForm->isVisible()) {
        FForm->Hide();
        EndModelessRun(result);
    }
}

void TXGenericDialog::FormClosed(IXNotification* notification) {
    const auto* action = dynamic_cast<const TXActionAspect*>(notification->GetAspect());
    if (action == nullptr || action->Action != XActionClose || FForm == nullptr || FForm->Modal())
        return;
    const int32_t result = FForm->ModalResult();
    EndModelessRun(result != mrNone ? result : mrCancel);
}

void TXGenericDialog::EndModelessRun(int32_t result) {
    FLastResult = result;
    try {
        ReadBack();
    } catch (...) {
        // The run is over either way; a form that could not give its data
        // back leaves the data as it was.
    }
    if (FFreeAfterRun)
        FreeForm();
}

// --- Link openers -----------------------------------------------------------------------

namespace {

TXLinkOpeners GLinkOpeners;

bool OpenWithDesktop(const std::string& target) {
    return QDesktopServices::openUrl(QUrl::fromUserInput(QString::fromStdString(target)));
}

} // namespace

TXLinkOpeners SetLinkOpeners(TXLinkOpeners openers) {
    return std::exchange(GLinkOpeners, std::move(openers));
}

bool DialogOpenDocument(const std::string& target) {
    // A copy: the opener may install another one while it runs.
    const TXLinkOpener opener = GLinkOpeners.OpenDocument;
    if (opener)
        return opener(target);
    if (const TXTVSystem* system = TVSystem())
        return system->OpenDocument(target);
    return OpenWithDesktop(target);
}

bool DialogOpenMail(const std::string& address) {
    const TXLinkOpener opener = GLinkOpeners.OpenMail;
    if (opener)
        return opener(address);
    if (const TXTVSystem* system = TVSystem())
        return system->OpenMail(address);
    return OpenWithDesktop(address.find("mailto:") == std::string::npos ? "mailto:" + address
                                                                        : address);
}
