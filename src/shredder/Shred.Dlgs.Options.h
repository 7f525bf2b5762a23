#pragma once
// TShredOptionsFrm: the Options dialog, where the user picks the shredding
// method. A fixed-size window of 414 x 352 client pixels, centred on the
// screen, in the design font: the group box "Shredding Method" (6-pixel
// margins left, top and right, 270 pixels high) with the radio buttons
// BasicBtn, ImprovedBtn and ThoroughBtn, each followed by its word-wrapped
// explanation indented 16 pixels further; under the group the check box
// VerifyBox "Verify after shredding" with one line on what it costs; below
// them a 32-pixel strip with OKBtn (result 1) and CancelBtn (result 2, also
// Esc) at its right.
//
// The dialog has no logic of its own: RunOptionsDialog sets it up from the
// settings, runs it and stores the choice.
//
// Ownership: a form (TXCustomForm); its controls are its Qt children. Build
// it with XCreate<TShredOptionsFrm>(owner). Main thread only.

#include "XForms.Form.h"

#include <cstdint>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;
class TXShredIni;

class TShredOptionsFrm : public TXCustomForm {
    X_CLASS(TShredOptionsFrm, TXCustomForm)
public:
    static constexpr int32_t DesignClientWidth = 414;
    static constexpr int32_t DesignClientHeight = 352;
    static constexpr int32_t ButtonStripHeight = 32;

    explicit TShredOptionsFrm(TComponent* owner = nullptr);

    QGroupBox* MethodBox;
    QRadioButton* BasicBtn;
    QRadioButton* ImprovedBtn;
    QRadioButton* ThoroughBtn;
    QCheckBox* VerifyBox;
    QLabel* VerifyText;
    QWidget* ButtonStrip;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

private:
    void CreateMethodBox();
    void CreateVerifyBox();
    void CreateButtonStrip();
    // Adds a radio button and its explanation below it to the group box's
    // layout.
    QRadioButton* AddMethod(const char* name, const char* caption, const char* explanation);
};

// The main window's Options command: checks the radio button of
// ini.ShredLevel (1 Improved, 2 Thorough, any other value Basic) and the
// check box by ini.Verify, and runs the dialog modally. OK stores the choice
// (0 Basic, 1 Improved, 2 Thorough, and Verify) and has the application
// wizard save the settings, changed or not (without a wizard nothing is
// saved); any other end stores nothing. Answers whether the choice was
// stored.
bool RunOptionsDialog(TShredOptionsFrm& form, TXShredIni& ini);
