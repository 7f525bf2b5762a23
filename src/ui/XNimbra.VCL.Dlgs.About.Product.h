#pragma once
// TXAboutProductFrm: the upper part of the About dialog, where the program's
// icon and its product text are shown.
//
// A frame of 360 x 80 design pixels, at least 80 high, with inner margins of
// 6 on the left, top and right and 3 at the bottom. The framed group box
// GroupBox1 fills it; in it ProgramIcon, a 32 x 32 picture at (12, 20), and
// the text that ProductComposer writes from (66, 15). Built scaled to the
// screen (TXCustomFrame::ScaleToScreen), the icon is 48 x 48 on a screen of
// more than 96 pixels per inch and the composer starts at the scaled point.
//
// The composer's Finish sets the frame's height, since GroupBox1 fills the
// frame: the frame grows with the text and never goes below its minimum.
//
// Ownership: a frame (QWidget) of its Qt parent; the composer is the
// frame's and its labels are GroupBox1's children. Main thread only.

#include "XNimbra.VCL.Composer.h"
#include "XNimbra.VCL.Frames.h"

#include <cstdint>

class QGroupBox;
class QLabel;

class TXAboutProductFrm : public TXCustomFrame {
    X_CLASS(TXAboutProductFrm, TXCustomFrame)
    Q_OBJECT
public:
    static constexpr int32_t DesignWidth = 360;
    static constexpr int32_t DesignHeight = 80;
    static constexpr int32_t IconSize = 32;
    static constexpr int32_t LargeIconSize = 48;

    // Builds the frame; scaled: scaled to the screen.
    explicit TXAboutProductFrm(QWidget* parent, bool scaled = true);

    // Shows picture as the program's icon (null: none).
    void SetProgramIcon(const QPixmap& picture);

    QGroupBox* GroupBox1;
    QLabel* ProgramIcon;
    TXComposer ProductComposer;
};
