#pragma once
// TXComposer: writes short formatted texts (a title, a version line, a notice
// with a link) into a host widget as a flow of labels, row by row, the way
// the About dialog shows its product text.
//
// The composer keeps a start point, a pen and the widest pen position
// (Extent). Begin picks the host and the start point and puts the pen there;
// each item is a label in its own font placed with its top-left corner at
// the pen, which then moves right by the label's width; a new line puts the
// pen back to the start column and moves it down (15 scaled pixels, or 1, 5,
// 8 or 20 scaled, or any number of pixels as given). Scaled means by the
// screen's pixels per inch / 96 (Scaled, XCommandFr.h).
//
// Finish makes the host's chain tall enough for the text: going up from the
// host while the widget is aligned to fill its parent (TXAlign::alClient,
// XNimbra.VCL.Frames.h), the widgets' tops are added up; the first widget
// that is not so aligned gets as its height that sum plus the pen's vertical
// position (its size constraints still apply).
//
// Link labels report a left click with their target through OnLinkClick;
// without a handler a click does nothing.
//
// Ownership: the items are labels whose Qt parent is the host; the composer
// deletes them on Begin, Reset and its own destruction (those the host has
// not deleted already). The host is not owned. Main thread only.

#include "Platform.Classes.h"
#include "Platform.Methods.h"

#include <QFont>
#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QMouseEvent;
class QWidget;

// A label that stands for a target (a web address, a file): it is drawn as a
// link and a left click emits Clicked with the target.
class TXLinkLabel : public QLabel {
    Q_OBJECT
public:
    TXLinkLabel(const QString& text, std::string target, QWidget* parent);

    [[nodiscard]] const std::string& Target() const noexcept { return FTarget; }

signals:
    void Clicked(const std::string& target);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::string FTarget;
};

// A click on a link label: the link's target.
using TXLinkClickEvent = TMethod<void(const std::string&)>;

class TXComposer : public TObject {
    X_CLASS(TXComposer, TObject)
public:
    TXComposer() = default;
    TXComposer(const TXComposer&) = delete;
    TXComposer& operator=(const TXComposer&) = delete;
    ~TXComposer() override;

    // Clears the items and starts writing at start in host.
    void Begin(QWidget* host, QPoint start);
    // Clears the items and puts the pen back to the start point.
    void Reset();

    // A label of text in font at the pen; the pen moves right by its width.
    // Without a host nothing is added and null is answered.
    QLabel* AddLabel(const QString& text, const QFont& font);
    // The same for a link label that stands for target.
    TXLinkLabel* AddLink(const QString& text, const std::string& target, const QFont& font);

    // A new line 15 scaled pixels down.
    void NewLine();
    // A new line 1, 5, 8 or 20 scaled pixels down.
    void NewLine1();
    void NewLine5();
    void NewLine8();
    void NewLine20();
    // A new line pixels down (not scaled).
    void NewLineBy(int32_t pixels);

    // Sets the height of the host's chain (see the class comment). Nothing
    // without a host.
    void Finish();

    [[nodiscard]] QWidget* Host() const noexcept { return FHost.data(); }
    [[nodiscard]] QPoint Start() const noexcept { return FStart; }
    [[nodiscard]] QPoint Pen() const noexcept { return FPen; }
    // The widest pen position reached since the items were last cleared.
    [[nodiscard]] int32_t Extent() const noexcept { return FExtent; }
    // The items still alive, in the order added.
    [[nodiscard]] std::vector<QLabel*> Items() const;

    TXLinkClickEvent OnLinkClick;

private:
    void Place(QLabel* label, const QFont& font);
    void ClearItems();
    void LinkClicked(const std::string& target);

    QPointer<QWidget> FHost;
    QPoint FStart;
    QPoint FPen;
    int32_t FExtent = 0;
    std::vector<QPointer<QLabel>> FItems;
};
