/*
 * Converts RTF bytes into a QTextDocument in two passes: a reader first gathers the document as
 * paragraphs of formatted runs, and only then writes them into the document. ReadToken walks the
 * input byte by byte. Braces push and pop a stack of group states, each holding the character and
 * paragraph properties and the destination its text goes to. Text bytes collect in a pending
 * buffer under a key (destination, field, code page, properties, link) and are decoded when the
 * key changes or a group ends. The font table, colour table and field instructions are gathered as
 * the reader meets them, and Build uses them when it formats the runs. IsRtf checks the signature
 * and ReadRtf runs one reader over the whole input.
 */
#include "Platform.RichText.h"

#include "Platform.CodePage.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringDecoder>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The code page used when the header names none or names \ansi; Decoder returns no decoder for it,
// so Decode falls back to AnsiToUtf8.
constexpr int DefaultCodePage = 1252;
// The code page Windows gives symbol fonts (\fcharset2).
constexpr int SymbolCodePage = 42;
// A \ansicpg or \cpg with this value sends the bytes through DecodeUtf8 rather than a
// QStringDecoder.
constexpr int Utf8CodePage = 65001;
// Control words are at most 32 letters; longer runs of letters are still
// consumed, as one unknown word.
constexpr size_t MaxWordLength = 32;
// Font sizes and indents outside these limits are damage, not layout.
constexpr int MaxHalfPoints = 3276;
// ClampTwips keeps indents and spacing within plus or minus this value; with 15 twips per pixel
// the widest margin is 2112 pixels.
constexpr int MaxTwips = 31680;
constexpr double TwipsPerPixel = 15.0; // 1440 twips per inch, 96 pixels per inch
constexpr char16_t ReplacementCharacter = 0xFFFD;

// Text fills the paragraphs, FieldInstruction appends to the current field's instruction, Skip
// drops everything, and the two table destinations parse font names and colour components instead
// of text.
enum class TDestination : uint8_t { Text, Skip, FontTable, ColorTable, FieldInstruction };
enum class TAlignment : uint8_t { Left, Center, Right, Justify };
enum class TVertical : uint8_t { Baseline, Super, Sub };

// Character properties as a group sets them; runs merge only when two of these compare equal, so
// every field takes part in that test.
struct TCharProps {
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Strike = false;
    bool Hidden = false;
    TVertical Vertical = TVertical::Baseline;
    int Font = -1;      // font table number; -1: the document's default font
    int HalfPoints = 0; // 0: the viewer's own size
    int Color = 0;      // colour table index; 0: automatic
    int Highlight = 0;  // colour table index; 0: none
    bool operator==(const TCharProps&) const = default;
};

// Paragraph properties in twips; a paragraph takes the values in force when its last text is
// stored or its mark is read.
struct TParaProps {
    TAlignment Alignment = TAlignment::Left;
    // FirstTwips is the extra indent of the first line and may be negative; all five values have
    // already been clamped.
    int LeftTwips = 0;
    int RightTwips = 0;
    int FirstTwips = 0;
    int BeforeTwips = 0;
    int AfterTwips = 0;
};

// What a group sets; a nested group starts as a copy of its parent's.
struct TGroupState {
    TCharProps Chars;
    TParaProps Para;
    int AlternateCount = 1; // \uc: characters that follow a \u as its stand-in
    TDestination Destination = TDestination::Text;
    int Field = -1; // the innermost field the group belongs to
    int Link = -1;  // the hyperlink target of the group's text
    bool InUnicodePair = false;
    TDestination PairOuter = TDestination::Text; // the destination \ud returns to
};

// A stretch of text with one set of character properties and one link index into FLinks, where -1
// means no link.
struct TRun {
    QString Text;
    TCharProps Chars;
    int Link = -1;
};

// Runs stay empty for a paragraph that has no text, which then becomes an empty block.
struct TParagraph {
    TParaProps Para;
    std::vector<TRun> Runs;
};

// NameBytes gathers the raw name bytes until the first ';', which decodes them into Name and sets
// NameDone so that later bytes are ignored.
struct TFontDef {
    std::string NameBytes;
    QString Name;
    bool NameDone = false;
    int CodePage = 0; // 0: the document's
};

// Where pending bytes go and how they are decoded: bytes are gathered while
// this stays the same, so that a multi-byte character written as several
// \'hh is decoded whole.
struct TTextKey {
    TDestination Destination = TDestination::Text;
    int Field = -1;
    // Resolved from the group's font, or from the \deff font when the group names none, and
    // falling back to the document's code page; bytes under two keys are never decoded together.
    int CodePage = DefaultCodePage;
    TCharProps Chars;
    int Link = -1;
    bool operator==(const TTextKey&) const = default;
};

// Several control words can map to one meaning: \par, \sect, \page and \row all end a paragraph,
// and \tab and \cell give the same character.
enum class TWord : uint8_t {
    Unknown,
    Ansi,
    Mac,
    Pc,
    Pca,
    AnsiCodePage,
    DefaultFont,
    FontTable,
    ColorTable,
    SkipDestination,
    Field,
    FieldInstruction,
    FieldResult,
    UnicodePair,
    UnicodeAlternative,
    Paragraph,
    Character,
    Bin,
    AlternateCount,
    Unicode,
    Plain,
    ParagraphDefaults,
    Bold,
    Italic,
    Underline,
    UnderlineNone,
    Strike,
    Hidden,
    Super,
    Sub,
    NoSuperSub,
    FontSize,
    Font,
    FontCharset,
    FontCodePage,
    ForeColor,
    Highlight,
    Red,
    Green,
    Blue,
    AlignLeft,
    AlignCenter,
    AlignRight,
    AlignJustify,
    LeftIndent,
    RightIndent,
    FirstIndent,
    SpaceBefore,
    SpaceAfter
};

// The result of looking a control word up in Words; a word that is not there yields the default,
// Unknown.
struct TWordInfo {
    TWord Word = TWord::Unknown;
    char16_t Char = 0; // for TWord::Character
};

// All the underline styles show as one underline.
constexpr std::string_view UnderlineStyles =
    "ul uld uldash uldashd uldashdd uldb ulhwave ulldash ulth "
    "ulthd ulthdash ulthdashd ulthdashdd ulthldash ululdbwave ulw ulwave";

// Destinations that hold no body text. Most writers mark the newer ones
// with \*, which skips them anyway; these are skipped either way.
constexpr std::string_view SkippedDestinations =
    "stylesheet info pict object objdata result header headerl headerr headerf footer footerl "
    "footerr footerf footnote annotation atnid atnauthor atnref atrfstart atrfend xe tc txe "
    "rxe filetbl listtable listoverridetable revtbl rsidtbl generator themedata "
    "colorschememapping latentstyles datastore pgdsctbl ftnsep ftnsepc ftncn aftnsep aftnsepc "
    "aftncn nonshppict shp shpinst shppict shptxt sp sn sv bkmkstart bkmkend pn pntxta pntxtb "
    "author title subject operator keywords doccomm company comment template userprops "
    "private xmlnstbl mmathPr wgrffmtfilter fchars lchars docvar blipuid picprop falt panose";

// The blank-separated words of list.
std::vector<std::string_view> Names(std::string_view list) {
    // Doubled blanks yield no empty names, because a name is kept only when end is past start. A
    // missing final blank is handled by clamping npos to the size.
    std::vector<std::string_view> names;
    size_t start = 0;
    while (start < list.size()) {
        const size_t end = std::min(list.find(' ', start), list.size());
        if (end > start)
            names.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// Built once on first use; the keys view static string literals, so they stay valid for the whole
// run.
const std::unordered_map<std::string_view, TWordInfo>& Words() {
    static const std::unordered_map<std::string_view, TWordInfo> words = [] {
        std::unordered_map<std::string_view, TWordInfo> w = {
            {"ansi", {TWord::Ansi}},
            {"mac", {TWord::Mac}},
            {"pc", {TWord::Pc}},
            {"pca", {TWord::Pca}},
            {"ansicpg", {TWord::AnsiCodePage}},
            {"deff", {TWord::DefaultFont}},
            {"fonttbl", {TWord::FontTable}},
            {"colortbl", {TWord::ColorTable}},
            {"field", {TWord::Field}},
            {"fldinst", {TWord::FieldInstruction}},
            {"fldrslt", {TWord::FieldResult}},
            {"upr", {TWord::UnicodePair}},
            {"ud", {TWord::UnicodeAlternative}},
            {"par", {TWord::Paragraph}},
            {"sect", {TWord::Paragraph}},
            {"page", {TWord::Paragraph}},
            {"row", {TWord::Paragraph}},
            {"line", {TWord::Character, 0x2028}},
            {"tab", {TWord::Character, u'\t'}},
            {"cell", {TWord::Character, u'\t'}},
            {"nestcell", {TWord::Character, u'\t'}},
            {"emdash", {TWord::Character, 0x2014}},
            {"endash", {TWord::Character, 0x2013}},
            {"emspace", {TWord::Character, 0x2003}},
            {"enspace", {TWord::Character, 0x2002}},
            {"qmspace", {TWord::Character, 0x2005}},
            {"bullet", {TWord::Character, 0x2022}},
            {"lquote", {TWord::Character, 0x2018}},
            {"rquote", {TWord::Character, 0x2019}},
            {"ldblquote", {TWord::Character, 0x201C}},
            {"rdblquote", {TWord::Character, 0x201D}},
            {"bin", {TWord::Bin}},
            {"uc", {TWord::AlternateCount}},
            {"u", {TWord::Unicode}},
            {"plain", {TWord::Plain}},
            {"pard", {TWord::ParagraphDefaults}},
            {"b", {TWord::Bold}},
            {"i", {TWord::Italic}},
            {"ulnone", {TWord::UnderlineNone}},
            {"strike", {TWord::Strike}},
            {"striked", {TWord::Strike}},
            {"v", {TWord::Hidden}},
            {"super", {TWord::Super}},
            {"sub", {TWord::Sub}},
            {"nosupersub", {TWord::NoSuperSub}},
            {"fs", {TWord::FontSize}},
            {"f", {TWord::Font}},
            {"fcharset", {TWord::FontCharset}},
            {"cpg", {TWord::FontCodePage}},
            {"cf", {TWord::ForeColor}},
            {"highlight", {TWord::Highlight}},
            {"red", {TWord::Red}},
            {"green", {TWord::Green}},
            {"blue", {TWord::Blue}},
            {"ql", {TWord::AlignLeft}},
            {"qc", {TWord::AlignCenter}},
            {"qr", {TWord::AlignRight}},
            {"qj", {TWord::AlignJustify}},
            {"li", {TWord::LeftIndent}},
            {"ri", {TWord::RightIndent}},
            {"fi", {TWord::FirstIndent}},
            {"sb", {TWord::SpaceBefore}},
            {"sa", {TWord::SpaceAfter}}};
        // Added after the fixed list, so a name here would overwrite an entry of the same name
        // there.
        for (const std::string_view name : Names(UnderlineStyles))
            w[name] = {TWord::Underline};
        for (const std::string_view name : Names(SkippedDestinations))
            w[name] = {TWord::SkipDestination};
        return w;
    }();
    return words;
}

// The code page of a font character set (\fcharset); 0 for the document's.
int CharsetCodePage(int charset) {
    // A linear lookup in a fixed table; a charset that is not listed gives 0, meaning the font
    // uses the document's code page.
    struct TCharsetCodePage {
        int Charset;
        int CodePage;
    };
    static constexpr TCharsetCodePage Table[] = {
        {2, SymbolCodePage}, {77, 10000}, {128, 932},  {129, 949},  {134, 936},  {136, 950},
        {161, 1253},         {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257},
        {204, 1251},         {222, 874},  {238, 1250}, {254, 437},  {255, 850}};
    for (const TCharsetCodePage& entry : Table)
        if (entry.Charset == charset)
            return entry.CodePage;
    return 0;
}

// ASCII letters only: control words end at the first byte that is not a letter, so a byte of 0x80
// or above ends the word.
[[nodiscard]] bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

[[nodiscard]] bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Returns -1 for any byte that is not a hex digit, which makes ReadHexByte give up on the \'hh.
[[nodiscard]] int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Applied to the raw \li, \ri, \fi, \sb and \sa parameters; for example \li99999 is stored as
// 31680.
[[nodiscard]] int ClampTwips(int32_t twips) {
    return std::clamp(twips, -MaxTwips, MaxTwips);
}

// The words of a field instruction: blank-separated words and quoted
// strings, in which \\ and \" stand for \ and ".
struct TFieldToken {
    QString Text;
    bool Quoted = false;
};

// For example, HYPERLINK "a \"b\"" gives two tokens, HYPERLINK and a "b" (quoted). A backslash
// before any other character is kept as it stands.
std::vector<TFieldToken> FieldTokens(const QString& instruction) {
    std::vector<TFieldToken> tokens;
    qsizetype i = 0;
    const qsizetype n = instruction.size();
    while (i < n) {
        if (instruction[i].isSpace()) {
            ++i;
            continue;
        }
        TFieldToken token;
        if (instruction[i] == u'"') {
            token.Quoted = true;
            // An unterminated quote runs to the end of the instruction, and everything after it
            // becomes part of this one token.
            for (++i; i < n && instruction[i] != u'"'; ++i) {
                if (instruction[i] == u'\\' && i + 1 < n &&
                    (instruction[i + 1] == u'\\' || instruction[i + 1] == u'"'))
                    ++i;
                token.Text += instruction[i];
            }
            // Steps past the closing quote; if the loop stopped at the end instead, i moves one
            // past n, and the outer loop's i < n test still ends the scan.
            ++i; // the closing quote (or the end)
        } else {
            for (; i < n && !instruction[i].isSpace(); ++i)
                token.Text += instruction[i];
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// The target of a HYPERLINK field, or empty for other fields.
QString HyperlinkTarget(const QString& instruction) {
    // The first token must be the unquoted word HYPERLINK in any case; a quoted "HYPERLINK" does
    // not count.
    const std::vector<TFieldToken> tokens = FieldTokens(instruction);
    if (tokens.empty() || tokens[0].Quoted ||
        tokens[0].Text.compare(u"HYPERLINK", Qt::CaseInsensitive) != 0)
        return {};
    QString target;
    QString location;
    for (size_t i = 1; i < tokens.size(); ++i) {
        const TFieldToken& token = tokens[i];
        if (!token.Quoted && token.Text.startsWith(u'\\')) {
            const QString option = token.Text.mid(1).toLower();
            // \l names a location; \o (tip) and \t (frame) take an argument
            // that is no part of the target; \m and \n take none.
            if (option == u"l" && i + 1 < tokens.size())
                location = tokens[++i].Text;
            else if ((option == u"o" || option == u"t") && i + 1 < tokens.size())
                ++i;
            continue;
        }
        // Only the first plain or quoted argument becomes the target; any later one is ignored.
        if (target.isEmpty())
            target = token.Text;
    }
    // For example, HYPERLINK "doc.htm" \l "part2" gives doc.htm#part2, and HYPERLINK \l "top"
    // alone gives #top.
    if (!location.isEmpty())
        target += u'#' + location;
    return target.trimmed();
}

// Used once per document: the constructor sets up the stack and the first paragraph, and Read
// consumes the whole input and fills the given document.
class TRtfReader {
public:
    // FInput is a view, so the bytes passed in must outlive the reader. Stack slot 0 skips
    // anything outside the outer group, and one empty paragraph is ready to receive text.
    explicit TRtfReader(std::string_view rtf) : FInput(rtf) {
        TGroupState outside;
        // Anything before the document's outer group is no part of it.
        outside.Destination = TDestination::Skip;
        FStack.push_back(outside);
        FParagraphs.emplace_back();
    }

    // Reading stops at the end of the input or when the outer group closes, so any bytes after the
    // final brace are ignored.
    void Read(QTextDocument& document) {
        while (FPosition < FInput.size() && !FFinished)
            ReadToken();
        FlushLoneHalf();
        FlushPending();
        // The paragraph mark that closes the last paragraph opens no new one.
        if (FParagraphs.size() > 1 && FParagraphs.back().Runs.empty())
            FParagraphs.pop_back();
        // Any text still waiting is flushed by the calls above before the paragraphs are written
        // out.
        Build(document);
    }

private:
    void ReadToken() {
        const char c = FInput[FPosition++];
        switch (c) {
        case '{':
            FAlternatesLeft = 0; // a group ends the stand-in characters
            OpenGroup();
            break;
        case '}':
            FAlternatesLeft = 0;
            CloseGroup();
            break;
        case '\\':
            ReadControl();
            break;
        case '\r':
        case '\n':
            break; // line ends in RTF source are no text
        default:
            // Inside groups past the depth limit, plain bytes are dropped; only braces are still
            // counted, so the matching close can be found.
            if (FOverflowDepth > 0)
                break;
            FStarred = false;
            if (FAlternatesLeft > 0) {
                --FAlternatesLeft;
                break;
            }
            TextByte(c);
            break;
        }
    }

    TGroupState& State() { return FStack.back(); }

    // Pending bytes and a waiting surrogate half are flushed first, so that they belong to the
    // parent's properties and not the child's.
    void OpenGroup() {
        FStarred = false;
        // Once the depth limit is passed, every further open brace only adds to the overflow count
        // until the matching closes bring it back to zero.
        if (FOverflowDepth > 0 || FStack.size() > static_cast<size_t>(RtfMaxGroupDepth)) {
            ++FOverflowDepth;
            return;
        }
        FlushLoneHalf();
        FlushPending();
        // The child starts as a copy of its parent. The first group, the document's own, turns
        // slot 0's Skip into Text.
        FStack.push_back(FStack.back());
        if (FStack.size() == 2)
            State().Destination = TDestination::Text;
    }

    // Overflow groups close first, without touching the stack, so the real groups underneath stay
    // balanced.
    void CloseGroup() {
        FStarred = false;
        if (FOverflowDepth > 0) {
            --FOverflowDepth;
            return;
        }
        // A close brace with only slot 0 left is ignored rather than popping the outside state.
        if (FStack.size() == 1)
            return; // a stray brace outside the document
        FlushLoneHalf();
        FlushPending();
        // Popping back to slot 0 means the document's outer group has closed, and Read stops.
        FStack.pop_back();
        if (FStack.size() == 1)
            FFinished = true;
    }

    // A backslash at the very end of the input is dropped. A letter after it starts a control
    // word, and anything else is a one-character control symbol.
    void ReadControl() {
        if (FPosition >= FInput.size())
            return;
        if (IsLetter(FInput[FPosition])) {
            ReadWord();
            return;
        }
        const char symbol = FInput[FPosition++];
        int hexByte = -1;
        if (symbol == '\'')
            hexByte = ReadHexByte();
        if (FOverflowDepth > 0)
            return;
        if (FAlternatesLeft > 0) {
            --FAlternatesLeft;
            return;
        }
        // A \* stays pending over nothing but the next control word; any other symbol clears it.
        if (symbol != '*')
            FStarred = false;
        HandleSymbol(symbol, hexByte);
    }

    // The byte of \'hh, or -1 when the two hex digits are missing.
    int ReadHexByte() {
        // A single valid digit before a bad one is still consumed; in that case -1 is returned and
        // no byte is produced.
        int value = 0;
        for (int digit = 0; digit < 2; ++digit) {
            if (FPosition >= FInput.size())
                return -1;
            const int hex = HexValue(FInput[FPosition]);
            if (hex < 0)
                return -1;
            value = value * 16 + hex;
            ++FPosition;
        }
        return value;
    }

    // Letters are consumed up to the first byte that is not a letter, whatever their number.
    void ReadWord() {
        const size_t start = FPosition;
        while (FPosition < FInput.size() && IsLetter(FInput[FPosition]))
            ++FPosition;
        // The name is cut to one letter more than the limit, so a word that is too long can never
        // match a table entry and is read as unknown.
        const std::string_view name =
            FInput.substr(start, std::min(FPosition - start, MaxWordLength + 1));
        bool hasParameter = false;
        int32_t parameter = 0;
        ReadParameter(hasParameter, parameter);
        // Only one blank is eaten as the delimiter; a second blank is text.
        if (FPosition < FInput.size() && FInput[FPosition] == ' ')
            ++FPosition; // the delimiter belongs to the word

        // The lookup is case-sensitive, as RTF control words are: \B is unknown.
        const auto found = Words().find(name);
        const TWordInfo info = found != Words().end() ? found->second : TWordInfo{};
        if (info.Word == TWord::Bin) {
            // Binary data is skipped wherever it stands: its bytes may look
            // like braces.
            if (hasParameter && parameter > 0)
                FPosition += std::min(static_cast<size_t>(parameter), FInput.size() - FPosition);
        }
        if (FOverflowDepth > 0)
            return;
        if (FAlternatesLeft > 0) {
            --FAlternatesLeft;
            return;
        }
        HandleWord(info, hasParameter, parameter);
    }

    // A minus counts only when a digit follows; otherwise the minus is left in place as text and
    // there is no parameter.
    void ReadParameter(bool& hasParameter, int32_t& parameter) {
        bool negative = false;
        size_t at = FPosition;
        if (at < FInput.size() && FInput[at] == '-' && at + 1 < FInput.size() &&
            IsDigit(FInput[at + 1])) {
            negative = true;
            ++at;
        }
        if (at >= FInput.size() || !IsDigit(FInput[at]))
            return;
        int64_t value = 0;
        for (; at < FInput.size() && IsDigit(FInput[at]); ++at)
            value = std::min<int64_t>(value * 10 + (FInput[at] - '0'), INT32_MAX);
        FPosition = at;
        hasParameter = true;
        // A negative value goes no lower than -INT32_MAX, so the negation can never overflow.
        parameter = static_cast<int32_t>(negative ? -value : value);
    }

    // Turns control symbols into text characters, except \*, which marks the next word, and a
    // backslash before a line end, which ends the paragraph.
    void HandleSymbol(char symbol, int hexByte) {
        switch (symbol) {
        case '*':
            FStarred = true;
            break;
        case '\'':
            // The byte goes through TextByte, so several \'hh in a row are decoded together as one
            // multi-byte character.
            if (hexByte >= 0)
                TextByte(static_cast<char>(hexByte));
            break;
        case '\\':
        case '{':
        case '}':
            TextChar(static_cast<char16_t>(symbol));
            break;
        case '~':
            TextChar(0x00A0); // no-break space
            break;
        case '-':
            TextChar(0x00AD); // optional hyphen
            break;
        case '_':
            TextChar(0x2011); // no-break hyphen
            break;
        case '\r':
        case '\n':
            EndParagraph(); // a backslash before a line end is a \par
            break;
        default:
            break; // \| \: and the like carry no text
        }
    }

    void HandleWord(const TWordInfo& info, bool hasParameter, int32_t parameter) {
        TGroupState& state = State();
        if (FStarred) {
            FStarred = false;
            // {\* ...} is a destination to skip unless it is one that is read.
            if (info.Word != TWord::FieldInstruction && info.Word != TWord::UnicodeAlternative) {
                state.Destination = TDestination::Skip;
                return;
            }
        }
        if (info.Word == TWord::UnicodeAlternative) {
            // The Unicode half of a pair is read where the pair stands.
            if (state.InUnicodePair)
                state.Destination = state.PairOuter;
            return;
        }
        // Inside the font and colour tables, only the words those tables use have any effect;
        // header and formatting words are ignored there.
        switch (state.Destination) {
        case TDestination::Skip:
            return;
        case TDestination::FontTable:
            FontTableWord(info.Word, hasParameter, parameter);
            return;
        case TDestination::ColorTable:
            ColorTableWord(info.Word, parameter);
            return;
        case TDestination::Text:
        case TDestination::FieldInstruction:
            break;
        }
        if (DocumentWord(info.Word, parameter) || DestinationWord(info.Word) ||
            CharacterWord(info.Word, hasParameter, parameter) ||
            ParagraphWord(info.Word, parameter))
            return;
        switch (info.Word) {
        case TWord::Paragraph:
            EndParagraph();
            break;
        case TWord::Character:
            TextChar(info.Char);
            break;
        case TWord::Unicode:
            // A negative value is the signed form of a 16-bit unit.
            TextUnit(static_cast<char16_t>(parameter < 0 ? parameter + 65536 : parameter));
            FAlternatesLeft = state.AlternateCount;
            break;
        case TWord::AlternateCount:
            state.AlternateCount = std::clamp(parameter, 0, 16);
            break;
        default:
            break; // unknown words are ignored
        }
    }

    // Words of the document's header.
    bool DocumentWord(TWord word, int32_t parameter) {
        // These set reader-wide values and are not tied to a group; a later \ansicpg replaces an
        // earlier \ansi.
        switch (word) {
        case TWord::Ansi:
            FCodePage = DefaultCodePage;
            return true;
        case TWord::Mac:
            FCodePage = 10000;
            return true;
        case TWord::Pc:
            FCodePage = 437;
            return true;
        case TWord::Pca:
            FCodePage = 850;
            return true;
        case TWord::AnsiCodePage:
            // Zero or a missing parameter leaves the code page as it was.
            if (parameter > 0)
                FCodePage = parameter;
            return true;
        case TWord::DefaultFont:
            // A \deff without a parameter sets font 0.
            FDefaultFont = parameter;
            return true;
        default:
            return false;
        }
    }

    // Words that change where the group's text goes.
    bool DestinationWord(TWord word) {
        // These act on the current group only, so the destination ends with the group's closing
        // brace.
        TGroupState& state = State();
        switch (word) {
        case TWord::FontTable:
            state.Destination = TDestination::FontTable;
            return true;
        case TWord::ColorTable:
            state.Destination = TDestination::ColorTable;
            // A second colour table replaces the first instead of adding to it.
            FColors.clear();
            FColorDefined = false;
            return true;
        case TWord::SkipDestination:
            state.Destination = TDestination::Skip;
            return true;
        case TWord::Field:
            // The new field's index is copied into nested groups, so its \fldinst and \fldrslt
            // groups know which instruction is theirs.
            state.Field = static_cast<int>(FFieldInstructions.size());
            FFieldInstructions.emplace_back();
            return true;
        case TWord::FieldInstruction:
            // A \fldinst outside any field has no instruction to fill and is skipped.
            state.Destination =
                state.Field >= 0 ? TDestination::FieldInstruction : TDestination::Skip;
            return true;
        case TWord::FieldResult:
            FieldResult();
            return true;
        case TWord::UnicodePair:
            // {\upr{8-bit text}{\*\ud{Unicode text}}}: only the Unicode half
            // is read.
            state.InUnicodePair = true;
            state.PairOuter = state.Destination;
            state.Destination = TDestination::Skip;
            return true;
        default:
            return false;
        }
    }

    // Gives the field result the link target of its field's instruction, gathered by the time the
    // result group begins.
    void FieldResult() {
        TGroupState& state = State();
        if (state.Field < 0)
            return;
        const QString target =
            HyperlinkTarget(FFieldInstructions[static_cast<size_t>(state.Field)]);
        // A field that is no hyperlink (a page number inside a link, say)
        // keeps the link it stands in.
        if (target.isEmpty())
            return;
        // Every hyperlink result adds a new entry to FLinks, even when the target repeats an
        // earlier one.
        state.Link = static_cast<int>(FLinks.size());
        FLinks.push_back(target);
    }

    // For example, \b and \b1 switch bold on, and \b0 switches it off.
    bool CharacterWord(TWord word, bool hasParameter, int32_t parameter) {
        TCharProps& chars = State().Chars;
        // A toggle is switched off by a parameter of 0 only.
        const bool on = !hasParameter || parameter != 0;
        switch (word) {
        case TWord::Plain:
            chars = TCharProps{};
            return true;
        case TWord::Bold:
            chars.Bold = on;
            return true;
        case TWord::Italic:
            chars.Italic = on;
            return true;
        case TWord::Underline:
            chars.Underline = on;
            return true;
        case TWord::UnderlineNone:
            chars.Underline = false;
            return true;
        case TWord::Strike:
            chars.Strike = on;
            return true;
        case TWord::Hidden:
            chars.Hidden = on;
            return true;
        case TWord::Super:
            chars.Vertical = on ? TVertical::Super : TVertical::Baseline;
            return true;
        case TWord::Sub:
            chars.Vertical = on ? TVertical::Sub : TVertical::Baseline;
            return true;
        case TWord::NoSuperSub:
            chars.Vertical = TVertical::Baseline;
            return true;
        case TWord::FontSize:
            // A half-point size, so \fs24 is 12 points in CharFormat. Zero, a negative value or a
            // missing parameter means the viewer's own size.
            chars.HalfPoints =
                hasParameter && parameter > 0 ? std::min(parameter, MaxHalfPoints) : 0;
            return true;
        case TWord::Font:
            // A \f without a parameter gives font 0, not the document's default font.
            chars.Font = parameter;
            return true;
        case TWord::ForeColor:
            chars.Color = parameter;
            return true;
        case TWord::Highlight:
            chars.Highlight = parameter;
            return true;
        default:
            return false;
        }
    }

    // \pard resets only the paragraph properties; the character properties stay as they were.
    bool ParagraphWord(TWord word, int32_t parameter) {
        TParaProps& para = State().Para;
        switch (word) {
        case TWord::ParagraphDefaults:
            para = TParaProps{};
            return true;
        case TWord::AlignLeft:
            para.Alignment = TAlignment::Left;
            return true;
        case TWord::AlignCenter:
            para.Alignment = TAlignment::Center;
            return true;
        case TWord::AlignRight:
            para.Alignment = TAlignment::Right;
            return true;
        case TWord::AlignJustify:
            para.Alignment = TAlignment::Justify;
            return true;
        case TWord::LeftIndent:
            // A parameter that is missing reads as 0 here, which sets the indent back to none.
            para.LeftTwips = ClampTwips(parameter);
            return true;
        case TWord::RightIndent:
            para.RightTwips = ClampTwips(parameter);
            return true;
        case TWord::FirstIndent:
            para.FirstTwips = ClampTwips(parameter);
            return true;
        case TWord::SpaceBefore:
            para.BeforeTwips = ClampTwips(parameter);
            return true;
        case TWord::SpaceAfter:
            para.AfterTwips = ClampTwips(parameter);
            return true;
        default:
            return false;
        }
    }

    // Each \fN in the table starts a new definition and resets any earlier one with the same
    // number. \fcharset and \cpg then apply to it.
    void FontTableWord(TWord word, bool hasParameter, int32_t parameter) {
        switch (word) {
        case TWord::Font:
            if (hasParameter) {
                // Later \fcharset, \cpg and name bytes go to this font until the next \f.
                FFontDef = parameter;
                FFonts[parameter] = TFontDef{};
            }
            break;
        case TWord::FontCharset:
            if (TFontDef* font = DefiningFont())
                font->CodePage = CharsetCodePage(parameter);
            break;
        case TWord::FontCodePage:
            if (TFontDef* font = DefiningFont(); font != nullptr && parameter > 0)
                font->CodePage = parameter;
            break;
        default:
            break;
        }
    }

    void ColorTableWord(TWord word, int32_t parameter) {
        // A component outside 0..255 is clamped; for example, \red300 gives 255.
        const int component = std::clamp(parameter, 0, 255);
        switch (word) {
        case TWord::Red:
            FColor.setRed(component);
            FColorDefined = true;
            break;
        case TWord::Green:
            FColor.setGreen(component);
            FColorDefined = true;
            break;
        case TWord::Blue:
            FColor.setBlue(component);
            FColorDefined = true;
            break;
        default:
            break;
        }
    }

    // The font being defined in the font table, or null before the first \f or when none is found
    // under that number.
    TFontDef* DefiningFont() {
        const auto found = FFonts.find(FFontDef);
        return found != FFonts.end() ? &found->second : nullptr;
    }

    // --- Text -----------------------------------------------------------------

    void TextByte(char byte) {
        TGroupState& state = State();
        // Plain bytes and \'hh take the same path, so each table destination reads its own
        // characters from them.
        switch (state.Destination) {
        case TDestination::Skip:
            return;
        case TDestination::FontTable:
            FontNameByte(byte);
            return;
        case TDestination::ColorTable:
            // Each ';' closes one colour entry; the first entry of a table is usually empty, which
            // makes index 0 automatic.
            if (byte == ';') {
                // An entry without components is the automatic colour.
                FColors.push_back(FColorDefined ? std::optional<QColor>(FColor) : std::nullopt);
                FColor = QColor(0, 0, 0);
                FColorDefined = false;
            }
            return;
        case TDestination::Text:
        case TDestination::FieldInstruction:
            break;
        }
        FlushLoneHalf();
        const auto value = static_cast<unsigned char>(byte);
        // Control bytes other than tab are dropped before they can reach the pending buffer.
        if (value < 0x20 && byte != '\t')
            return; // control bytes are no text
        if (Suppressed())
            return;
        // A change of font, properties, destination or link first decodes the bytes already
        // waiting, under the old key.
        const TTextKey key = CurrentKey();
        if (!(key == FPendingKey))
            FlushPending();
        FPendingKey = key;
        FPendingBytes += byte;
    }

    // A font name can be split over several text tokens and \'hh escapes; it is decoded only at
    // the ';'.
    void FontNameByte(char byte) {
        TFontDef* font = DefiningFont();
        if (font == nullptr || font->NameDone)
            return;
        // The name is decoded with the font's own code page, so \fcharset or \cpg must come before
        // the name to apply.
        if (byte == ';') {
            font->Name = Decode(font->NameBytes, FontCodePage(*font)).trimmed();
            font->NameDone = true;
            return;
        }
        font->NameBytes += byte;
    }

    // One UTF-16 unit from \u: the halves of a pair are joined, a half
    // without its partner becomes U+FFFD.
    void TextUnit(char16_t unit) {
        // A low half right after a high half joins it as one character; nothing else may stand
        // between them.
        if (QChar::isLowSurrogate(unit) && FHighSurrogate != 0) {
            const QChar pair[2] = {QChar(FHighSurrogate), QChar(unit)};
            FHighSurrogate = 0;
            Deliver(QString(pair, 2));
            return;
        }
        FlushLoneHalf();
        // A high half waits in FHighSurrogate for the next token; anything else that follows turns
        // it into U+FFFD.
        if (QChar::isHighSurrogate(unit)) {
            FHighSurrogate = unit;
            return;
        }
        // A low half that arrives without its high half becomes U+FFFD.
        TextChar(QChar::isLowSurrogate(unit) ? ReplacementCharacter : unit);
    }

    void TextChar(char16_t c) {
        FlushLoneHalf();
        if (c < 0x20 && c != u'\t')
            return; // control characters are no text
        Deliver(QString(QChar(c)));
    }

    // A first half of a pair that anything but its second half follows.
    void FlushLoneHalf() {
        if (FHighSurrogate == 0)
            return;
        FHighSurrogate = 0;
        Deliver(QString(QChar(ReplacementCharacter)));
    }

    // Appends text for the current group (after the pending bytes before it).
    void Deliver(const QString& text) {
        // Text that arrives in a table or in a skipped destination is dropped.
        const TGroupState& state = State();
        if (state.Destination != TDestination::Text &&
            state.Destination != TDestination::FieldInstruction)
            return;
        if (Suppressed())
            return;
        // The pending bytes came before this text, so they are stored first to keep the order.
        FlushPending();
        Store(text, CurrentKey());
    }

    // Hidden text is left out; the text of a field instruction is kept, as
    // it carries the link's target.
    bool Suppressed() {
        // Hidden text is dropped only in body text; inside a field instruction \v has no effect.
        const TGroupState& state = State();
        return state.Destination == TDestination::Text && state.Chars.Hidden;
    }

    // Decodes the bytes with the key they were gathered under, not the current one, which may
    // already have changed.
    void FlushPending() {
        if (FPendingBytes.empty())
            return;
        // The same code page serves every byte in the buffer, because TextByte flushes whenever
        // the key changes.
        const QString text = Decode(FPendingBytes, FPendingKey.CodePage);
        FPendingBytes.clear();
        Store(text, FPendingKey);
    }

    // Shared by decoded bytes and by Unicode text. Field instruction text goes to its instruction,
    // and all other text goes to the last paragraph.
    void Store(const QString& text, const TTextKey& key) {
        if (text.isEmpty())
            return;
        // The bounds check keeps a stray index from writing outside the instruction list.
        if (key.Destination == TDestination::FieldInstruction) {
            if (key.Field >= 0 && static_cast<size_t>(key.Field) < FFieldInstructions.size())
                FFieldInstructions[static_cast<size_t>(key.Field)] += text;
            return;
        }
        TParagraph& paragraph = FParagraphs.back();
        // The paragraph takes the properties in force when its latest text arrives, so a \qc later
        // in the paragraph still applies to all of it.
        paragraph.Para = State().Para;
        // Merging neighbouring runs with the same properties and link keeps the document's format
        // ranges few.
        if (!paragraph.Runs.empty() && paragraph.Runs.back().Chars == key.Chars &&
            paragraph.Runs.back().Link == key.Link) {
            paragraph.Runs.back().Text += text;
            return;
        }
        paragraph.Runs.push_back(TRun{text, key.Chars, key.Link});
    }

    // Paragraph marks count only in body text; inside a field instruction or a table they do
    // nothing.
    void EndParagraph() {
        // A paragraph with no runs still gets its properties set and becomes an empty block.
        if (State().Destination != TDestination::Text)
            return;
        FlushPending();
        // Setting the properties here also covers a paragraph that never received any text.
        FParagraphs.back().Para = State().Para;
        FParagraphs.emplace_back();
    }

    // Gathers the current group's destination, field, properties and link, and picks the code page
    // from the group's font.
    TTextKey CurrentKey() {
        const TGroupState& state = State();
        TTextKey key;
        key.Destination = state.Destination;
        key.Field = state.Field;
        key.Chars = state.Chars;
        key.Link = state.Link;
        key.CodePage = FCodePage;
        // A font of -1 means the \deff font. When no font is found under the number, the
        // document's code page stays in use.
        if (const TFontDef* font = FindFont(state.Chars.Font))
            key.CodePage = FontCodePage(*font);
        return key;
    }

    // Zero means no \fcharset or \cpg gave the font its own code page.
    [[nodiscard]] int FontCodePage(const TFontDef& font) const {
        return font.CodePage != 0 ? font.CodePage : FCodePage;
    }

    // Used both for the code page and, in CharFormat, for the font family.
    const TFontDef* FindFont(int number) const {
        const auto found = FFonts.find(number >= 0 ? number : FDefaultFont);
        return found != FFonts.end() ? &found->second : nullptr;
    }

    // --- Decoding -------------------------------------------------------------

    QString Decode(const std::string& bytes, int codePage) {
        // UTF-8 and symbol fonts are handled first; every other code page goes to a Qt decoder
        // when one exists.
        if (codePage == Utf8CodePage)
            return QString::fromStdString(DecodeUtf8(bytes));
        if (codePage == SymbolCodePage)
            return DecodeSymbol(bytes);
        // Decoders are stateless, so each flush is decoded independently of the one before it.
        if (QStringDecoder* decoder = Decoder(codePage))
            return decoder->decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
        // Windows-1252 and any code page that Qt cannot decode both end up here.
        return QString::fromStdString(AnsiToUtf8(bytes));
    }

    // Symbol fonts draw their own glyphs for the 8-bit codes; the one that
    // documents use as text is the bullet of bulleted lists. The others are
    // read through the document's code page.
    QString DecodeSymbol(const std::string& bytes) {
        // Every byte except 0xB7 is decoded on its own through the document's code page.
        QString text;
        for (const char byte : bytes) {
            // 0xB7 becomes U+2022, the bullet.
            if (static_cast<unsigned char>(byte) == 0xB7)
                text += QChar(0x2022);
            else
                text += Decode(std::string(1, byte),
                               FCodePage == SymbolCodePage ? DefaultCodePage : FCodePage);
        }
        return text;
    }

    // The decoder of a code page, or null for Windows-1252 and for code
    // pages that have none here (read as Windows-1252).
    QStringDecoder* Decoder(int codePage) {
        // Windows-1252 never gets a Qt decoder, so Decode always sends it to AnsiToUtf8.
        if (codePage == DefaultCodePage)
            return nullptr;
        auto found = FDecoders.find(codePage);
        if (found == FDecoders.end()) {
            // Each candidate name is tried in turn, and the first one that Qt accepts is used.
            std::optional<QStringDecoder> decoder;
            for (const QByteArray& name : CodePageNames(codePage)) {
                // Stateless means a multi-byte character cut at the end of one flush is not
                // carried over into the next.
                QStringDecoder candidate(name.constData(), QStringConverter::Flag::Stateless);
                if (candidate.isValid()) {
                    decoder.emplace(std::move(candidate));
                    break;
                }
            }
            // The result is cached even when no name worked, so a code page Qt cannot decode is
            // looked up only once.
            found = FDecoders.emplace(codePage, std::move(decoder)).first;
        }
        // A pointer into the map; std::map nodes stay where they are, so the pointer stays valid
        // while new code pages are added.
        return found->second ? &*found->second : nullptr;
    }

    // Qt codec names for a code page number; for example, 1251 gives windows-1251 and then cp1251.
    static std::vector<QByteArray> CodePageNames(int codePage) {
        switch (codePage) {
        case 437:
            return {"IBM437"};
        case 850:
            return {"IBM850"};
        case 10000:
            return {"macintosh"};
        case 932:
            return {"Shift_JIS"};
        // Any other number is tried under both naming styles; a made-up number simply finds no
        // decoder.
        default:
            return {"windows-" + QByteArray::number(codePage), "cp" + QByteArray::number(codePage)};
        }
    }

    // --- Building the document ------------------------------------------------

    void Build(QTextDocument& document) const {
        // The document is rebuilt with undo off, so the load leaves no undo history; the caller's
        // setting is put back at the end.
        const bool undo = document.isUndoRedoEnabled();
        document.setUndoRedoEnabled(false);
        // Clearing the document first means its earlier contents are replaced, not appended to.
        document.clear();
        QTextCursor cursor(&document);
        cursor.beginEditBlock();
        bool first = true;
        for (const TParagraph& paragraph : FParagraphs) {
            // A cleared document already holds one block, so the first paragraph formats that
            // block instead of inserting a new one.
            if (first)
                cursor.setBlockFormat(BlockFormat(paragraph.Para));
            else
                cursor.insertBlock(BlockFormat(paragraph.Para), QTextCharFormat());
            first = false;
            // Each run is inserted with its own format, so properties never leak from one run to
            // the next.
            for (const TRun& run : paragraph.Runs)
                cursor.insertText(run.Text, CharFormat(run));
        }
        cursor.endEditBlock();
        // The edit block is closed before the undo setting is restored.
        document.setUndoRedoEnabled(undo);
    }

    // Maps alignment and twips to Qt's pixel values; for example, \li720 becomes a left margin of
    // 48 pixels.
    static QTextBlockFormat BlockFormat(const TParaProps& para) {
        QTextBlockFormat format;
        switch (para.Alignment) {
        case TAlignment::Left:
            format.setAlignment(Qt::AlignLeft);
            break;
        case TAlignment::Center:
            format.setAlignment(Qt::AlignHCenter);
            break;
        case TAlignment::Right:
            format.setAlignment(Qt::AlignRight);
            break;
        case TAlignment::Justify:
            format.setAlignment(Qt::AlignJustify);
            break;
        }
        // Twips divide into pixels at 15 each, so a negative \fi gives a hanging first line.
        format.setLeftMargin(para.LeftTwips / TwipsPerPixel);
        format.setRightMargin(para.RightTwips / TwipsPerPixel);
        format.setTextIndent(para.FirstTwips / TwipsPerPixel);
        format.setTopMargin(para.BeforeTwips / TwipsPerPixel);
        format.setBottomMargin(para.AfterTwips / TwipsPerPixel);
        return format;
    }

    // Only the properties that are set are applied, so anything left unset falls back to the
    // document's defaults.
    QTextCharFormat CharFormat(const TRun& run) const {
        QTextCharFormat format;
        const TCharProps& chars = run.Chars;
        if (chars.Bold)
            format.setFontWeight(QFont::Bold);
        if (chars.Italic)
            format.setFontItalic(true);
        if (chars.Underline)
            format.setFontUnderline(true);
        if (chars.Strike)
            format.setFontStrikeOut(true);
        if (chars.Vertical == TVertical::Super)
            format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        else if (chars.Vertical == TVertical::Sub)
            format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        // Half-points become points; for example, \fs21 gives 10.5 points.
        if (chars.HalfPoints > 0)
            format.setFontPointSize(chars.HalfPoints / 2.0);
        // A font with no decoded name, or with no entry in the table, leaves the family unset.
        if (const TFontDef* font = FindFont(chars.Font); font != nullptr && !font->Name.isEmpty())
            format.setFontFamilies({font->Name});
        // Index 0, an index past the table, or an entry without components all leave the colour
        // unset.
        if (const std::optional<QColor> color = TableColor(chars.Color))
            format.setForeground(*color);
        if (const std::optional<QColor> color = TableColor(chars.Highlight))
            format.setBackground(*color);
        // The index is checked against FLinks before it is used as an anchor.
        if (run.Link >= 0 && static_cast<size_t>(run.Link) < FLinks.size()) {
            format.setAnchor(true);
            format.setAnchorHref(FLinks[static_cast<size_t>(run.Link)]);
        }
        return format;
    }

    // Index 0 is always automatic, whatever the table holds at that position.
    std::optional<QColor> TableColor(int index) const {
        if (index <= 0 || static_cast<size_t>(index) >= FColors.size())
            return std::nullopt;
        return FColors[static_cast<size_t>(index)];
    }

    // A view of the caller's input; the reader never owns those bytes.
    std::string_view FInput;
    size_t FPosition = 0;
    // Set once the document's outer group closes, which ends the Read loop.
    bool FFinished = false;
    // Groups opened past the depth limit and not yet closed.
    int64_t FOverflowDepth = 0;
    // A \* waits for the word it marks.
    bool FStarred = false;
    // Stand-in characters still to skip after a \u.
    int FAlternatesLeft = 0;
    char16_t FHighSurrogate = 0;

    std::vector<TGroupState> FStack; // [0] is outside the document
    std::vector<TParagraph> FParagraphs;
    std::string FPendingBytes;
    TTextKey FPendingKey;

    // Set by \ansi, \mac, \pc, \pca and \ansicpg, and used for any font without its own code page.
    int FCodePage = DefaultCodePage;
    // The font used when a group's font is -1; 0 until a \deff sets it.
    int FDefaultFont = 0;
    std::map<int, TFontDef> FFonts;
    // The number of the font being defined in the table, or -1 before any \f.
    int FFontDef = -1;
    // Indexed by \cf and \highlight; nullopt marks an automatic entry.
    std::vector<std::optional<QColor>> FColors;
    // The colour being built until the next ';', which stores it and resets it to black.
    QColor FColor{0, 0, 0};
    bool FColorDefined = false;
    // One instruction per \field, in the order the fields open; the index of each is stored in
    // TGroupState::Field.
    std::vector<QString> FFieldInstructions;
    std::vector<QString> FLinks;
    // Decoders cached per code page; nullopt marks a code page without one.
    std::map<int, std::optional<QStringDecoder>> FDecoders;
};

} // namespace

// Only the first five bytes are compared, so an input shorter than five bytes is never RTF.
bool IsRtf(std::string_view bytes) {
    return bytes.substr(0, 5) == "{\\rtf";
}

// Replaces the document's whole contents with the text read from rtf; a damaged input still yields
// whatever text could be read from it.
void ReadRtf(std::string_view rtf, QTextDocument& document) {
    TRtfReader reader(rtf);
    reader.Read(document);
}
