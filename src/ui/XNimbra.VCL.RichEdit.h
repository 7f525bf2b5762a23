#pragma once
// TXRichEdit: the read-only rich text viewer with clickable links that the
// help and licence dialog shows its document in.
//
// Content: LoadFromStream replaces what is shown with the bytes from the
// stream's position to its end, read as RTF (through the platform's RTF
// reader) when they begin with "{\rtf", else as UTF-8 plain text. Clear
// empties the viewer. The control never changes the stream otherwise.
//
// Links: the anchors of the document (RTF hyperlink fields) and, found after
// every load, the runs of text that look like addresses: http://, https://,
// ftp://, file://, mailto: and host names that begin with "www.". A found
// address is its own target; punctuation that ends a sentence is no part of
// it. Links show underlined in the palette's link colour, and the mouse
// pointer is a pointing hand over them.
//
// A click on a link (press and release of one button over the same link)
// emits URLClick with the link's target and the button, for the left, right
// and middle buttons alike; what a button means is the receiver's affair.
// The control never opens a link itself. A right click on a link shows no
// context menu; elsewhere the usual Copy / Select All menu shows.
//
// The user can select and copy but not edit; Tab moves the focus on.
//
// Main thread only.

#include "Platform.Streams.h"

#include <QString>
#include <QTextEdit>

class TXRichEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit TXRichEdit(QWidget* parent = nullptr);

    // Loads from the stream's current position to its end: RTF when the
    // bytes start with "{\rtf", otherwise plain UTF-8 text. Replaces what
    // was shown.
    void LoadFromStream(TStream& stream);
    void Clear();

signals:
    // A click on a link (RTF hyperlink field or a URL found in the text).
    void URLClick(const QString& url, Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Makes the addresses found in the text links and shows all links as
    // links.
    void MarkLinks();
    void ShowLinksAsLinks();
    // The link target under a point of the viewport, or empty.
    [[nodiscard]] QString LinkAt(const QPoint& point) const;

    // The link a button went down on, until that button comes up.
    QString FPressedLink;
    Qt::MouseButton FPressedButton = Qt::NoButton;
};
