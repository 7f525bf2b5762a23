#pragma once
// The About dialog: the program's icon, title, version and notice, with
// Check for Updates and Close.
//
// TXAboutFrm is the dialog's window: 360 x 300 client pixels in design,
// dialog border, centred on the screen. The product frame (ProductFrame,
// TXAboutProductFrm) is aligned to the top; ActionPanel, aligned to the
// bottom and as high as its buttons need, holds UpdatesBtn ("Check for
// Updates", filling the panel up to CloseBtn; margins 6 left, 6 bottom) and
// CloseBtn ("Close", 75 wide at the right; margins 6 left, right and
// bottom). CloseBtn is the cancel button (Esc) and ends the run with 1.
// UpdatesBtn posts the check-for-updates action (TXActionAspect -210) to the
// application engine; the dialog stays open. The title and the captions come
// from the language tables and follow language changes.
//
// Receiving the options (ReadOptions), the form becomes 360 scaled pixels
// wide, shows the product options' icon, has the product text written into
// the product frame's composer (by the options' product composer, or the
// default text: the application title in the title font, the message font
// at 10 points and bold; new lines of 15 and 1; "Version: <version>" in the
// message font one point smaller; two new lines of 20; finish), becomes
// exactly as high as the product frame and ActionPanel together, is centred
// again and shows UpdatesBtn only when the options ask for it. A link in the
// product text opens its target with DialogOpenDocument (XNimbra.Dlgs.h).
//
// TXAboutDialog is the generic dialog with TXAboutDialogOptions, a
// TXDialogData and this form; its form exists only while it runs. On a
// language change while the form is showing, the options are applied again,
// so that the product text follows the language too.
//
// Ownership: the form's controls are its Qt children; the dialog owns its
// options and its form. Main thread only.

#include "XNimbra.Dlgs.About.h"
#include "XNimbra.Dlgs.h"
#include "XNimbra.VCL.Dlgs.About.Product.h"

#include <QFont>

#include <cstdint>
#include <string>

class QPushButton;
class QWidget;

class TXAboutFrm : public TXCustomForm, public IXDialogOptionsReader {
    X_CLASS(TXAboutFrm, TXCustomForm)
    Q_OBJECT
public:
    static constexpr int32_t DesignClientWidth = 360;
    static constexpr int32_t DesignClientHeight = 300;
    static constexpr int32_t ButtonHeight = 23;
    static constexpr int32_t CloseButtonWidth = 75;
    static constexpr int32_t PanelMargin = 6;

    explicit TXAboutFrm(TComponent* owner = nullptr);

    // Title and captions from the language tables.
    void Localize() override;
    // Takes a TXAboutDialogOptions (anything else, or null, is ignored).
    void ReadOptions(TPersistent* options) override;

    // The title font (the message font at 10 points, bold) and the font of
    // the version line (the message font one point smaller).
    [[nodiscard]] static QFont TitleFont();
    [[nodiscard]] static QFont VersionFont();

    TXAboutProductFrm* ProductFrame;
    QWidget* ActionPanel;
    QPushButton* UpdatesBtn;
    QPushButton* CloseBtn;

private:
    void CreateActionPanel();
    void WriteDefaultProductText();
    // Client height = product frame + ActionPanel, client width as given.
    void FitClientArea(int32_t width);
    void UpdatesBtnClick();
    void CloseBtnClick();
    void ProductLinkClick(const std::string& target);
};

class TXAboutDialog : public TXDialog<TXAboutDialogOptions, TXDialogData, TXAboutFrm> {
    X_CLASS(TXAboutDialog, TXDialog)
public:
    using TXDialog::TXDialog;

    // The About options and an empty TXDialogData.
    void Initialize() override;

protected:
    void LanguageChanged() override;
};

// The application's title (the application object's, else Qt's display
// name) and the program's version (the application object's version text,
// else the build's).
[[nodiscard]] std::string AboutApplicationTitle();
[[nodiscard]] std::string AboutProgramVersion();
