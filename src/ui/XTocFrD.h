#pragma once
// The catalogue dialog: shows the entries of a catalogue in groups of entry
// panels (XITOCPanels.h) and runs their actions.
//
// TXCustomTocDialog owns the catalogue and the group list (created with the
// dialog, they live as long as it). Filling: the caller clears the groups,
// assigns the entries to the catalogue, runs FilterUpdates and then the
// dialog (FillTocDialog does all of that).
//
// Preparing (before every run): the catalogue's logging follows
// optSaveLog, both action logs are emptied, and the panel list is built
// from the catalogue and the groups with optShowGroups.
//
// Execute: the form is made (not shown) and prepared; with optShowEmpty off
// and no group left, it is not shown: the empty-catalogue text (when there is
// one) goes to the message dialog (application icon, OK, default 1) and the
// answer is 2. Otherwise it runs as a generic dialog.
//
// The form (TXTocFrm): the panel list made by CreatePanels above the command
// frame of CommandFrameClass; DlgWidth x DlgHeight client pixels, or the
// content's design size (500 x 362) plus the command frame where they are 0.
// FreeDlg: the form is released after each run.
//
// Safety: the panels point into the catalogue. Whoever replaces the
// catalogue's entries calls ClearPanels first (FillTocDialog does), so a
// kept form never shows, or re-localizes, entries that are gone.
//
// Ownership: the dialog owns catalogue, groups and form; the panel list is
// a child of the form. Main thread only.

#include "XITOCPanels.h"
#include "XNimbra.Dlgs.h"

#include <cstdint>
#include <memory>
#include <string>

class QVBoxLayout;
class TXCommandFrame;
class TXCustomTocDialog;

// The catalogue dialog's window.
class TXTocFrm : public TXCustomForm {
    X_CLASS(TXTocFrm, TXCustomForm)
    Q_OBJECT
public:
    static constexpr int32_t DesignContentWidth = 500;
    static constexpr int32_t DesignContentHeight = 362;
    static constexpr int32_t DesignBoxMargin = 6;

    explicit TXTocFrm(TComponent* owner = nullptr);

    // Builds the content through the dialog (once).
    void Setup(TXCustomTocDialog* dialog);
    // The dialog's size rule.
    void Arrange(int32_t width, int32_t height);

    [[nodiscard]] TXITocPanels* Panels() const noexcept { return FPanels; }
    [[nodiscard]] TXCommandFrame* CommandFrame() const noexcept { return FCommandFrame; }

private:
    TXITocPanels* FPanels = nullptr;
    TXCommandFrame* FCommandFrame = nullptr;
};

class TXCustomTocDialog : public TXDialog<TXDialogData, TXDialogData, TXTocFrm> {
    X_CLASS(TXCustomTocDialog, TXDialog)
    X_PUBLISHED_BEGIN
    X_PROPERTY(int32_t, DlgWidth, DlgWidth, SetDlgWidth, X_DEFAULT(0))
    X_PROPERTY(int32_t, DlgHeight, DlgHeight, SetDlgHeight, X_DEFAULT(0))
    X_PROPERTY_FIELD(bool, optShowGroups, FShowGroups, X_DEFAULT(false))
    X_PROPERTY_FIELD(bool, optSaveLog, FSaveLog, X_DEFAULT(false))
    X_PROPERTY_FIELD(bool, optShowEmpty, FShowEmpty, X_DEFAULT(false))
    X_PROPERTY(bool, FreeDlg, FreeDlg, SetFreeDlg, X_DEFAULT(true))
    X_PUBLISHED_END
public:
    explicit TXCustomTocDialog(TComponent* owner = nullptr);
    ~TXCustomTocDialog() override;

    [[nodiscard]] int32_t DlgWidth() const noexcept { return FDlgWidth; }
    void SetDlgWidth(int32_t value);
    [[nodiscard]] int32_t DlgHeight() const noexcept { return FDlgHeight; }
    void SetDlgHeight(int32_t value);
    [[nodiscard]] bool optShowGroups() const noexcept { return FShowGroups; }
    void SetoptShowGroups(bool value) noexcept { FShowGroups = value; }
    [[nodiscard]] bool optSaveLog() const noexcept { return FSaveLog; }
    void SetoptSaveLog(bool value) noexcept { FSaveLog = value; }
    [[nodiscard]] bool optShowEmpty() const noexcept { return FShowEmpty; }
    void SetoptShowEmpty(bool value) noexcept { FShowEmpty = value; }
    [[nodiscard]] bool FreeDlg() const noexcept { return FreeAfterRun(); }
    void SetFreeDlg(bool value) noexcept { SetFreeAfterRun(value); }

    TNotifyEvent OnTocHide;
    TXTocActionEvent OnTocAction;

    [[nodiscard]] TXTocCollection* Toc() const noexcept { return FToc.get(); }
    [[nodiscard]] TXTocGroupCollection* TocGroups() const noexcept { return FGroups.get(); }
    [[nodiscard]] const std::string& EmptyText() const noexcept { return FEmptyText; }
    void SetEmptyText(const std::string& value) { FEmptyText = value; }
    // The window title.
    [[nodiscard]] const std::string& Caption() const noexcept { return FCaption; }
    void SetCaption(const std::string& value);
    // The panel list of the form; null while there is no form.
    [[nodiscard]] TXITocPanels* Panels() const;

    // Empties the panel list (before the catalogue changes).
    void ClearPanels();
    // Logging and the panel list (when the form exists), see the unit
    // comment.
    void Prepare();

    // The form's content and buttons.
    [[nodiscard]] virtual TXITocPanels* CreatePanels(QWidget* parent);
    [[nodiscard]] virtual TClass CommandFrameClass() const;

protected:
    [[nodiscard]] TXCustomForm* CreateForm() override;
    [[nodiscard]] int32_t ShowModal() override;

private:
    void PanelsTocAction(TObject* sender, TXTocItem* entry, TXTocActionItem* action);
    void PanelsTocHide(TObject* sender);
    void ShowEmptyMessage() const;

    std::unique_ptr<TXTocCollection> FToc;
    std::unique_ptr<TXTocGroupCollection> FGroups;
    std::string FEmptyText;
    std::string FCaption;
    int32_t FDlgWidth = 0;
    int32_t FDlgHeight = 0;
    bool FShowGroups = false;
    bool FSaveLog = false;
    bool FShowEmpty = false;
};

// Fills the dialog with the entries a check received (the groups are
// cleared, the entries copied, the update notices that do not apply
// removed) and runs it; answers the dialog's result.
int32_t FillTocDialog(TXCustomTocDialog& dialog, const TXTocCollection& received);
