// Language-tagged items and the collection that picks the best item for a
// language.
#include "XCore.Locale.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Texts builds an ownerless collection, sets its default language first, then adds one item per
// listed language with text "text <id>". Because SetTextFor appends new languages, item index i
// holds languages[i].
std::unique_ptr<TXStringCollection> Texts(const std::vector<uint32_t>& languages,
                                          uint32_t defaultLanguage) {
    std::unique_ptr<TXStringCollection> texts(XCreate<TXStringCollection>(nullptr));
    texts->SetDefaultLgID(defaultLanguage);
    for (uint32_t lgID : languages)
        texts->SetTextFor(lgID, "text " + std::to_string(lgID));
    return texts;
}

struct TLanguageCase {
    std::vector<uint32_t> Items;
    uint32_t Default;
    uint32_t Asked;
    bool AllowEnglish;
    // FoundLgID is 64-bit so that -1 can stand beside every 32-bit language ID.
    int64_t FoundLgID; // -1: no item
};

std::ostream& operator<<(std::ostream& out, const TLanguageCase& c) {
    out << "items";
    for (uint32_t lgID : c.Items)
        out << ' ' << lgID;
    return out << ", default " << c.Default << ", asked " << c.Asked
               << (c.AllowEnglish ? ", English allowed" : "");
}

class IndexForLanguage : public ::testing::TestWithParam<TLanguageCase> {};

TEST_P(IndexForLanguage, FollowsTheFallbackOrder) {
    const TLanguageCase& c = GetParam();
    const auto texts = Texts(c.Items, c.Default);
    const int32_t index = texts->IndexForLanguage(c.Asked, c.AllowEnglish);
    // The found index is turned back into its item's LgID, so each case names the expected
    // language instead of a position.
    const int64_t found = index < 0 ? -1 : int64_t{texts->Items(index)->LgID()};
    EXPECT_EQ(found, c.FoundLgID);
}

// Worked case: items 9 and 7, default 0x0C, asking 0x040C. There is no exact item; primary 0x0C
// and default 0x0C are both missing; there is no item 0; English 9 is allowed, so 9 is returned.
// With items {7} and default 9, English is the default already tried, so the result is -1.
INSTANTIATE_TEST_SUITE_P(Locale, IndexForLanguage,
                         ::testing::Values(
                             // 1. the language itself, before its primary language
                             TLanguageCase{{7, 0x0407}, 9, 0x0407, true, 0x0407},
                             // 2. the primary language
                             TLanguageCase{{9, 7}, 9, 0x0407, true, 7},
                             // 3. the default language, whether English is allowed or not
                             TLanguageCase{{9, 7}, 9, 0x040C, true, 9},
                             TLanguageCase{{9, 7}, 9, 0x040C, false, 9},
                             TLanguageCase{{9, 7}, 7, 0x040C, false, 7},
                             // 4. an item for no particular language, before English
                             TLanguageCase{{9, 0}, 0x0C, 0x040C, true, 0},
                             // 5. English only when allowed and not already the default
                             TLanguageCase{{9, 7}, 0x0C, 0x040C, true, 9},
                             TLanguageCase{{9, 7}, 0x0C, 0x040C, false, -1},
                             TLanguageCase{{9}, 7, 0x0407, false, -1},
                             TLanguageCase{{7}, 9, 0x040C, true, -1},
                             // nothing to find
                             TLanguageCase{{}, 9, 9, true, -1}));

TEST(LocalizedCollection, DefaultLanguageLivesWithTheCollection) {
    // The collection owns a DefaultLanguage object, and DefaultLgID reads that object's LgID,
    // which starts at 0.
    std::unique_ptr<TXLocalizedCollection<>> items(XCreate<TXLocalizedCollection<>>(nullptr));
    ASSERT_NE(items->DefaultLanguage(), nullptr);
    EXPECT_EQ(items->DefaultLgID(), 0u);
    items->DefaultLanguage()->SetLgID(0x0C);
    EXPECT_EQ(items->DefaultLgID(), 0x0Cu);
    // Add on the plain template creates a TXLocalizedCollectionItem whose LgID is 0, so
    // IndexOfLgID(0) finds it at index 0.
    EXPECT_EQ(items->Add()->ClassType(), ClassOf<TXLocalizedCollectionItem>());
    EXPECT_EQ(items->IndexOfLgID(0), 0) << "a new item has no language";
}

// After Texts({7, 9}), a third item also tagged 7 is added; IndexOfLgID returns the first match,
// index 0. It matches only exactly: 0x0407 does not fall back to 7.
TEST(LocalizedCollection, IndexOfLgIDFindsTheFirstItem) {
    const auto texts = Texts({7, 9}, 9);
    texts->Add()->SetLgID(7);
    EXPECT_EQ(texts->IndexOfLgID(7), 0);
    EXPECT_EQ(texts->IndexOfLgID(9), 1);
    EXPECT_EQ(texts->IndexOfLgID(0x0407), -1);
}

// Setting text for a language already present replaces that item's text in place (9 stays at index
// 0), while each new language becomes a new last item.
TEST(StringCollection, SetTextForReplacesOrAppends) {
    const auto texts = Texts({9}, 9);
    texts->SetTextFor(7, "Hallo");
    texts->SetTextFor(9, "Hello");
    texts->SetTextFor(0x040C, "Bonjour");
    ASSERT_EQ(texts->Count(), 3);
    EXPECT_EQ(texts->Items(0)->Text(), "Hello");
    EXPECT_EQ(texts->Items(1)->LgID(), 7u);
    EXPECT_EQ(texts->Items(2)->LgID(), 0x040Cu) << "new languages go to the end";
}

// With fallback, 0x0407 finds primary 7 and 0x0410 falls back to the default 9; without fallback
// only an exact item counts, and empty is returned. After Clear no item remains, so even the
// default gives empty.
TEST(StringCollection, GetTextForWithAndWithoutFallback) {
    const auto texts = Texts({}, 9);
    texts->SetTextFor(9, "Hello");
    texts->SetTextFor(7, "Hallo");
    EXPECT_EQ(texts->GetTextFor(0x0407, true), "Hallo");
    EXPECT_EQ(texts->GetTextFor(0x0407, false), "");
    EXPECT_EQ(texts->GetTextFor(7, false), "Hallo");
    EXPECT_EQ(texts->GetTextFor(0x0410, true), "Hello");
    texts->Clear();
    EXPECT_EQ(texts->GetTextFor(9, true), "");
}

// Assign copies the display name, language and text, and Clear resets all three.
TEST(LocalizedItem, ClearAndAssign) {
    std::unique_ptr<TXStringCollection> texts(XCreate<TXStringCollection>(nullptr));
    TXStringItem* source = texts->Add();
    source->SetDisplayName("Caption");
    source->SetLgID(0x0407);
    source->SetText("Titel");
    TXStringItem* copy = texts->Add();
    copy->Assign(source);
    EXPECT_EQ(copy->GetDisplayName(), "Caption");
    EXPECT_EQ(copy->LgID(), 0x0407u);
    EXPECT_EQ(copy->Text(), "Titel");
    copy->Clear();
    EXPECT_EQ(copy->GetDisplayName(), "");
    EXPECT_EQ(copy->LgID(), 0u);
    EXPECT_EQ(copy->Text(), "");

    // Another localized item gives its language; the name stays when asked.
    std::unique_ptr<TXLocalizedCollection<>> plain(XCreate<TXLocalizedCollection<>>(nullptr));
    TXLocalizedCollectionItem* item = plain->Add();
    item->SetDisplayName("Other");
    item->SetLgID(0x0C);
    // AssignData from an item of another class takes its language, 0x0C, but not its display name:
    // the cleared copy's name stays empty instead of becoming "Other".
    copy->AssignData(item);
    EXPECT_EQ(copy->LgID(), 0x0Cu);
    EXPECT_EQ(copy->GetDisplayName(), "");
}

// SupportsPtr reaches the item's IXLocalizable, and setting the language through it changes the
// item itself.
TEST(LocalizedItem, LocalizableThroughItsInterface) {
    std::unique_ptr<TXStringCollection> texts(XCreate<TXStringCollection>(nullptr));
    TXStringItem* item = texts->Add();
    IXLocalizable* localizable = SupportsPtr<IXLocalizable>(static_cast<TObject*>(item));
    ASSERT_NE(localizable, nullptr);
    localizable->SetLgID(0x0419);
    EXPECT_EQ(item->LgID(), 0x0419u);

    std::unique_ptr<TXLocalizedPersistent> object(XCreate<TXLocalizedPersistent>());
    ASSERT_TRUE(Supports<IXLocalizable>(static_cast<TObject*>(object.get())));
    object->SetLgID(7);
    object->SetName("n");
    std::unique_ptr<TXLocalizedPersistent> other(XCreate<TXLocalizedPersistent>());
    // TXLocalizedPersistent::Assign copies Name only, so other keeps LgID 0 although object has 7.
    other->Assign(object.get());
    EXPECT_EQ(other->Name(), "n");
    EXPECT_EQ(other->LgID(), 0u) << "the language is not part of the assignment";
}

// The string item publishes exactly three properties, in this order. A write to "s" through RTTI
// is the text that GetTextFor returns for 0x0407, and LgID is published as an unsigned ordinal
// type.
TEST(LocalizedItem, StringItemPublishesNameLanguageAndText) {
    std::unique_ptr<TXStringCollection> texts(XCreate<TXStringCollection>(nullptr));
    TXStringItem* item = texts->Add();
    const TPropList props = GetPropList(item);
    std::vector<std::string> names;
    for (const TPropInfo* prop : props)
        names.push_back(prop->Name);
    EXPECT_EQ(names, (std::vector<std::string>{"Name", "LgID", "s"}));
    SetStrProp(item, "Name", "Caption");
    SetOrdProp(item, "LgID", 0x0407);
    SetStrProp(item, "s", "Titel");
    EXPECT_EQ(item->GetDisplayName(), "Caption");
    EXPECT_EQ(item->LgID(), 0x0407u);
    EXPECT_EQ(texts->GetTextFor(0x0407, false), "Titel");
    EXPECT_EQ(GetPropInfo(item, "LgID")->OrdType, TOrdType::otULong);
}

} // namespace
