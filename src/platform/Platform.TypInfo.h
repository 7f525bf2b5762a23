#pragma once
// Published properties: the stand-in for the original platform's run-time
// type information.
//
// A class's stored state is its published properties. Each class declares
// its own once, in a section right after X_CLASS, one line per property, in
// declaration order:
//
//   class TMySettings : public TXIni {
//       X_CLASS(TMySettings, TXIni)
//       X_PUBLISHED_BEGIN
//           X_PROPERTY_FIELD(TDateTime, LastUpdatesDate, FLastUpdatesDate)
//           X_PROPERTY(int32_t, ShredLevel, GetShredLevel, SetShredLevel)
//           X_PROPERTY(TFontStyles, Style, FStyle, SetStyle, X_DEFAULT(TFontStyles{}))
//           X_PROPERTY(std::string, DocType, FDocType, FDocType, X_STORED_BY(IsDocTypeStored))
//           X_PROPERTY_READ(TStrings*, Lines, GetLines)
//       X_PUBLISHED_END
//   public:
//       ...
//   };
//
// X_PROPERTY(Type, Name, Read, Write, options...): Read is a getter member
// function or a field, Write a setter member function or a field. The
// options are X_DEFAULT(value) (a declared default, ordinal kinds only),
// X_STORED(constant) and X_STORED_BY(predicate member function).
// X_PROPERTY_READ has no setter; X_PROPERTY_FIELD reads and writes a field.
// An object held in a field is never replaced through its property: the
// property hands out the object the class owns, so an object field is read
// only. The section leaves the access at private.
//
// The kind of a property follows from its C++ type (see TTypeKind). Two
// kinds share a C++ type with another and are told apart by the type's name
// as written in the declaration: TDateTime (also TDate, TTime) marks a
// floating-point property as a date-time; ShortString and AnsiString mark a
// std::string property as the short or ANSI string kind (plain std::string
// is the Unicode string kind).
//
// Enumerations need their identifiers, declared once per type at global
// scope: X_ENUM(TMyEnum, "meFirst", "meSecond"). The values must run from
// 0 without gaps, as the original's enumerations with type information do.
// Sets are TSet<E> of such an enumeration, or of an integer type for sets
// of the numbers 0..31.
//
// A class's property list is its parent's followed by its own; a class
// without a section has its parent's list. A property that a class declares
// again under an ancestor's name (to give it another default or stored
// flag) takes the ancestor's place in the list.
//
// The tables are constant data made at compile time; reading them needs no
// start-up and is safe from any thread. Access to the property values is
// as thread-safe as the getters and setters are.

#include "Platform.Classes.h"
#include "Platform.Exceptions.h"
#include "Platform.Interfaces.h"
#include "Platform.Methods.h"
#include "Platform.Variants.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

enum class TTypeKind : uint8_t {
    tkUnknown,
    tkInteger,     // signed or unsigned 8-, 16- or 32-bit integer
    tkChar,        // char
    tkEnumeration, // an enumeration with X_ENUM, or bool
    tkFloat,       // float or double; date-time included
    tkString,      // ShortString
    tkSet,         // TSet<E>
    tkClass,       // pointer to a TObject descendant
    tkMethod,      // TMethod<...>, an event
    tkWChar,       // char16_t, wchar_t
    tkLString,     // AnsiString
    tkWString,     // WideString (std::u16string)
    tkVariant,     // TVariant
    tkArray,       // C array or std::array
    tkRecord,      // any other struct or class
    tkInterface,   // TIntf<I>
    tkInt64,       // 64-bit integer
    tkDynArray,    // std::vector
    tkUString,     // std::string (UnicodeString)
    tkClassRef,    // TClass
    tkPointer,     // any other pointer
    tkProcedure,   // function pointer
};

enum class TOrdType : uint8_t { otSByte, otUByte, otSWord, otUWord, otSLong, otULong };
enum class TFloatType : uint8_t { ftSingle, ftDouble };

// The names of the string kinds; all hold UTF-8 except the wide string.
using ShortString = std::string;
using AnsiString = std::string;
using UnicodeString = std::string;
using WideString = std::u16string;

// An enumeration's identifiers, the value being the index.
struct TEnumInfo {
    const char* Name;
    const char* const* Names;
    int Count;
};

// Type information of an enumeration; X_ENUM specialises it.
template <class E> struct TEnumTraits;

template <> struct TEnumTraits<bool> {
    static constexpr const char* Names[] = {"False", "True"};
    static constexpr TEnumInfo Info{"Boolean", Names, 2};
};

#define X_ENUM(Enum, ...)                                                                          \
    template <> struct TEnumTraits<Enum> {                                                         \
        static constexpr const char* Names[] = {__VA_ARGS__};                                      \
        static constexpr TEnumInfo Info{#Enum, Names,                                              \
                                        static_cast<int>(sizeof(Names) / sizeof(Names[0]))};       \
    }

template <class E>
concept XEnumWithInfo = requires {
    TEnumTraits<E>::Info;
};

// The identifier of value, or "" when value is out of the type's range.
[[nodiscard]] std::string GetEnumName(const TEnumInfo* info, int64_t value);
// The value whose identifier is name (ASCII case ignored), or -1.
[[nodiscard]] int GetEnumValue(const TEnumInfo* info, std::string_view name);

// A set of up to 32 members of an enumeration (or of the numbers 0..31),
// one bit per member: bit n stands for the member of value n.
template <class E> class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> members) {
        for (E member : members)
            Include(member);
    }
    [[nodiscard]] static constexpr TSet FromMask(uint32_t mask) {
        TSet result;
        result.FMask = mask;
        return result;
    }
    [[nodiscard]] constexpr uint32_t Mask() const noexcept { return FMask; }
    [[nodiscard]] constexpr bool Contains(E member) const { return (FMask & Bit(member)) != 0; }
    [[nodiscard]] constexpr bool Empty() const noexcept { return FMask == 0; }
    constexpr TSet& Include(E member) {
        FMask |= Bit(member);
        return *this;
    }
    constexpr TSet& Exclude(E member) {
        FMask &= ~Bit(member);
        return *this;
    }
    friend constexpr TSet operator+(TSet a, TSet b) { return FromMask(a.FMask | b.FMask); }
    friend constexpr TSet operator-(TSet a, TSet b) { return FromMask(a.FMask & ~b.FMask); }
    friend constexpr TSet operator*(TSet a, TSet b) { return FromMask(a.FMask & b.FMask); }
    friend constexpr bool operator==(TSet, TSet) = default;

private:
    // A member outside 0..31 has no bit; shifting by it would be undefined.
    static constexpr uint32_t Bit(E member) {
        const auto value = static_cast<int64_t>(member);
        if (value < 0 || value > 31)
            throw EArgumentOutOfRangeException(SArgumentOutOfRange);
        return uint32_t{1} << value;
    }
    uint32_t FMask = 0;
};

// One published property: constant data made by X_PROPERTY. The accessors
// take and give the kind's value type: int64_t for the ordinal kinds
// (integer, char, wide char, enumeration, set: the bit mask) and Int64,
// double, std::string, std::u16string, TVariant, TObject*,
// TIntf<IInterface>. The kinds the object text never writes have no
// accessors.
struct TPropInfo {
    using TGetter = void (*)(const TObject* instance, void* value);
    using TSetter = void (*)(TObject* instance, const void* value);
    using TStoredProc = bool (*)(const TObject* instance);

    const char* Name = nullptr; // null only in a table's end mark
    const char* TypeName = "";  // the type as the declaration spells it
    TClass Owner = nullptr;     // the declaring class
    TTypeKind Kind = TTypeKind::tkUnknown;
    TOrdType OrdType = TOrdType::otSLong;        // tkInteger
    TFloatType FloatType = TFloatType::ftDouble; // tkFloat
    bool DateTime = false;                       // tkFloat declared as TDateTime
    const TEnumInfo* EnumType = nullptr;         // tkEnumeration, tkSet (null: set of numbers)
    TClass ClassType = nullptr;                  // tkClass: the declared class
    bool HasDefault = false;
    int64_t Default = 0; // ordinal kinds, when HasDefault
    bool Stored = true;
    TStoredProc StoredProc = nullptr; // overrides Stored when set
    TGetter Getter = nullptr;
    TSetter Setter = nullptr; // null: read only
};

// A class's published properties in order, ancestors first. The entries
// point to constant tables that live for the whole process.
class TPropList {
public:
    [[nodiscard]] int Count() const noexcept { return static_cast<int>(FItems.size()); }
    // The property at index; out of range raises EArgumentOutOfRangeException.
    [[nodiscard]] const TPropInfo* Items(int index) const;
    [[nodiscard]] const TPropInfo* operator[](int index) const { return Items(index); }
    [[nodiscard]] auto begin() const noexcept { return FItems.begin(); }
    [[nodiscard]] auto end() const noexcept { return FItems.end(); }
    // The property of that name (ASCII case ignored), or null.
    [[nodiscard]] const TPropInfo* Find(std::string_view name) const;
    // Appends a table up to its end mark; a name already listed is
    // replaced in place (a redeclaration in a descendant).
    void AddTable(const TPropInfo* table);

private:
    std::vector<const TPropInfo*> FItems;
};

// --- Reading the type information ---------------------------------------

// The published properties of instance's class, in order; empty for null.
[[nodiscard]] TPropList GetPropList(const TObject* instance);
// The property of that name (ASCII case ignored), or null.
[[nodiscard]] const TPropInfo* GetPropInfo(const TObject* instance, std::string_view name);
[[nodiscard]] bool IsPublishedProp(const TObject* instance, std::string_view name);
// The ordinal kinds: integer, char, wide char, enumeration, set.
[[nodiscard]] bool IsOrdinalKind(TTypeKind kind) noexcept;
// The string kinds: short, ANSI, Unicode and wide string.
[[nodiscard]] bool IsStringKind(TTypeKind kind) noexcept;
// The kinds the object text writes; character, wide character, method,
// array, record, dynamic array, class reference, pointer and procedure
// properties are never written.
[[nodiscard]] bool IsStreamedKind(TTypeKind kind) noexcept;

// --- Values ---------------------------------------------------------------
//
// Every access checks the property's kind and that instance belongs to the
// declaring class, and raises EPropertyError otherwise; writing a property
// without a setter raises EPropertyError too. The name overloads raise
// EPropertyError "Property <name> does not exist" for an unknown name.

// Ordinal kinds. Integers are set modulo their width, as the original's
// ordinal stores do; an enumeration value outside the type's range raises
// EPropertyConvertError (a C++ enumeration must not hold it). A set's value
// is its bit mask; bits without a member are dropped.
[[nodiscard]] int64_t GetOrdProp(const TObject* instance, const TPropInfo* prop);
[[nodiscard]] int64_t GetOrdProp(const TObject* instance, std::string_view name);
void SetOrdProp(TObject* instance, const TPropInfo* prop, int64_t value);
void SetOrdProp(TObject* instance, std::string_view name, int64_t value);

// Enumerations by identifier ("True"/"False" for Booleans); an unknown
// identifier raises EPropertyConvertError.
[[nodiscard]] std::string GetEnumProp(const TObject* instance, const TPropInfo* prop);
[[nodiscard]] std::string GetEnumProp(const TObject* instance, std::string_view name);
void SetEnumProp(TObject* instance, const TPropInfo* prop, std::string_view value);
void SetEnumProp(TObject* instance, std::string_view name, std::string_view value);

[[nodiscard]] double GetFloatProp(const TObject* instance, const TPropInfo* prop);
[[nodiscard]] double GetFloatProp(const TObject* instance, std::string_view name);
void SetFloatProp(TObject* instance, const TPropInfo* prop, double value);
void SetFloatProp(TObject* instance, std::string_view name, double value);

// All string kinds as UTF-8; a wide string is converted both ways.
[[nodiscard]] std::string GetStrProp(const TObject* instance, const TPropInfo* prop);
[[nodiscard]] std::string GetStrProp(const TObject* instance, std::string_view name);
void SetStrProp(TObject* instance, const TPropInfo* prop, std::string_view value);
void SetStrProp(TObject* instance, std::string_view name, std::string_view value);
// The wide string kind as it is held.
[[nodiscard]] std::u16string GetWideStrProp(const TObject* instance, const TPropInfo* prop);
void SetWideStrProp(TObject* instance, const TPropInfo* prop, const std::u16string& value);

[[nodiscard]] int64_t GetInt64Prop(const TObject* instance, const TPropInfo* prop);
[[nodiscard]] int64_t GetInt64Prop(const TObject* instance, std::string_view name);
void SetInt64Prop(TObject* instance, const TPropInfo* prop, int64_t value);
void SetInt64Prop(TObject* instance, std::string_view name, int64_t value);

// Sets as text: the members' identifiers (numbers for sets of numbers),
// comma separated, in member order, inside square brackets: "[a,b]". The
// reader takes the brackets as optional and blanks around identifiers as
// insignificant; an unknown identifier raises EPropertyConvertError.
[[nodiscard]] std::string GetSetProp(const TObject* instance, const TPropInfo* prop,
                                     bool brackets = true);
[[nodiscard]] std::string GetSetProp(const TObject* instance, std::string_view name,
                                     bool brackets = true);
void SetSetProp(TObject* instance, const TPropInfo* prop, std::string_view value);
void SetSetProp(TObject* instance, std::string_view name, std::string_view value);
[[nodiscard]] std::string SetToString(const TPropInfo* prop, int64_t mask, bool brackets = true);
[[nodiscard]] int64_t StringToSet(const TPropInfo* prop, std::string_view text);

// The object the property gives access to (may be null). Setting an object
// that is not of the declared class raises EPropertyConvertError.
[[nodiscard]] TObject* GetObjectProp(const TObject* instance, const TPropInfo* prop);
[[nodiscard]] TObject* GetObjectProp(const TObject* instance, std::string_view name);
void SetObjectProp(TObject* instance, const TPropInfo* prop, TObject* value);

// Setting an interface the object behind value does not support raises
// EPropertyConvertError.
[[nodiscard]] TIntf<IInterface> GetInterfaceProp(const TObject* instance, const TPropInfo* prop);
[[nodiscard]] TIntf<IInterface> GetInterfaceProp(const TObject* instance, std::string_view name);
void SetInterfaceProp(TObject* instance, const TPropInfo* prop, const TIntf<IInterface>& value);

[[nodiscard]] TVariant GetVariantProp(const TObject* instance, const TPropInfo* prop);
[[nodiscard]] TVariant GetVariantProp(const TObject* instance, std::string_view name);
void SetVariantProp(TObject* instance, const TPropInfo* prop, const TVariant& value);
void SetVariantProp(TObject* instance, std::string_view name, const TVariant& value);

// The stored flag: the declared constant, or the declared predicate's answer.
[[nodiscard]] bool IsStoredProp(const TObject* instance, const TPropInfo* prop);
// Whether the value counts as the default, which writers leave out: an
// ordinal equal to its declared default (never without one), a float of 0,
// an Int64 of 0, an empty string, an empty variant. Objects and interfaces
// never count as default; nor do the kinds that are never written.
[[nodiscard]] bool IsDefaultPropValue(const TObject* instance, const TPropInfo* prop);

// --- Declaring ------------------------------------------------------------

namespace TypInfoDetail {

struct TDefaultOption {
    int64_t Value;
};
struct TStoredOption {
    bool Value;
};
struct TStoredByOption {
    TPropInfo::TStoredProc Proc;
};

template <class T> struct TIsSet : std::false_type {};
template <class E> struct TIsSet<TSet<E>> : std::true_type { using Element = E; };
template <class T> struct TIsIntf : std::false_type {};
template <class I> struct TIsIntf<TIntf<I>> : std::true_type { using Interface = I; };
template <class T> struct TIsMethod : std::false_type {};
template <class S> struct TIsMethod<TMethod<S>> : std::true_type {};
template <class T> struct TIsStdArray : std::false_type {};
template <class T, std::size_t N> struct TIsStdArray<std::array<T, N>> : std::true_type {};
template <class T> struct TIsVector : std::false_type {};
template <class T, class A> struct TIsVector<std::vector<T, A>> : std::true_type {};

template <class> inline constexpr bool AlwaysFalse = false;

template <class T> consteval TTypeKind NaturalKind() {
    using P = std::remove_pointer_t<T>;
    if constexpr (std::is_same_v<T, bool>)
        return TTypeKind::tkEnumeration;
    else if constexpr (std::is_same_v<T, char>)
        return TTypeKind::tkChar;
    else if constexpr (std::is_same_v<T, char16_t> || std::is_same_v<T, wchar_t>)
        return TTypeKind::tkWChar;
    else if constexpr (std::is_integral_v<T> && sizeof(T) == 8)
        return TTypeKind::tkInt64;
    else if constexpr (std::is_integral_v<T>)
        return TTypeKind::tkInteger;
    else if constexpr (std::is_enum_v<T>)
        return TTypeKind::tkEnumeration;
    else if constexpr (std::is_floating_point_v<T>)
        return TTypeKind::tkFloat;
    else if constexpr (std::is_same_v<T, std::string>)
        return TTypeKind::tkUString;
    else if constexpr (std::is_same_v<T, std::u16string>)
        return TTypeKind::tkWString;
    else if constexpr (TIsSet<T>::value)
        return TTypeKind::tkSet;
    else if constexpr (std::is_same_v<T, TVariant>)
        return TTypeKind::tkVariant;
    else if constexpr (TIsMethod<T>::value)
        return TTypeKind::tkMethod;
    else if constexpr (TIsIntf<T>::value)
        return TTypeKind::tkInterface;
    else if constexpr (std::is_same_v<T, TClass>)
        return TTypeKind::tkClassRef;
    else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<TObject, P>)
        return TTypeKind::tkClass;
    else if constexpr (std::is_pointer_v<T> && std::is_function_v<P>)
        return TTypeKind::tkProcedure;
    else if constexpr (std::is_pointer_v<T>)
        return TTypeKind::tkPointer;
    else if constexpr (std::is_array_v<T> || TIsStdArray<T>::value)
        return TTypeKind::tkArray;
    else if constexpr (TIsVector<T>::value)
        return TTypeKind::tkDynArray;
    else if constexpr (std::is_class_v<T>)
        return TTypeKind::tkRecord;
    else
        static_assert(AlwaysFalse<T>, "this type cannot be published");
}

// Kinds whose values the API reads and writes; the rest are listed only.
consteval bool HasAccessors(TTypeKind kind) {
    switch (kind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkSet:
    case TTypeKind::tkFloat:
    case TTypeKind::tkUString:
    case TTypeKind::tkWString:
    case TTypeKind::tkInt64:
    case TTypeKind::tkVariant:
    case TTypeKind::tkClass:
    case TTypeKind::tkInterface:
        return true;
    default:
        return false;
    }
}

template <class T> consteval TOrdType OrdTypeOf() {
    if constexpr (sizeof(T) == 1)
        return std::is_signed_v<T> ? TOrdType::otSByte : TOrdType::otUByte;
    else if constexpr (sizeof(T) == 2)
        return std::is_signed_v<T> ? TOrdType::otSWord : TOrdType::otUWord;
    else
        return std::is_signed_v<T> ? TOrdType::otSLong : TOrdType::otULong;
}

// The ordinal value of an ordinal-kind value, as the API carries it.
template <class T> constexpr int64_t OrdinalOf(const T& value) {
    if constexpr (std::is_same_v<T, bool>)
        return value ? 1 : 0;
    else if constexpr (std::is_same_v<T, char>)
        return static_cast<unsigned char>(value);
    else if constexpr (std::is_enum_v<T>)
        return static_cast<int64_t>(static_cast<std::underlying_type_t<T>>(value));
    else if constexpr (TIsSet<T>::value)
        return value.Mask();
    else
        return static_cast<int64_t>(value);
}

template <class T> auto ToCanonical(const T& value) {
    constexpr TTypeKind kind = NaturalKind<T>();
    if constexpr (kind == TTypeKind::tkFloat)
        return static_cast<double>(value);
    else if constexpr (kind == TTypeKind::tkClass)
        return static_cast<TObject*>(value);
    else if constexpr (kind == TTypeKind::tkInterface)
        return TIntf<IInterface>(value.Get());
    else if constexpr (kind == TTypeKind::tkUString || kind == TTypeKind::tkWString ||
                       kind == TTypeKind::tkVariant)
        return value;
    else
        return OrdinalOf(value);
}

template <class T> using TCanonical = decltype(ToCanonical(std::declval<const T&>()));

[[noreturn]] void RaiseClassMismatch(TClass expected);
[[noreturn]] void RaiseInterfaceMismatch();

// The value of an ordinal-kind type T with that ordinal value; integers
// keep the low bits, as the original's ordinal stores do.
template <class T> constexpr T FromOrdinal(int64_t value) {
    if constexpr (std::is_same_v<T, bool>)
        return value != 0;
    else if constexpr (TIsSet<T>::value)
        return T::FromMask(static_cast<uint32_t>(value));
    else
        return static_cast<T>(value);
}

template <class T> T FromCanonical(const TCanonical<T>& value) {
    constexpr TTypeKind kind = NaturalKind<T>();
    if constexpr (kind == TTypeKind::tkClass) {
        using C = std::remove_pointer_t<T>;
        if (value == nullptr)
            return nullptr;
        if (auto* object = dynamic_cast<C*>(value))
            return object;
        RaiseClassMismatch(&C::ClassInfo);
    } else if constexpr (kind == TTypeKind::tkInterface) {
        using I = typename TIsIntf<T>::Interface;
        if (!value)
            return T();
        if (I* intf = SupportsPtr<I>(value.Get()))
            return T(intf);
        RaiseInterfaceMismatch();
    } else if constexpr (std::is_same_v<TCanonical<T>, int64_t>)
        return FromOrdinal<T>(value);
    else
        return static_cast<T>(value);
}

// Reads a getter member function or a field. A getter that is not const is
// called on the object as the caller's non-const object: property readers
// get read access through a const pointer, like the original's getters.
template <class Owner, auto Member> decltype(auto) Read(const TObject* instance) {
    const Owner* self = static_cast<const Owner*>(instance);
    if constexpr (std::is_member_function_pointer_v<decltype(Member)>) {
        if constexpr (std::is_invocable_v<decltype(Member), const Owner*>)
            return (self->*Member)();
        else
            return (const_cast<Owner*>(self)->*Member)();
    } else
        return (self->*Member);
}

template <class Owner, class T, auto Getter> void GetThunk(const TObject* instance, void* value) {
    const T typed = Read<Owner, Getter>(instance);
    *static_cast<TCanonical<T>*>(value) = ToCanonical<T>(typed);
}

template <class Owner, class T, auto Setter> void SetThunk(TObject* instance, const void* value) {
    Owner* self = static_cast<Owner*>(instance);
    T typed = FromCanonical<T>(*static_cast<const TCanonical<T>*>(value));
    if constexpr (std::is_member_function_pointer_v<decltype(Setter)>)
        (self->*Setter)(std::move(typed));
    else
        self->*Setter = std::move(typed);
}

template <class Owner, auto Predicate> bool StoredThunk(const TObject* instance) {
    return (static_cast<const Owner*>(instance)->*Predicate)();
}

template <class T> constexpr TDefaultOption MakeDefault(const T& value) {
    return {OrdinalOf(value)};
}

constexpr void Apply(TPropInfo& info, TDefaultOption option) {
    info.HasDefault = true;
    info.Default = option.Value;
}
constexpr void Apply(TPropInfo& info, TStoredOption option) {
    info.Stored = option.Value;
}
constexpr void Apply(TPropInfo& info, TStoredByOption option) {
    info.StoredProc = option.Proc;
}

constexpr TTypeKind StringKindOf(std::string_view typeName) {
    if (typeName == "ShortString")
        return TTypeKind::tkString;
    if (typeName == "AnsiString")
        return TTypeKind::tkLString;
    return TTypeKind::tkUString;
}

constexpr bool IsDateTimeName(std::string_view typeName) {
    return typeName == "TDateTime" || typeName == "TDate" || typeName == "TTime";
}

// Fills the kind-dependent type data of a property of type T.
template <class T> constexpr void DescribeType(TPropInfo& info) {
    constexpr TTypeKind kind = NaturalKind<T>();
    info.Kind = kind;
    if constexpr (kind == TTypeKind::tkInteger)
        info.OrdType = OrdTypeOf<T>();
    else if constexpr (kind == TTypeKind::tkEnumeration) {
        static_assert(XEnumWithInfo<T>, "declare the enumeration's identifiers with X_ENUM");
        info.EnumType = &TEnumTraits<T>::Info;
    } else if constexpr (kind == TTypeKind::tkSet) {
        using E = typename TIsSet<T>::Element;
        if constexpr (std::is_enum_v<E>) {
            static_assert(XEnumWithInfo<E>, "declare the set's enumeration with X_ENUM");
            static_assert(TEnumTraits<E>::Info.Count <= 32, "a set has at most 32 members");
            info.EnumType = &TEnumTraits<E>::Info;
        } else
            static_assert(std::is_integral_v<E>, "a set is of an enumeration or of numbers");
    } else if constexpr (kind == TTypeKind::tkFloat) {
        info.FloatType = sizeof(T) == sizeof(float) ? TFloatType::ftSingle : TFloatType::ftDouble;
        info.DateTime = IsDateTimeName(info.TypeName);
    } else if constexpr (kind == TTypeKind::tkUString)
        info.Kind = StringKindOf(info.TypeName);
    else if constexpr (kind == TTypeKind::tkClass)
        info.ClassType = &std::remove_pointer_t<T>::ClassInfo;
}

// An object held in a field is owned by the class; its property never
// replaces it, so a field gives such a property no setter.
template <class T, auto Setter> constexpr bool SetterAllowed() {
    if constexpr (std::is_same_v<decltype(Setter), std::nullptr_t>)
        return false;
    else if constexpr (NaturalKind<T>() == TTypeKind::tkClass)
        return std::is_member_function_pointer_v<decltype(Setter)>;
    else
        return true;
}

template <class Owner, class T, auto Getter, auto Setter, class... Options>
constexpr TPropInfo MakeProp(const char* typeName, const char* name, Options... options) {
    constexpr bool hasDefault = (std::is_same_v<Options, TDefaultOption> || ...);
    static_assert(
        !hasDefault || NaturalKind<T>() == TTypeKind::tkInteger ||
            NaturalKind<T>() == TTypeKind::tkChar || NaturalKind<T>() == TTypeKind::tkWChar ||
            NaturalKind<T>() == TTypeKind::tkEnumeration || NaturalKind<T>() == TTypeKind::tkSet,
        "only ordinal properties declare a default (floats, Int64 and strings "
        "default to zero or empty)");
    TPropInfo info;
    info.Name = name;
    info.TypeName = typeName;
    info.Owner = &Owner::ClassInfo;
    DescribeType<T>(info);
    if constexpr (HasAccessors(NaturalKind<T>())) {
        info.Getter = &GetThunk<Owner, T, Getter>;
        if constexpr (SetterAllowed<T, Setter>())
            info.Setter = &SetThunk<Owner, T, Setter>;
    }
    (Apply(info, options), ...);
    // The default as the property holds it, so that X_DEFAULT(-1) on an
    // unsigned property compares equal to the value it stands for.
    if constexpr (hasDefault)
        info.Default = OrdinalOf(FromOrdinal<T>(info.Default));
    return info;
}

} // namespace TypInfoDetail

// clang-format off

// Opens the published section of a class (right after X_CLASS).
#define X_PUBLISHED_BEGIN                                                                          \
public:                                                                                            \
    void GetPublishedProps(TPropList& list) const override {                                       \
        inherited::GetPublishedProps(list);                                                        \
        list.AddTable(XPublishedTable());                                                          \
    }                                                                                              \
                                                                                                   \
private:                                                                                           \
    static const TPropInfo* XPublishedTable() {                                                    \
        using TPropOwner [[maybe_unused]] = TClassSelf;                                            \
        static constexpr TPropInfo table[] = {

// Closes the published section (the table ends with an empty mark, so a
// section may be empty); the access is private after it.
#define X_PUBLISHED_END                                                                            \
            TPropInfo{}};                                                                          \
        return table;                                                                              \
    }                                                                                              \
                                                                                                   \
private:

#define X_PROPERTY(Type, Name, Read, Write, ...)                                                   \
    ::TypInfoDetail::MakeProp<TPropOwner, Type, &TPropOwner::Read, &TPropOwner::Write>(            \
        #Type, #Name __VA_OPT__(, ) __VA_ARGS__),

#define X_PROPERTY_READ(Type, Name, Read, ...)                                                     \
    ::TypInfoDetail::MakeProp<TPropOwner, Type, &TPropOwner::Read, nullptr>(                       \
        #Type, #Name __VA_OPT__(, ) __VA_ARGS__),

#define X_PROPERTY_FIELD(Type, Name, Field, ...)                                                   \
    X_PROPERTY(Type, Name, Field, Field __VA_OPT__(, ) __VA_ARGS__)

// Options of a property declaration.
#define X_DEFAULT(...) ::TypInfoDetail::MakeDefault(__VA_ARGS__)
#define X_STORED(value) ::TypInfoDetail::TStoredOption{value}
#define X_STORED_BY(Predicate)                                                                     \
    ::TypInfoDetail::TStoredByOption{                                                              \
        &::TypInfoDetail::StoredThunk<TPropOwner, &TPropOwner::Predicate>}

// clang-format on
