/*
 * Parses server answers, decodes their radix-25 text, keeps the process's server list and builds
 * the "name=value" lines of a request. TXNetDataFiler::Read takes the cgi_status element, reads
 * its code and format, takes the cgi_data element and decodes it when the format asks for that.
 * ProcessServers builds the shared server collection on first use from
 * ServerSettings().BuiltInServers; DIroClassesUnit's shut-down frees it. The parameter writers
 * append lines to a string list, and AddScreen reads the screen size through a hook that
 * SetScreenSizeHook replaces under a mutex.
 */
#include "DIro.Classes.h"

#include "Platform.Locale.h"
#include "XCore.Errors.h"
#include "XCore.Filer.Text.h"
#include "XCore.Locale.h"
#include "XCore.Services.h"
#include "XNimbra.App.h"
#include "XNimbra.Lg.h"

#include <charconv>
#include <cstdio>
#include <mutex>

// --- Tags and radix text ------------------------------------------------------------

namespace {

// "<name>" or "</name>". Built by appending: GCC 12 at -O3 reports a false
// overlap (-Wrestrict) for "<" + std::string(name).
std::string Tag(std::string_view opening, std::string_view name) {
    std::string tag;
    tag.reserve(opening.size() + name.size() + 1);
    tag.append(opening).append(name).push_back('>');
    return tag;
}

} // namespace

// Takes the text between the first opening tag and the last closing tag, so inner elements of the
// same name stay in the result: "<a>x<a>y</a></a>" gives "x<a>y</a>". Either tag missing, or a
// closing tag that ends before the opening tag does, gives "".
std::string OuterTagElementText(std::string_view text, std::string_view name) {
    const std::string open = Tag("<", name);
    const std::string close = Tag("</", name);
    const size_t start = text.find(open);
    const size_t end = text.rfind(close);
    if (start == std::string_view::npos || end == std::string_view::npos ||
        end < start + open.size())
        return {};
    return std::string(text.substr(start + open.size(), end - start - open.size()));
}

namespace {

constexpr int RadixBase = 25;

// The value of a radix-25 digit, or -1.
int Radix25Digit(char c) noexcept {
    if (c >= '0' && c <= '9')
        return c - '0';
    // Digits are '0' to '9' and 'A' to 'O', worth 0 to 24; lower-case letters are not digits.
    if (c >= 'A' && c < 'A' + (RadixBase - 10))
        return c - 'A' + 10;
    return -1;
}

bool IsRadixSeparator(char c) noexcept {
    return c == '\b' || c == '\n' || c == '\r' || c == ' ';
}

// A code unit below 0x800 as UTF-8.
void AppendUtf8(std::string& out, uint32_t unit) {
    if (unit < 0x80) {
        out += static_cast<char>(unit);
    } else {
        out += static_cast<char>(0xC0 | (unit >> 6));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    }
}

} // namespace

std::string DecodeRadix25Text(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 2);
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (IsRadixSeparator(c)) {
            out += c;
            ++i;
            continue;
        }
        const int high = Radix25Digit(c);
        const int low = i + 1 < text.size() ? Radix25Digit(text[i + 1]) : -1;
        // A separator after the first digit also makes low -1, so that digit is dropped and the
        // separator is copied on the next pass.
        if (high < 0 || low < 0) {
            ++i; // a damaged group: drop one character and look again
            continue;
        }
        // Two digits make high * 25 + low, at most 24 * 25 + 24 = 624, always below 0x800, so
        // AppendUtf8's two-byte form covers every value: "2J" gives 2 * 25 + 19 = 69, 'E'.
        AppendUtf8(out, static_cast<uint32_t>(high * RadixBase + low));
        i += 2;
    }
    return out;
}

// --- The answer envelope ----------------------------------------------------------------

namespace {

// The element's text as a decimal integer; 0 when it is not one.
int32_t TagNumber(std::string_view text, std::string_view name) {
    // Blanks, tabs, CR and LF around the number are ignored; from_chars takes a leading '-', so "
    // -3 " gives -3, while "+3", "3x" or a number beyond int32_t gives 0.
    const std::string value = TagElementText(text, name);
    std::string_view digits(value);
    while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\r' ||
                               digits.front() == '\n' || digits.front() == '\t'))
        digits.remove_prefix(1);
    while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\r' ||
                               digits.back() == '\n' || digits.back() == '\t'))
        digits.remove_suffix(1);
    int32_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size())
        return 0;
    return number;
}

} // namespace

void TXNetDataFiler::Clear() {
    FCode = 0;
    FFormat = 0;
    FStatus.clear();
    FData.clear();
}

bool TXNetDataFiler::Read(std::string& answer) {
    Clear();
    FStatus = TagElementText(answer, "cgi_status");
    FCode = TagNumber(FStatus, "code");
    // A code outside 0 to 3 becomes 0 and falls to the bad-answer case below.
    if (FCode < 0 || FCode > 3)
        FCode = 0;
    if (FCode == 1) {
        FFormat = TagNumber(FStatus, "format");
        // A format outside 0 to 3 becomes 2; only format 1 is decoded, the others keep cgi_data as
        // received.
        if (FFormat < 0 || FFormat > 3)
            FFormat = 2;
        FData = OuterTagElementText(answer, "cgi_data");
        if (FFormat == 1)
            FData = DecodeRadix25Text(FData);
    }
    // The caller's answer is emptied in every case, whether or not it was understood.
    answer.clear();
    switch (FCode) {
    case 1:
        return true;
    // Code 2 still counts as read (true) but leaves error -1 set.
    case 2:
        SetError(-1);
        return true;
    case 3:
        SetError(XNetErrRefused);
        return false;
    default:
        SetError(XNetErrBadAnswer);
        return false;
    }
}

// --- Servers ----------------------------------------------------------------------------------

bool TXServerItem::AssignFrom(TPersistent* source) {
    auto* other = dynamic_cast<TXServerItem*>(source);
    if (other == nullptr)
        return TXManagedCollectionItem::AssignFrom(source);
    FDomain = other->FDomain;
    return true;
}

// Every domain, the last included, ends with CR LF.
std::string TXServerCollection::Text() const {
    std::string text;
    for (int i = 0; i < Count(); ++i)
        text += Items(i)->Domain() + "\r\n";
    return text;
}

// The collection is emptied first; empty lines are skipped, so the text of Text reads back to the
// same domains.
void TXServerCollection::SetText(std::string_view text) {
    Clear();
    TStringList lines;
    lines.SetText(text);
    for (int i = 0; i < lines.Count(); ++i)
        if (!lines.Strings(i).empty())
            AddDomain(lines.Strings(i));
}

TXServerSettings& ServerSettings() {
    static TXServerSettings settings;
    return settings;
}

std::string ServerBaseAddress(std::string_view domain) {
    std::string address = ServerSettings().ServerAddressFormat;
    // Only the first "%s" takes the domain; a format without one comes back unchanged.
    const size_t at = address.find("%s");
    if (at != std::string::npos)
        address.replace(at, 2, domain);
    return address;
}

namespace {

std::unique_ptr<TXServerCollection> GServers;

} // namespace

TXServerCollection& ProcessServers() {
    // After ResetProcessServers the next call builds the list again from the settings as they are
    // then.
    if (!GServers) {
        GServers.reset(XCreate<TXServerCollection>());
        for (const std::string& domain : ServerSettings().BuiltInServers)
            GServers->AddDomain(domain);
    }
    return *GServers;
}

void ResetProcessServers() {
    GServers.reset();
}

// Start-up does nothing; shut-down frees the server list.
const TUnit DIroClassesUnit{"DIro.Classes", [] {}, &ResetProcessServers};

// --- Request fields -----------------------------------------------------------------------------

namespace {

std::mutex GScreenLock;
TXScreenSizeHook GScreenHook;

} // namespace

void SetScreenSizeHook(TXScreenSizeHook hook) {
    std::lock_guard guard(GScreenLock);
    GScreenHook = std::move(hook);
}

std::string Hex4(uint32_t value) {
    char text[8];
    // The low 16 bits as at least four lower-case hex digits: 0x0407 gives "0407", 0x12345 gives
    // "2345".
    std::snprintf(text, sizeof text, "%04x", value & 0xFFFFu);
    return text;
}

IXHTTPParamsWriter& TXPostParamsStringsWriter::AddParam(const std::string& name,
                                                        const std::string& value) {
    FLines->Add(name + "=" + value);
    return *this;
}

IXHTTPParamsWriter& TXPostParamsStringsWriter::AddLanguage() {
    const uint32_t user = GetUserDefaultLangID();
    // lg and lgiso come from the language engine ("0000" and "" while it does not exist); loc and
    // locp from the user's language, e.g. 0x0407 gives "0407" and "0007".
    AddParam("lg", GetLanguageCode());
    AddParam("lgiso", ::GetText(2));
    AddParam("loc", Hex4(user));
    AddParam("locp", Hex4(user & 0xFFu));
    AddParam("lociso",
             TXTVLocale::GetISOLanguageName(user) + "-" + TXTVLocale::GetISOCountryName(user));
    return *this;
}

IXHTTPParamsWriter& TXPostParamsStringsWriter::AddScreen() {
    int32_t width = 0;
    int32_t height = 0;
    {
        std::lock_guard guard(GScreenLock);
        // The hook runs under the same lock that SetScreenSizeHook takes; no hook, or a hook that
        // answers false, reports 0x0.
        if (!GScreenHook || !GScreenHook(width, height))
            width = height = 0;
    }
    if (width < 0 || height < 0)
        width = height = 0;
    // The first decimal of width / height; a zero height has none.
    int32_t ratioDigit = 0;
    if (height > 0)
        ratioDigit = static_cast<int32_t>((width % height) * 10 / height);
    AddParam("scr", std::to_string(width) + "x" + std::to_string(height));
    AddParam("scrr", std::to_string(ratioDigit));
    return *this;
}

IXHTTPParamsWriter& TXPostParamsStringsWriter::AddVersion() {
    std::string version;
    if (TXServiceManager* services = AppServices())
        if (auto* service = services->GetService<TXAppVersionService>())
            version = service->GetVersionText();
    // Falls back to ProgramVersionText when there is no service manager, no version service, or
    // its text is empty.
    if (version.empty())
        version = ProgramVersionText();
    return AddParam("version", version);
}

IXHTTPParamsWriter& TXPostParamsStringsWriter::AddEnvironment() {
    AddLanguage();
    return AddScreen();
}

IXHTTPParamsWriter& TXPostParamsStringsWriter::AddApp(const std::string& app,
                                                      const std::string& release,
                                                      const std::string& cgi) {
    AddParam("app", app);
    AddParam("release", release);
    AddParam("cgi", cgi);
    // The application fields, then the language fields; no screen or version fields.
    return AddLanguage();
}

std::string TXPostParamsStringsWriter::GetText() const {
    std::string text;
    // Every line, the last included, ends with CR LF.
    for (int i = 0; i < FLines->Count(); ++i)
        text += FLines->Strings(i) + "\r\n";
    return text;
}

TXPostParamsWriter::TXPostParamsWriter(const std::string& firstLine)
    : TXPostParamsStringsWriter(OwnLines) {
    // The first line comes before every parameter that is added later.
    OwnLines.Add(firstLine);
}
