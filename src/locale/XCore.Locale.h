#pragma once
// The locale: the user's language and its names, language-tagged objects and
// collection items, the collection that picks the best item for a language,
// and the invariant number format of everything the framework writes to
// files.
//
// Language identifiers are the Windows ones (0x0407 German (Germany), 9
// English as a language alone); see Platform.Locale.h. A collection's items
// carry one each in LgID; 0 stands for "no particular language".

#include "Platform.FormatSettings.h"
#include "Platform.Methods.h"
#include "Platform.StringList.h"
#include "Platform.TypInfo.h"
#include "Platform.Units.h"
#include "XCore.Classes.h"
#include "XCore.Collections.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

// English, the language every localized collection may fall back to.
inline constexpr uint32_t XLgEnglish = 9;

// An object or item tagged with a language.
class IXLocalizable : public virtual IInterface {
public:
    static constexpr TGUID IID{
        0x814D7D34, 0xB67B, 0x498F, {0xB9, 0xFA, 0xBD, 0xC0, 0x3E, 0xDA, 0x52, 0x2E}};
    [[nodiscard]] virtual uint32_t GetLgID() = 0;
    virtual void SetLgID(uint32_t value) = 0;
};

// A named persistent object with a language. LgID is 0 after construction;
// neither Clear nor assignment touch it (descendants that store it copy it
// themselves). SetLgID is the hook of descendants whose language means more
// (a data index passes it on to its collection).
class TXLocalizedPersistent : public TXNamedPersistent, public IXLocalizable {
    X_CLASS(TXLocalizedPersistent, TXNamedPersistent)
public:
    using TXNamedPersistent::TXNamedPersistent;

    [[nodiscard]] uint32_t GetLgID() override { return FLgID; }
    void SetLgID(uint32_t value) override { FLgID = value; }
    [[nodiscard]] uint32_t LgID() const noexcept { return FLgID; }

protected:
    uint32_t FLgID = 0;
};

// A collection item with a language. Clear (and so Reset at construction)
// sets LgID to 0 and clears the display name; assigning from another
// localized item copies its LgID, then follows the item's assign protocol.
//
// LgID is not published here: each stored descendant publishes it where its
// own property order wants it (a string item after its Name).
class TXLocalizedCollectionItem : public TXManagedCollectionItem, public IXLocalizable {
    X_CLASS(TXLocalizedCollectionItem, TXManagedCollectionItem)
public:
    using TXManagedCollectionItem::TXManagedCollectionItem;

    [[nodiscard]] uint32_t GetLgID() override { return FLgID; }
    void SetLgID(uint32_t value) override { FLgID = value; }
    [[nodiscard]] uint32_t LgID() const noexcept { return FLgID; }

    void Clear() override;
    bool AssignFrom(TPersistent* source) override;

protected:
    uint32_t FLgID = 0;
};

// The fallback order of IndexForLanguage over any lookup by language
// (indexOfLgID answers the first index with that LgID, or -1):
// 1. id itself; 2. its primary language (low 8 bits); 3. when id is not the
// default language, the default language; 4. 0 (no particular language);
// 5. when allowEnglish is set and the default language is not English,
// English (9). The first hit wins; -1 when none matched.
[[nodiscard]] int32_t FindIndexForLanguage(uint32_t id, bool allowEnglish, uint32_t defaultLanguage,
                                           const std::function<int32_t(uint32_t)>& indexOfLgID);

// A collection of localized items (T descends from TXLocalizedCollectionItem;
// TXLocalizedCollection<> holds plain localized items).
//
// DefaultLanguage is a localized object created and freed with the
// collection; its LgID (0 at first) is the collection's default language.
// Items keep their order; lookups are linear and never raise.
template <class T = TXLocalizedCollectionItem>
class TXLocalizedCollection : public TXCollection<T> {
    static_assert(std::is_base_of_v<TXLocalizedCollectionItem, T>,
                  "localized collections hold localized items");
    X_CLASS(TXLocalizedCollection, TXCollection<T>)
public:
    explicit TXLocalizedCollection(TPersistent* owner = nullptr) : TXCollection<T>(owner) {}
    TXLocalizedCollection(TPersistent* owner, TCollectionItemClass itemClass)
        : TXCollection<T>(owner, itemClass) {}

    [[nodiscard]] TXLocalizedPersistent* DefaultLanguage() const noexcept {
        return FDefaultLanguage.get();
    }
    [[nodiscard]] uint32_t DefaultLgID() const noexcept { return FDefaultLanguage->LgID(); }
    void SetDefaultLgID(uint32_t value) { FDefaultLanguage->SetLgID(value); }

    // The first item whose LgID is id, or -1.
    [[nodiscard]] int32_t IndexOfLgID(uint32_t id) const {
        for (int32_t i = 0; i < this->Count(); ++i)
            if (this->Items(i)->LgID() == id)
                return i;
        return -1;
    }
    // The best item for language id (see FindIndexForLanguage), or -1.
    [[nodiscard]] int32_t IndexForLanguage(uint32_t id, bool allowEnglish) const {
        return FindIndexForLanguage(id, allowEnglish, DefaultLgID(),
                                    [this](uint32_t lgID) { return IndexOfLgID(lgID); });
    }

private:
    std::unique_ptr<TXLocalizedPersistent> FDefaultLanguage{XCreate<TXLocalizedPersistent>()};
};

// A text in one language. Published, in order: Name (the display name), LgID
// and s (the text). Clear empties the text too; assigning from another
// string item copies the text, the language and the name.
class TXStringItem : public TXLocalizedCollectionItem {
    X_CLASS(TXStringItem, TXLocalizedCollectionItem)
    X_PUBLISHED_BEGIN
    X_PROPERTY(std::string, Name, GetDisplayName, SetDisplayName)
    X_PROPERTY(uint32_t, LgID, GetLgID, SetLgID)
    X_PROPERTY_FIELD(std::string, s, FText)
    X_PUBLISHED_END
public:
    using TXLocalizedCollectionItem::TXLocalizedCollectionItem;

    [[nodiscard]] const std::string& Text() const noexcept { return FText; }
    void SetText(const std::string& value) { FText = value; }

    void Clear() override;
    bool AssignFrom(TPersistent* source) override;

private:
    std::string FText;
};

// One text per language ("localized strings").
class TXStringCollection : public TXLocalizedCollection<TXStringItem> {
    X_CLASS(TXStringCollection, TXLocalizedCollection<TXStringItem>)
public:
    explicit TXStringCollection(TPersistent* owner = nullptr)
        : TXLocalizedCollection<TXStringItem>(owner) {}
    TXStringCollection(TPersistent* owner, TCollectionItemClass itemClass)
        : TXLocalizedCollection<TXStringItem>(owner, itemClass) {}

    // The first item of language id (a new one at the end when there is
    // none) gets that language and the text.
    void SetTextFor(uint32_t id, const std::string& text);
    // The text of the item IndexForLanguage(id, true) finds when withFallback
    // is set, of IndexOfLgID(id) otherwise; "" when there is none.
    [[nodiscard]] std::string GetTextFor(uint32_t id, bool withFallback) const;
};

// A string list with a default language. DefaultLgID is 9 after
// construction; setting it stores the value and fires OnDefaultChanged every
// time, also when the value stays the same. Assign from another such list
// sets DefaultLgID (firing the event), then copies the lines.
class TXLocaleIDStringList : public TStringList {
    X_CLASS(TXLocaleIDStringList, TStringList)
    X_PUBLISHED_BEGIN
    X_PROPERTY(uint32_t, DefaultLgID, FDefaultLgID, SetDefaultLgID)
    X_PROPERTY_FIELD(TNotifyEvent, OnDefaultChanged, OnDefaultChanged)
    X_PUBLISHED_END
public:
    [[nodiscard]] uint32_t DefaultLgID() const noexcept { return FDefaultLgID; }
    virtual void SetDefaultLgID(uint32_t value);

    void Assign(TPersistent* source) override;

    TNotifyEvent OnDefaultChanged;

private:
    uint32_t FDefaultLgID = XLgEnglish;
};

// The parts of a language identifier as the locale object splits it.
struct TXLanguageIDParts {
    uint8_t Primary;   // the low 8 bits
    uint8_t Secondary; // the next 8 bits
};

// The user's language and its names.
//
// XCreate builds it: Initialize creates an empty localized collection (owned;
// nothing fills it), then the after-construction hook reads the user's
// language from the system once; it never changes afterwards. The names of
// other locales come from the platform's table (Platform.Locale.h).
class TXTVLocale : public TXInitializableObject {
    X_CLASS(TXTVLocale, TXInitializableObject)
public:
    void Initialize() override;
    void AfterCreate() override;

    [[nodiscard]] static TXLanguageIDParts SplitLanguageID(uint32_t id) noexcept;

    [[nodiscard]] uint16_t UserLangID() const noexcept { return FUserLangID; }
    [[nodiscard]] uint8_t UserPrimaryLang() const noexcept { return FUserPrimaryLang; }
    [[nodiscard]] TXLocalizedCollection<>* Items() const noexcept { return FItems.get(); }

    // UserLangID as four lower-case hexadecimal digits ("0407").
    [[nodiscard]] std::string GetLocaleCode() const;
    // UserPrimaryLang as four lower-case hexadecimal digits ("0007").
    [[nodiscard]] std::string GetPrimaryLocaleCode() const;
    // ISO 639 language and ISO 3166 country names of a locale ("" unknown).
    [[nodiscard]] static std::string GetISOLanguageName(uint32_t locale);
    [[nodiscard]] static std::string GetISOCountryName(uint32_t locale);
    // Language, '-', country ("de-DE"); without argument, of UserLangID.
    [[nodiscard]] static std::string GetISOLocaleName(uint32_t locale);
    [[nodiscard]] std::string GetISOLocaleName() const;

private:
    std::unique_ptr<TXLocalizedCollection<>> FItems;
    uint16_t FUserLangID = 0;
    uint8_t FUserPrimaryLang = 0;
};

// The process-wide locale object; valid between XCoreLocaleUnit's start-up
// and shut-down, null outside.
[[nodiscard]] TXTVLocale* TVLocale() noexcept;

extern const TUnit XCoreLocaleUnit;

// The framework's fixed number format: '.' decimal separator, ',' thousands
// separator, currency format 3, 2 currency decimals, negative currency
// format 8, everything else empty or zero.
inline constexpr TFormatSettings InvariantFormat{.DecimalSeparator = '.',
                                                 .ThousandSeparator = ',',
                                                 .CurrencyFormat = 3,
                                                 .NegCurrFormat = 8,
                                                 .CurrencyDecimals = 2};

// Numbers as files hold them, whatever the user's or the process's locale:
// FloatToStr and TryStrToFloat (Platform.FormatSettings.h) with
// InvariantFormat ("41990.5", "0.5", "1E20").
[[nodiscard]] std::string FloatToStrInvariant(double value);
[[nodiscard]] bool StrToFloatInvariant(std::string_view text, double& value);
