#include "XNimbra.VCL.Frames.h"

#include "XCommandFr.h"

#include <QRect>
#include <QResizeEvent>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t DesignPixelsPerInch = 96;
// The widget property that holds a child's alignment.
constexpr const char* AlignProperty = "XAlign";

int32_t ScaleValue(int32_t n, int32_t fromPpi, int32_t toPpi) {
    return static_cast<int32_t>(std::lround(static_cast<double>(n) * toPpi / fromPpi));
}

QRect ScaleRect(const QRect& r, int32_t fromPpi, int32_t toPpi) {
    return {ScaleValue(r.x(), fromPpi, toPpi), ScaleValue(r.y(), fromPpi, toPpi),
            ScaleValue(r.width(), fromPpi, toPpi), ScaleValue(r.height(), fromPpi, toPpi)};
}

// A limit of QWIDGETSIZE_MAX means "no limit" and stays so.
int32_t ScaleLimit(int32_t n, int32_t fromPpi, int32_t toPpi) {
    return n >= QWIDGETSIZE_MAX ? n : ScaleValue(n, fromPpi, toPpi);
}

void ScaleConstraints(QWidget* widget, int32_t fromPpi, int32_t toPpi) {
    const QSize minimum = widget->minimumSize();
    const QSize maximum = widget->maximumSize();
    widget->setMinimumSize(ScaleValue(minimum.width(), fromPpi, toPpi),
                           ScaleValue(minimum.height(), fromPpi, toPpi));
    widget->setMaximumSize(ScaleLimit(maximum.width(), fromPpi, toPpi),
                           ScaleLimit(maximum.height(), fromPpi, toPpi));
}

// Every widget inside parent, at any depth, keeps its place relative to the
// others: geometry and constraints are scaled alike.
void ScaleDescendants(QWidget* parent, int32_t fromPpi, int32_t toPpi) {
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow())
            continue;
        // Read first: new constraints may move the geometry already.
        const QRect before = child->geometry();
        ScaleConstraints(child, fromPpi, toPpi);
        child->setGeometry(ScaleRect(before, fromPpi, toPpi));
        ScaleDescendants(child, fromPpi, toPpi);
    }
}

} // namespace

void SetAlign(QWidget* widget, TXAlign align) {
    if (widget != nullptr)
        widget->setProperty(AlignProperty, static_cast<int>(align));
}

TXAlign AlignOf(const QWidget* widget) {
    if (widget == nullptr)
        return TXAlign::alNone;
    const QVariant value = widget->property(AlignProperty);
    return value.isValid() ? static_cast<TXAlign>(value.toInt()) : TXAlign::alNone;
}

void RealignChildren(QWidget* parent, const QMargins& padding) {
    if (parent == nullptr)
        return;
    QRect area = parent->rect().marginsRemoved(padding);
    const auto children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // The platform's order: the top row first, then the bottom row, then
    // whatever is left goes to the filling child.
    for (QWidget* child : children)
        if (!child->isHidden() && AlignOf(child) == TXAlign::alTop) {
            child->setGeometry(area.left(), area.top(), area.width(), child->height());
            area.setTop(area.top() + child->height());
        }
    for (QWidget* child : children)
        if (!child->isHidden() && AlignOf(child) == TXAlign::alBottom) {
            child->setGeometry(area.left(), area.bottom() + 1 - child->height(), area.width(),
                               child->height());
            area.setBottom(area.bottom() - child->height());
        }
    for (QWidget* child : children)
        if (!child->isHidden() && AlignOf(child) == TXAlign::alClient)
            child->setGeometry(area.left(), area.top(), area.width(), std::max(0, area.height()));
}

TXCustomFrame::TXCustomFrame(QWidget* parent, QSize designSize)
    : QFrame(parent), FDesignSize(designSize), FPixelsPerInch(DesignPixelsPerInch) {
    setFrameShape(QFrame::NoFrame);
    resize(designSize);
}

void TXCustomFrame::ScaleBy(int32_t ppi) {
    if (ppi <= 0 || ppi == FPixelsPerInch)
        return;
    const int32_t from = FPixelsPerInch;
    FPixelsPerInch = ppi;
    FPadding =
        QMargins(ScaleValue(FPadding.left(), from, ppi), ScaleValue(FPadding.top(), from, ppi),
                 ScaleValue(FPadding.right(), from, ppi), ScaleValue(FPadding.bottom(), from, ppi));
    // The size before the constraints change: a larger minimum would grow
    // the frame first and be scaled twice.
    const QSize before = size();
    ScaleDescendants(this, from, ppi);
    ScaleConstraints(this, from, ppi);
    resize(ScaleValue(before.width(), from, ppi), ScaleValue(before.height(), from, ppi));
    Realign();
}

void TXCustomFrame::ScaleToScreen() {
    ScaleBy(ScreenPixelsPerInch());
}

void TXCustomFrame::SetPadding(const QMargins& padding) {
    FPadding = padding;
    Realign();
}

void TXCustomFrame::Realign() {
    RealignChildren(this, FPadding);
}

void TXCustomFrame::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    Realign();
}
