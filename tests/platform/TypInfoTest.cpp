// Published properties: declaration order across the hierarchy, lookups,
// each kind's access, identifiers, set text, stored flags, default rules,
// the kinds that are never written, and the errors.
#include "Platform.DateTime.h"
#include "Platform.Persistent.h"
#include "Platform.StringList.h"
#include "Platform.TypInfo.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

// Three enumerators with ordinals 0, 1 and 2: the enumeration and set tests rely on 3 and -1 being
// outside the range, and on three set bits being the full mask.
enum class TTint { tiRed, tiGreen, tiBlue };
using TTints = TSet<TTint>;

} // namespace

// These identifiers, in enumerator order, are what GetEnumName and GetEnumValue work from: index 1
// gives "tiGreen", and the case-insensitive lookup turns "tired" into 0.
X_ENUM(TTint, "tiRed", "tiGreen", "tiBlue");

namespace {

// The declared interface type of the Probe property: SetInterfaceProp accepts an object
// implementing it and refuses one that only implements IInterface.
class IProbe : public virtual IInterface {
public:
    virtual int Answer() = 0;
};

// An uncounted interface object: the test owns it.
class TProbe : public TObject, public IProbe {
    X_CLASS(TProbe, TObject)
public:
    int32_t _AddRef() noexcept override { return -1; }
    int32_t _Release() noexcept override { return -1; }
    int Answer() override { return 42; }
};

// Implements IInterface but not IProbe, so InterfacesAndTheirObjects can show SetInterfaceProp
// refusing an interface of the wrong type with EPropertyConvertError.
class TUncounted : public TObject, public virtual IInterface {
    X_CLASS(TUncounted, TObject)
public:
    int32_t _AddRef() noexcept override { return -1; }
    int32_t _Release() noexcept override { return -1; }
};

// No published section, so its property list is empty; it also serves as a class outside
// TPersistent for the Target setter and as a class unrelated to TSample for the wrong-object
// errors.
class TPlain : public TObject {
    X_CLASS(TPlain, TObject)
};

// A plain struct gives the record kind; the aliases below give the array, dynamic array and
// procedure kinds, none of which is streamed.
struct TPoint {
    int X = 0;
    int Y = 0;
};
using TPair = std::array<int, 2>;
using TNumbers = std::vector<int>;
using TCallback = void (*)(int);

// Every kind, through getters, setters and fields.
class TSample : public TPersistent {
    // The order of this section is the order GetPropList reports, which SampleOrder must repeat
    // entry for entry; each field's initial value below matches its declared default, so a fresh
    // object counts as default wherever a default is declared.
    X_CLASS(TSample, TPersistent)
    X_PUBLISHED_BEGIN
    X_PROPERTY_FIELD(int8_t, SByte, FSByte)
    X_PROPERTY_FIELD(uint8_t, UByte, FUByte)
    X_PROPERTY_FIELD(int16_t, SWord, FSWord)
    X_PROPERTY_FIELD(uint16_t, UWord, FUWord)
    X_PROPERTY(int32_t, Level, GetLevel, SetLevel)
    X_PROPERTY_FIELD(uint32_t, LgID, FLgID, X_DEFAULT(9))
    X_PROPERTY_FIELD(TTint, Tint, FTint, X_DEFAULT(TTint::tiGreen))
    X_PROPERTY_FIELD(bool, Enabled, FEnabled, X_DEFAULT(true))
    X_PROPERTY_FIELD(double, Ratio, FRatio)
    X_PROPERTY_FIELD(TDateTime, Stamp, FStamp)
    X_PROPERTY_FIELD(float, Single, FSingle)
    X_PROPERTY_FIELD(ShortString, Short, FShort)
    X_PROPERTY_FIELD(AnsiString, Ansi, FAnsi)
    X_PROPERTY(std::string, Caption, GetCaption, SetCaption, X_STORED_BY(IsCaptionStored))
    X_PROPERTY_FIELD(WideString, Wide, FWide)
    X_PROPERTY_FIELD(TTints, Tints, FTints, X_DEFAULT(TTints{TTint::tiRed}))
    X_PROPERTY_FIELD(TSet<uint8_t>, Options, FOptions)
    X_PROPERTY_FIELD(TVariant, Extra, FExtra)
    X_PROPERTY_FIELD(int64_t, Big, FBig)
    X_PROPERTY_READ(TStrings*, Lines, GetLines)
    X_PROPERTY_FIELD(TPlain*, Child, FChild)
    X_PROPERTY(TPersistent*, Target, FTarget, SetTarget)
    X_PROPERTY_FIELD(TIntf<IProbe>, Probe, FProbe)
    X_PROPERTY_FIELD(int32_t, Hidden, FHidden, X_STORED(false))
    X_PROPERTY_FIELD(char, Letter, FLetter, X_DEFAULT('a'))
    X_PROPERTY_FIELD(char16_t, WideLetter, FWideLetter)
    X_PROPERTY_FIELD(TNotifyEvent, OnChange, FOnChange)
    X_PROPERTY_FIELD(TPair, Pair, FPair)
    X_PROPERTY_FIELD(TPoint, Where, FWhere)
    X_PROPERTY_FIELD(TNumbers, Numbers, FNumbers)
    X_PROPERTY_FIELD(TClass, Kind, FKind)
    X_PROPERTY_FIELD(void*, Data, FData)
    X_PROPERTY_FIELD(TCallback, Callback, FCallback)
    X_PUBLISHED_END

public:
    // Level has a getter and a setter rather than a field, so SetOrdProp must reach SetLevel,
    // which LevelWrites records.
    [[nodiscard]] int32_t GetLevel() const { return FLevel; }
    void SetLevel(int32_t value) {
        FLevel = value;
        ++LevelWrites;
    }
    [[nodiscard]] const std::string& GetCaption() const { return FCaption; }
    void SetCaption(const std::string& value) { FCaption = value; }
    // The X_STORED_BY predicate for Caption: IsStoredProp calls it on the object, so the flag
    // follows the current value and turns false once the caption is "auto".
    [[nodiscard]] bool IsCaptionStored() const { return FCaption != "auto"; }
    // Not const: the reader reaches it through a const object all the same.
    [[nodiscard]] TStrings* GetLines() { return &FLines; }
    // Target reads FTarget directly but writes through this setter, which is why SetObjectProp may
    // replace it while Child, a plain field, and Lines, getter-only, refuse.
    void SetTarget(TPersistent* value) { FTarget = value; }

    // Counts SetLevel calls; one SetOrdProp on Level must give exactly 1, proving the setter ran
    // instead of a direct field write.
    int LevelWrites = 0;
    // Public so the tests can compare the object GetObjectProp hands out with its address.
    TStringList FLines;
    // Declared before FChild and FProbe, so both objects are constructed by the time those
    // pointers are initialised from their addresses.
    TPlain FChildObject;
    TProbe FProbeObject;

protected:
    // Starts at 9, equal to TSample's declared default; TDerived reuses this field with a default
    // of 7, so a fresh TDerived is not at its default.
    uint32_t FLgID = 9;

private:
    int8_t FSByte = 0;
    uint8_t FUByte = 0;
    int16_t FSWord = 0;
    uint16_t FUWord = 0;
    int32_t FLevel = 0;
    // tiGreen and true match the declared defaults of Tint and Enabled.
    TTint FTint = TTint::tiGreen;
    bool FEnabled = true;
    double FRatio = 0;
    // Floats count as default at zero, so Stamp and Ratio start at their defaults without any
    // declared default.
    TDateTime FStamp = 0;
    float FSingle = 0;
    std::string FShort;
    std::string FAnsi;
    std::string FCaption;
    std::u16string FWide;
    // Matches X_DEFAULT(TTints{TTint::tiRed}); GetSetProp reads "[tiRed]" until a write succeeds,
    // which the rejection tests check after each failed write.
    TTints FTints{TTint::tiRed};
    TSet<uint8_t> FOptions;
    TVariant FExtra;
    int64_t FBig = 0;
    // Points at the owned member; SetObjectProp on Child must leave it pointing there.
    TPlain* FChild = &FChildObject;
    TPersistent* FTarget = nullptr;
    // Holds the owned probe object, which InterfacesAndTheirObjects recovers through dynamic_cast.
    TIntf<IProbe> FProbe{&FProbeObject};
    int32_t FHidden = 0;
    // 'a' is Letter's declared default; WideLetter starts at 'x' but has no default, so it never
    // counts as default.
    char FLetter = 'a';
    // A char16_t gives the wide-char kind; 0x263A is written and read back unchanged.
    char16_t FWideLetter = u'x';
    TNotifyEvent FOnChange;
    TPair FPair{};
    TPoint FWhere;
    TNumbers FNumbers;
    TClass FKind = nullptr;
    void* FData = nullptr;
    TCallback FCallback = nullptr;
};

// Adds a property and declares LgID again with another default.
class TDerived : public TSample {
    // Count is new and goes to the end of the list; LgID already exists in the parent, so it keeps
    // position 5 and only its default changes.
    X_CLASS(TDerived, TSample)
    X_PUBLISHED_BEGIN
    X_PROPERTY_FIELD(int32_t, Count, FCount)
    X_PROPERTY_FIELD(uint32_t, LgID, FLgID, X_DEFAULT(7))
    X_PUBLISHED_END

    int32_t FCount = 0;
};

// Declares nothing: the parent's list stands.
class TQuiet : public TDerived {
    // With no section of its own, its list is TDerived's, including Count.
    X_CLASS(TQuiet, TDerived)
};

// Index 5 is LgID, where TDerived's redeclaration must land; the list holds 33 names, so index 99
// is out of range.
const std::vector<std::string> SampleOrder = {
    "SByte",   "UByte",   "SWord",   "UWord",  "Level",      "LgID",     "Tint",
    "Enabled", "Ratio",   "Stamp",   "Single", "Short",      "Ansi",     "Caption",
    "Wide",    "Tints",   "Options", "Extra",  "Big",        "Lines",    "Child",
    "Target",  "Probe",   "Hidden",  "Letter", "WideLetter", "OnChange", "Pair",
    "Where",   "Numbers", "Kind",    "Data",   "Callback"};

// Collects names in the order GetPropList yields them; a null object or an empty section gives an
// empty vector.
std::vector<std::string> Names(const TObject* object) {
    std::vector<std::string> names;
    for (const TPropInfo* prop : GetPropList(object))
        names.emplace_back(prop->Name);
    return names;
}

// Throws a plain runtime_error on an unknown name so a typo fails the test instead of passing a
// null TPropInfo on, where EPropertyError would satisfy an EXPECT_THROW by accident.
const TPropInfo* Prop(const TObject* object, const char* name) {
    const TPropInfo* prop = GetPropInfo(object, name);
    if (prop == nullptr)
        throw std::runtime_error(std::string("no property ") + name);
    return prop;
}

// An empty section: the table holds only its end mark.
class TEmptySection : public TPlain {
    // The section macros with nothing between them still produce a list with zero entries, like a
    // class with no section.
    X_CLASS(TEmptySection, TPlain)
    X_PUBLISHED_BEGIN
    X_PUBLISHED_END
};

// A settings class as the program declares them: a base with document
// fields, a descendant adding its settings, a string list beside them.
class TIniBase : public TPersistent {
    // DocType is stored only when non-empty; lgID and DocVer declare no default, so they count as
    // written whatever their value.
    X_CLASS(TIniBase, TPersistent)
    X_PUBLISHED_BEGIN
    X_PROPERTY_FIELD(std::string, DocType, FDocType, X_STORED_BY(IsDocTypeStored))
    X_PROPERTY_FIELD(int32_t, DocVer, FDocVer)
    X_PROPERTY_FIELD(uint32_t, lgID, FLgID)
    X_PUBLISHED_END

public:
    // An empty DocType is left out of the written set, as WrittenNames shows on a fresh object.
    [[nodiscard]] bool IsDocTypeStored() const { return !FDocType.empty(); }

private:
    std::string FDocType;
    int32_t FDocVer = 0;
    uint32_t FLgID = 9;
};

// Adds its section after the parent's, so the list starts with DocType, DocVer and lgID and then
// goes on with these five.
class TAppIni : public TIniBase {
    X_CLASS(TAppIni, TIniBase)
    X_PUBLISHED_BEGIN
    X_PROPERTY_FIELD(TDateTime, LastUpdatesDate, FLastUpdatesDate)
    X_PROPERTY(int32_t, ShredLevel, GetShredLevel, SetShredLevel)
    X_PROPERTY_FIELD(int32_t, MiniLeft, FMiniLeft)
    X_PROPERTY_FIELD(int32_t, MiniTop, FMiniTop)
    X_PROPERTY(TStrings*, Servers, GetServers, SetServers)
    X_PUBLISHED_END

public:
    [[nodiscard]] int32_t GetShredLevel() const { return FShredLevel; }
    void SetShredLevel(int32_t value) { FShredLevel = value; }
    // Returns the owned list; Servers is of class kind, which never counts as default, so it is
    // always in the written set.
    [[nodiscard]] TStrings* GetServers() const { return FServers.get(); }
    // The list stays the one this object owns; a new value is copied in.
    void SetServers(TStrings* value) { FServers->Assign(value); }

private:
    // Zero is the float default, so LastUpdatesDate is left out until it is set.
    TDateTime FLastUpdatesDate = 0;
    int32_t FShredLevel = 0;
    // 640 and 400 carry no declared default, so MiniLeft and MiniTop are written even at these
    // starting values.
    int32_t FMiniLeft = 640;
    int32_t FMiniTop = 400;
    // The list lives as long as the object; SetServers assigns into it, so GetObjectProp keeps
    // returning this same pointer.
    std::unique_ptr<TStringList> FServers = std::make_unique<TStringList>();
};

// The properties a writer puts into a file: stored, of a written kind, and
// not at their default.
std::vector<std::string> WrittenNames(const TObject* object) {
    // All three tests must pass in this order: kind, stored flag, default. On a fresh TAppIni
    // DocType fails the stored test (empty) and LastUpdatesDate the default test (0), leaving six
    // names.
    std::vector<std::string> names;
    for (const TPropInfo* prop : GetPropList(object))
        if (IsStreamedKind(prop->Kind) && IsStoredProp(object, prop) &&
            !IsDefaultPropValue(object, prop))
            names.emplace_back(prop->Name);
    return names;
}

// --- Declaration and lookup ------------------------------------------------------

TEST(TypInfoListTest, ListsPropertiesInDeclarationOrder) {
    // Every kind of the sample class appears once, in section order.
    TSample sample;
    EXPECT_EQ(Names(&sample), SampleOrder);
}

TEST(TypInfoListTest, PutsAncestorsFirstAndRedeclarationsInPlace) {
    TDerived derived;
    std::vector<std::string> expected = SampleOrder;
    expected.push_back("Count");
    EXPECT_EQ(Names(&derived), expected);

    // The redeclared LgID sits where the ancestor's was, with the new default.
    const TPropInfo* lgid = GetPropList(&derived)[5];
    EXPECT_STREQ(lgid->Name, "LgID");
    EXPECT_EQ(lgid->Default, 7);
    EXPECT_EQ(GetPropInfo(&derived, "LgID"), lgid);
    // Owner is the class whose section declared the property: Level stays TSample's when looked up
    // through a TDerived.
    EXPECT_EQ(Prop(&derived, "Level")->Owner, ClassOf<TSample>());
    EXPECT_EQ(Prop(&derived, "Count")->Owner, ClassOf<TDerived>());
}

TEST(TypInfoListTest, ClassWithoutSectionHasItsParentsList) {
    TQuiet quiet;
    TDerived derived;
    EXPECT_EQ(Names(&quiet), Names(&derived));
    // TQuiet reads and writes Count, which TDerived declared.
    SetOrdProp(&quiet, "Count", 5);
    EXPECT_EQ(GetOrdProp(&quiet, "Count"), 5);
}

TEST(TypInfoListTest, ObjectsWithoutPropertiesHaveAnEmptyList) {
    TPlain plain;
    EXPECT_EQ(GetPropList(&plain).Count(), 0);
    TEmptySection empty;
    EXPECT_EQ(GetPropList(&empty).Count(), 0);
    // A null object gives an empty list and a null lookup rather than an error.
    EXPECT_EQ(GetPropList(nullptr).Count(), 0);
    EXPECT_EQ(GetPropInfo(nullptr, "Level"), nullptr);
}

TEST(TypInfoListTest, FindsPropertiesByNameIgnoringCase) {
    TSample sample;
    const TPropInfo* level = GetPropInfo(&sample, "Level");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(GetPropInfo(&sample, "LEVEL"), level);
    EXPECT_EQ(GetPropInfo(&sample, "level"), level);
    EXPECT_EQ(GetPropInfo(&sample, "Levels"), nullptr);
    // An empty name matches nothing.
    EXPECT_EQ(GetPropInfo(&sample, ""), nullptr);
    EXPECT_TRUE(IsPublishedProp(&sample, "lgid"));
    // Only property names are found; the name of the backing field is not.
    EXPECT_FALSE(IsPublishedProp(&sample, "FLevel"));
    // Items checks its index against Count and throws rather than reading past the 33 entries.
    EXPECT_THROW((void)GetPropList(&sample).Items(99), EArgumentOutOfRangeException);
}

// --- Kinds and type data ------------------------------------------------------

struct TKindCase {
    const char* Name;
    TTypeKind Kind;
    bool Streamed;
};

TEST(TypInfoKindTest, DerivesEachKindFromTheDeclaredType) {
    using enum TTypeKind;
    // Each row pairs a property with the kind derived from its C++ type and whether that kind is
    // streamed; the unstreamed kinds also have no value accessors, as AccessOfTheWrongKindRaises
    // shows.
    const TKindCase cases[] = {
        {"SByte", tkInteger, true},       {"LgID", tkInteger, true},
        {"Tint", tkEnumeration, true},    {"Enabled", tkEnumeration, true},
        {"Ratio", tkFloat, true},         {"Stamp", tkFloat, true},
        {"Short", tkString, true},        {"Ansi", tkLString, true},
        {"Caption", tkUString, true},     {"Wide", tkWString, true},
        {"Tints", tkSet, true},           {"Options", tkSet, true},
        {"Extra", tkVariant, true},       {"Big", tkInt64, true},
        {"Lines", tkClass, true},         {"Probe", tkInterface, true},
        {"Letter", tkChar, false},        {"WideLetter", tkWChar, false},
        {"OnChange", tkMethod, false},    {"Pair", tkArray, false},
        {"Where", tkRecord, false},       {"Numbers", tkDynArray, false},
        {"Kind", tkClassRef, false},      {"Data", tkPointer, false},
        {"Callback", tkProcedure, false},
    };
    TSample sample;
    for (const TKindCase& c : cases) {
        const TPropInfo* prop = Prop(&sample, c.Name);
        EXPECT_EQ(prop->Kind, c.Kind) << c.Name;
        EXPECT_EQ(IsStreamedKind(prop->Kind), c.Streamed) << c.Name;
    }
}

TEST(TypInfoKindTest, DescribesOrdinalFloatAndClassTypes) {
    TSample sample;
    // The ordinal type follows width and signedness: int8_t is otSByte, uint32_t otULong.
    EXPECT_EQ(Prop(&sample, "SByte")->OrdType, TOrdType::otSByte);
    EXPECT_EQ(Prop(&sample, "UByte")->OrdType, TOrdType::otUByte);
    EXPECT_EQ(Prop(&sample, "SWord")->OrdType, TOrdType::otSWord);
    EXPECT_EQ(Prop(&sample, "UWord")->OrdType, TOrdType::otUWord);
    EXPECT_EQ(Prop(&sample, "Level")->OrdType, TOrdType::otSLong);
    EXPECT_EQ(Prop(&sample, "LgID")->OrdType, TOrdType::otULong);
    // Stamp and Ratio are both tkFloat; only the TDateTime type sets the DateTime flag.
    EXPECT_TRUE(Prop(&sample, "Stamp")->DateTime);
    EXPECT_FALSE(Prop(&sample, "Ratio")->DateTime);
    EXPECT_EQ(Prop(&sample, "Single")->FloatType, TFloatType::ftSingle);
    EXPECT_EQ(Prop(&sample, "Ratio")->FloatType, TFloatType::ftDouble);
    EXPECT_EQ(Prop(&sample, "Lines")->ClassType, ClassOf<TStrings>());
    EXPECT_STREQ(Prop(&sample, "Tint")->EnumType->Name, "TTint");
    // bool's enumeration info is named "Boolean" and its identifiers read "True" and "False".
    EXPECT_STREQ(Prop(&sample, "Enabled")->EnumType->Name, "Boolean");
    // A set over uint8_t has no enumeration info: its members are written as numbers.
    EXPECT_EQ(Prop(&sample, "Options")->EnumType, nullptr);
}

// --- Ordinals ---------------------------------------------------------------------

struct TOrdCase {
    const char* Name;
    int64_t Written;
    int64_t Read;
};

TEST(TypInfoValueTest, OrdinalsKeepTheirWidthsBits) {
    // Writes keep only the width's bits: 200 into int8_t reads -56 (200 - 256), 256 into uint8_t
    // reads 0, and -1 into uint32_t reads 4294967295.
    const TOrdCase cases[] = {
        {"SByte", -128, -128},
        {"SByte", 200, -56},
        {"UByte", 255, 255},
        {"UByte", 256, 0},
        {"SWord", -32768, -32768},
        {"UWord", 65535, 65535},
        {"Level", -7, -7},
        {"LgID", 4294967295, 4294967295},
        {"LgID", -1, 4294967295},
        {"Letter", 'z', 'z'},
        {"WideLetter", 0x263A, 0x263A},
        {"Tint", 2, 2},
        {"Enabled", 0, 0},
    };
    for (const TOrdCase& c : cases) {
        // A fresh object per case keeps one write from affecting the next.
        TSample sample;
        SetOrdProp(&sample, c.Name, c.Written);
        EXPECT_EQ(GetOrdProp(&sample, c.Name), c.Read) << c.Name << " " << c.Written;
    }
}

TEST(TypInfoValueTest, GoesThroughGettersAndSetters) {
    TSample sample;
    SetOrdProp(&sample, "Level", 3);
    EXPECT_EQ(sample.LevelWrites, 1);
    EXPECT_EQ(sample.GetLevel(), 3);
    SetStrProp(&sample, "Caption", "hello");
    EXPECT_EQ(sample.GetCaption(), "hello");
    // The lower-case name still finds Caption and goes through GetCaption.
    EXPECT_EQ(GetStrProp(&sample, "caption"), "hello");
}

TEST(TypInfoValueTest, EnumerationsByIdentifier) {
    TSample sample;
    EXPECT_EQ(GetEnumProp(&sample, "Tint"), "tiGreen");
    // The identifier matches regardless of case, and the read gives back the declared spelling.
    SetEnumProp(&sample, "Tint", "TIBLUE");
    EXPECT_EQ(GetEnumProp(&sample, "Tint"), "tiBlue");
    EXPECT_EQ(GetOrdProp(&sample, "Tint"), 2);

    EXPECT_EQ(GetEnumProp(&sample, "Enabled"), "True");
    SetEnumProp(&sample, "Enabled", "False");
    EXPECT_EQ(GetEnumProp(&sample, "Enabled"), "False");
    EXPECT_EQ(GetOrdProp(&sample, "Enabled"), 0);
}

TEST(TypInfoValueTest, RejectsValuesAnEnumerationDoesNotHave) {
    TSample sample;
    // Each rejected write leaves the value unchanged, as the last two checks confirm.
    EXPECT_THROW(SetEnumProp(&sample, "Tint", "tiPink"), EPropertyConvertError);
    EXPECT_THROW(SetEnumProp(&sample, "Enabled", "Yes"), EPropertyConvertError);
    EXPECT_THROW(SetOrdProp(&sample, "Tint", 3), EPropertyConvertError);
    EXPECT_THROW(SetOrdProp(&sample, "Tint", -1), EPropertyConvertError);
    EXPECT_THROW(SetOrdProp(&sample, "Enabled", 2), EPropertyConvertError);
    EXPECT_EQ(GetEnumProp(&sample, "Tint"), "tiGreen");
    EXPECT_EQ(GetEnumProp(&sample, "Enabled"), "True");
}

TEST(TypInfoValueTest, EnumerationNamesAndValues) {
    const TEnumInfo* info = &TEnumTraits<TTint>::Info;
    EXPECT_EQ(GetEnumName(info, 1), "tiGreen");
    // Ordinals outside 0 to 2 give an empty name instead of throwing.
    EXPECT_EQ(GetEnumName(info, 3), "");
    EXPECT_EQ(GetEnumName(info, -1), "");
    EXPECT_EQ(GetEnumValue(info, "tired"), 0);
    // An unknown identifier gives -1.
    EXPECT_EQ(GetEnumValue(info, "none"), -1);
    EXPECT_EQ(GetEnumValue(&TEnumTraits<bool>::Info, "true"), 1);
}

// --- Sets ---------------------------------------------------------------------------

struct TSetCase {
    const char* Name;
    const char* Written;
    const char* Read;
};

TEST(TypInfoValueTest, SetsAsText) {
    // Reads come back sorted by ordinal, in brackets, with spaces dropped and case fixed; a bare
    // identifier and the empty string are accepted too.
    const TSetCase cases[] = {
        {"Tints", "[tiBlue,tiRed]", "[tiRed,tiBlue]"},
        {"Tints", "[ tiGreen , tiblue ]", "[tiGreen,tiBlue]"},
        {"Tints", "tiGreen", "[tiGreen]"},
        {"Tints", "[]", "[]"},
        {"Tints", "", "[]"},
        {"Options", "[3,1]", "[1,3]"},
        {"Options", "[0,31]", "[0,31]"},
    };
    for (const TSetCase& c : cases) {
        TSample sample;
        SetSetProp(&sample, c.Name, c.Written);
        EXPECT_EQ(GetSetProp(&sample, c.Name), c.Read) << c.Written;
    }
    TSample sample;
    SetSetProp(&sample, "Options", "[1,3]");
    // Members 1 and 3 set bits 1 and 3: 2 + 8 = 10, or 0b1010.
    EXPECT_EQ(GetOrdProp(&sample, "Options"), 0b1010);
    // Passing false leaves out the brackets.
    EXPECT_EQ(GetSetProp(&sample, "Options", false), "1,3");
}

TEST(TypInfoValueTest, RejectsUnknownSetMembers) {
    // Even "[tiRed,tiPink]", whose first member is valid, leaves the set at "[tiRed]": a failing
    // write changes nothing. Numbers are not accepted for an enumeration set.
    for (const char* text : {"[tiPink]", "[tiRed,tiPink]", "[3]"}) {
        TSample sample;
        EXPECT_THROW(SetSetProp(&sample, "Tints", text), EPropertyConvertError) << text;
        EXPECT_EQ(GetSetProp(&sample, "Tints"), "[tiRed]") << text;
    }
    TSample sample;
    // Numbers outside 0 to 31, non-numbers and fractions are all refused.
    for (const char* text : {"[32]", "[-1]", "[x]", "[1.5]"})
        EXPECT_THROW(SetSetProp(&sample, "Options", text), EPropertyConvertError) << text;
}

TEST(TypInfoValueTest, SetMasksDropBitsWithoutMember) {
    TSample sample;
    // Only bits 0 to 2 have enumerators, so 0xFF is masked to 0b111.
    SetOrdProp(&sample, "Tints", 0xFF);
    EXPECT_EQ(GetOrdProp(&sample, "Tints"), 0b111);
    EXPECT_EQ(GetSetProp(&sample, "Tints"), "[tiRed,tiGreen,tiBlue]");
}

// --- Floats, strings, Int64, variants ------------------------------------------------

TEST(TypInfoValueTest, FloatsAndDateTimes) {
    TSample sample;
    SetFloatProp(&sample, "Ratio", 0.25);
    SetFloatProp(&sample, "Stamp", 41990.5);
    // 1.5 is exact in a float, so the exact comparison holds after narrowing.
    SetFloatProp(&sample, "Single", 1.5);
    EXPECT_EQ(GetFloatProp(&sample, "Ratio"), 0.25);
    EXPECT_EQ(GetFloatProp(&sample, "Stamp"), 41990.5);
    EXPECT_EQ(GetFloatProp(&sample, "Single"), 1.5);
}

TEST(TypInfoValueTest, StringKindsHoldUtf8AndWideStringsConvert) {
    TSample sample;
    SetStrProp(&sample, "Short", "short");
    SetStrProp(&sample, "Ansi", "ansi");
    EXPECT_EQ(GetStrProp(&sample, "Short"), "short");
    EXPECT_EQ(GetStrProp(&sample, "Ansi"), "ansi");

    const std::string text = "Gr\xC3\xBC\xC3\x9F"
                             "e \xF0\x9F\x98\x80"; // umlauts and an emoji
    // The UTF-8 text is converted into the wide field; reading it as UTF-16 and as UTF-8 must both
    // give the same characters.
    SetStrProp(&sample, "Wide", text);
    EXPECT_EQ(GetWideStrProp(&sample, Prop(&sample, "Wide")), u"Grüße \U0001F600");
    EXPECT_EQ(GetStrProp(&sample, "Wide"), text);
    SetWideStrProp(&sample, Prop(&sample, "Wide"), u"\u00E9t\u00E9");
    EXPECT_EQ(GetStrProp(&sample, "Wide"), "\xC3\xA9t\xC3\xA9");
}

TEST(TypInfoValueTest, Int64AndVariants) {
    TSample sample;
    // 1 << 40 needs more than 32 bits, so it checks the full 64-bit path.
    SetInt64Prop(&sample, "Big", int64_t{1} << 40);
    EXPECT_EQ(GetInt64Prop(&sample, "Big"), int64_t{1} << 40);

    // A fresh variant is unassigned, which is also what counts as its default.
    EXPECT_TRUE(GetVariantProp(&sample, "Extra").IsEmpty());
    SetVariantProp(&sample, "Extra", TVariant(42));
    EXPECT_EQ(GetVariantProp(&sample, "Extra").AsString(), "42");
    SetVariantProp(&sample, "Extra", TVariant(0.5));
    EXPECT_EQ(GetVariantProp(&sample, "Extra").AsString(), "0.5");
    SetVariantProp(&sample, "Extra", TVariant("text"));
    EXPECT_EQ(GetVariantProp(&sample, "Extra"), TVariant("text"));
    EXPECT_EQ(TVariant(true).AsString(), "True");
    // A null variant renders as an empty string.
    EXPECT_EQ(TVariant::Null().AsString(), "");
}

// --- Objects and interfaces -----------------------------------------------------------

TEST(TypInfoValueTest, ObjectPropertiesHandOutTheOwnedObject) {
    TSample sample;
    EXPECT_EQ(GetObjectProp(&sample, "Lines"), &sample.FLines);
    EXPECT_EQ(GetObjectProp(&sample, "Child"), &sample.FChildObject);
    // Target starts null; GetObjectProp returns it as is.
    EXPECT_EQ(GetObjectProp(&sample, "Target"), nullptr);

    // Neither a getter-only property nor an owned field is ever replaced.
    TStringList other;
    // Lines has no setter, and Child is a field holding an owned object: both refuse with
    // EPropertyError.
    EXPECT_THROW(SetObjectProp(&sample, Prop(&sample, "Lines"), &other), EPropertyError);
    TPlain plain;
    EXPECT_THROW(SetObjectProp(&sample, Prop(&sample, "Child"), &plain), EPropertyError);
    EXPECT_EQ(GetObjectProp(&sample, "Child"), &sample.FChildObject);
}

TEST(TypInfoValueTest, ObjectSettersTakeObjectsOfTheDeclaredClassOnly) {
    TSample sample;
    TStringList list;
    // Accepted because the list is a TPersistent descendant; TPlain derives only from TObject and
    // is refused.
    SetObjectProp(&sample, Prop(&sample, "Target"), &list);
    EXPECT_EQ(GetObjectProp(&sample, "Target"), &list);
    TPlain plain;
    EXPECT_THROW(SetObjectProp(&sample, Prop(&sample, "Target"), &plain), EPropertyConvertError);
    // The failed write leaves the earlier object in place.
    EXPECT_EQ(GetObjectProp(&sample, "Target"), &list);
    // Null clears the property.
    SetObjectProp(&sample, Prop(&sample, "Target"), nullptr);
    EXPECT_EQ(GetObjectProp(&sample, "Target"), nullptr);
}

TEST(TypInfoValueTest, InterfacesAndTheirObjects) {
    TSample sample;
    TIntf<IInterface> intf = GetInterfaceProp(&sample, "Probe");
    ASSERT_TRUE(intf);
    // The interface leads back to the object implementing it, here the owned probe.
    EXPECT_EQ(dynamic_cast<TObject*>(intf.Get()), &sample.FProbeObject);

    TProbe probe;
    // The probe implements IProbe, the declared type, so the setter accepts it.
    SetInterfaceProp(&sample, Prop(&sample, "Probe"),
                     TIntf<IInterface>(static_cast<IProbe*>(&probe)));
    EXPECT_EQ(dynamic_cast<TObject*>(GetInterfaceProp(&sample, "Probe").Get()), &probe);

    TUncounted stranger;
    EXPECT_THROW(SetInterfaceProp(&sample, Prop(&sample, "Probe"), TIntf<IInterface>(&stranger)),
                 EPropertyConvertError);
    // Null clears the interface, after which the read converts to false.
    SetInterfaceProp(&sample, Prop(&sample, "Probe"), nullptr);
    EXPECT_FALSE(GetInterfaceProp(&sample, "Probe"));
}

// --- Stored flag and defaults -----------------------------------------------------------

TEST(TypInfoStoredTest, ConstantAndPredicate) {
    TSample sample;
    // X_STORED(false) gives a constant flag, while Level, with no stored clause, is stored.
    EXPECT_FALSE(IsStoredProp(&sample, Prop(&sample, "Hidden")));
    EXPECT_TRUE(IsStoredProp(&sample, Prop(&sample, "Level")));
    EXPECT_TRUE(IsStoredProp(&sample, Prop(&sample, "Caption")));
    sample.SetCaption("auto");
    EXPECT_FALSE(IsStoredProp(&sample, Prop(&sample, "Caption")));
}

struct TDefaultCase {
    const char* Name;
    bool AtStart; // the value after construction counts as default
    // Null when there is nothing to change: the value never counts as default, so there is no
    // default state to leave.
    void (*Change)(TSample& sample);
};

TEST(TypInfoStoredTest, DefaultRulesPerKind) {
    const TDefaultCase cases[] = {
        // Ordinals: equal to the declared default; never without one.
        {"LgID", true, [](TSample& s) { SetOrdProp(&s, "LgID", 3); }},
        {"Level", false, nullptr},
        {"Tint", true, [](TSample& s) { SetEnumProp(&s, "Tint", "tiRed"); }},
        {"Enabled", true, [](TSample& s) { SetEnumProp(&s, "Enabled", "False"); }},
        {"Tints", true, [](TSample& s) { SetSetProp(&s, "Tints", "[]"); }},
        {"Options", false, nullptr},
        {"Letter", true, [](TSample& s) { SetOrdProp(&s, "Letter", 'b'); }},
        {"WideLetter", false, nullptr},
        // Floats, Int64: zero. Strings: empty. Variants: unassigned.
        {"Ratio", true, [](TSample& s) { SetFloatProp(&s, "Ratio", 0.5); }},
        {"Stamp", true, [](TSample& s) { SetFloatProp(&s, "Stamp", 1); }},
        {"Big", true, [](TSample& s) { SetInt64Prop(&s, "Big", -1); }},
        {"Caption", true, [](TSample& s) { SetStrProp(&s, "Caption", "x"); }},
        {"Short", true, [](TSample& s) { SetStrProp(&s, "Short", "x"); }},
        {"Wide", true, [](TSample& s) { SetStrProp(&s, "Wide", "x"); }},
        {"Extra", true, [](TSample& s) { SetVariantProp(&s, "Extra", TVariant(0)); }},
        // Objects and interfaces never count as default.
        {"Lines", false, nullptr},
        {"Target", false, nullptr},
        {"Probe", false, nullptr},
    };
    for (const TDefaultCase& c : cases) {
        TSample sample;
        // Each case starts from a fresh object, then checks that the change moves the value off
        // its default.
        EXPECT_EQ(IsDefaultPropValue(&sample, Prop(&sample, c.Name)), c.AtStart) << c.Name;
        if (c.Change) {
            c.Change(sample);
            EXPECT_FALSE(IsDefaultPropValue(&sample, Prop(&sample, c.Name))) << c.Name;
        }
    }
}

TEST(TypInfoStoredTest, RedeclaredDefaultAppliesToTheDescendant) {
    TDerived derived;
    EXPECT_FALSE(IsDefaultPropValue(&derived, Prop(&derived, "LgID"))); // 9, default now 7
    SetOrdProp(&derived, "LgID", 7);
    EXPECT_TRUE(IsDefaultPropValue(&derived, Prop(&derived, "LgID")));
}

// The default is declared as -1 for an unsigned field holding 0xFFFFFFFF; the comparison must
// treat them as equal.
class TWide : public TObject {
    X_CLASS(TWide, TObject)
    X_PUBLISHED_BEGIN
    X_PROPERTY_FIELD(uint32_t, Mask, FMask, X_DEFAULT(-1))
    X_PUBLISHED_END

    uint32_t FMask = 0xFFFFFFFF;
};

TEST(TypInfoStoredTest, UnsignedDefaultMatchesItsBitPattern) {
    TWide wide;
    // Passes only if the declared -1 and the stored 0xFFFFFFFF compare by bit pattern.
    EXPECT_TRUE(IsDefaultPropValue(&wide, Prop(&wide, "Mask")));
}

TEST(TypInfoStoredTest, SettingsClassWritesWhatDiffersFromItsDefaults) {
    TAppIni ini;
    // The ancestor's three properties come first, then the descendant's five.
    EXPECT_EQ(Names(&ini),
              (std::vector<std::string>{"DocType", "DocVer", "lgID", "LastUpdatesDate",
                                        "ShredLevel", "MiniLeft", "MiniTop", "Servers"}));
    // At the defaults: no DocType, no LastUpdatesDate of 0; integers without a
    // declared default and objects always.
    EXPECT_EQ(WrittenNames(&ini), (std::vector<std::string>{"DocVer", "lgID", "ShredLevel",
                                                            "MiniLeft", "MiniTop", "Servers"}));
    SetStrProp(&ini, "DocType", "shredder");
    SetFloatProp(&ini, "LastUpdatesDate", 41990.5);
    // With DocType non-empty and the date off zero, all eight properties are written.
    EXPECT_EQ(WrittenNames(&ini).size(), 8u);
    EXPECT_TRUE(Prop(&ini, "LastUpdatesDate")->DateTime);
}

TEST(TypInfoStoredTest, StringListPropertyTakesTheTextOfAnotherList) {
    TAppIni ini;
    TObject* servers = GetObjectProp(&ini, "Servers");
    ASSERT_NE(servers, nullptr);
    EXPECT_TRUE(servers->InheritsFrom(ClassOf<TStrings>()));

    TStringList incoming;
    // Two CRLF-separated lines go into the incoming list.
    incoming.SetText("http://a.example\r\nhttp://b.example\r\n");
    SetObjectProp(&ini, Prop(&ini, "Servers"), &incoming);
    // SetServers copies the text into the owned list, so the pointer stays the same while the text
    // changes.
    EXPECT_EQ(GetObjectProp(&ini, "Servers"), servers); // the same, owned list
    EXPECT_EQ(static_cast<TStrings*>(servers)->Text(), incoming.Text());
}

// --- Errors -------------------------------------------------------------------------------

TEST(TypInfoErrorTest, UnknownPropertiesRaise) {
    TSample sample;
    EXPECT_THROW((void)GetOrdProp(&sample, "Nope"), EPropertyError);
    EXPECT_THROW(SetStrProp(&sample, "Nope", "x"), EPropertyError);
    try {
        (void)GetFloatProp(&sample, "Nope");
        FAIL();
    } catch (const EPropertyError& e) {
        // The message names the missing property.
        EXPECT_EQ(e.Message(), "Property Nope does not exist");
    }
}

TEST(TypInfoErrorTest, AccessOfTheWrongKindRaises) {
    TSample sample;
    // Each accessor checks the kind: an integer is not a string, an Int64 not a float, an
    // enumeration not a set.
    EXPECT_THROW((void)GetStrProp(&sample, "Level"), EPropertyError);
    EXPECT_THROW((void)GetOrdProp(&sample, "Caption"), EPropertyError);
    EXPECT_THROW((void)GetEnumProp(&sample, "Level"), EPropertyError);
    EXPECT_THROW((void)GetFloatProp(&sample, "Big"), EPropertyError);
    EXPECT_THROW((void)GetInt64Prop(&sample, "Level"), EPropertyError);
    EXPECT_THROW((void)GetSetProp(&sample, "Tint"), EPropertyError);
    // Probe is of interface kind and Lines of class kind, so each refuses the other's accessor.
    EXPECT_THROW((void)GetObjectProp(&sample, "Probe"), EPropertyError);
    EXPECT_THROW((void)GetInterfaceProp(&sample, "Lines"), EPropertyError);
    EXPECT_THROW((void)GetVariantProp(&sample, "Caption"), EPropertyError);
    // Caption is tkUString, so the wide-string accessor refuses it.
    EXPECT_THROW((void)GetWideStrProp(&sample, Prop(&sample, "Caption")), EPropertyError);
    // The kinds that are never written have no values to read.
    for (const char* name : {"OnChange", "Pair", "Where", "Numbers", "Kind", "Data", "Callback"})
        EXPECT_THROW((void)GetOrdProp(&sample, name), EPropertyError) << name;
}

TEST(TypInfoErrorTest, PropertiesOfAnotherClassOrNoObjectRaise) {
    TSample sample;
    TPlain plain;
    const TPropInfo* level = Prop(&sample, "Level");
    // Information from TSample used with an unrelated object throws, for reads, writes and the
    // stored check alike.
    EXPECT_THROW((void)GetOrdProp(&plain, level), EPropertyError);
    EXPECT_THROW(SetOrdProp(&plain, level, 1), EPropertyError);
    EXPECT_THROW((void)GetOrdProp(nullptr, level), EPropertyError);
    EXPECT_THROW((void)IsStoredProp(&plain, level), EPropertyError);
    // A null property info throws as well.
    EXPECT_THROW((void)GetOrdProp(&sample, static_cast<const TPropInfo*>(nullptr)), EPropertyError);
    // A descendant's object is fine.
    TDerived derived;
    // The TSample information works on a TDerived, since the property belongs to an ancestor of
    // its class.
    EXPECT_NO_THROW(SetOrdProp(&derived, level, 4));
    EXPECT_EQ(derived.GetLevel(), 4);
}

} // namespace
