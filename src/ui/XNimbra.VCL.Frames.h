#pragma once
// TXCustomFrame: the base of the framework's frames, the reusable panels that
// dialogs put inside their forms (the About dialog's product frame, for one).
//
// A frame is laid out in design pixels, at 96 pixels per inch, and scaled
// once to the screen (ScaleToScreen): its size, its size constraints, its
// padding and the geometry of every widget inside it are multiplied by the
// screen's pixels per inch / 96 (ScreenPixelsPerInch, XCommandFr.h). Fonts
// are left alone: point sizes already follow the screen.
//
// Alignment: a child widget may be given an alignment (SetAlign). Realign
// places the aligned children of a widget the way the original platform
// does: inside the parent's rectangle less its padding, top-aligned children
// are stacked from the top (full width, own height), bottom-aligned ones from
// the bottom, and the one aligned to fill takes what is left. A frame
// realigns its children whenever it is resized. Other children keep the
// geometry they were given. Hidden children take no room.
//
// Ownership: a QWidget; it belongs to its Qt parent. Main thread only.

#include "Platform.Classes.h"

#include <QFrame>
#include <QMargins>
#include <QSize>

#include <cstdint>

class QWidget;

// How a child widget is placed by Realign.
enum class TXAlign : uint8_t { alNone, alTop, alBottom, alClient };

// Gives widget an alignment in its parent (kept as a property of the widget).
void SetAlign(QWidget* widget, TXAlign align);
// The alignment SetAlign gave widget; alNone when it had none.
[[nodiscard]] TXAlign AlignOf(const QWidget* widget);
// Places parent's aligned children (see the unit comment) within parent's
// rectangle less padding.
void RealignChildren(QWidget* parent, const QMargins& padding = {});

class TXCustomFrame : public QFrame, public TObject {
    X_CLASS(TXCustomFrame, TObject)
    Q_OBJECT
public:
    // A frame of designSize design pixels (not scaled yet).
    TXCustomFrame(QWidget* parent, QSize designSize);

    [[nodiscard]] QSize DesignSize() const noexcept { return FDesignSize; }
    // The pixels per inch the frame is laid out for: 96 until it is scaled.
    [[nodiscard]] int32_t PixelsPerInch() const noexcept { return FPixelsPerInch; }

    // Scales the frame from the pixels per inch it is laid out for to ppi
    // (nothing when they are the same or ppi is not positive).
    virtual void ScaleBy(int32_t ppi);
    // ScaleBy(ScreenPixelsPerInch()).
    void ScaleToScreen();

    // The inner margins that aligned children keep from the frame's edges.
    [[nodiscard]] QMargins Padding() const noexcept { return FPadding; }
    void SetPadding(const QMargins& padding);

    // Places the aligned children again (done on every resize).
    void Realign();

    // The frame's own size: what it was last given.
    [[nodiscard]] QSize sizeHint() const override { return size(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize FDesignSize;
    QMargins FPadding;
    int32_t FPixelsPerInch;
};
