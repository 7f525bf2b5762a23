// The rich text viewer: loading RTF and plain text from a stream, the links
// it finds in the text, and real mouse clicks on links.

#include "XNimbra.VCL.RichEdit.h"

#include "Platform.MemoryStreams.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The links of the document: each run of linked text with its target.
using TLinks = std::vector<std::pair<QString, QString>>;

TLinks LinksOf(const TXRichEdit& edit) {
    TLinks links;
    // Starts at -1 because fragment positions are never negative, so the first anchor always opens
    // a new entry.
    int lastEnd = -1;
    for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isAnchor())
                continue;
            const QString href = fragment.charFormat().anchorHref();
            // A link over differently formatted runs is one link.
            if (!links.empty() && links.back().second == href && fragment.position() == lastEnd)
                links.back().first += fragment.text();
            else
                links.emplace_back(fragment.text(), href);
            // Updated only for anchor fragments, so a plain fragment between two anchors leaves a
            // gap that stops them from merging.
            lastEnd = fragment.position() + fragment.length();
        }
    return links;
}

// Loads bytes through a memory stream that holds other bytes before them.
void Load(TXRichEdit& edit, std::string_view bytes, std::string_view before = "") {
    // Puts the before bytes ahead of the payload and sets the position at the payload's start.
    // LoadFromStream therefore has to read from the current position and not from the start of the
    // stream.
    TMemoryStream stream;
    stream.WriteBuffer(before.data(), static_cast<int32_t>(before.size()));
    stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream.SetPosition(static_cast<int64_t>(before.size()));
    edit.LoadFromStream(stream);
}

// Shows the edit and waits until it is exposed, so cursorRect and the mouse events work on
// laid-out geometry.
class RichEditTest : public testing::Test {
protected:
    void SetUp() override {
        Edit.resize(500, 300);
        Edit.show();
        // An ASSERT in SetUp ends the test before its body runs if the window never appears.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Edit));
    }

    // A point of the viewport in the middle of the first occurrence of text.
    QPoint PointOf(const QString& text) {
        // The check is non-fatal, so the test goes on after a miss. The point is taken in the
        // middle character of the first match: for "licence" (7 characters), offset 3 is its first
        // 'e'. x lies halfway between that character's left and right caret rectangles, and y is
        // the middle of the line.
        const QTextCursor found = Edit.document()->find(text);
        EXPECT_FALSE(found.isNull()) << text.toStdString();
        QTextCursor at(Edit.document());
        at.setPosition(found.selectionStart() + static_cast<int>(text.size()) / 2);
        const QRect left = Edit.cursorRect(at);
        at.movePosition(QTextCursor::NextCharacter);
        const QRect right = Edit.cursorRect(at);
        return {(left.x() + right.x()) / 2, left.center().y()};
    }

    void Click(const QString& text, Qt::MouseButton button) {
        // Clicks go to the viewport, not to the edit, because in a scroll area the viewport
        // receives the mouse events.
        QTest::mouseClick(Edit.viewport(), button, Qt::NoModifier, PointOf(text));
    }

    void MoveTo(const QPoint& point) {
        // A move with no buttons held. sendEvent delivers it at once, so the pointer shape is
        // already updated when MoveTo returns.
        QMouseEvent move(QEvent::MouseMove, point, Edit.viewport()->mapToGlobal(point),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Edit.viewport(), &move);
    }

    TXRichEdit Edit;
};

// Not a fixture, because Tab needs a second focusable widget after the edit. The window owns both
// widgets and the layout through their parents.
TEST(RichEditKeys, TheUserCanCopyButNotEditAndTabMovesTheFocusOn) {
    QWidget window;
    auto* edit = new TXRichEdit(&window);
    auto* next = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    layout->addWidget(next);
    window.show();
    // Key events need the focus, so the test waits for an active window rather than just an
    // exposed one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    Load(*edit, "{\\rtf1 Licence text}");
    edit->setFocus();

    QTest::keyClicks(edit, "typed");
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    // The text is unchanged after typing and Delete, which shows the viewer is read-only. Ctrl+A
    // and Ctrl+C still copy all of it.
    EXPECT_EQ(edit->toPlainText(), "Licence text");
    EXPECT_EQ(QApplication::clipboard()->text(), "Licence text");

    // Tab moves the focus on instead of inserting a tab character; the text is checked again to
    // confirm that.
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_TRUE(next->hasFocus());
    EXPECT_EQ(edit->toPlainText(), "Licence text");
}

TEST_F(RichEditTest, LoadsRtfFromTheStreamsPosition) {
    // The RTF follows "junk before" in the stream. The hex escape has to come out as the é in the
    // expected text, and the bold group keeps its weight.
    Load(Edit, "{\\rtf1\\ansi Hello {\\b world}\\par Caf\\'e9}", "junk before");
    EXPECT_EQ(Edit.toPlainText(), "Hello world\nCaf\u00E9");
    QTextCursor world = Edit.document()->find("world");
    EXPECT_EQ(world.charFormat().fontWeight(), QFont::Bold);
    // A load leaves the cursor at the start of the document.
    EXPECT_EQ(Edit.textCursor().position(), 0);

    // A second load replaces the first.
    Load(Edit, "{\\rtf1 Second}");
    EXPECT_EQ(Edit.toPlainText(), "Second");
}

TEST_F(RichEditTest, LoadsOtherBytesAsUtf8PlainText) {
    struct TCase {
        const char* Name;
        std::string Bytes;
        std::string Before;
        const char* Shown;
    };
    // Bytes that do not start with an RTF opener at the stream position load as UTF-8 text.
    // Windows line ends become single newlines, a byte order mark is dropped and an invalid byte
    // becomes U+FFFD. An opener before the position or after a leading space does not count, and
    // an empty remainder gives an empty viewer.
    const std::vector<TCase> cases = {
        {"plain", "Caf\xC3\xA9\n{\\b not bold}", "", "Caf\u00E9\n{\\b not bold}"},
        {"after other bytes", "text", "{\\rtf1 ", "text"},
        {"RTF not at the position", " {\\rtf1 x}", "", " {\\rtf1 x}"},
        {"Windows line ends", "one\r\ntwo", "", "one\ntwo"},
        {"byte order mark", "\xEF\xBB\xBFtext", "", "text"},
        {"broken UTF-8",
         "a\xFF"
         "b",
         "",
         "a\uFFFD"
         "b"},
        {"empty", "", "", ""},
        {"positioned at the end", "", "{\\rtf1 all of it}", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case first loads an RTF document, so it also checks that a plain load replaces
        // earlier rich content.
        Load(Edit, "{\\rtf1 earlier}");
        Load(Edit, c.Bytes, c.Before);
        EXPECT_EQ(Edit.toPlainText(), QString::fromUtf8(c.Shown));
        // In the first case, braces and \b in plain text must stay literal characters, not
        // formatting.
        EXPECT_FALSE(Edit.document()->find("not").charFormat().fontWeight() == QFont::Bold);
    }
}

TEST_F(RichEditTest, ClearEmptiesTheViewer) {
    // The hyperlink field makes an anchor, so the empty result also shows that Clear drops the
    // links.
    Load(Edit, "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"http://a.org\"}{\\fldrslt site}}}");
    Edit.Clear();
    EXPECT_EQ(Edit.toPlainText(), "");
    EXPECT_TRUE(LinksOf(Edit).empty());
}

TEST_F(RichEditTest, FindsAddressesInTheText) {
    struct TCase {
        const char* Text;
        TLinks Links;
    };
    const std::vector<TCase> cases = {
        {"Visit www.x.org today.", {{"www.x.org", "www.x.org"}}},
        {"Write to mailto:info@x.org, please", {{"mailto:info@x.org", "mailto:info@x.org"}}},
        {"(see http://a.org/x).", {{"http://a.org/x", "http://a.org/x"}}},
        {"http://w.org/wiki/A_(b) too", {{"http://w.org/wiki/A_(b)", "http://w.org/wiki/A_(b)"}}},
        {"ftp://f.org/file; file:///tmp/a.txt!",
         {{"ftp://f.org/file", "ftp://f.org/file"}, {"file:///tmp/a.txt", "file:///tmp/a.txt"}}},
        {"HTTPS://X.ORG/?q=1&r=2?", {{"HTTPS://X.ORG/?q=1&r=2", "HTTPS://X.ORG/?q=1&r=2"}}},
        {"\"https://q.org/a\" <https://r.org>",
         {{"https://q.org/a", "https://q.org/a"}, {"https://r.org", "https://r.org"}}},
        {"line one www.a.org\nwww.b.org line two",
         {{"www.a.org", "www.a.org"}, {"www.b.org", "www.b.org"}}},
        {"awww.x.org, user@www.x.org, www. alone, www.-x, http:// nothing, gopher://x.org", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        Load(Edit, c.Text);
        EXPECT_EQ(LinksOf(Edit), c.Links);
    }
}

TEST_F(RichEditTest, HyperlinkFieldsKeepTheirTargets) {
    Load(Edit, "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"http://target.org\"}{\\fldrslt "
               "www.shown.org}} and {\\b www.}free.org\\line next}");
    const TLinks expected = {{"www.shown.org", "http://target.org"},
                             {"www.free.org", "www.free.org"}};
    EXPECT_EQ(LinksOf(Edit), expected);
    // Links look like links.
    const QTextCharFormat shown = Edit.document()->find("shown").charFormat();
    // Links are drawn underlined in the palette's link colour.
    EXPECT_TRUE(shown.fontUnderline());
    EXPECT_EQ(shown.foreground().color(), Edit.palette().color(QPalette::Link));
}

TEST_F(RichEditTest, AClickOnALinkReportsItsTargetAndButton) {
    Load(Edit, "{\\rtf1 Read {\\field{\\*\\fldinst HYPERLINK \"http://target.org/licence\"}"
               "{\\fldrslt the licence}} or write to mailto:help@x.org today.}");
    // The spy is attached before any click. Each URLClick carries the target and the mouse button.
    QSignalSpy clicks(&Edit, &TXRichEdit::URLClick);

    struct TCase {
        const char* Text;
        Qt::MouseButton Button;
        const char* Url;
    };
    for (const TCase& c : std::vector<TCase>{
             {"licence", Qt::LeftButton, "http://target.org/licence"},
             {"licence", Qt::RightButton, "http://target.org/licence"},
             {"help@x", Qt::LeftButton, "mailto:help@x.org"},
             {"help@x", Qt::RightButton, "mailto:help@x.org"},
             {"help@x", Qt::MiddleButton, "mailto:help@x.org"},
         }) {
        SCOPED_TRACE(c.Text);
        // Cleared for each case, so every click must report exactly one signal.
        clicks.clear();
        Click(c.Text, c.Button);
        ASSERT_EQ(clicks.size(), 1);
        EXPECT_EQ(clicks[0][0].toString(), c.Url);
        // The second argument is read back as a Qt::MouseButton, so right and middle clicks are
        // reported as well.
        EXPECT_EQ(clicks[0][1].value<Qt::MouseButton>(), c.Button);
    }
}

TEST_F(RichEditTest, OnlyAClickOnALinkIsReported) {
    Load(Edit, "{\\rtf1 Plain words then www.site.org here.}");
    QSignalSpy clicks(&Edit, &TXRichEdit::URLClick);
    Click("words", Qt::LeftButton);
    Click("here", Qt::RightButton);
    // Pressed on the link, released off it: a selection, not a click.
    QTest::mousePress(Edit.viewport(), Qt::LeftButton, Qt::NoModifier, PointOf("site"));
    QTest::mouseRelease(Edit.viewport(), Qt::LeftButton, Qt::NoModifier, PointOf("Plain"));
    // Pressed off the link, released on it.
    QTest::mousePress(Edit.viewport(), Qt::LeftButton, Qt::NoModifier, PointOf("then"));
    QTest::mouseRelease(Edit.viewport(), Qt::LeftButton, Qt::NoModifier, PointOf("site"));
    EXPECT_EQ(clicks.size(), 0);

    // A real click on the same link afterwards shows the spy does catch clicks, so the zero above
    // is meaningful.
    Click("site", Qt::LeftButton);
    EXPECT_EQ(clicks.size(), 1);
}

TEST_F(RichEditTest, ThePointerIsAHandOverLinks) {
    // Loaded as plain text, so the hand pointer comes from an address found in the text.
    Load(Edit, "Plain www.site.org");
    MoveTo(PointOf("site"));
    EXPECT_EQ(Edit.viewport()->cursor().shape(), Qt::PointingHandCursor);
    MoveTo(PointOf("Plain"));
    EXPECT_EQ(Edit.viewport()->cursor().shape(), Qt::IBeamCursor);
}

} // namespace
