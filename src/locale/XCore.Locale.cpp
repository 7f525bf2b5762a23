/*
 * Implements the localized items and collections, the language fallback search, the process-wide
 * locale object and the invariant number conversions. Each item copies its own fields in
 * AssignFrom and then defers to its base, so the most derived fields are copied first.
 * XCoreLocaleUnit's start-up creates the locale object. AfterCreate reads the user language once,
 * and the object renders it as hexadecimal codes or as ISO names from the platform table.
 */
#include "XCore.Locale.h"

#include "Platform.Locale.h"

#include <charconv>

// --- Localized items -------------------------------------------------------

void TXLocalizedCollectionItem::Clear() {
    TXManagedCollectionItem::Clear();
    FLgID = 0;
}

bool TXLocalizedCollectionItem::AssignFrom(TPersistent* source) {
    if (auto* item = dynamic_cast<TXLocalizedCollectionItem*>(source))
        FLgID = item->FLgID;
    return TXManagedCollectionItem::AssignFrom(source);
}

int32_t FindIndexForLanguage(uint32_t id, bool allowEnglish, uint32_t defaultLanguage,
                             const std::function<int32_t(uint32_t)>& indexOfLgID) {
    int32_t index = indexOfLgID(id);
    // Example: for id 0x0407 with no exact item, this tries 0x07, the primary language alone.
    if (index < 0)
        index = indexOfLgID(id & 0xFF);
    // Skipped when id is the default language, because the first lookup already tried it.
    if (index < 0 && id != defaultLanguage)
        index = indexOfLgID(defaultLanguage);
    if (index < 0)
        index = indexOfLgID(0);
    // Skipped when the default already is English, because an earlier step tried it.
    if (index < 0 && allowEnglish && defaultLanguage != XLgEnglish)
        index = indexOfLgID(XLgEnglish);
    return index;
}

void TXStringItem::Clear() {
    TXLocalizedCollectionItem::Clear();
    FText.clear();
}

bool TXStringItem::AssignFrom(TPersistent* source) {
    if (auto* item = dynamic_cast<TXStringItem*>(source))
        FText = item->FText;
    return TXLocalizedCollectionItem::AssignFrom(source);
}

void TXStringCollection::SetTextFor(uint32_t id, const std::string& text) {
    const int32_t index = IndexOfLgID(id);
    // Reuses the first matching item; later items with the same id stay untouched.
    TXStringItem* item = index >= 0 ? Items(index) : Add();
    item->SetLgID(id);
    item->SetText(text);
}

std::string TXStringCollection::GetTextFor(uint32_t id, bool withFallback) const {
    // The fallback passes allowEnglish = true, so a missing language can yield the English text.
    const int32_t index = withFallback ? IndexForLanguage(id, true) : IndexOfLgID(id);
    return index >= 0 ? Items(index)->Text() : std::string();
}

// --- TXLocaleIDStringList ----------------------------------------------------

void TXLocaleIDStringList::SetDefaultLgID(uint32_t value) {
    FDefaultLgID = value;
    // Told every time: listeners reload even when the language is the same.
    if (OnDefaultChanged)
        OnDefaultChanged(this);
}

void TXLocaleIDStringList::Assign(TPersistent* source) {
    if (auto* list = dynamic_cast<TXLocaleIDStringList*>(source))
        SetDefaultLgID(list->FDefaultLgID);
    TStringList::Assign(source);
}

// --- TXTVLocale ----------------------------------------------------------------

namespace {

TXTVLocale* GLocale = nullptr;

// Four lower-case hexadecimal digits, as the update request sends codes.
[[nodiscard]] std::string HexCode(uint16_t value) {
    char digits[8];
    // to_chars in base 16 writes lower-case digits, and a uint16_t needs at most four, so the
    // buffer is large enough.
    const auto result = std::to_chars(digits, digits + sizeof digits, value, 16);
    const std::string text(digits, result.ptr);
    // Pads on the left: 0x407 gives "407", then "0407".
    return std::string(4 - text.size(), '0') + text;
}

} // namespace

void TXTVLocale::Initialize() {
    TXInitializableObject::Initialize();
    FItems = std::make_unique<TXLocalizedCollection<>>();
}

void TXTVLocale::AfterCreate() {
    TXInitializableObject::AfterCreate();
    FUserLangID = GetUserDefaultLangID();
    // Only the low byte is kept: 0x0407 gives primary 0x07, so GetPrimaryLocaleCode answers
    // "0007".
    FUserPrimaryLang = SplitLanguageID(FUserLangID).Primary;
}

TXLanguageIDParts TXTVLocale::SplitLanguageID(uint32_t id) noexcept {
    return {static_cast<uint8_t>(id & 0xFF), static_cast<uint8_t>((id >> 8) & 0xFF)};
}

std::string TXTVLocale::GetLocaleCode() const {
    return HexCode(FUserLangID);
}

std::string TXTVLocale::GetPrimaryLocaleCode() const {
    return HexCode(FUserPrimaryLang);
}

std::string TXTVLocale::GetISOLanguageName(uint32_t locale) {
    return GetLocaleISO639Name(locale);
}

std::string TXTVLocale::GetISOCountryName(uint32_t locale) {
    return GetLocaleISO3166Name(locale);
}

std::string TXTVLocale::GetISOLocaleName(uint32_t locale) {
    // Either part may be empty for an unknown locale, which gives a lone "-" or half a name.
    return GetISOLanguageName(locale) + '-' + GetISOCountryName(locale);
}

std::string TXTVLocale::GetISOLocaleName() const {
    return GetISOLocaleName(FUserLangID);
}

TXTVLocale* TVLocale() noexcept {
    return GLocale;
}

const TUnit XCoreLocaleUnit{
    "XCore.Locale",
    [] { GLocale = XCreate<TXTVLocale>(); },
    [] {
        delete GLocale;
        // Nulling the pointer after the delete makes TVLocale answer null after shut-down instead
        // of a freed object.
        GLocale = nullptr;
    },
};

// --- Invariant numbers -----------------------------------------------------------

std::string FloatToStrInvariant(double value) {
    return FloatToStr(value, InvariantFormat);
}

bool StrToFloatInvariant(std::string_view text, double& value) {
    return TryStrToFloat(text, value, InvariantFormat);
}
