/*
 * Builds and runs the catalogue dialog. TXCustomTocDialog owns the catalogue and group
 * collections, and its CreateForm makes a TXTocFrm whose Setup asks the dialog for the panel list
 * and the command frame class. ShowModal first calls Prepare, which copies the log option, empties
 * both logs and builds the panels. It then either returns mrCancel without showing anything, when
 * optShowEmpty is off and nothing is listed, or hands over to the base dialog. Panel events reach
 * the dialog's own OnTocAction and OnTocHide through two private forwarders, and FillTocDialog
 * clears the panels before it reassigns the catalogue.
 */
#include "XTocFrD.h"

#include "XCommandFr.h"
#include "XForms.h"

#include <QVBoxLayout>

// --- TXTocFrm -----------------------------------------------------------------------------

TXTocFrm::TXTocFrm(TComponent* owner) : TXCustomForm(owner) {
    setObjectName(QStringLiteral("TocFrm"));
    // CustomizeWindowHint turns off the default decorations, so only the title bar and close
    // button listed here appear.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFont(FormDesignFont());
}

void TXTocFrm::Setup(TXCustomTocDialog* dialog) {
    // FPanels doubles as the done-once guard: a second call makes no second layout, panel list or
    // command frame.
    if (FPanels != nullptr)
        return;
    auto* layout = new QVBoxLayout(this);
    const int32_t margin = Scaled(DesignBoxMargin);
    // The bottom margin is 0, so the command frame sits on the form's lower edge.
    layout->setContentsMargins(margin, margin, margin, 0);
    layout->setSpacing(0);
    // CreatePanels is virtual, and a derived dialog may supply its own panel list; stretch 1 gives
    // it all spare height.
    FPanels = dialog->CreatePanels(this);
    layout->addWidget(FPanels, 1);
    FCommandFrame = CreateCommandFrame(dialog->CommandFrameClass(), nullptr, true, this);
    // The command frame is pinned to its initial height, so resizing only changes the panels and
    // Arrange can add a known height.
    FCommandFrame->setFixedHeight(FCommandFrame->height());
    layout->addWidget(FCommandFrame);
    // Runs after the command frame exists, so its height enters the default size.
    Arrange(dialog->DlgWidth(), dialog->DlgHeight());
    CenterOnScreen();
}

void TXTocFrm::Arrange(int32_t width, int32_t height) {
    // Before Setup has made the command frame, nothing is added for buttons.
    const int32_t buttons = FCommandFrame != nullptr ? FCommandFrame->height() : 0;
    // Example: with width and height 0 and a 40-pixel command frame, the size is the scaled 500 by
    // the scaled 362 plus 40. A nonzero value is used as given, with no frame height added.
    resize(width > 0 ? width : Scaled(DesignContentWidth),
           height > 0 ? height : Scaled(DesignContentHeight) + buttons);
}

// --- TXCustomTocDialog ----------------------------------------------------------------------

TXCustomTocDialog::TXCustomTocDialog(TComponent* owner)
    : TXDialog(owner), FToc(std::make_unique<TXTocCollection>()),
      FGroups(std::make_unique<TXTocGroupCollection>()) {}

TXCustomTocDialog::~TXCustomTocDialog() {
    // The form goes with the base; its panels must not outlive the entries.
    ClearPanels();
}

void TXCustomTocDialog::SetDlgWidth(int32_t value) {
    FDlgWidth = value;
    // Without a form the value is only stored; Setup's Arrange picks it up later.
    if (TXTocFrm* form = Form())
        form->Arrange(FDlgWidth, FDlgHeight);
}

void TXCustomTocDialog::SetDlgHeight(int32_t value) {
    FDlgHeight = value;
    if (TXTocFrm* form = Form())
        form->Arrange(FDlgWidth, FDlgHeight);
}

void TXCustomTocDialog::SetCaption(const std::string& value) {
    FCaption = value;
    // Before the form exists only the field changes; CreateForm applies it.
    if (TXTocFrm* form = Form())
        form->setWindowTitle(QString::fromStdString(FCaption));
}

TXITocPanels* TXCustomTocDialog::Panels() const {
    const TXTocFrm* form = Form();
    return form != nullptr ? form->Panels() : nullptr;
}

TXITocPanels* TXCustomTocDialog::CreatePanels(QWidget* parent) {
    return new TXITocPanels(parent);
}

TClass TXCustomTocDialog::CommandFrameClass() const {
    return ClassOf<TXCmdOK>();
}

TXCustomForm* TXCustomTocDialog::CreateForm() {
    // The cast relies on the base making the form type given as the dialog's third template
    // argument, TXTocFrm.
    auto* form = static_cast<TXTocFrm*>(TXDialog::CreateForm());
    form->Setup(this);
    form->setWindowTitle(QString::fromStdString(FCaption));
    TXITocPanels* panels = form->Panels();
    // Panel events go through private forwarders, so OnTocAction and OnTocHide may be assigned or
    // changed at any time.
    panels->OnTocAction = MethodOf<&TXCustomTocDialog::PanelsTocAction>(this);
    panels->OnTocHide = MethodOf<&TXCustomTocDialog::PanelsTocHide>(this);
    return form;
}

void TXCustomTocDialog::ClearPanels() {
    if (TXITocPanels* panels = Panels())
        panels->Clear();
}

void TXCustomTocDialog::Prepare() {
    FToc->LogActions = FSaveLog;
    FToc->DefaultLog().Clear();
    FToc->OtherLog().Clear();
    // Without a form the logs are still reset, but no panel list is built.
    if (TXITocPanels* panels = Panels())
        panels->Build(FToc.get(), FGroups.get(), FShowGroups);
}

void TXCustomTocDialog::ShowEmptyMessage() const {
    // With no empty text nothing is shown, yet ShowModal still answers mrCancel.
    if (!FEmptyText.empty())
        (void)ShowMessageDialog(FEmptyText, {}, TXDialogIcon(IDI_APPLICATION), ClassOf<TXCmdOK>(),
                                mrOk);
}

int32_t TXCustomTocDialog::ShowModal() {
    // The form exists but is not on screen yet: an empty list never shows
    // it.
    Prepare();
    const TXITocPanels* panels = Panels();
    // A missing panel list counts as empty. With optShowEmpty on, the form is shown even with 0
    // listed entries.
    if (!FShowEmpty && (panels == nullptr || panels->ListedCount() == 0)) {
        ShowEmptyMessage();
        return mrCancel;
    }
    return TXDialog::ShowModal();
}

void TXCustomTocDialog::PanelsTocAction(TObject* sender, TXTocItem* entry,
                                        TXTocActionItem* action) {
    if (OnTocAction)
        OnTocAction(sender, entry, action);
}

void TXCustomTocDialog::PanelsTocHide(TObject* /*sender*/) {
    // The panels' sender is replaced by the dialog itself.
    if (OnTocHide)
        OnTocHide(this);
}

int32_t FillTocDialog(TXCustomTocDialog& dialog, const TXTocCollection& received) {
    // The panels point into the catalogue, so they are emptied before Assign replaces its entries.
    dialog.ClearPanels();
    dialog.TocGroups()->Clear();
    dialog.Toc()->Assign(const_cast<TXTocCollection*>(&received));
    FilterUpdates(*dialog.Toc());
    return dialog.Execute();
}
