/*
 * Builds and runs the shredder's Options dialog: a fixed-size form holding a group of three
 * exclusive shredding-method radio buttons, each followed by an indented explanation, then a
 * verify check box with its own explanation, then an OK/Cancel strip along the bottom. Every
 * control is placed by fixed geometry computed from the design client size and the constants
 * below, with vertical layouts filling the method box and the verify area. RunOptionsDialog loads
 * the ini's ShredLevel and Verify into the controls and shows the form modally. Only on OK does it
 * write both values back and save the ini through the application wizard.
 */
#include "Shred.Dlgs.Options.h"

#include "Shred.Ini.h"
#include "XAppW.h"
#include "XCommandFr.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Gap between the form's edge and each box; it is also the verify area's inner left and right
// margin.
constexpr int32_t Margin = 6;
constexpr int32_t ExplanationIndent = 16;
constexpr int32_t ButtonWidth = 75;
constexpr int32_t ButtonHeight = 25;
constexpr int32_t ButtonGap = 6;
constexpr int32_t StripRightMargin = 8;
// The verify area's top is derived from this height, so changing it moves everything below the
// method box.
constexpr int32_t MethodBoxHeight = 270;
constexpr int32_t VerifyGap = 4;

} // namespace

TShredOptionsFrm::TShredOptionsFrm(TComponent* owner) : TXCustomForm(owner) {
    setObjectName(QStringLiteral("ShredOptionsFrm"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("Options"));
    setFont(FormDesignFont());
    // All geometry below is computed from these two design sizes, so the form must stay exactly
    // this size for the controls to fit.
    setFixedSize(DesignClientWidth, DesignClientHeight);
    // Order matters: the verify area is placed below the method box, and the button strip takes
    // the bottom ButtonStripHeight rows that the verify area leaves free.
    CreateMethodBox();
    CreateVerifyBox();
    CreateButtonStrip();
    CenterOnScreen();
}

void TShredOptionsFrm::CreateMethodBox() {
    MethodBox = new QGroupBox(QStringLiteral("Shredding Method"), this);
    MethodBox->setObjectName(QStringLiteral("MethodBox"));
    MethodBox->setGeometry(Margin, Margin, DesignClientWidth - 2 * Margin, MethodBoxHeight);
    // The layout must exist before AddMethod runs, because AddMethod fetches it back through
    // MethodBox->layout().
    auto* layout = new QVBoxLayout(MethodBox);
    BasicBtn = AddMethod("BasicBtn", "Basic (Fast)",
                         "Good enough for most needs. Can't be recovered without the use of "
                         "specialized hardware tools and lots of time and effort.");
    ImprovedBtn = AddMethod("ImprovedBtn", "Improved (Slower)",
                            "Probably can still be at least partially recovered by sophisticated "
                            "(expensive) hardware tools by skilled professionals.");
    ThoroughBtn = AddMethod(
        "ThoroughBtn", "Thorough (Slow)",
        "Files shredded by this method most likely can't be recovered using available "
        "technology. However, as technology improves, tools that can recover those files may "
        "eventually become available. If you need this kind of safety you should probably think "
        "about melting down your discs in a furnace!");
    // The trailing stretch keeps the three button/label pairs packed at the top of the box instead
    // of spread over its 270 rows.
    layout->addStretch();
}

void TShredOptionsFrm::CreateVerifyBox() {
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("VerifyArea"));
    // Here top = 6 + 270 + 4 = 280, and the area's height runs from there down to the button
    // strip.
    const int32_t top = Margin + MethodBoxHeight + VerifyGap;
    area->setGeometry(Margin, top, DesignClientWidth - 2 * Margin,
                      DesignClientHeight - ButtonStripHeight - top);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(Margin, 0, Margin, 0);
    layout->setSpacing(0);
    VerifyBox = new QCheckBox(QStringLiteral("Verify after shredding"), area);
    VerifyBox->setObjectName(QStringLiteral("VerifyBox"));
    VerifyText = new QLabel(QStringLiteral("Reads each file back from the disk and keeps it if "
                                           "it does not hold zeros. Takes about one pass longer."),
                            area);
    VerifyText->setObjectName(QStringLiteral("VerifyBoxText"));
    VerifyText->setWordWrap(true);
    VerifyText->setContentsMargins(ExplanationIndent, 0, 0, 0);
    layout->addWidget(VerifyBox);
    layout->addWidget(VerifyText);
    layout->addStretch();
    layout->activate(); // placed now, as the fixed-size form's other controls are
}

QRadioButton* TShredOptionsFrm::AddMethod(const char* name, const char* caption,
                                          const char* explanation) {
    // The static_cast holds only because CreateMethodBox installed a QVBoxLayout before calling
    // this.
    auto* layout = static_cast<QVBoxLayout*>(MethodBox->layout());
    auto* button = new QRadioButton(QString::fromUtf8(caption), MethodBox);
    button->setObjectName(QString::fromUtf8(name));
    auto* label = new QLabel(QString::fromUtf8(explanation), MethodBox);
    label->setObjectName(QString::fromUtf8(name) + QStringLiteral("Text"));
    label->setWordWrap(true);
    // The explanation reads as part of its button, one step further in.
    label->setContentsMargins(ExplanationIndent, 0, 0, 0);
    layout->addWidget(button);
    layout->addWidget(label);
    return button;
}

void TShredOptionsFrm::CreateButtonStrip() {
    ButtonStrip = new QWidget(this);
    ButtonStrip->setObjectName(QStringLiteral("ButtonStrip"));
    ButtonStrip->setGeometry(0, DesignClientHeight - ButtonStripHeight, DesignClientWidth,
                             ButtonStripHeight);
    // Centres the buttons vertically in the strip; for instance, a strip 41 high gives (41 - 25) /
    // 2 = 8.
    const int32_t top = (ButtonStripHeight - ButtonHeight) / 2;
    // Cancel's right edge sits 8 from the form's right edge and OK sits 6 to its left, so with
    // width W Cancel starts at W - 83 and OK at W - 164.
    const int32_t cancelLeft = DesignClientWidth - StripRightMargin - ButtonWidth;
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), ButtonStrip);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(cancelLeft, top, ButtonWidth, ButtonHeight);
    OKBtn = new QPushButton(QStringLiteral("OK"), ButtonStrip);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(cancelLeft - ButtonGap - ButtonWidth, top, ButtonWidth, ButtonHeight);
    // OK comes first in the tab order, as it stands first on screen.
    setTabOrder(OKBtn, CancelBtn);
    // Each button ends the modal run with its own result, which RunOptionsDialog compares with
    // mrOk.
    BindModalResult(OKBtn, mrOk);
    BindModalResult(CancelBtn, mrCancel);
    SetCancelButton(CancelBtn);
    // Enter confirms the choice, as OK is the dialog's default button.
    SetDefaultButton(OKBtn);
}

// Returns true only after OK; Cancel or closing the dialog leaves ini untouched.
bool RunOptionsDialog(TShredOptionsFrm& form, TXShredIni& ini) {
    // The buttons are exclusive: checking one clears the other two.
    switch (ini.ShredLevel()) {
    case 1:
        form.ImprovedBtn->setChecked(true);
        break;
    case 2:
        form.ThoroughBtn->setChecked(true);
        break;
    // Any stored level other than 1 or 2, including values out of range, shows as Basic and is
    // written back as 0 if OK is pressed.
    default:
        form.BasicBtn->setChecked(true);
        break;
    }
    form.VerifyBox->setChecked(ini.Verify());
    if (form.ShowModal() != mrOk)
        return false;
    // Starts at Basic and stays there unless one of the other two buttons is checked, so only 0, 1
    // or 2 ever reaches SetShredLevel.
    int32_t level = 0;
    if (form.ImprovedBtn->isChecked())
        level = 1;
    else if (form.ThoroughBtn->isChecked())
        level = 2;
    ini.SetShredLevel(level);
    ini.SetVerify(form.VerifyBox->isChecked());
    // Saved even when nothing changed: every OK reaches the disk.
    if (TXAppWizard* wizard = AppWizard())
        wizard->SaveIni();
    return true;
}
