// LgDataGen: builds the built-in language data from its readable source.
//
//   LgDataGen <texts.txt> <words.inc> <names.h>
//
// The source holds one text per line: an identifier of exactly eight
// upper-case hexadecimal digits, a constant's name and the text (see the
// head of en.txt). The tool writes
//   - words.inc: the word stream the language engine loads at start-up, as a
//     byte array: the UTF-8 byte order mark, then one line per text,
//     "XXXXXXXX=" and the text's UTF-8 bytes encoded with EncodeRadix at
//     radix 36, each line ended by CR LF, in the order of the source;
//   - names.h: one named constant per identifier, for GetText.
// It uses the framework's own EncodeRadix, so the data always decodes with
// the engine it is built into.
//
// "#13#10" in a text stands for a line break. The engine turns it into one
// itself only for identifiers with bit 31 clear; for the others this tool
// stores the real line break, so that every text comes out of GetText with
// its line breaks either way.
//
// Any fault in the source (a malformed line, an identifier or a name used
// twice, an identifier with bit 31 clear other than 1 to 3, text that is not
// UTF-8, a missing language identifier or ISO code) is reported with its
// line number and fails the build: the tool exits with 1 and writes nothing.

#include "Platform.CodePage.h"
#include "XCore.Utils.Strings.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr uint32_t FrameworkBit = 0x80000000u;
constexpr uint32_t LanguageIDText = 1;
constexpr uint32_t LanguageISOText = 2;
constexpr uint32_t LastHeaderText = 3;

struct TText {
    uint32_t Id = 0;
    std::string IdText; // as written: eight hexadecimal digits
    std::string Name;
    std::string Text;
    int Line = 0;
};

// A fault in the source, told with the line it was found on.
class ESourceError : public std::runtime_error {
public:
    ESourceError(int line, const std::string& message)
        : std::runtime_error("line " + std::to_string(line) + ": " + message) {}
};

[[nodiscard]] bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

[[nodiscard]] std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Splits off the first blank-separated word of s.
[[nodiscard]] std::string_view TakeWord(std::string_view& s) {
    s = TrimBlanks(s);
    size_t end = 0;
    while (end < s.size() && !IsBlank(s[end]))
        ++end;
    const std::string_view word = s.substr(0, end);
    s.remove_prefix(end);
    return word;
}

[[nodiscard]] bool IsUpperHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

[[nodiscard]] bool IsIdentifier(std::string_view name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front())))
        return false;
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

[[nodiscard]] bool IsDecimal(std::string_view s) {
    if (s.empty())
        return false;
    for (const char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

[[nodiscard]] uint32_t ParseId(std::string_view word, int line) {
    if (word.size() != 8)
        throw ESourceError(line, "the identifier \"" + std::string(word) +
                                     "\" is not eight hexadecimal digits");
    uint32_t id = 0;
    for (const char c : word) {
        if (!IsUpperHex(c))
            throw ESourceError(line, "the identifier \"" + std::string(word) +
                                         "\" is not eight upper-case hexadecimal digits");
        id = id * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'A' + 10);
    }
    if (id == 0)
        throw ESourceError(line, "identifier 0 is never looked up");
    if ((id & FrameworkBit) == 0 && id > LastHeaderText)
        throw ESourceError(line, "identifier " + std::string(word) +
                                     " has bit 31 clear; only 1 to 3 may");
    return id;
}

[[nodiscard]] TText ParseLine(std::string_view rest, int line) {
    TText text;
    text.Line = line;
    const std::string_view idWord = TakeWord(rest);
    text.Id = ParseId(idWord, line);
    text.IdText = std::string(idWord);
    const std::string_view name = TakeWord(rest);
    if (!IsIdentifier(name))
        throw ESourceError(line, "the name \"" + std::string(name) + "\" is not a C++ identifier");
    text.Name = std::string(name);
    text.Text = std::string(TrimBlanks(rest));
    if (DecodeUtf8(text.Text) != text.Text)
        throw ESourceError(line, "the text is not UTF-8");
    if (text.Id == LanguageIDText && !IsDecimal(text.Text))
        throw ESourceError(line, "the language identifier must be a decimal number");
    return text;
}

// Reads the source's texts in order and checks them as a whole.
[[nodiscard]] std::vector<TText> ParseSource(std::istream& in) {
    std::vector<TText> texts;
    std::map<uint32_t, int> idLines;
    std::map<std::string, int> nameLines;
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        std::string_view s = raw;
        if (line == 1 && s.starts_with("\xEF\xBB\xBF"))
            s.remove_prefix(3);
        if (!s.empty() && s.back() == '\r')
            s.remove_suffix(1);
        s = TrimBlanks(s);
        if (s.empty() || s.front() == '#')
            continue;
        TText text = ParseLine(s, line);
        if (const auto [it, added] = idLines.emplace(text.Id, line); !added)
            throw ESourceError(line, "identifier " + text.IdText + " is already used on line " +
                                         std::to_string(it->second));
        if (const auto [it, added] = nameLines.emplace(text.Name, line); !added)
            throw ESourceError(line, "the name " + text.Name + " is already used on line " +
                                         std::to_string(it->second));
        texts.push_back(std::move(text));
    }
    if (!idLines.contains(LanguageIDText))
        throw ESourceError(line, "identifier 00000001 (the language identifier) is missing");
    if (!idLines.contains(LanguageISOText))
        throw ESourceError(line, "identifier 00000002 (the language's ISO code) is missing");
    return texts;
}

[[nodiscard]] std::string ReplaceAll(std::string s, std::string_view what, std::string_view with) {
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
    return s;
}

// The text as the word stream stores it (see the head of this file).
[[nodiscard]] std::string StoredText(const TText& text) {
    if ((text.Id & FrameworkBit) == 0)
        return text.Text;
    return ReplaceAll(text.Text, "#13#10", "\r\n");
}

[[nodiscard]] std::string WordStream(const std::vector<TText>& texts) {
    std::string words = "\xEF\xBB\xBF";
    for (const TText& text : texts)
        words += text.IdText + "=" + EncodeRadix(StoredText(text), 36) + "\r\n";
    return words;
}

[[nodiscard]] std::string ByteArraySource(const std::string& bytes) {
    std::ostringstream out;
    out << "// Generated by LgDataGen from the built-in language texts; do not edit.\n"
           "// The built-in word stream (UTF-8 with byte order mark).\n"
           "inline constexpr unsigned char LgYDataWordStream[] = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0)
            out << "\n   ";
        char hex[8];
        std::snprintf(hex, sizeof hex, " 0x%02X,", static_cast<unsigned char>(bytes[i]));
        out << hex;
    }
    out << "\n};\n";
    return out.str();
}

[[nodiscard]] std::string NamesHeader(const std::vector<TText>& texts) {
    std::ostringstream out;
    out << "#pragma once\n"
           "// Generated by LgDataGen from the built-in language texts; do not edit.\n"
           "//\n"
           "// The identifiers of the texts of the language tables: ask the language\n"
           "// engine for a text with GetText(identifier) (XNimbra.Lg.h). The comment\n"
           "// beside each is its English text.\n"
           "\n"
           "#include <cstdint>\n"
           "\n";
    for (const TText& text : texts)
        out << "inline constexpr uint32_t " << text.Name << " = 0x" << text.IdText << "; // \""
            << text.Text << "\"\n";
    return out.str();
}

[[nodiscard]] std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Writes the file unless it already holds exactly this content, so that an
// unchanged source does not make everything that includes it build again.
void WriteIfChanged(const std::string& path, const std::string& content) {
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream old;
            old << in.rdbuf();
            if (old.str() == content)
                return;
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: LgDataGen <texts.txt> <words.inc> <names.h>\n";
        return 1;
    }
    const std::string source = argv[1];
    try {
        std::istringstream in(ReadFileText(source));
        const std::vector<TText> texts = ParseSource(in);
        const std::string inc = ByteArraySource(WordStream(texts));
        const std::string header = NamesHeader(texts);
        WriteIfChanged(argv[2], inc);
        WriteIfChanged(argv[3], header);
    } catch (const std::exception& e) {
        std::cerr << source << ": " << e.what() << '\n';
        return 1;
    }
    return 0;
}
