#include "XNimbra.Lg.h"

#include "Platform.CodePage.h"
#include "XCore.Utils.Strings.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The radix of the values of a word stream.
constexpr int WordRadix = 36;
constexpr uint32_t FrameworkTextBit = 0x80000000u;
constexpr uint32_t LanguageIDText = 1;

// --- Global state of the unit ------------------------------------------------

TXLg* GEngine = nullptr;
TXAnyProcedureList* GLocalizers = nullptr;
bool GSuspended = false;
uint32_t GDefaultLgID = XLgDefaultLanguageID;

// --- Reading a word stream -----------------------------------------------------

// The rest of the stream from its position, all of it or nothing.
[[nodiscard]] std::string ReadRest(TStream& stream) {
    const int64_t rest = stream.GetSize() - stream.GetPosition();
    if (rest <= 0)
        return {};
    if (rest > INT32_MAX)
        throw EReadError("The word stream is too large");
    std::string bytes(static_cast<size_t>(rest), '\0');
    stream.ReadBuffer(bytes.data(), static_cast<int32_t>(rest));
    return bytes;
}

void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// UTF-16 bytes (without their mark) as UTF-8; an unpaired surrogate or an odd
// last byte becomes U+FFFD.
[[nodiscard]] std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    constexpr uint32_t Replacement = 0xFFFD;
    std::vector<uint16_t> units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<uint8_t>(bytes[i]);
        const auto second = static_cast<uint8_t>(bytes[i + 1]);
        units.push_back(bigEndian ? static_cast<uint16_t>(first << 8 | second)
                                  : static_cast<uint16_t>(second << 8 | first));
    }
    std::string text;
    text.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        const uint32_t unit = units[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
            ++i;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            AppendUtf8(text, Replacement);
        } else {
            AppendUtf8(text, unit);
        }
    }
    if (bytes.size() % 2 != 0)
        AppendUtf8(text, Replacement);
    return text;
}

// The stream's bytes as UTF-8 text: the byte order mark decides the encoding;
// without one the bytes are in the ANSI code page.
[[nodiscard]] std::string DecodeWordStream(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return DecodeUtf8(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE"))
        return Utf16ToUtf8(bytes.substr(2), false);
    if (bytes.starts_with("\xFE\xFF"))
        return Utf16ToUtf8(bytes.substr(2), true);
    return AnsiToUtf8(bytes);
}

// Lines end with CR LF, CR or LF; a final line break starts no further line.
[[nodiscard]] std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return lines;
}

// A hexadecimal number of one to eight digits (either case), or nothing.
[[nodiscard]] std::optional<uint32_t> ParseIdentifier(std::string_view name) {
    if (name.empty() || name.size() > 8)
        return std::nullopt;
    uint32_t id = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id, 16);
    if (error != std::errc() || end != name.data() + name.size())
        return std::nullopt;
    return id;
}

// Appends the pairs of the word stream's lines; a malformed line is skipped.
void ParseWordLines(std::string_view text, TXW& words) {
    for (const std::string_view line : SplitLines(text)) {
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::optional<uint32_t> id = ParseIdentifier(line.substr(0, equals));
        if (!id || *id == 0)
            continue;
        words.Add(*id, std::string(line.substr(equals + 1)));
    }
}

[[nodiscard]] std::string ReplaceLineBreakMarks(std::string text) {
    static constexpr std::string_view Mark = "#13#10";
    static constexpr std::string_view LineBreak = "\r\n";
    for (size_t at = text.find(Mark); at != std::string::npos;
         at = text.find(Mark, at + LineBreak.size()))
        text.replace(at, Mark.size(), LineBreak);
    return text;
}

// Runs a localizer: the method with its object, or the plain procedure.
void RunLocalizer(const TXAnyProcedure& localizer) {
    if (localizer)
        localizer();
}

} // namespace

// --- TXLg ------------------------------------------------------------------------

void TXLg::Initialize() {
    TXPersistent::Initialize();
    FWords = std::make_unique<TXW>();
    FItems.reset(XCreate<TXBCollection>(this));
    FBroadcastOnLoad = true;
}

void TXLg::Clear() {
    TXPersistent::Clear();
    if (FWords)
        FWords->Clear();
    if (FItems)
        FItems->Clear();
}

bool TXLg::AssignFrom(TPersistent* source) {
    auto* other = dynamic_cast<TXLg*>(source);
    if (!other)
        return TXPersistent::AssignFrom(source);
    if (other != this) {
        *FWords = *other->FWords;
        FItems->Assign(other->FItems.get());
        FBroadcastOnLoad = other->FBroadcastOnLoad;
    }
    if (IsEngine())
        BroadcastLanguageChange();
    return true;
}

bool TXLg::IsEngine() const noexcept {
    return this == GEngine;
}

std::string TXLg::GetText(uint32_t id) const {
    const std::string* value = FWords->FindValue(id);
    if (!value)
        return {};
    std::string text = DecodeUtf8(DecodeRadix(*value, WordRadix));
    if ((id & FrameworkTextBit) == 0)
        text = ReplaceLineBreakMarks(std::move(text));
    return text;
}

int32_t TXLg::GetLanguageID() const {
    const std::string text = GetText(LanguageIDText);
    int32_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id, 10);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return 0;
    return id;
}

std::string TXLg::GetLanguageCode() const {
    char code[16];
    std::snprintf(code, sizeof code, "%04x", static_cast<uint32_t>(GetLanguageID()));
    return code;
}

void TXLg::LoadWords(TStream& stream, bool rewind) {
    try {
        if (rewind)
            stream.SetPosition(0);
        ParseWordLines(DecodeWordStream(ReadRest(stream)), *FWords);
    } catch (...) {
        // A damaged or unreadable stream keeps what was read; a language
        // that loads only in part still beats a failed start.
    }
    if (FBroadcastOnLoad && IsEngine())
        BroadcastLanguageChange();
}

void TXLg::ReplaceWords(TStream& stream, bool rewind) {
    Clear();
    LoadWords(stream, rewind);
}

TXBI* TXLg::AddItem(const std::string& dataClass, TStream& stream, const std::string& displayName) {
    TXBI* item = FItems->Add();
    try {
        item->SetDisplayName(displayName);
        if (item->Data()->LoadFromStreamAs(dataClass, stream))
            return item;
    } catch (...) {
        // Treated as the failed load it is: the item goes again.
    }
    delete item;
    return nullptr;
}

// --- The process's engine --------------------------------------------------------

TXLg* Lg() noexcept {
    return GEngine;
}

std::string GetText(uint32_t id) {
    return GEngine ? GEngine->GetText(id) : std::string();
}

int32_t GetLanguageID() {
    return GEngine ? GEngine->GetLanguageID() : 0;
}

std::string GetLanguageCode() {
    return GEngine ? GEngine->GetLanguageCode() : std::string("0000");
}

uint32_t GetDefaultLgID() noexcept {
    return GDefaultLgID;
}

void SetDefaultLgID(uint32_t value) noexcept {
    GDefaultLgID = value;
}

// --- Re-localization -----------------------------------------------------------------

void RegisterLocalizer(const TXAnyProcedure& localizer) {
    if (!GLocalizers || !localizer)
        return;
    if (!GLocalizers->Contains(localizer))
        GLocalizers->Add(localizer);
    if (!GSuspended)
        RunLocalizer(localizer);
}

void RegisterLocalizer(TXAnyProcedure::TCode procedure, TObject* object) {
    RegisterLocalizer(TXAnyProcedure{procedure, object});
}

void UnregisterLocalizer(const TXAnyProcedure& localizer) {
    if (GLocalizers)
        GLocalizers->Remove(localizer);
}

void UnregisterLocalizer(TXAnyProcedure::TCode procedure, TObject* object) {
    UnregisterLocalizer(TXAnyProcedure{procedure, object});
}

void BeginLanguageChange() {
    GSuspended = true;
}

void EndLanguageChange(bool broadcast) {
    GSuspended = false;
    if (broadcast)
        BroadcastLanguageChange();
}

void BroadcastLanguageChange() {
    if (GSuspended || !GLocalizers)
        return;
    const int32_t count = GLocalizers->Count();
    try {
        // By index, so a localizer that registers another one during the
        // broadcast does not make it run now; a copy of the entry, since the
        // list may move its items while the localizer runs.
        for (int32_t i = 0; i < count; ++i)
            RunLocalizer(GLocalizers->GetItem(i));
    } catch (...) {
        // One failing component must not take the language change down with
        // it; the ones after it keep their texts until the next broadcast.
    }
}

bool IsLanguageChangeSuspended() noexcept {
    return GSuspended;
}

int32_t LocalizerCount() noexcept {
    return GLocalizers ? GLocalizers->Count() : 0;
}

namespace {

void InitializeLgUnit() {
    auto localizers = std::make_unique<TXAnyProcedureList>();
    GEngine = XCreate<TXLg>();
    GLocalizers = localizers.release();
    GSuspended = false;
    GDefaultLgID = XLgDefaultLanguageID;
}

void FinalizeLgUnit() {
    if (GLocalizers) {
        GLocalizers->Clear();
        delete std::exchange(GLocalizers, nullptr);
    }
    delete std::exchange(GEngine, nullptr);
    GSuspended = false;
}

} // namespace

const TUnit XNimbraLgUnit{"XNimbra.Lg", &InitializeLgUnit, &FinalizeLgUnit};

// --- Language headers and projects ----------------------------------------------------

void TXLgHeader::Clear() {
    TXNamedPersistent::Clear();
    FLgID = 0;
    FAppID = 0;
    FAppVer = 0;
    FRevision.clear();
    FAuthor.clear();
    FContact.clear();
    FComments.clear();
    FData.clear();
    FFileName.clear();
    FBuiltInStream = nullptr;
}

bool TXLgHeader::AssignFrom(TPersistent* source) {
    if (auto* header = dynamic_cast<TXLgHeader*>(source); header && header != this) {
        FLgID = header->FLgID;
        FAppID = header->FAppID;
        FAppVer = header->FAppVer;
        FRevision = header->FRevision;
        FAuthor = header->FAuthor;
        FContact = header->FContact;
        FComments = header->FComments;
        FData = header->FData;
        FFileName = header->FFileName;
        FBuiltInStream = header->FBuiltInStream;
    }
    // The name last, through the named object's own protocol.
    return TXNamedPersistent::AssignFrom(source);
}

void TXLgProject::Initialize() {
    TXLgHeader::Initialize();
    FWords = std::make_unique<TMemoryStream>();
    FItems.reset(XCreate<TXBCollection>(this));
}

bool TXLgProject::AssignFrom(TPersistent* source) {
    if (auto* project = dynamic_cast<TXLgProject*>(source); project && project != this) {
        FItems->Assign(project->FItems.get());
        // From the source's memory, so that the source keeps its position.
        const int64_t size = project->FWords->Size();
        if (size > INT32_MAX)
            throw EStreamError("The word stream is too large");
        FWords->Clear();
        FWords->WriteBuffer(project->FWords->Memory(), static_cast<int32_t>(size));
        FWords->SetPosition(0);
    }
    return TXLgHeader::AssignFrom(source);
}

TXLgHeader* TXLgHeaderList::AddNew() {
    std::unique_ptr<TXLgHeader> header(XCreate<TXLgHeader>());
    Add(header.get());
    return header.release();
}

int32_t TXLgHeaderList::IndexOfLgID(uint32_t id) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (GetItem(i)->LgID() == id)
            return i;
    return -1;
}

int32_t TXLgHeaderList::IndexOfBuiltIn() const {
    for (int32_t i = 0; i < Count(); ++i)
        if (GetItem(i)->BuiltInStream() != nullptr)
            return i;
    return -1;
}
