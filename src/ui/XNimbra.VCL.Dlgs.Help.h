#pragma once
// The help and licence text dialog: a rich text document in a read-only
// viewer with clickable links, and a Close button.
//
// TXHelpFrm, 584 x 414 client pixels (scaled), centred on the screen:
// HelpRichEdit (TXRichEdit) at (8, 8), 568 x 367, keeps its distance to all
// four edges when the window is resized; read-only, tabs typed into it.
// CloseBtn ("Close") at (501, 383), 75 x 23, keeps its distance to the right
// and bottom edges; a click ends the run with 1 (and closes a form shown not
// modally). CloseBtn is not the cancel button: Esc does not close the
// window, the close box ends the run with 2.
//
// Before it is shown the form reads the options (the title: the options'
// Caption, else the localized default title, which follows language
// changes) and the data (a TXStreamObject whose stream is rewound and
// loaded into HelpRichEdit; without data, or with an empty stream, the
// viewer is empty).
//
// A link click counts with the left button only: a link text that contains
// "mailto:" anywhere goes to DialogOpenMail, any other to
// DialogOpenDocument (XNimbra.Dlgs.h).
//
// TXCustomHelpDialog is the generic dialog with TXHelpDialogOptions, a
// TXStreamObject and this form; its Initialize creates the options.
// TXHelpDialog adds the data object, an empty TXStreamObject that the caller
// fills with the document; it lives as long as the dialog. The form exists
// only while the dialog runs.
//
// Ownership: the form's controls are its Qt children; the dialog owns its
// options, its data and its form. Main thread only.

#include "XCore.StreamObjects.h"
#include "XNimbra.Dlgs.h"

#include <QMargins>
#include <QString>

#include <cstdint>
#include <string>

class QPushButton;
class TXRichEdit;

class TXHelpDialogOptions : public TXDialogData {
    X_CLASS(TXHelpDialogOptions, TXDialogData)
public:
    explicit TXHelpDialogOptions(TComponent* owner = nullptr) : TXDialogData(owner) {}

    // The window title; empty: the localized default title.
    [[nodiscard]] const std::string& Caption() const noexcept { return FCaption; }
    void SetCaption(const std::string& value) { FCaption = value; }

private:
    std::string FCaption;
};

class TXHelpFrm : public TXCustomForm, public IXDialogOptionsReader, public IXDialogDataReader {
    X_CLASS(TXHelpFrm, TXCustomForm)
    Q_OBJECT
public:
    static constexpr int32_t DesignClientWidth = 584;
    static constexpr int32_t DesignClientHeight = 414;

    explicit TXHelpFrm(TComponent* owner = nullptr);

    // The Close caption, and the default title unless the options gave one.
    void Localize() override;
    // Takes a TXHelpDialogOptions (anything else, or null, leaves the
    // default title).
    void ReadOptions(TPersistent* options) override;
    // Takes a TXStreamObject; anything else, or null, empties the viewer.
    void ReadData(TPersistent* data) override;

    TXRichEdit* HelpRichEdit;
    QPushButton* CloseBtn;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void HelpRichEditURLClick(const QString& url, Qt::MouseButton button);
    void CloseBtnClick();
    void UpdateTitle();
    void PlaceControls();

    std::string FCaption;
    // The viewer's distance to the window's edges; the button's to the
    // right and bottom edges.
    QMargins FViewerMargins;
    int32_t FButtonRight = 0;
    int32_t FButtonBottom = 0;
};

class TXCustomHelpDialog : public TXDialog<TXHelpDialogOptions, TXStreamObject, TXHelpFrm> {
    X_CLASS(TXCustomHelpDialog, TXDialog)
public:
    using TXDialog::TXDialog;

    // The options.
    void Initialize() override;
};

class TXHelpDialog : public TXCustomHelpDialog {
    X_CLASS(TXHelpDialog, TXCustomHelpDialog)
public:
    using TXCustomHelpDialog::TXCustomHelpDialog;

    // The options, then the empty document.
    void Initialize() override;
};
