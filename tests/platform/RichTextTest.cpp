// The RTF reader: the text a document gives, its formatting, its hyperlink
// fields, and damaged documents, which give the text before the damage.
#include "Platform.RichText.h"

#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The document's characters as they stand (no-break spaces and line breaks
// kept), with one '\n' between paragraphs.
QString TextOf(const QTextDocument& document) {
    // toRawText keeps no-break spaces and U+2028 line separators as they are; only paragraph
    // separators are turned into '\n'.
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

// Each call reads into its own new document, so no earlier content can mix in.
QString Read(std::string_view rtf) {
    QTextDocument document;
    ReadRtf(rtf, document);
    return TextOf(document);
}

// The format of the last character of the first occurrence of text.
QTextCharFormat FormatOf(const QTextDocument& document, const QString& text) {
    // A text that is absent records a failure here, and the returned format is then that of a null
    // cursor.
    const QTextCursor found = document.find(text);
    EXPECT_FALSE(found.isNull()) << text.toStdString();
    return found.charFormat();
}

struct TTextCase {
    const char* Name;
    std::string Rtf;
    const char* Expected; // UTF-8
};

void ExpectTexts(const std::vector<TTextCase>& cases) {
    for (const TTextCase& c : cases) {
        // SCOPED_TRACE adds the case name to any failure inside the loop, so one failing document
        // among many is named.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Read(c.Rtf), QString::fromUtf8(c.Expected));
    }
}

// Only the exact leading bytes "{\rtf" count. A shorter prefix or a leading space is refused, and
// nothing after those five bytes is checked.
TEST(RichText, RecognisesRtfByItsStart) {
    EXPECT_TRUE(IsRtf("{\\rtf1\\ansi x}"));
    EXPECT_TRUE(IsRtf("{\\rtf"));
    EXPECT_FALSE(IsRtf("{\\rt"));
    EXPECT_FALSE(IsRtf(" {\\rtf1}"));
    EXPECT_FALSE(IsRtf("plain text"));
    EXPECT_FALSE(IsRtf(""));
}

TEST(RichText, ReadsTheTextOfADocument) {
    // A closing \par makes no empty last paragraph, but two \par in a row keep an empty one. A
    // backslash before a line end breaks the paragraph, while raw CR and LF in the source add
    // nothing. \line gives U+2028 inside the paragraph. One space after a control word is consumed
    // as its delimiter, but a second space is text. Unknown words vanish with their parameters.
    // Only the first top-level group is read.
    ExpectTexts({
        {"plain", "{\\rtf1\\ansi Hello, world}", "Hello, world"},
        {"paragraphs", "{\\rtf1 One\\par Two\\par Three}", "One\nTwo\nThree"},
        {"closing paragraph mark", "{\\rtf1 One\\par Two\\par}", "One\nTwo"},
        {"empty paragraph kept", "{\\rtf1 One\\par\\par Two}", "One\n\nTwo"},
        {"page and section end paragraphs", "{\\rtf1 a\\page b\\sect c}", "a\nb\nc"},
        {"backslash before a line end", "{\\rtf1 a\\\nb}", "a\nb"},
        {"line break inside a paragraph", "{\\rtf1 a\\line b}", "a\u2028b"},
        {"tab", "{\\rtf1 a\\tab b}", "a\tb"},
        {"source line ends are no text", "{\\rtf1 a\r\nb\nc}", "abc"},
        {"escapes", "{\\rtf1 \\{x\\} \\\\}", "{x} \\"},
        {"special spaces and hyphens", "{\\rtf1 a\\~b\\-c\\_d}", "a\u00A0b\u00ADc\u2011d"},
        {"named characters",
         "{\\rtf1 \\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}",
         "\u2014\u2013\u2022\u2018\u2019\u201C\u201D"},
        {"word delimiter space is no text", "{\\rtf1\\b  two}", " two"},
        {"unknown words are ignored", "{\\rtf1 a\\foo12 b\\zzz-3 c}", "abc"},
        {"text after the document is ignored", "{\\rtf1 a}b{c}", "a"},
        {"text before the document is ignored", "x{\\rtf1 a}", "a"},
    });
}

TEST(RichText, DecodesCharacters) {
    ExpectTexts({
        {"\\u with one stand-in", "{\\rtf1 caf\\u233e!}", "caf\u00E9!"},
        {"\\uc2 skips two", "{\\rtf1\\uc2 \\u8364EU!}", "\u20AC!"},
        {"\\uc0 skips none", "{\\rtf1\\uc0 \\u8364!}", "\u20AC!"},
        {"a \\'hh stand-in counts as one", "{\\rtf1 \\u233\\'e9!}", "\u00E9!"},
        {"a group ends the stand-ins", "{\\rtf1\\uc3 \\u233{x}y}", "\u00E9xy"},
        {"\\uc belongs to its group", "{\\rtf1{\\uc2\\u233 xx}\\u233 y!}", "\u00E9\u00E9!"},
        {"negative \\u counts from 65536", "{\\rtf1 \\u-4064?}", "\uF020"},
        {"a UTF-16 pair is joined", "{\\rtf1 \\u-10179?\\u-8704?}", "\U0001F600"},
        {"a lone half becomes U+FFFD", "{\\rtf1 \\u-10179?x}", "\uFFFDx"},
        {"\\'hh in Windows-1252 by default", "{\\rtf1 caf\\'e9 \\'80}", "caf\u00E9 \u20AC"},
        {"8-bit text through the code page", "{\\rtf1 caf\xE9}", "caf\u00E9"},
        {"\\ansicpg chooses the code page", "{\\rtf1\\ansi\\ansicpg1251 \\'e9}", "\u0439"},
        {"a double-byte code page", "{\\rtf1\\ansicpg932 \\'82\\'a0}", "\u3042"},
        {"the font's character set",
         "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset238 Arial CE;}}\\f0\\'e8\\f1\\'e8}",
         "\u00E8\u010D"},
        {"the default font's character set",
         "{\\rtf1\\deff1{\\fonttbl{\\f1\\fcharset204 Arial;}}\\'e9}", "\u0439"},
        {"a symbol font's bullet", "{\\rtf1{\\fonttbl{\\f2\\fcharset2 Symbol;}}{\\f2\\'b7}\\tab x}",
         "\u2022\tx"},
        {"an unknown code page reads as Windows-1252", "{\\rtf1\\ansicpg99999 \\'e9}", "\u00E9"},
        {"the Unicode half of a pair", "{\\rtf1{\\upr{old}{\\*\\ud{new}}}!}", "new!"},
        {"\\u0 and control bytes are no text",
         "{\\rtf1 a\\u0?b\x01\x02"
         "c}",
         "abc"},
    });
}

TEST(RichText, SkipsDestinationsWithoutBodyText) {
    // The font, colour and style tables, \info, starred destinations, pictures, objects, headers,
    // footers, notes and \v hidden text give no body text. \bin data is skipped by its byte count,
    // so braces inside it do not close a group. \pntext is kept as text.
    ExpectTexts({
        {"header groups",
         "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
         "{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}{\\author A}}Body}",
         "Body"},
        {"starred groups", "{\\rtf1 a{\\*\\generator Writer;}{\\*\\unknown secret}b}", "ab"},
        {"pictures and objects",
         "{\\rtf1 a{\\pict\\wmetafile8 0102ff}{\\object{\\*\\objdata 00}{\\result r}}b}", "ab"},
        {"headers, footers and notes",
         "{\\rtf1 a{\\header H}{\\footer F}{\\footnote N}{\\annotation X}b}", "ab"},
        {"a picture's binary data",
         "{\\rtf1 a{\\*\\shppict{\\pict\\bin4 }{\\}}}{\\nonshppict{\\pict 00}}b}", "ab"},
        {"hidden text", "{\\rtf1 a{\\v hidden}b\\v c\\v0 d}", "abd"},
        {"list numbering stays as text", "{\\rtf1{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt}Item}",
         "\u00B7\tItem"},
    });
}

TEST(RichText, GroupsKeepTheirFormatting) {
    QTextDocument document;
    ReadRtf("{\\rtf1 plain {\\b bold {\\i both}} {\\i italic} \\b on\\b0 off "
            "{\\ul under}\\ul x\\ulnone y {\\uldb double} {\\strike gone} \\b\\i\\plain reset}",
            document);
    EXPECT_EQ(TextOf(document), "plain bold both italic onoff underxy double gone reset");

    struct TCase {
        const char* Text;
        bool Bold, Italic, Underline, Strike;
    };
    // FormatOf takes each word's first occurrence, and the text is built so that it is the
    // intended one; for example, "on" first appears in "onoff".
    for (const TCase& c : std::vector<TCase>{{"plain", false, false, false, false},
                                             {"bold", true, false, false, false},
                                             {"both", true, true, false, false},
                                             {"italic", false, true, false, false},
                                             {"on", true, false, false, false},
                                             {"off", false, false, false, false},
                                             {"under", false, false, true, false},
                                             {"x", false, false, true, false},
                                             {"y", false, false, false, false},
                                             {"double", false, false, true, false},
                                             {"gone", false, false, false, true},
                                             {"reset", false, false, false, false}}) {
        SCOPED_TRACE(c.Text);
        const QTextCharFormat format = FormatOf(document, c.Text);
        EXPECT_EQ(format.fontWeight() == QFont::Bold, c.Bold);
        EXPECT_EQ(format.fontItalic(), c.Italic);
        EXPECT_EQ(format.fontUnderline(), c.Underline);
        EXPECT_EQ(format.fontStrikeOut(), c.Strike);
    }
}

TEST(RichText, ReadsFontsSizesAndColours) {
    // \fs counts half points, so \fs28 gives 14.0, and text without \fs has no point size set. The
    // colour table starts with an empty entry, so \cf1 is red, while \cf0 and an index beyond the
    // table set no foreground. The \panose group inside a font entry is skipped, so the family
    // name stays clean.
    QTextDocument document;
    ReadRtf("{\\rtf1\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman{\\*\\panose "
            "02020603050405020304}Times New Roman;}}"
            "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
            "first \\f1\\fs28 second \\cf1 red\\cf2 blue\\cf0 auto\\cf9 unknown "
            "{\\super up}{\\sub down}\\plain last}",
            document);
    EXPECT_EQ(FormatOf(document, "first").fontFamilies().toStringList(), QStringList{"Arial"});
    EXPECT_FALSE(FormatOf(document, "first").hasProperty(QTextFormat::FontPointSize));
    const QTextCharFormat second = FormatOf(document, "second");
    EXPECT_EQ(second.fontFamilies().toStringList(), QStringList{"Times New Roman"});
    EXPECT_DOUBLE_EQ(second.fontPointSize(), 14.0);
    EXPECT_EQ(FormatOf(document, "red").foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(FormatOf(document, "blue").foreground().color(), QColor(0, 0, 255));
    EXPECT_FALSE(FormatOf(document, "auto").hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_FALSE(FormatOf(document, "unknown").hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_EQ(FormatOf(document, "up").verticalAlignment(), QTextCharFormat::AlignSuperScript);
    EXPECT_EQ(FormatOf(document, "down").verticalAlignment(), QTextCharFormat::AlignSubScript);
    // \plain goes back to the default font and size.
    EXPECT_EQ(FormatOf(document, "last").fontFamilies().toStringList(), QStringList{"Arial"});
    EXPECT_FALSE(FormatOf(document, "last").hasProperty(QTextFormat::FontPointSize));
}

TEST(RichText, ReadsParagraphFormatting) {
    QTextDocument document;
    // Twips become 1/15 units: \li720 is 720 / 15 = 48, \ri360 gives 24, \fi-360 gives -24, \sb120
    // gives 8 and \sa240 gives 16. \pard resets alignment and indents. \qj without \pard only
    // changes the alignment of the following paragraph.
    ReadRtf("{\\rtf1\\pard\\qc Title\\par\\pard\\li720\\ri360\\fi-360\\sb120\\sa240 Indented\\par"
            "\\pard\\qr Right\\par\\qj Justified\\par\\pard Left\\par}",
            document);
    ASSERT_EQ(document.blockCount(), 5);
    const auto block = [&](int n) { return document.findBlockByNumber(n).blockFormat(); };
    EXPECT_EQ(block(0).alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_DOUBLE_EQ(block(1).leftMargin(), 48.0); // 720 twips = half an inch
    EXPECT_DOUBLE_EQ(block(1).rightMargin(), 24.0);
    EXPECT_DOUBLE_EQ(block(1).textIndent(), -24.0);
    EXPECT_DOUBLE_EQ(block(1).topMargin(), 8.0);
    EXPECT_DOUBLE_EQ(block(1).bottomMargin(), 16.0);
    EXPECT_EQ(block(1).alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(block(2).alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(block(3).alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
    EXPECT_EQ(block(4).alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_DOUBLE_EQ(block(4).leftMargin(), 0.0);
}

TEST(RichText, HyperlinkFieldsBecomeAnchors) {
    struct TCase {
        const char* Name;
        std::string Field;
        const char* Href;
    };
    // The HYPERLINK word matches in any case and may sit inside formatting groups, and its target
    // may be quoted or bare. The \o tip is dropped, and a \l location is appended after '#',
    // standing alone as "#top" when no target is given. The anchor covers only the result text and
    // not its neighbours.
    const std::vector<TCase> cases = {
        {"plain", R"({\field{\*\fldinst HYPERLINK "https://example.org/a b"}{\fldrslt Link}})",
         "https://example.org/a b"},
        {"formatted groups",
         R"({\field{\*\fldinst{\rtlch HYPERLINK "mailto:x@y.org" }}{\fldrslt{\ul\cf1 Link}}})",
         "mailto:x@y.org"},
        {"unquoted, with a tip",
         R"({\field{\*\fldinst HYPERLINK http://a.org \\o "tip"}{\fldrslt Link}})", "http://a.org"},
        {"a location",
         R"({\field{\*\fldinst HYPERLINK "http://a.org/p" \\l "part"}{\fldrslt Link}})",
         "http://a.org/p#part"},
        {"a location only", R"({\field{\*\fldinst HYPERLINK \\l "top"}{\fldrslt Link}})", "#top"},
        {"lower case", R"({\field{\*\fldinst hyperlink "http://a.org"}{\fldrslt Link}})",
         "http://a.org"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QTextDocument document;
        ReadRtf("{\\rtf1 See " + c.Field + " now.}", document);
        EXPECT_EQ(TextOf(document), "See Link now.");
        const QTextCharFormat link = FormatOf(document, "Link");
        EXPECT_TRUE(link.isAnchor());
        EXPECT_EQ(link.anchorHref(), QString::fromUtf8(c.Href));
        EXPECT_FALSE(FormatOf(document, "See").isAnchor());
        EXPECT_FALSE(FormatOf(document, "now").isAnchor());
    }
}

TEST(RichText, OtherFieldsShowTheirResultAsText) {
    QTextDocument document;
    // A field other than HYPERLINK contributes its \fldrslt text without an anchor, and a field
    // with no result contributes nothing.
    ReadRtf(
        R"({\rtf1 Page {\field{\*\fldinst PAGE}{\fldrslt 7}} of {\field{\*\fldinst NUMPAGES}}.})",
        document);
    EXPECT_EQ(TextOf(document), "Page 7 of .");
    EXPECT_FALSE(FormatOf(document, "7").isAnchor());
}

// Damaged documents give the text that stands before the damage and never
// read past their end.
TEST(RichText, DamagedDocumentsGiveTheTextBeforeTheDamage) {
    const std::string deepOpen(100000, '{');
    const std::string deepClose(100000, '}');
    ExpectTexts({
        {"unclosed groups", "{\\rtf1 text{\\b more", "textmore"},
        {"cut after a backslash", "{\\rtf1 abc\\", "abc"},
        {"cut inside \\'hh", "{\\rtf1 abc\\'e", "abc"},
        {"\\'hh without hex digits", "{\\rtf1 abc\\'zz", "abczz"},
        {"cut after \\u", "{\\rtf1 abc\\u", "abc"},
        {"cut inside a field", R"({\rtf1 abc{\field{\*\fldinst HYPERLINK "x)", "abc"},
        {"cut inside the font table", "{\\rtf1{\\fonttbl{\\f0 Ari", ""},
        {"stray closing braces", "{\\rtf1 a}}}}", "a"},
        {"\\bin past the end", "{\\rtf1 before\\bin2147483647 after}", "before"},
        {"\\bin with a count past 32 bits", "{\\rtf1 before\\bin99999999999999999999 x}", "before"},
        {"\\bin skips braces", "{\\rtf1 a\\bin3 }{}b}", "ab"},
        {"negative \\bin is ignored", "{\\rtf1 a\\bin-5 b}", "ab"},
        {"huge parameters", "{\\rtf1\\fs99999999999\\li-99999999999\\uc99999 \\u65 x}", "A"},
        {"a very long word", "{\\rtf1 a\\" + std::string(100000, 'x') + " b}", "ab"},
        {"deep nesting, closed", "{\\rtf1 before" + deepOpen + "deep" + deepClose + " after}",
         "before after"},
        {"deep nesting, cut", "{\\rtf1 before" + deepOpen + "deep", "before"},
    });
}

TEST(RichText, TextIsReadUpToTheDepthLimit) {
    // The document's own group is the first level.
    const std::string atLimit(RtfMaxGroupDepth - 1, '{');
    EXPECT_EQ(Read("{\\rtf1 a" + atLimit + "in" + std::string(RtfMaxGroupDepth - 1, '}') + "b}"),
              "ainb");
    EXPECT_EQ(Read("{\\rtf1 a" + atLimit + "{out}" + std::string(RtfMaxGroupDepth - 1, '}') + "b}"),
              "ab");
}

TEST(RichText, SurvivesArbitraryBytes) {
    // Bytes of every value, braces and backslashes among them, from a fixed
    // pseudo-random sequence.
    std::string garbage = "{\\rtf1 ok ";
    // With the fixed seed, the sequence and so the bytes are the same on every run. Each byte
    // comes from the state's top 8 bits, since the low bits of a power-of-two-modulus generator
    // repeat with short periods.
    uint32_t seed = 12345;
    for (int i = 0; i < 200000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        garbage += static_cast<char>(seed >> 24);
    }
    // Only the start is checked, since the random bytes may turn into any text after "ok ".
    EXPECT_TRUE(Read(garbage).startsWith("ok "));
}

TEST(RichText, EveryCutOfADocumentReads) {
    const std::string rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fcharset2 Symbol;}}"
        "{\\colortbl;\\red0\\green0\\blue255;}{\\*\\generator W;}\\pard\\qc\\b Licence\\b0\\par"
        "\\pard\\li360{\\pntext\\f1\\'b7\\tab}Caf\\'e9 \\u8364? {\\field{\\*\\fldinst HYPERLINK "
        "\"http://a.org\"}{\\fldrslt{\\ul\\cf1 site}}}\\line{\\pict\\bin2 {}}end\\par}";
    EXPECT_EQ(Read(rtf), "Licence\n\u2022\tCaf\u00E9 \u20AC site\u2028end");
    // Every prefix, from empty to one byte short, must read without fault. Staying within 40
    // characters catches a cut that lets table, picture or field data leak into the text.
    for (size_t length = 0; length < rtf.size(); ++length) {
        QTextDocument document;
        ReadRtf(std::string_view(rtf).substr(0, length), document);
        EXPECT_LE(TextOf(document).size(), 40) << length;
    }
}

TEST(RichText, ReplacesTheDocumentsContent) {
    QTextDocument document;
    document.setPlainText("old text");
    // ReadRtf replaces what the document held instead of appending, and empty input leaves the
    // document empty.
    ReadRtf("{\\rtf1 new}", document);
    EXPECT_EQ(TextOf(document), "new");
    ReadRtf("", document);
    EXPECT_EQ(TextOf(document), "");
}

} // namespace
