/*
 * Connects the update catalogue dialog to the net engine and to localized texts.
 */
#include "DIroTocFrD.h"

#include "XCommandFr.h"
#include "XNimbra.Lg.Texts.h"
#include "XNimbra.Lg.h"

void TXCustomNetTocDialog::SetNetEngine(TXNetEngine* engine) {
    FNetEngine = engine;
    // Before the form has made its panels, there are none; the stored engine then reaches them in
    // CreatePanels.
    if (auto* panels = dynamic_cast<TXINetTocPanels*>(Panels()))
        panels->SetNetEngine(engine);
}

TXITocPanels* TXCustomNetTocDialog::CreatePanels(QWidget* parent) {
    auto* panels = new TXINetTocPanels(parent);
    panels->SetNetEngine(FNetEngine);
    return panels;
}

TClass TXNetTocDialog::CommandFrameClass() const {
    return ClassOf<TXCmdClose>();
}

// The base class updates first, then the title, the empty text and the panels.
void TXNetTocDialog::LanguageChanged() {
    TXCustomNetTocDialog::LanguageChanged();
    SetCaption(GetText(SUpdTocTitle));
    SetEmptyText(GetText(SUpdUpToDate));
    if (TXITocPanels* panels = Panels())
        panels->Localize();
}
