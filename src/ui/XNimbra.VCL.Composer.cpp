/*
 * Lays out a product text as a flow of labels and link labels inside a host widget, row by row.
 * Begin and Reset delete the earlier items and put the pen at the start point. AddLabel and
 * AddLink both go through Place, which moves the pen right and widens Extent. The NewLine calls
 * return the pen to the start column lower down, and Finish sets the height of the host's chain
 * from the pen's final row.
 */
#include "XNimbra.VCL.Composer.h"

#include "XCommandFr.h"
#include "XNimbra.VCL.Frames.h"

#include <QMouseEvent>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <utility>

// --- TXLinkLabel ------------------------------------------------------------------------

TXLinkLabel::TXLinkLabel(const QString& text, std::string target, QWidget* parent)
    : QLabel(parent), FTarget(std::move(target)) {
    // The text is shown as it is: a maker's name with "<" is no markup.
    setTextFormat(Qt::PlainText);
    setText(text);
    setCursor(Qt::PointingHandCursor);
    // The text colour becomes the palette's link colour, so a plain-text label still looks like a
    // link.
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, colours.color(QPalette::Link));
    setPalette(colours);
}

void TXLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // A press that ends outside the label is a change of mind, not a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked(FTarget);
}

// --- TXComposer -------------------------------------------------------------------------

TXComposer::~TXComposer() {
    ClearItems();
}

void TXComposer::ClearItems() {
    // QPointer is null for items the host already deleted, and deleting null does nothing.
    for (const QPointer<QLabel>& item : FItems)
        delete item.data();
    FItems.clear();
}

void TXComposer::Begin(QWidget* host, QPoint start) {
    ClearItems();
    FHost = host;
    FStart = start;
    FPen = start;
    FExtent = start.x();
}

void TXComposer::Reset() {
    ClearItems();
    FPen = FStart;
    FExtent = FStart.x();
}

void TXComposer::Place(QLabel* label, const QFont& font) {
    label->setFont(font);
    // adjustSize comes first so that width() is the text's real width when the pen advances.
    label->adjustSize();
    label->move(FPen);
    label->show();
    FItems.emplace_back(label);
    // Example: pen at (10, 20) and a label 50 wide leave the pen at (60, 20); Extent becomes 60 if
    // it was smaller.
    FPen.rx() += label->width();
    FExtent = std::max(FExtent, FPen.x());
}

QLabel* TXComposer::AddLabel(const QString& text, const QFont& font) {
    if (FHost.isNull())
        return nullptr;
    auto* label = new QLabel(FHost.data());
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    Place(label, font);
    return label;
}

TXLinkLabel* TXComposer::AddLink(const QString& text, const std::string& target,
                                 const QFont& font) {
    if (FHost.isNull())
        return nullptr;
    auto* link = new TXLinkLabel(text, target, FHost.data());
    QFont linkFont = font;
    linkFont.setUnderline(true);
    Place(link, linkFont);
    // The link is the connection's context, so the connection ends when the label is deleted.
    QObject::connect(link, &TXLinkLabel::Clicked, link,
                     [this](const std::string& clicked) { LinkClicked(clicked); });
    return link;
}

void TXComposer::LinkClicked(const std::string& target) {
    if (OnLinkClick)
        OnLinkClick(target);
}

void TXComposer::NewLineBy(int32_t pixels) {
    FPen = QPoint(FStart.x(), FPen.y() + pixels);
}

void TXComposer::NewLine() {
    NewLineBy(Scaled(15));
}

void TXComposer::NewLine1() {
    NewLineBy(Scaled(1));
}

void TXComposer::NewLine5() {
    NewLineBy(Scaled(5));
}

void TXComposer::NewLine8() {
    NewLineBy(Scaled(8));
}

void TXComposer::NewLine20() {
    NewLineBy(Scaled(20));
}

void TXComposer::Finish() {
    QWidget* widget = FHost.data();
    int32_t tops = 0;
    // Example: a client-aligned host at y 8 inside a parent that is not client-aligned gives tops
    // = 8, and that parent's height becomes 8 plus the pen's y.
    while (widget != nullptr && !widget->isWindow() && AlignOf(widget) == TXAlign::alClient) {
        tops += widget->y();
        widget = widget->parentWidget();
    }
    if (widget != nullptr)
        widget->resize(widget->width(), tops + FPen.y());
}

// Items the host has already deleted are skipped.
std::vector<QLabel*> TXComposer::Items() const {
    std::vector<QLabel*> items;
    for (const QPointer<QLabel>& item : FItems)
        if (!item.isNull())
            items.push_back(item.data());
    return items;
}
