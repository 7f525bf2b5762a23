/*
 * Reads component text, nested "object Name: TClass ... end" blocks of "Path = value" lines, into
 * an object tree that already exists. TLexer turns the text into tokens tagged with their line
 * numbers. TParser builds a TValue for each statement, and Assign applies it to published
 * properties through run-time type information. Errors stay local: a syntax error skips to the
 * first identifier on a later line, and an exception from setting a property costs only that
 * property. Nested blocks only reach components the parent already owns, found by name, so the
 * text adds no components; only collection items are created.
 */
#include "XCore.ComponentText.h"

#include "Platform.CodePage.h"
#include "Platform.Collections.h"
#include "Platform.Components.h"
#include "Platform.StringList.h"
#include "Platform.TypInfo.h"
#include "Platform.Variants.h"
#include "XCore.ObjectXml.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

// A malformed value or statement: the reader skips to the next line.
class TSyntaxError : public std::exception {};

// Byte-wise comparison through std::tolower, so it ignores case for ASCII identifiers; strings of
// different lengths are unequal before any character is compared.
[[nodiscard]] bool SameIdent(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// --- Tokens ---------------------------------------------------------------------

enum class TTokenKind { End, Ident, Integer, Float, String, Binary, Symbol };

// Only the field that matches Kind carries data. Line is the line the token starts on, counted
// from 1, and the parser uses it to bound header lines and error recovery.
struct TToken {
    TTokenKind Kind = TTokenKind::End;
    std::string Text; // identifier, string value
    int64_t Integer = 0;
    double Float = 0;
    char Symbol = 0;
    int Line = 0;
};

// Borrows the text as a string_view, so the text must outlive the lexer; FPos and FLine advance
// together as tokens are read.
class TLexer {
public:
    explicit TLexer(std::string_view text) : FText(text) {}

    // The first character picks the token kind. A sign counts as a number only before a digit or
    // '$': "-5" is Integer -5, while "-x" gives Symbol '-' and then Ident x.
    [[nodiscard]] TToken Next() {
        SkipBlanks();
        TToken token;
        token.Line = FLine;
        // Once the text is used up, every further call answers another End token.
        if (FPos >= FText.size())
            return token;
        const char c = FText[FPos];
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_')
            ReadIdent(token);
        else if (c == '\'' || c == '#')
            ReadString(token);
        else if (std::isdigit(static_cast<unsigned char>(c)) || c == '$' ||
                 ((c == '-' || c == '+') && StartsNumber(FPos + 1)))
            ReadNumber(token);
        else if (c == '{')
            ReadBinary(token);
        else {
            // Every other character, such as '=', '.', ':', '<' or ',', becomes a one-character
            // Symbol token.
            token.Kind = TTokenKind::Symbol;
            token.Symbol = c;
            ++FPos;
        }
        return token;
    }

private:
    // Returns '\0' past the end, so lookahead like At(FPos + 2) needs no bounds check.
    [[nodiscard]] char At(size_t pos) const { return pos < FText.size() ? FText[pos] : '\0'; }
    [[nodiscard]] bool StartsNumber(size_t pos) const {
        return std::isdigit(static_cast<unsigned char>(At(pos))) || At(pos) == '$';
    }

    // Only '\n' counts a line, so a "\r\n" ending counts once because '\r' is skipped as a blank.
    void SkipBlanks() {
        while (FPos < FText.size()) {
            const char c = FText[FPos];
            if (c == '\n')
                ++FLine;
            else if (c != ' ' && c != '\t' && c != '\r' && c != '\f' && c != '\v')
                return;
            ++FPos;
        }
    }

    void ReadIdent(TToken& token) {
        const size_t start = FPos;
        while (std::isalnum(static_cast<unsigned char>(At(FPos))) || At(FPos) == '_')
            ++FPos;
        token.Kind = TTokenKind::Ident;
        token.Text = std::string(FText.substr(start, FPos - start));
    }

    // "#13" is decimal and "#$0D" is hex. No digits, or a value that does not fit uint32_t, raises
    // TSyntaxError.
    [[nodiscard]] uint32_t ReadCharCode() {
        ++FPos; // '#'
        const bool hex = At(FPos) == '$';
        if (hex)
            ++FPos;
        const size_t start = FPos;
        while (hex ? std::isxdigit(static_cast<unsigned char>(At(FPos)))
                   : std::isdigit(static_cast<unsigned char>(At(FPos))))
            ++FPos;
        uint32_t code = 0;
        const auto result =
            std::from_chars(FText.data() + start, FText.data() + FPos, code, hex ? 16 : 10);
        if (FPos == start || result.ec != std::errc())
            throw TSyntaxError();
        return code;
    }

    // 'quoted' pieces and #nnn codes written next to each other make one
    // string; the codes are UTF-16 units, so a surrogate pair is two codes.
    void ReadString(TToken& token) {
        std::string out;
        // A high surrogate waiting for its low half. dropHigh writes U+FFFD in its place when
        // anything other than a matching low surrogate follows.
        uint32_t high = 0;
        const auto dropHigh = [&] {
            if (high != 0)
                AppendUtf8(out, 0xFFFD);
            high = 0;
        };
        for (;;) {
            if (At(FPos) == '\'') {
                dropHigh();
                ReadQuoted(out);
            } else if (At(FPos) == '#') {
                const uint32_t code = ReadCharCode();
                if (code >= 0xD800 && code <= 0xDBFF) {
                    dropHigh();
                    high = code;
                } else if (code >= 0xDC00 && code <= 0xDFFF && high != 0) {
                    // Example: #$D83D#$DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    AppendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (code - 0xDC00));
                    high = 0;
                } else {
                    // A low surrogate with no pending high one also reaches this branch and is
                    // appended like any other code.
                    dropHigh();
                    AppendUtf8(out, code);
                }
            } else {
                break;
            }
        }
        dropHigh();
        token.Kind = TTokenKind::String;
        token.Text = std::move(out);
    }

    // Bytes are copied as they stand, and a doubled quote is one literal quote: 'it''s' gives
    // it's.
    void ReadQuoted(std::string& out) {
        ++FPos; // opening quote
        for (;;) {
            const char c = At(FPos);
            // FPos is tested first because At already returns '\0' at the end. A line break before
            // the closing quote is an error, so a piece cannot span lines.
            if (FPos >= FText.size() || c == '\n' || c == '\r')
                throw TSyntaxError(); // a quoted piece ends on its line
            ++FPos;
            if (c != '\'') {
                out += c;
            } else if (At(FPos) == '\'') {
                out += '\'';
                ++FPos;
            } else {
                return;
            }
        }
    }

    void ReadNumber(TToken& token) {
        const bool negative = At(FPos) == '-';
        if (At(FPos) == '-' || At(FPos) == '+')
            ++FPos;
        // "$FF" gives 255 and "-$10" gives -16. A '$' with no digits, or too many digits for
        // uint64_t, gives 0.
        if (At(FPos) == '$') {
            ++FPos;
            const size_t start = FPos;
            while (std::isxdigit(static_cast<unsigned char>(At(FPos))))
                ++FPos;
            uint64_t value = 0;
            const auto result =
                std::from_chars(FText.data() + start, FText.data() + FPos, value, 16);
            token.Kind = TTokenKind::Integer;
            token.Integer = result.ec == std::errc() ? static_cast<int64_t>(value) : 0;
            if (negative)
                token.Integer = -token.Integer;
            return;
        }
        // The start includes a '-' so from_chars reads the sign. A '+' was already skipped,
        // because from_chars does not accept it.
        const size_t start = FPos - (negative ? 1 : 0);
        bool isFloat = false;
        while (std::isdigit(static_cast<unsigned char>(At(FPos))))
            ++FPos;
        // A '.' makes a float only when a digit follows it. In "1." the '.' is left to become a
        // Symbol.
        if (At(FPos) == '.' && std::isdigit(static_cast<unsigned char>(At(FPos + 1)))) {
            isFloat = true;
            ++FPos;
            while (std::isdigit(static_cast<unsigned char>(At(FPos))))
                ++FPos;
        }
        // An exponent counts only when digits follow the 'e' or its sign. "2e" stays Integer 2,
        // and "e" then starts an identifier.
        if ((At(FPos) == 'e' || At(FPos) == 'E') &&
            (std::isdigit(static_cast<unsigned char>(At(FPos + 1))) ||
             ((At(FPos + 1) == '-' || At(FPos + 1) == '+') &&
              std::isdigit(static_cast<unsigned char>(At(FPos + 2)))))) {
            isFloat = true;
            // Steps over 'e' and then over either the sign or the first digit; the loop takes the
            // rest of the digits.
            FPos += 2;
            while (std::isdigit(static_cast<unsigned char>(At(FPos))))
                ++FPos;
        }
        const char* first = FText.data() + start;
        const char* last = FText.data() + FPos;
        if (isFloat) {
            token.Kind = TTokenKind::Float;
            // A float from_chars cannot take, for example an exponent too large for a double, is a
            // syntax error, unlike integers.
            if (std::from_chars(first, last, token.Float).ec != std::errc())
                throw TSyntaxError();
        } else {
            token.Kind = TTokenKind::Integer;
            if (std::from_chars(first, last, token.Integer).ec != std::errc())
                token.Integer = 0; // too large: integers that do not fit give 0
        }
    }

    // Skips "{...}" data, which may span lines, and still counts those lines. The token carries no
    // bytes, and an unterminated block is a syntax error.
    void ReadBinary(TToken& token) {
        while (FPos < FText.size() && FText[FPos] != '}') {
            if (FText[FPos] == '\n')
                ++FLine;
            ++FPos;
        }
        if (FPos >= FText.size())
            throw TSyntaxError();
        ++FPos;
        token.Kind = TTokenKind::Binary;
    }

    std::string_view FText;
    size_t FPos = 0;
    int FLine = 1;
};

// --- Values ---------------------------------------------------------------------

struct TValue;

// One "Path = value" of an object or collection item.
struct TAssignment {
    std::vector<std::string> Path;
    // A vector because TValue is still incomplete here. The parser always stores exactly one
    // value, which FillCollection reads with front().
    std::vector<TValue> Value; // exactly one
};

// Only the fields for Kind are filled in. The default Binary kind is also the result of a "{...}"
// value, which no property kind accepts.
struct TValue {
    enum class TKind {
        Integer,
        Float,
        String,
        Ident,
        Set,
        List,
        Items,
        Binary
    } Kind = TKind::Binary;
    int64_t Integer = 0;
    double Float = 0;
    std::string Text;                            // string, identifier
    std::vector<std::string> Members;            // set
    std::vector<TValue> List;                    // ( ... )
    std::vector<std::vector<TAssignment>> Items; // < item ... end ... >
};

// --- Applying values ------------------------------------------------------------

void AssignValue(TObject* object, const TPropInfo* prop, const TValue& value);

void Assign(TObject* object, const std::vector<std::string>& path, const TValue& value) {
    // Walks every path part but the last through class-typed properties. "Font.Name = 'x'" fetches
    // Font and sets Name on it. An unknown or non-class part, or a null object, drops the
    // statement quietly.
    for (size_t i = 0; object != nullptr && i + 1 < path.size(); ++i) {
        const TPropInfo* prop = GetPropInfo(object, path[i]);
        if (prop == nullptr || prop->Kind != TTypeKind::tkClass)
            return;
        object = GetObjectProp(object, prop);
    }
    if (object == nullptr)
        return;
    // "Lines.Strings = (...)": the lines of a string list.
    if (auto* strings = dynamic_cast<TStrings*>(object);
        strings && SameIdent(path.back(), "Strings") && value.Kind == TValue::TKind::List) {
        strings->BeginUpdate();
        strings->Clear();
        for (const TValue& line : value.List)
            if (line.Kind == TValue::TKind::String)
                strings->Add(line.Text);
        strings->EndUpdate();
        return;
    }
    if (const TPropInfo* prop = GetPropInfo(object, path.back()))
        AssignValue(object, prop, value);
}

// Replaces the collection's contents with one new item per "item ... end" block. An exception from
// one assignment is swallowed, and EndUpdate runs on both the normal and the rethrow path.
void FillCollection(TCollection* collection, const TValue& value) {
    collection->BeginUpdate();
    try {
        collection->Clear();
        for (const std::vector<TAssignment>& assignments : value.Items) {
            TCollectionItem* item = collection->Add();
            for (const TAssignment& assignment : assignments) {
                try {
                    Assign(item, assignment.Path, assignment.Value.front());
                } catch (const std::exception&) {
                    // one property of one item
                }
            }
        }
    } catch (...) {
        collection->EndUpdate();
        throw;
    }
    collection->EndUpdate();
}

// Of all class-typed properties, only collections take a value directly. Other objects change only
// through dotted paths that reach their own properties.
void AssignObject(TObject* object, const TPropInfo* prop, const TValue& value) {
    TObject* target = GetObjectProp(object, prop);
    if (auto* collection = dynamic_cast<TCollection*>(target);
        collection && value.Kind == TValue::TKind::Items)
        FillCollection(collection, value);
}

// Builds the text form SetSetProp takes: {"fsBold","fsItalic"} gives "[fsBold,fsItalic]", and no
// members gives "[]".
[[nodiscard]] std::string SetText(const std::vector<std::string>& members) {
    std::string text = "[";
    for (size_t i = 0; i < members.size(); ++i)
        text += (i ? "," : "") + members[i];
    return text + "]";
}

// True, False and Null are recognised in any case. Other identifiers, sets, lists and binary
// values give an empty variant, which AssignValue treats as "leave the property alone".
[[nodiscard]] TVariant VariantOf(const TValue& value) {
    switch (value.Kind) {
    case TValue::TKind::Integer:
        return TVariant(value.Integer);
    case TValue::TKind::Float:
        return TVariant(value.Float);
    case TValue::TKind::String:
        return TVariant(value.Text);
    case TValue::TKind::Ident:
        if (SameIdent(value.Text, "True") || SameIdent(value.Text, "False"))
            return TVariant(SameIdent(value.Text, "True"));
        if (SameIdent(value.Text, "Null"))
            return TVariant::Null();
        return TVariant();
    default:
        return TVariant();
    }
}

// The value kind must suit the property kind, and any mismatch leaves the property unchanged. An
// Integer is also accepted for float and character properties.
void AssignValue(TObject* object, const TPropInfo* prop, const TValue& value) {
    using K = TValue::TKind;
    switch (prop->Kind) {
    case TTypeKind::tkInteger:
        if (value.Kind == K::Integer) // a number it cannot hold gives 0, never a wrap
            SetOrdProp(object, prop, IntegerFits(prop, value.Integer) ? value.Integer : 0);
        break;
    case TTypeKind::tkInt64:
        if (value.Kind == K::Integer)
            SetInt64Prop(object, prop, value.Integer);
        break;
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
        if (value.Kind == K::String)
            SetPropertyFromText(object, prop, value.Text);
        else if (value.Kind == K::Integer)
            SetOrdProp(object, prop, value.Integer);
        break;
    case TTypeKind::tkEnumeration:
        if (value.Kind == K::Ident)
            SetEnumProp(object, prop, value.Text);
        break;
    case TTypeKind::tkFloat:
        if (value.Kind == K::Float)
            SetFloatProp(object, prop, std::isfinite(value.Float) ? value.Float : 0);
        else if (value.Kind == K::Integer)
            SetFloatProp(object, prop, static_cast<double>(value.Integer));
        break;
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
    case TTypeKind::tkUString:
    case TTypeKind::tkWString:
        if (value.Kind == K::String)
            SetStrProp(object, prop, value.Text);
        break;
    case TTypeKind::tkSet:
        if (value.Kind == K::Set)
            SetSetProp(object, prop, SetText(value.Members));
        break;
    case TTypeKind::tkVariant:
        if (TVariant variant = VariantOf(value); !variant.IsEmpty())
            SetVariantProp(object, prop, variant);
        break;
    case TTypeKind::tkClass:
        AssignObject(object, prop, value);
        break;
    default:
        break; // events and the kinds without values
    }
}

// --- Parser ---------------------------------------------------------------------

class TParser {
public:
    // Reads the first token at once, so FToken always holds the current, not yet used token.
    explicit TParser(std::string_view text) : FLexer(text) { Advance(); }

    // Only a missing header raises here. Syntax errors deeper in are recovered from statement by
    // statement.
    void ReadRoot(TObject* root) {
        if (!IsHeaderWord())
            throw EXComponentTextError("Component text must begin with \"object\"");
        // The root's name and class are the text's; the object keeps its own.
        (void)ReadHeader();
        ReadBody(root);
    }

private:
    void Advance() {
        try {
            FToken = FLexer.Next();
        } catch (const TSyntaxError&) {
            // An unreadable token (unterminated string): drop it and read on
            // at the next token, which the statement's recovery skips past.
            FToken = TToken{TTokenKind::Symbol, {}, 0, 0, '?', FToken.Line};
        }
    }

    [[nodiscard]] bool IsWord(std::string_view word) const {
        return FToken.Kind == TTokenKind::Ident && SameIdent(FToken.Text, word);
    }
    [[nodiscard]] bool IsSymbol(char symbol) const {
        return FToken.Kind == TTokenKind::Symbol && FToken.Symbol == symbol;
    }
    [[nodiscard]] bool IsHeaderWord() const {
        return IsWord("object") || IsWord("inherited") || IsWord("inline");
    }
    void Expect(char symbol) {
        if (!IsSymbol(symbol))
            throw TSyntaxError();
        Advance();
    }
    [[nodiscard]] std::string ExpectIdent() {
        if (FToken.Kind != TTokenKind::Ident)
            throw TSyntaxError();
        std::string text = std::move(FToken.Text);
        Advance();
        return text;
    }

    // "object Name: TClass [n]" or "object TClass": answers the name ("" for
    // none) and leaves the rest of the header line behind.
    [[nodiscard]] std::string ReadHeader() {
        // Example: "object Button1: TButton" answers "Button1", and "object TButton" answers ""
        // because no ':' follows. The name must be on the header line, and the rest of that line,
        // such as "[2]", is skipped.
        const int line = FToken.Line;
        Advance();
        std::string name;
        if (FToken.Kind == TTokenKind::Ident && FToken.Line == line) {
            name = FToken.Text;
            Advance();
            if (!IsSymbol(':'))
                name.clear(); // "object TClass": the word was the class
        }
        while (FToken.Kind != TTokenKind::End && FToken.Line == line)
            Advance();
        return name;
    }

    // Reads statements and nested blocks until the matching "end" and consumes it. Nested blocks
    // recurse through ReadChild.
    void ReadBody(TObject* target) {
        for (;;) {
            if (FToken.Kind == TTokenKind::End)
                return; // a missing "end" closes everything
            if (IsWord("end")) {
                Advance();
                return;
            }
            if (IsHeaderWord())
                ReadChild(target);
            else
                ReadStatement(target);
        }
    }

    // A child is looked up only among the parent's components. A null parent, or a block without a
    // name, reads the whole block with a null target, so it and its nested blocks change nothing.
    void ReadChild(TObject* parent) {
        const std::string name = ReadHeader();
        TObject* child = nullptr;
        if (auto* component = dynamic_cast<TComponent*>(parent); component && !name.empty())
            child = component->FindComponent(name);
        ReadBody(child); // without such a component the block is read and dropped
    }

    void ReadStatement(TObject* target) {
        const int line = FToken.Line;
        try {
            std::vector<std::string> path = ReadPath();
            Expect('=');
            const TValue value = ReadValue();
            // The value is parsed before the null check, so a dropped block's tokens are still
            // consumed and the parser stays in step.
            if (target == nullptr)
                return;
            try {
                Assign(target, path, value);
            } catch (const std::exception&) {
                // a value the property cannot take costs that property only
            }
        } catch (const TSyntaxError&) {
            SkipPast(line);
        }
    }

    // Skips to the first identifier after the given line: the start of the
    // next statement, "end" or a nested object.
    void SkipPast(int line) {
        // Stops at the first identifier on a line after the bad statement's line. An identifier on
        // a later line inside an unfinished multi-line value is taken as a new statement.
        while (FToken.Kind != TTokenKind::End &&
               (FToken.Line <= line || FToken.Kind != TTokenKind::Ident))
            Advance();
    }

    [[nodiscard]] std::vector<std::string> ReadPath() {
        // "Font.Style" gives {"Font", "Style"}. A token other than an identifier, either first or
        // after a '.', is a syntax error.
        std::vector<std::string> path{ExpectIdent()};
        while (IsSymbol('.')) {
            Advance();
            path.push_back(ExpectIdent());
        }
        return path;
    }

    [[nodiscard]] TValue ReadValue() {
        TValue value;
        switch (FToken.Kind) {
        case TTokenKind::Integer:
            value.Kind = TValue::TKind::Integer;
            value.Integer = FToken.Integer;
            Advance();
            return value;
        case TTokenKind::Float:
            value.Kind = TValue::TKind::Float;
            value.Float = FToken.Float;
            Advance();
            return value;
        case TTokenKind::String:
            return ReadStringValue();
        case TTokenKind::Ident:
            value.Kind = TValue::TKind::Ident;
            value.Text = ExpectIdent();
            return value;
        // Binary data is consumed and returned with the default Binary kind, so it is never
        // applied.
        case TTokenKind::Binary:
            Advance();
            return value;
        case TTokenKind::Symbol:
            if (IsSymbol('['))
                return ReadSet();
            if (IsSymbol('('))
                return ReadList();
            if (IsSymbol('<'))
                return ReadItems();
            break;
        // Reaching the end of the text where a value should be is a syntax error, which also ends
        // any unclosed list, set or item block.
        case TTokenKind::End:
            break;
        }
        throw TSyntaxError();
    }

    // 'a' + 'b' + #13#10: the pieces of a long string, across lines.
    [[nodiscard]] TValue ReadStringValue() {
        TValue value;
        value.Kind = TValue::TKind::String;
        value.Text = std::move(FToken.Text);
        Advance();
        // 'ab' + 'cd' gives "abcd". The pieces may be on different lines, and a '+' not followed
        // by a string is a syntax error.
        while (IsSymbol('+')) {
            Advance();
            if (FToken.Kind != TTokenKind::String)
                throw TSyntaxError();
            value.Text += FToken.Text;
            Advance();
        }
        return value;
    }

    [[nodiscard]] TValue ReadSet() {
        TValue value;
        value.Kind = TValue::TKind::Set;
        Advance(); // '['
        // Integers are kept as their decimal text, and "[]" gives no members. A trailing comma, as
        // in "[a,]", is accepted.
        while (!IsSymbol(']')) {
            if (FToken.Kind == TTokenKind::Ident)
                value.Members.push_back(ExpectIdent());
            else if (FToken.Kind == TTokenKind::Integer) {
                value.Members.push_back(std::to_string(FToken.Integer));
                Advance();
            } else
                throw TSyntaxError();
            if (IsSymbol(','))
                Advance();
            else if (!IsSymbol(']'))
                throw TSyntaxError();
        }
        Advance();
        return value;
    }

    [[nodiscard]] TValue ReadList() {
        TValue value;
        value.Kind = TValue::TKind::List;
        Advance(); // '('
        // Commas are optional, so "('a' 'b')" gives two values. A list of lists is read
        // recursively through ReadValue.
        while (!IsSymbol(')')) {
            value.List.push_back(ReadValue());
            if (IsSymbol(','))
                Advance();
        }
        Advance();
        return value;
    }

    [[nodiscard]] TValue ReadItems() {
        TValue value;
        value.Kind = TValue::TKind::Items;
        Advance(); // '<'
        while (!IsSymbol('>')) {
            if (!IsWord("item"))
                throw TSyntaxError();
            const int line = FToken.Line;
            Advance();
            // Skips the rest of the "item" line, such as an index, but stops at "end" so an empty
            // "item end" still closes at once.
            while (FToken.Kind != TTokenKind::End && FToken.Line == line && !IsWord("end"))
                Advance(); // "item [0]"
            std::vector<TAssignment>& item = value.Items.emplace_back();
            // Within an item, only "Path = value" statements are allowed. Any syntax error
            // abandons the whole "<...>" value and goes to statement recovery.
            while (!IsWord("end")) {
                TAssignment assignment;
                assignment.Path = ReadPath();
                Expect('=');
                assignment.Value.push_back(ReadValue());
                item.push_back(std::move(assignment));
            }
            Advance(); // "end"
        }
        Advance();
        return value;
    }

    TLexer FLexer;
    TToken FToken;
};

} // namespace

// A fresh parser per call that borrows the text for this call only; the root keeps its own name
// and class whatever the header says.
void ReadComponentText(TObject* root, std::string_view text) {
    TParser(text).ReadRoot(root);
}
