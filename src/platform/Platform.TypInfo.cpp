/*
 * Reads and writes the published properties of objects through their TPropInfo descriptions. Each
 * accessor first checks that the object belongs to the property's class and that the property's
 * kind suits the accessor. Each name-taking overload resolves the name through GetPropList and
 * Find, then runs the same steps as its TPropInfo overload. Values pass to the property's Getter
 * or Setter by pointer as a matching C++ type: int64_t for every ordinal, double, std::string,
 * std::u16string, TObject*, TIntf or TVariant. Enumerations and sets are also converted to and
 * from text by member name, and sets are bit masks of at most 32 members.
 */
#include "Platform.TypInfo.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

// Identifiers (property and enumeration names) compare like the original's:
// ASCII letters without regard to case.
[[nodiscard]] bool SameIdent(std::string_view a, std::string_view b) {
    // The four-iterator std::equal compares lengths first, so "Name" matches "NAME" but not
    // "Names". The cast to unsigned char keeps bytes above 127 valid for tolower.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// Only spaces and tabs are stripped, at both ends; " a\t" becomes "a" and an all-blank text
// becomes empty.
[[nodiscard]] std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Unknown or wrongly used properties raise EPropertyError, while values that cannot be converted
// raise EPropertyConvertError.
[[noreturn]] void RaiseUnknown(std::string_view name) {
    throw EPropertyError("Property " + std::string(name) + " does not exist");
}

[[noreturn]] void RaiseInvalidType(const TPropInfo* prop) {
    throw EPropertyError("Invalid property type: " + std::string(prop->TypeName));
}

[[noreturn]] void RaiseInvalidElement(std::string_view element) {
    throw EPropertyConvertError("Invalid property element: " + std::string(element));
}

// A property applies to objects of its declaring class only: its
// accessors cast the object to that class.
void CheckInstance(const TObject* instance, const TPropInfo* prop) {
    // The checks run in this order: a missing or unnamed property, then a null object, then an
    // object whose class is neither the owner class nor a descendant of it.
    if (prop == nullptr || prop->Name == nullptr)
        throw EPropertyError("No property given");
    if (instance == nullptr)
        throw EPropertyError("Property " + std::string(prop->Name) + " read without an object");
    if (!instance->InheritsFrom(prop->Owner))
        throw EPropertyError("Property " + std::string(prop->Name) + " does not belong to class " +
                             std::string(instance->ClassName()));
}

// The predicate lets one routine check a family of kinds (IsOrdinalKind, IsStringKind) or a single
// exact kind (IsKind).
template <class Check> void CheckKind(const TObject* instance, const TPropInfo* prop, Check check) {
    CheckInstance(instance, prop);
    if (!check(prop->Kind))
        RaiseInvalidType(prop);
}

bool IsKind(TTypeKind kind, TTypeKind expected) {
    return kind == expected;
}

// The Getter fills a value-initialised V through an untyped pointer, so V must be the type the
// getter writes; the preceding kind check is what ties the two together.
template <class V> V Read(const TObject* instance, const TPropInfo* prop) {
    V value{};
    prop->Getter(instance, &value);
    return value;
}

// A property without a Setter is read-only and raises instead of being written.
template <class V> void Write(TObject* instance, const TPropInfo* prop, const V& value) {
    if (prop->Setter == nullptr)
        throw EPropertyError("Property " + std::string(prop->Name) + " is read-only");
    prop->Setter(instance, &value);
}

// Turns a failed name lookup into an EPropertyError, so the name-taking accessors never see a null
// property.
const TPropInfo* Lookup(const TObject* instance, std::string_view name) {
    const TPropInfo* prop = GetPropInfo(instance, name);
    if (prop == nullptr)
        RaiseUnknown(name);
    return prop;
}

// The number of members a set property can hold.
int SetMemberCount(const TPropInfo* prop) {
    // A set without an enumeration type holds plain bit numbers 0 to 31.
    return prop->EnumType ? prop->EnumType->Count : 32;
}

uint32_t SetMemberMask(const TPropInfo* prop) {
    const int count = SetMemberCount(prop);
    // With a count of 3 the mask is (1 << 3) - 1 = 7. A count of 32 or more takes all ones,
    // because shifting a 32-bit value by 32 is undefined.
    return count >= 32 ? ~uint32_t{0} : (uint32_t{1} << count) - 1;
}

// Enumeration-based sets look members up by name. Otherwise the element must be decimal digits
// that parse completely, so "3x" and "40" give -1. A negative number such as "-2" parses and is
// rejected later by the caller's range check.
int SetMemberValue(const TPropInfo* prop, std::string_view element) {
    if (prop->EnumType)
        return GetEnumValue(prop->EnumType, element);
    int value = -1;
    const auto result = std::from_chars(element.data(), element.data() + element.size(), value);
    if (result.ec != std::errc() || result.ptr != element.data() + element.size() || value > 31)
        return -1;
    return value;
}

// The inverse of SetMemberValue: the enumeration name, or else the bit number in decimal.
std::string SetMemberName(const TPropInfo* prop, int value) {
    return prop->EnumType ? GetEnumName(prop->EnumType, value) : std::to_string(value);
}

// Both conversions go through QString, between UTF-16 and UTF-8.
std::string ToUtf8(const std::u16string& value) {
    return QString::fromStdU16String(value).toStdString();
}

std::u16string ToUtf16(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())).toStdU16String();
}

} // namespace

// Raises a conversion error that names the class the value should have been.
void TypInfoDetail::RaiseClassMismatch(TClass expected) {
    throw EPropertyConvertError(std::string("Invalid property value: not a ") + expected->Name);
}

void TypInfoDetail::RaiseInterfaceMismatch() {
    throw EPropertyConvertError("Invalid property value: interface not supported");
}

// --- TPropList ---------------------------------------------------------------

const TPropInfo* TPropList::Items(int index) const {
    // Out-of-range indexes raise, covering both negative values and indexes at or past Count.
    if (index < 0 || index >= Count())
        throw EArgumentOutOfRangeException(SArgumentOutOfRange);
    return FItems[static_cast<size_t>(index)];
}

// A linear scan that compares names without regard to ASCII case; it returns the first match or
// null.
const TPropInfo* TPropList::Find(std::string_view name) const {
    for (const TPropInfo* prop : FItems)
        if (SameIdent(prop->Name, name))
            return prop;
    return nullptr;
}

// The table ends at the first entry with a null Name. An entry whose name matches an existing one,
// ignoring case, replaces it in place, so later tables override earlier ones while the list keeps
// its first order.
void TPropList::AddTable(const TPropInfo* table) {
    for (const TPropInfo* prop = table; prop->Name != nullptr; ++prop) {
        const auto same = std::find_if(FItems.begin(), FItems.end(), [prop](const TPropInfo* p) {
            return SameIdent(p->Name, prop->Name);
        });
        if (same != FItems.end())
            *same = prop;
        else
            FItems.push_back(prop);
    }
}

// --- Type information --------------------------------------------------------

std::string GetEnumName(const TEnumInfo* info, int64_t value) {
    // A null type or an ordinal outside 0 to Count-1 gives an empty name rather than an error.
    if (info == nullptr || value < 0 || value >= info->Count)
        return {};
    return info->Names[value];
}

// Returns the ordinal of the first name that matches ignoring case, or -1 for a null type or an
// unknown name.
int GetEnumValue(const TEnumInfo* info, std::string_view name) {
    if (info == nullptr)
        return -1;
    for (int i = 0; i < info->Count; ++i)
        if (SameIdent(info->Names[i], name))
            return i;
    return -1;
}

// The list is rebuilt from the object on every call; a null object gives an empty list.
TPropList GetPropList(const TObject* instance) {
    TPropList list;
    if (instance)
        instance->GetPublishedProps(list);
    return list;
}

// Each lookup builds the whole list and scans it, so it costs time linear in the number of
// properties.
const TPropInfo* GetPropInfo(const TObject* instance, std::string_view name) {
    return GetPropList(instance).Find(name);
}

bool IsPublishedProp(const TObject* instance, std::string_view name) {
    return GetPropInfo(instance, name) != nullptr;
}

// These are the kinds carried as int64_t by GetOrdProp and SetOrdProp; tkInt64 is not among them
// and has its own accessors.
bool IsOrdinalKind(TTypeKind kind) noexcept {
    return kind == TTypeKind::tkInteger || kind == TTypeKind::tkChar ||
           kind == TTypeKind::tkWChar || kind == TTypeKind::tkEnumeration ||
           kind == TTypeKind::tkSet;
}

bool IsStringKind(TTypeKind kind) noexcept {
    return kind == TTypeKind::tkString || kind == TTypeKind::tkLString ||
           kind == TTypeKind::tkUString || kind == TTypeKind::tkWString;
}

// tkChar and tkWChar are ordinal but not listed here, so they and any kind not named return false.
bool IsStreamedKind(TTypeKind kind) noexcept {
    switch (kind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkFloat:
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
    case TTypeKind::tkUString:
    case TTypeKind::tkWString:
    case TTypeKind::tkSet:
    case TTypeKind::tkVariant:
    case TTypeKind::tkInt64:
    case TTypeKind::tkClass:
    case TTypeKind::tkInterface:
        return true;
    default:
        return false;
    }
}

// --- Ordinals ----------------------------------------------------------------

int64_t GetOrdProp(const TObject* instance, const TPropInfo* prop) {
    CheckKind(instance, prop, IsOrdinalKind);
    return Read<int64_t>(instance, prop);
}

int64_t GetOrdProp(const TObject* instance, std::string_view name) {
    return GetOrdProp(instance, Lookup(instance, name));
}

void SetOrdProp(TObject* instance, const TPropInfo* prop, int64_t value) {
    CheckKind(instance, prop, IsOrdinalKind);
    // An enumeration value must lie from 0 to Count-1. A set value is masked rather than rejected:
    // with 3 members, 13 (binary 1101) is stored as 5 (binary 101).
    if (prop->Kind == TTypeKind::tkEnumeration && (value < 0 || value >= prop->EnumType->Count))
        throw EPropertyConvertError("Invalid property value");
    if (prop->Kind == TTypeKind::tkSet)
        value &= SetMemberMask(prop);
    Write(instance, prop, value);
}

void SetOrdProp(TObject* instance, std::string_view name, int64_t value) {
    SetOrdProp(instance, Lookup(instance, name), value);
}

std::string GetEnumProp(const TObject* instance, const TPropInfo* prop) {
    CheckKind(instance, prop, [](TTypeKind k) { return IsKind(k, TTypeKind::tkEnumeration); });
    return GetEnumName(prop->EnumType, Read<int64_t>(instance, prop));
}

std::string GetEnumProp(const TObject* instance, std::string_view name) {
    return GetEnumProp(instance, Lookup(instance, name));
}

void SetEnumProp(TObject* instance, const TPropInfo* prop, std::string_view value) {
    CheckKind(instance, prop, [](TTypeKind k) { return IsKind(k, TTypeKind::tkEnumeration); });
    // The text is trimmed before lookup, so " alRight " finds alRight; an error still reports the
    // untrimmed text.
    const int ordinal = GetEnumValue(prop->EnumType, Trim(value));
    if (ordinal < 0)
        RaiseInvalidElement(value);
    // The ordinal is widened to int64_t, the type every ordinal getter and setter exchanges.
    Write<int64_t>(instance, prop, ordinal);
}

void SetEnumProp(TObject* instance, std::string_view name, std::string_view value) {
    SetEnumProp(instance, Lookup(instance, name), value);
}

// --- Sets --------------------------------------------------------------------

std::string SetToString(const TPropInfo* prop, int64_t mask, bool brackets) {
    // Members appear in ascending bit order, joined by commas without spaces. With members A, B
    // and C, mask 5 gives "[A,C]", or "A,C" without brackets. An empty mask gives "[]" or "", and
    // bits at or above the member count are ignored.
    std::string text;
    for (int i = 0; i < SetMemberCount(prop); ++i) {
        if ((mask & (int64_t{1} << i)) == 0)
            continue;
        if (!text.empty())
            text += ',';
        text += SetMemberName(prop, i);
    }
    return brackets ? "[" + text + "]" : text;
}

// One leading "[" and one trailing "]" are optional and blanks around elements are ignored. Empty
// elements such as "A,,C" are skipped, and a repeated member just sets its bit again. So "[ A , C
// ]" gives 1 | 4 = 5.
int64_t StringToSet(const TPropInfo* prop, std::string_view text) {
    text = Trim(text);
    if (!text.empty() && text.front() == '[')
        text.remove_prefix(1);
    if (!text.empty() && text.back() == ']')
        text.remove_suffix(1);
    int64_t mask = 0;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view element = Trim(text.substr(0, comma));
        // With no comma left this is the last element, since substr(0, npos) took the whole rest.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        if (element.empty())
            continue;
        const int value = SetMemberValue(prop, element);
        // Any unknown element raises, as does any element at or past the member count, which also
        // keeps the shift below 64.
        if (value < 0 || value >= SetMemberCount(prop))
            RaiseInvalidElement(element);
        mask |= int64_t{1} << value;
    }
    return mask;
}

std::string GetSetProp(const TObject* instance, const TPropInfo* prop, bool brackets) {
    CheckKind(instance, prop, [](TTypeKind k) { return IsKind(k, TTypeKind::tkSet); });
    return SetToString(prop, Read<int64_t>(instance, prop), brackets);
}

std::string GetSetProp(const TObject* instance, std::string_view name, bool brackets) {
    return GetSetProp(instance, Lookup(instance, name), brackets);
}

void SetSetProp(TObject* instance, const TPropInfo* prop, std::string_view value) {
    CheckKind(instance, prop, [](TTypeKind k) { return IsKind(k, TTypeKind::tkSet); });
    Write(instance, prop, StringToSet(prop, value));
}

void SetSetProp(TObject* instance, std::string_view name, std::string_view value) {
    SetSetProp(instance, Lookup(instance, name), value);
}

// --- Floats, strings, Int64 --------------------------------------------------

double GetFloatProp(const TObject* instance, const TPropInfo* prop) {
    CheckKind(instance, prop, [](TTypeKind k) { return IsKind(k, TTypeKind::tkFloat); });
    return Read<double>(instance, prop);
}

double GetFloatProp(const TObject* instance, std::string_view name) {
    return GetFloatProp(instance, Lookup(instance, name));
}

void SetFloatProp(TObject* instance, const TPropInfo* prop, double value) {
    CheckKind(instance, prop, [](TTypeKind k) { return IsKind(k, TTypeKind::tkFloat); });
    Write(instance, prop, value);
}

void SetFloatProp(TObject* instance, std::string_view name, double value) {
    SetFloatProp(instance, Lookup(instance, name), value);
}

std::string GetStrProp(const TObject* instance, const TPropInfo* prop) {
    CheckKind(instance, prop, IsStringKind);
    // Wide string properties hold UTF-16 and are returned as UTF-8; the other string kinds are
    // read as std::string directly.
    if (prop->Kind == TTypeKind::tkWString)
        return ToUtf8(Read<std::u16string>(instance, prop));
    return Read<std::string>(instance, prop);
}

std::string GetStrProp(const TObject* instance, std::string_view name) {
    return GetStrProp(instance, Lookup(instance, name));
}

void SetStrProp(TObject* instance, const TPropInfo* prop, std::string_view value) {
    CheckKind(instance, prop, IsStringKind);
    // The mirror of GetStrProp: UTF-8 text is converted to UTF-16 only for tkWString.
    if (prop->Kind == TTypeKind::tkWString)
        Write(instance, prop, ToUtf16(value));
    else
        Write(instance, prop, std::string(value));
}

void SetStrProp(TObject* instance, std::string_view name, std::string_view value) {
    SetStrProp(instance, Lookup(instance, name), value);
}

// Unlike GetStrProp, only tkWString is accepted, and the UTF-16 value is returned unconverted.
std::u16string GetWideStrProp(const TObject* instance, const TPropInfo* prop) {
    CheckKind(instance, prop, [](TTypeKind k) { return IsKind(k, TTypeKind::tkWString); });
    return Read<std::u16string>(instance, prop);
}

void SetWideStrProp(TObject* instance, const TPropInfo* prop, const std::u16string& value) {
    CheckKind(instance, prop, [](TTypeKind k) { return IsKind(k, TTypeKind::tkWString); });
    Write(instance, prop, value);
}

int64_t GetInt64Prop(const TObject* instance, const TPropInfo* prop) {
    CheckKind(instance, prop, [](TTypeKind k) { return IsKind(k, TTypeKind::tkInt64); });
    return Read<int64_t>(instance, prop);
}

int64_t GetInt64Prop(const TObject* instance, std::string_view name) {
    return GetInt64Prop(instance, Lookup(instance, name));
}

void SetInt64Prop(TObject* instance, const TPropInfo* prop, int64_t value) {
    CheckKind(instance, prop, [](TTypeKind k) { return IsKind(k, TTypeKind::tkInt64); });
    Write(instance, prop, value);
}

void SetInt64Prop(TObject* instance, std::string_view name, int64_t value) {
    SetInt64Prop(instance, Lookup(instance, name), value);
}

// --- Objects, interfaces, variants -------------------------------------------

TObject* GetObjectProp(const TObject* instance, const TPropInfo* prop) {
    CheckKind(instance, prop, [](TTypeKind k) { return IsKind(k, TTypeKind::tkClass); });
    return Read<TObject*>(instance, prop);
}

TObject* GetObjectProp(const TObject* instance, std::string_view name) {
    return GetObjectProp(instance, Lookup(instance, name));
}

void SetObjectProp(TObject* instance, const TPropInfo* prop, TObject* value) {
    CheckKind(instance, prop, [](TTypeKind k) { return IsKind(k, TTypeKind::tkClass); });
    Write(instance, prop, value);
}

TIntf<IInterface> GetInterfaceProp(const TObject* instance, const TPropInfo* prop) {
    CheckKind(instance, prop, [](TTypeKind k) { return IsKind(k, TTypeKind::tkInterface); });
    return Read<TIntf<IInterface>>(instance, prop);
}

TIntf<IInterface> GetInterfaceProp(const TObject* instance, std::string_view name) {
    return GetInterfaceProp(instance, Lookup(instance, name));
}

void SetInterfaceProp(TObject* instance, const TPropInfo* prop, const TIntf<IInterface>& value) {
    CheckKind(instance, prop, [](TTypeKind k) { return IsKind(k, TTypeKind::tkInterface); });
    Write(instance, prop, value);
}

TVariant GetVariantProp(const TObject* instance, const TPropInfo* prop) {
    CheckKind(instance, prop, [](TTypeKind k) { return IsKind(k, TTypeKind::tkVariant); });
    return Read<TVariant>(instance, prop);
}

TVariant GetVariantProp(const TObject* instance, std::string_view name) {
    return GetVariantProp(instance, Lookup(instance, name));
}

void SetVariantProp(TObject* instance, const TPropInfo* prop, const TVariant& value) {
    CheckKind(instance, prop, [](TTypeKind k) { return IsKind(k, TTypeKind::tkVariant); });
    Write(instance, prop, value);
}

void SetVariantProp(TObject* instance, std::string_view name, const TVariant& value) {
    SetVariantProp(instance, Lookup(instance, name), value);
}

// --- Stored and default ------------------------------------------------------

bool IsStoredProp(const TObject* instance, const TPropInfo* prop) {
    CheckInstance(instance, prop);
    // A StoredProc, when present, decides; otherwise the property's fixed Stored flag does.
    return prop->StoredProc ? prop->StoredProc(instance) : prop->Stored;
}

bool IsDefaultPropValue(const TObject* instance, const TPropInfo* prop) {
    CheckInstance(instance, prop);
    // An ordinal counts as default only when it declares one and the value equals it; without
    // HasDefault it is never default. Strings are default when empty, floats at 0.0, Int64 at 0
    // and variants when empty. Classes, interfaces and all other kinds never count as default.
    if (IsOrdinalKind(prop->Kind))
        return prop->HasDefault && Read<int64_t>(instance, prop) == prop->Default;
    if (IsStringKind(prop->Kind))
        return GetStrProp(instance, prop).empty();
    switch (prop->Kind) {
    case TTypeKind::tkFloat:
        return Read<double>(instance, prop) == 0.0;
    case TTypeKind::tkInt64:
        return Read<int64_t>(instance, prop) == 0;
    case TTypeKind::tkVariant:
        return Read<TVariant>(instance, prop).IsEmpty();
    default:
        return false;
    }
}
