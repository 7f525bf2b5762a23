// The locale object: the user's language, its codes and names, and the
// process-wide instance.
#include "LocaleEnv.h"
#include "XCore.Locale.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace {

// One case gives the variable to set and its value, then the expected language ID, its four-digit
// code, the primary language's code and the ISO name.
struct TUserCase {
    const char* Variable;
    const char* Value;
    uint16_t LangID;
    const char* Code;
    const char* PrimaryCode;
    const char* IsoName;
};

// gtest prints a failing parameter through this, so a case reads as, for example,
// LC_MESSAGES=pt_BR.
std::ostream& operator<<(std::ostream& out, const TUserCase& c) {
    return out << c.Variable << '=' << c.Value;
}

class UserLanguage : public ::testing::TestWithParam<TUserCase> {};

// TLocaleEnv starts from an empty locale environment; LANG is set to a French value as background,
// then the case's variable, which for LANG cases overwrites it and otherwise must win over it.
// Setting LC_ALL to Japanese after construction proves the values were captured once, when the
// object was built. The primary language is the low byte: 0x0809 & 0xFF = 9, coded "0009".
TEST_P(UserLanguage, IsReadOnceAtConstructionAndNamed) {
    const TUserCase& c = GetParam();
    TLocaleEnv env;
    env.Set("LANG", "fr_FR.UTF-8");
    env.Set(c.Variable, c.Value);
    std::unique_ptr<TXTVLocale> locale(XCreate<TXTVLocale>());
    env.Set("LC_ALL", "ja_JP.UTF-8");
    EXPECT_EQ(locale->UserLangID(), c.LangID) << "read once, never again";
    EXPECT_EQ(locale->UserPrimaryLang(), c.LangID & 0xFF);
    EXPECT_EQ(locale->GetLocaleCode(), c.Code);
    EXPECT_EQ(locale->GetPrimaryLocaleCode(), c.PrimaryCode);
    EXPECT_EQ(locale->GetISOLocaleName(), c.IsoName);
}

// The value "C" yields 0x0409 like en_US; the zh_HK code is expected in lower-case hex, "0c04",
// while the others have only decimal digits.
INSTANTIATE_TEST_SUITE_P(
    Locale, UserLanguage,
    ::testing::Values(TUserCase{"LANG", "en_US.UTF-8", 0x0409, "0409", "0009", "en-US"},
                      TUserCase{"LANG", "de_DE.UTF-8", 0x0407, "0407", "0007", "de-DE"},
                      TUserCase{"LANG", "C", 0x0409, "0409", "0009", "en-US"},
                      TUserCase{"LC_MESSAGES", "pt_BR", 0x0416, "0416", "0016", "pt-BR"},
                      TUserCase{"LC_ALL", "en_GB", 0x0809, "0809", "0009", "en-GB"},
                      TUserCase{"LC_ALL", "zh_HK", 0x0C04, "0c04", "0004", "zh-HK"}));

// Bytes above the second are dropped: 0x12345678 splits into 0x78 and 0x56, and 0x0C07 into 0x07
// and 0x0C.
TEST(Locale, SplitLanguageIDTakesTheLowAndTheNextByte) {
    const TXLanguageIDParts parts = TXTVLocale::SplitLanguageID(0x0C07);
    EXPECT_EQ(parts.Primary, 0x07);
    EXPECT_EQ(parts.Secondary, 0x0C);
    const TXLanguageIDParts wide = TXTVLocale::SplitLanguageID(0x12345678);
    EXPECT_EQ(wide.Primary, 0x78);
    EXPECT_EQ(wide.Secondary, 0x56);
}

// These static lookups take any language ID, independent of the user's language the instance read.
TEST(Locale, NamesOfOtherLocales) {
    EXPECT_EQ(TXTVLocale::GetISOLanguageName(0x040C), "fr");
    EXPECT_EQ(TXTVLocale::GetISOCountryName(0x0C0C), "CA");
    EXPECT_EQ(TXTVLocale::GetISOLocaleName(0x0816), "pt-PT");
}

// The process-wide instance exists before any test touches it, holds no items, and reports a code
// four characters long.
TEST(Locale, ProcessWideInstanceExistsWithAnEmptyCollection) {
    TXTVLocale* locale = TVLocale();
    ASSERT_NE(locale, nullptr);
    ASSERT_NE(locale->Items(), nullptr);
    EXPECT_EQ(locale->Items()->Count(), 0);
    EXPECT_EQ(locale->GetLocaleCode().size(), 4u);
}

// --- TXLocaleIDStringList ------------------------------------------------------

class TListener : public TObject {
    X_CLASS(TListener, TObject)
public:
    // Records the sender, its DefaultLgID and its line count at the moment the event fires; the
    // casts hold because every event wired in this file comes from a TXLocaleIDStringList.
    void Changed(TObject* sender) {
        Senders.push_back(sender);
        SeenLgID.push_back(static_cast<TXLocaleIDStringList*>(sender)->DefaultLgID());
        SeenLines.push_back(static_cast<TXLocaleIDStringList*>(sender)->Count());
    }
    std::vector<TObject*> Senders;
    std::vector<uint32_t> SeenLgID;
    std::vector<int> SeenLines;
};

// A new list defaults to 9, and the event fires on every call to the setter, even unchanged:
// setting 9 twice gives two events.
TEST(LocaleIDStringList, DefaultChangedFiresOnEverySetting) {
    TXLocaleIDStringList list;
    EXPECT_EQ(list.DefaultLgID(), 9u);
    TListener listener;
    list.OnDefaultChanged = MethodOf<&TListener::Changed>(&listener);
    list.SetDefaultLgID(9);
    list.SetDefaultLgID(9);
    list.SetDefaultLgID(7);
    EXPECT_EQ(listener.SeenLgID, (std::vector<uint32_t>{9, 9, 7}));
    EXPECT_EQ(listener.Senders.front(), &list);
}

// Assigning from another TXLocaleIDStringList sets the language first, firing once, while the
// target still holds its one old line (SeenLines is 1), and only then copies "a" and "b".
TEST(LocaleIDStringList, AssignSetsTheLanguageFirstThenTheLines) {
    TXLocaleIDStringList source;
    source.SetDefaultLgID(0x0407);
    source.Add("a");
    source.Add("b");
    TXLocaleIDStringList target;
    target.Add("old");
    TListener listener;
    target.OnDefaultChanged = MethodOf<&TListener::Changed>(&listener);
    target.Assign(&source);
    EXPECT_EQ(target.DefaultLgID(), 0x0407u);
    EXPECT_EQ(target.Text(), "a\r\nb\r\n");
    EXPECT_EQ(listener.SeenLgID, (std::vector<uint32_t>{0x0407}));
    EXPECT_EQ(listener.SeenLines, (std::vector<int>{1})) << "fired before the lines were copied";

    TStringList plain;
    plain.Add("x");
    // A plain TStringList replaces only the lines: the language stays 0x0407 and no further event
    // fires.
    target.Assign(&plain);
    EXPECT_EQ(target.Text(), "x\r\n");
    EXPECT_EQ(target.DefaultLgID(), 0x0407u) << "a plain list has no language to give";
    EXPECT_EQ(listener.SeenLgID.size(), 1u);
}

// DefaultLgID is published as an integer property whose RTTI write goes through the setter, so the
// event fires; OnDefaultChanged is published with method kind.
TEST(LocaleIDStringList, PublishesTheLanguageAndTheEvent) {
    TXLocaleIDStringList list;
    const TPropInfo* lgID = GetPropInfo(&list, "DefaultLgID");
    ASSERT_NE(lgID, nullptr);
    EXPECT_EQ(lgID->Kind, TTypeKind::tkInteger);
    EXPECT_EQ(GetOrdProp(&list, lgID), 9);
    TListener listener;
    list.OnDefaultChanged = MethodOf<&TListener::Changed>(&listener);
    SetOrdProp(&list, lgID, 12);
    EXPECT_EQ(list.DefaultLgID(), 12u);
    EXPECT_EQ(listener.SeenLgID.size(), 1u) << "the property goes through the setter";
    const TPropInfo* event = GetPropInfo(&list, "OnDefaultChanged");
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->Kind, TTypeKind::tkMethod);
}

} // namespace
