#include "XNimbra.VCL.RichEdit.h"

#include "Platform.CodePage.h"
#include "Platform.RichText.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

std::string ReadToEnd(TStream& stream) {
    std::string bytes;
    std::array<char, 64 * 1024> chunk{};
    for (;;) {
        const int32_t count = stream.Read(chunk.data(), static_cast<int32_t>(chunk.size()));
        if (count <= 0)
            break;
        bytes.append(chunk.data(), static_cast<size_t>(count));
    }
    return bytes;
}

// An address begins with one of the schemes, or with "www." at the start of
// a word, and runs to the next blank, quote or angle bracket.
const QRegularExpression& AddressPattern() {
    static const QRegularExpression pattern(
        QStringLiteral(R"((?<![\w@.\-/])((?:https?|ftp|file)://|mailto:|www\.)[^\s<>"\x{00A0}]+)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// The length of the address in candidate: punctuation that ends a sentence
// is dropped from its end, and so is a closing bracket that opens nowhere
// in it ("(see http://a.org/x)" links "http://a.org/x").
qsizetype AddressLength(QStringView candidate) {
    static constexpr std::array<std::pair<char16_t, char16_t>, 3> Brackets = {
        {{u'(', u')'}, {u'[', u']'}, {u'{', u'}'}}};
    qsizetype length = candidate.size();
    while (length > 0) {
        const QChar last = candidate[length - 1];
        if (QStringView(u".,;:!?'").contains(last)) {
            --length;
            continue;
        }
        bool unmatched = false;
        for (const auto& [open, close] : Brackets)
            if (last == close) {
                const QStringView text = candidate.left(length);
                unmatched = text.count(QChar(open)) < text.count(QChar(close));
            }
        if (!unmatched)
            break;
        --length;
    }
    return length;
}

bool OverlapsAnchor(const QTextBlock& block, qsizetype start, qsizetype length) {
    const qsizetype begin = block.position() + start;
    const qsizetype end = begin + length;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.charFormat().isAnchor() && fragment.position() < end &&
            fragment.position() + fragment.length() > begin)
            return true;
    }
    return false;
}

} // namespace

TXRichEdit::TXRichEdit(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Nothing can be typed, so Tab is left to move the focus.
    setTabChangesFocus(true);
    setUndoRedoEnabled(false);
    // The pointer changes over links without a button held.
    viewport()->setMouseTracking(true);
}

void TXRichEdit::LoadFromStream(TStream& stream) {
    std::string bytes = ReadToEnd(stream);
    if (IsRtf(bytes)) {
        ReadRtf(bytes, *document());
    } else {
        if (std::string_view(bytes).substr(0, Utf8Bom.size()) == Utf8Bom)
            bytes.erase(0, Utf8Bom.size());
        // Inserted with a fresh format: setPlainText would carry over the
        // format at the old cursor, a link's among them.
        document()->clear();
        QTextCursor(document())
            .insertText(QString::fromStdString(DecodeUtf8(bytes)), QTextCharFormat());
    }
    MarkLinks();
    moveCursor(QTextCursor::Start);
}

void TXRichEdit::Clear() {
    document()->clear();
    setCurrentCharFormat(QTextCharFormat());
    FPressedLink.clear();
    FPressedButton = Qt::NoButton;
}

void TXRichEdit::MarkLinks() {
    QTextDocument& doc = *document();
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        for (auto matches = AddressPattern().globalMatch(text); matches.hasNext();) {
            const QRegularExpressionMatch match = matches.next();
            const qsizetype start = match.capturedStart();
            const qsizetype length = AddressLength(match.capturedView());
            const qsizetype prefix = match.capturedLength(1);
            // "www." must be followed by a host name, and a scheme by
            // something at all.
            if (length <= prefix || (prefix == 4 && !text[start + prefix].isLetterOrNumber()))
                continue;
            // The hyperlink fields of the document keep their targets.
            if (OverlapsAnchor(block, start, length))
                continue;
            QTextCharFormat link;
            link.setAnchor(true);
            link.setAnchorHref(text.mid(start, length));
            cursor.setPosition(block.position() + static_cast<int>(start));
            cursor.setPosition(block.position() + static_cast<int>(start + length),
                               QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(link);
        }
    }
    cursor.endEditBlock();
    ShowLinksAsLinks();
}

void TXRichEdit::ShowLinksAsLinks() {
    QTextDocument& doc = *document();
    // Gathered first: formatting splits the fragments being walked.
    std::vector<std::pair<int, int>> links;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                links.emplace_back(it.fragment().position(), it.fragment().length());
    QTextCharFormat look;
    look.setFontUnderline(true);
    look.setForeground(palette().color(QPalette::Link));
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    for (const auto& [position, length] : links) {
        cursor.setPosition(position);
        cursor.setPosition(position + length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(look);
    }
    cursor.endEditBlock();
}

QString TXRichEdit::LinkAt(const QPoint& point) const {
    return anchorAt(point);
}

void TXRichEdit::mousePressEvent(QMouseEvent* event) {
    const QString link = LinkAt(event->position().toPoint());
    if (FPressedButton == Qt::NoButton && !link.isEmpty()) {
        FPressedLink = link;
        FPressedButton = event->button();
    }
    QTextEdit::mousePressEvent(event);
    if (!link.isEmpty())
        event->accept();
}

void TXRichEdit::mouseReleaseEvent(QMouseEvent* event) {
    const Qt::MouseButton button = event->button();
    QString clicked;
    if (button == FPressedButton) {
        if (LinkAt(event->position().toPoint()) == FPressedLink)
            clicked = std::exchange(FPressedLink, QString());
        FPressedLink.clear();
        FPressedButton = Qt::NoButton;
    }
    QTextEdit::mouseReleaseEvent(event);
    if (clicked.isEmpty())
        return;
    event->accept();
    // Last: the receiver may show a window, or even free this control.
    emit URLClick(clicked, button);
}

void TXRichEdit::mouseMoveEvent(QMouseEvent* event) {
    QTextEdit::mouseMoveEvent(event);
    viewport()->setCursor(LinkAt(event->position().toPoint()).isEmpty() ? Qt::IBeamCursor
                                                                        : Qt::PointingHandCursor);
}

void TXRichEdit::contextMenuEvent(QContextMenuEvent* event) {
    // A right click on a link is the link's.
    if (!LinkAt(event->pos()).isEmpty()) {
        event->accept();
        return;
    }
    QTextEdit::contextMenuEvent(event);
}
