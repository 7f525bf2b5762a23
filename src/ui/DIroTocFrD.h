#pragma once
// The catalogue dialog of the update check: the panel list with downloads
// through the net engine, a Close button, and localized texts.
//
// TXCustomNetTocDialog hands its net engine (a reference; it must outlive
// the dialog's runs) to the panel list. TXNetTocDialog takes its title
// ("Updates and News") and its empty-catalogue text ("Your program is up to
// date!") from the language tables, again on every language change, and
// closes with one Close button (result 1).
//
// Main thread only.

#include "XINetTocPanels.h"
#include "XTocFrD.h"

class TXNetEngine;

class TXCustomNetTocDialog : public TXCustomTocDialog {
    X_CLASS(TXCustomNetTocDialog, TXCustomTocDialog)
public:
    using TXCustomTocDialog::TXCustomTocDialog;

    [[nodiscard]] TXNetEngine* NetEngine() const noexcept { return FNetEngine; }
    // Also the panel list's engine while the form exists.
    void SetNetEngine(TXNetEngine* engine);

    [[nodiscard]] TXITocPanels* CreatePanels(QWidget* parent) override;

private:
    TXNetEngine* FNetEngine = nullptr;
};

class TXNetTocDialog : public TXCustomNetTocDialog {
    X_CLASS(TXNetTocDialog, TXCustomNetTocDialog)
public:
    using TXCustomNetTocDialog::TXCustomNetTocDialog;

    [[nodiscard]] TClass CommandFrameClass() const override;

protected:
    // The title and the empty-catalogue text, and the panels' texts.
    void LanguageChanged() override;
};
