// The filer framework: the format selector, the load functions (missing and
// unopenable files, the raise flag, the error record, progress), saving to
// files without losing an existing one, ClearData, the groups, the
// filerable bases and the data index.
#include "FilerTestClasses.h"

#include "Platform.Files.h"
#include "Platform.Streams.h"
#include "TestSupport.h"
#include "XCore.ObjectXml.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

namespace {

using namespace filertest;

// A notebook text with a note and two items.
const std::string NotebookText = "<Notes><root>loaded</root>"
                                 "<item name=\"x\"><value>1</value></item>"
                                 "<item name=\"y\"><value>2</value></item></Notes>";

// Fixture: the note classes stay registered during each test, and the book starts with the note
// "before", one item and one object, so tests can tell what a load cleared, added or left. Members
// are destroyed in reverse order, so Book frees its objects before Classes unregisters their
// class.
class Filer : public ::testing::Test {
protected:
    void SetUp() override {
        Book.Root->SetNote("before");
        Book.AddItem("old", "0");
        Book.AddObject("kept?", "0");
    }

    TNoteClasses Classes;
    TNoteBook Book;
    // Dir.File names a path inside the temporary folder; Dir.Path is the folder itself.
    TTempDir Dir;
};

// --- The format selector -----------------------------------------------------

struct TSelectorCase {
    // Passed to SetFormatSelector before loading.
    uint8_t Selector;
    // What LoadFromStream should return.
    bool Loads;
    int32_t Items;   // afterwards
    int32_t Objects; // afterwards
};

class FilerSelector : public Filer, public ::testing::WithParamInterface<TSelectorCase> {};

// The selector decides both the format and whether the groups are cleared first; the item and
// object counts afterwards show which of these happened.
TEST_P(FilerSelector, DecidesWhatLoadFromStreamDoes) {
    auto filer = FilerFor(Book);
    filer->SetFormatSelector(GetParam().Selector);
    TBytesStream stream(NotebookText);
    EXPECT_EQ(filer->LoadFromStream(stream), GetParam().Loads);
    EXPECT_EQ(Book.Items.Count(), GetParam().Items);
    EXPECT_EQ(Book.List.Count(), GetParam().Objects);
    // A refused selector records the read code and leaves the root note as SetUp left it.
    if (!GetParam().Loads) {
        EXPECT_EQ(GetErrorCode(), XFilerErrorRead);
        EXPECT_EQ(Book.Root->GetNote(), "before");
    }
}

// Worked counts: case 0 clears the old item and object, so the two loaded items give 2 and no
// objects remain; case 1 keeps them, giving 1 + 2 = 3 items and the 1 object; cases 2 and 3 leave
// SetUp's 1 and 1.
INSTANTIATE_TEST_SUITE_P(Selectors, FilerSelector,
                         ::testing::Values(
                             // 0: every group's data is cleared first
                             TSelectorCase{0, true, 2, 0},
                             // 1: format 1 on top of what is there
                             TSelectorCase{1, true, 3, 1},
                             // 2: format 2, which the tag filer does not have
                             TSelectorCase{2, false, 1, 1},
                             // 3: unknown; nothing changes
                             TSelectorCase{3, false, 1, 1}));

// A bare TXFiler has no format: reading fails with the read code, and both writing paths fail with
// the write code.
TEST_F(Filer, TheBaseKnowsNoFormat) {
    TXFiler filer;
    std::string text;
    EXPECT_FALSE(filer.LoadFromText("x"));
    EXPECT_EQ(GetErrorCode(), XFilerErrorRead);
    EXPECT_FALSE(filer.SaveToText(text));
    EXPECT_EQ(GetErrorCode(), XFilerErrorWrite);
    EXPECT_FALSE(filer.AppendToFile(Dir.File("f")));
    EXPECT_EQ(GetErrorCode(), XFilerErrorWrite);
}

// --- The load functions ------------------------------------------------------

TEST_F(Filer, LoadingFromAFileReadsItAndClearsTheRecord) {
    const std::string path = WriteFile(Dir.File("notes.txt"), NotebookText);
    // A stale code in the error record shows that a successful load resets it to 0.
    SetError(9);
    ASSERT_TRUE(LoadObjectFromFile(path, XFilerClassOf<TNoteFiler>(), &Book));
    EXPECT_EQ(GetErrorCode(), 0);
    EXPECT_EQ(Book.Root->GetNote(), "loaded");
    EXPECT_EQ(Book.Items.Count(), 2);
}

// A missing file is detected before any filer is created: the Created counter is unchanged and the
// book keeps its single item.
TEST_F(Filer, AMissingFileFailsWith31AndCreatesNoFiler) {
    const std::string path = Dir.File("missing.txt");
    // Snapshot of the static counter, since earlier tests also create filers.
    const int created = TNoteFiler::Created;
    EXPECT_FALSE(LoadObjectFromFile(path, XFilerClassOf<TNoteFiler>(), &Book));
    EXPECT_EQ(GetErrorCode(), XFilerErrorNoFile);
    // For a missing file the message is exactly the path.
    EXPECT_EQ(GetErrorMessage(), path);
    EXPECT_EQ(TNoteFiler::Created, created);
    EXPECT_EQ(Book.Items.Count(), 1);
    // With the raise flag the same failure throws EXError carrying the code, and what() gives that
    // code as decimal text.
    try {
        (void)LoadObjectFromFile(path, XFilerClassOf<TNoteFiler>(), &Book, true);
        ADD_FAILURE() << "no exception";
    } catch (const EXError& e) {
        EXPECT_EQ(e.Code(), XFilerErrorNoFile);
        EXPECT_STREQ(e.what(), "31");
    }
}

TEST_F(Filer, AFileInUseFailsWith4AndTheSystemCode) {
    const std::string path = WriteFile(Dir.File("busy.txt"), NotebookText);
    // Holds the file open exclusively for the rest of the test, so the loader's own open is
    // refused by the system.
    TFileStream holder(path, fmOpenReadWrite | fmShareExclusive);
    EXPECT_FALSE(LoadObjectFromFile(path, XFilerClassOf<TNoteFiler>(), &Book));
    EXPECT_EQ(GetErrorCode(), XFilerErrorOpen);
    // The system error is kept as a sub-code beside the filer's open code, and the message
    // contains the path.
    EXPECT_EQ(GetErrorData().SubCode, EWOULDBLOCK);
    EXPECT_NE(GetErrorMessage().find(path), std::string::npos);
    // The inner catch checks the code and rethrows, so EXPECT_THROW still sees an EXError.
    EXPECT_THROW(
        {
            try {
                (void)LoadObjectFromFile(path, XFilerClassOf<TNoteFiler>(), &Book, true);
            } catch (const EXError& e) {
                EXPECT_EQ(e.Code(), XFilerErrorOpen);
                throw;
            }
        },
        EXError);
}

TEST_F(Filer, AFolderCannotBeOpenedAsAFile) {
    auto filer = FilerFor(Book);
    // A folder exists, so this fails at opening, not with the missing-file code, and the sub-code
    // is EISDIR.
    EXPECT_FALSE(filer->LoadFromFile(Dir.Path()));
    EXPECT_EQ(GetErrorCode(), XFilerErrorOpen);
    EXPECT_EQ(GetErrorData().SubCode, EISDIR);
}

TEST_F(Filer, TheRaiseFlagRaisesTheRecordedCode) {
    // NotebookText's root element is "Notes", so demanding "notebook" makes the read fail with the
    // general read code.
    Book.RootTag = "notebook";
    EXPECT_FALSE(LoadObjectFromBytes(NotebookText, XFilerClassOf<TNoteFiler>(), &Book));
    EXPECT_EQ(GetErrorCode(), XFilerErrorRead);
    try {
        (void)LoadObjectFromBytes(NotebookText, XFilerClassOf<TNoteFiler>(), &Book, true);
        ADD_FAILURE() << "no exception";
    } catch (const EXError& e) {
        EXPECT_EQ(e.Code(), XFilerErrorRead);
    }
}

TEST_F(Filer, AMoreSpecificCodeIsKept) {
    // ReadObjectText records 41 and fails; the loader keeps that more specific code instead of
    // overwriting it with the read code.
    Book.ObjectReadError = 41;
    EXPECT_FALSE(LoadObjectFromBytes(NotebookText, XFilerClassOf<TNoteFiler>(), &Book));
    EXPECT_EQ(GetErrorCode(), 41);
}

TEST_F(Filer, AFailedEndLoadFailsTheLoad) {
    // The text itself reads fine, but EndLoad returning false turns the whole load into a read
    // failure.
    Book.FailEndLoad = true;
    TBytesStream stream(NotebookText);
    EXPECT_FALSE(LoadObjectFromStream(stream, XFilerClassOf<TNoteFiler>(), &Book));
    EXPECT_EQ(GetErrorCode(), XFilerErrorRead);
}

TEST_F(Filer, EachLoadStepsTheProgressNode) {
    // A progress node with ten steps; each load that reaches a filer advances it by one, whether
    // it succeeds or fails.
    std::unique_ptr<TXProgress> node(XCreate<TXProgress>(nullptr));
    node->SetCount(10);
    EXPECT_TRUE(
        LoadObjectFromBytes(NotebookText, XFilerClassOf<TNoteFiler>(), &Book, false, node.get()));
    Book.RootTag = "absent";
    EXPECT_FALSE(
        LoadObjectFromBytes(NotebookText, XFilerClassOf<TNoteFiler>(), &Book, false, node.get()));
    // One success plus one failure: position 2.
    EXPECT_EQ(node->Position(), 2u);
    EXPECT_FALSE(LoadObjectFromFile(Dir.File("missing"), XFilerClassOf<TNoteFiler>(), &Book, false,
                                    node.get()));
    // A missing file stops before any filer exists, so the node stays at 2.
    EXPECT_EQ(node->Position(), 2u);
}

// --- Saving to files ---------------------------------------------------------

TEST_F(Filer, SaveToFileWritesTheText) {
    // SaveToFile must write exactly the bytes SaveToText produces for the same book.
    auto filer = FilerFor(Book);
    std::string text;
    ASSERT_TRUE(filer->SaveToText(text));
    const std::string path = Dir.File("saved.txt");
    ASSERT_TRUE(filer->SaveToFile(path));
    EXPECT_EQ(ReadFile(path), text);
}

TEST_F(Filer, AFailedSaveLeavesTheFileAsItWas) {
    const std::string path = WriteFile(Dir.File("precious.txt"), "precious");
    // Makes WriteItemText fail partway through; the check below shows the existing file keeps its
    // old content after the failed save.
    Book.FailItemWrite = true;
    EXPECT_FALSE(FilerFor(Book)->SaveToFile(path));
    EXPECT_EQ(GetErrorCode(), XFilerErrorWrite);
    EXPECT_EQ(ReadFile(path), "precious");
}

TEST_F(Filer, AReadOnlyFileFailsWith4) {
    const std::string path = WriteFile(Dir.File("locked.txt"), "locked");
    // A read-only target makes the open fail with EACCES before anything is written; the flag is
    // set back at the end so the file is writable again.
    ASSERT_TRUE(FileSetReadOnly(path, true));
    EXPECT_FALSE(FilerFor(Book)->SaveToFile(path));
    EXPECT_EQ(GetErrorCode(), XFilerErrorOpen);
    EXPECT_EQ(GetErrorData().SubCode, EACCES);
    EXPECT_EQ(ReadFile(path), "locked");
    ASSERT_TRUE(FileSetReadOnly(path, false));
}

// --- ClearData and the groups ------------------------------------------------

TEST_F(Filer, ClearDataClearsCollectionsAndEmptiesObjectLists) {
    // A component list added below as a third group; after ClearData it still holds its one
    // component, while the book's collection and object list are emptied.
    TComponentList components(false);
    TComponent component;
    components.Add(&component);
    auto filer = FilerFor(Book);
    filer->Groups().Add<TNoteGroup>("Components", &components)->Book = &Book;
    filer->ClearData();
    // Three groups (Notes, Objects and the added Components) each call their clear hook once.
    EXPECT_EQ(Book.ClearHooks, 3);
    EXPECT_EQ(Book.Items.Count(), 0);
    EXPECT_EQ(Book.List.Count(), 0);
    EXPECT_EQ(TNoteObject::Alive, 0); // the owning list freed its object
    EXPECT_EQ(components.Count(), 1);
    // The root object is not group data, so its note survives ClearData.
    EXPECT_EQ(Book.Root->GetNote(), "before");
}

TEST_F(Filer, GroupsStartWithTheirOptionsAndTakeOnlyCollections) {
    auto filer = FilerFor(Book);
    // Lookup ignores case: the group was added as "Notes".
    TXFilerGroup* group = filer->Groups().FindByName("NOTES");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Owner(), filer.get());
    EXPECT_EQ(group->ReadOptions(), (TXFilerOptions{1, 2, 3, 4}));
    EXPECT_EQ(group->WriteOptions(), (TXFilerOptions{1, 3, 5}));
    EXPECT_EQ(group->Items(), &Book.Items);
    // Each group takes the item class of the container it was given: note items for the
    // collection, and below, note objects for the object list.
    EXPECT_EQ(group->AcceptedItemClass(), ClassOf<TNoteItem>());
    EXPECT_EQ(filer->Groups().Items(1)->AcceptedItemClass(), ClassOf<TNoteObject>());
    // A group accepts only a collection; the root object is refused with EInvalidOperation.
    EXPECT_THROW(group->SetCollection(Book.Root.get()), EInvalidOperation);
    // An empty name filter passes every name; once it holds an entry, only matching names pass,
    // compared without case.
    EXPECT_TRUE(group->PassesNameFilter("any"));
    group->NameFilter()->Add("Wanted");
    EXPECT_TRUE(group->PassesNameFilter("wanted"));
    EXPECT_FALSE(group->PassesNameFilter("other"));
    // Preparing again stores the mode and the eight info values, clears the groups and adds the
    // two of TNoteFiler again.
    filer->Prepare(&Book, XFilerModeHeader, {1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(filer->Mode(), XFilerModeHeader);
    EXPECT_EQ(filer->Info()[7], 8u);
    EXPECT_EQ(filer->Groups().Count(), 2); // cleared, then added again
}

// --- Filerable bases and the data index ---------------------------------------

TEST(FilerablePersistent, ResetAndAssignCarryIndexAndKey) {
    // A new persistent starts with index -1, the same value Reset restores.
    std::unique_ptr<TXFilerablePersistent> source(XCreate<TXFilerablePersistent>());
    EXPECT_EQ(source->GetIdx(), -1);
    source->SetIdx(3);
    source->SetXFilter("key");
    source->SetName("name");
    std::unique_ptr<TXFilerablePersistent> target(XCreate<TXFilerablePersistent>());
    // Assign copies the index, the filter key and the name; Reset then returns the index to -1 and
    // empties the key.
    target->Assign(source.get());
    EXPECT_EQ(target->GetIdx(), 3);
    EXPECT_EQ(target->GetXFilter(), "key");
    EXPECT_EQ(target->Name(), "name");
    target->Reset();
    EXPECT_EQ(target->GetIdx(), -1);
    EXPECT_EQ(target->GetXFilter(), "");
}

TEST(DataIndex, FindsItemsWithoutRegardToCase) {
    std::unique_ptr<TXDataIndex> index(XCreate<TXDataIndex>());
    // FindByName compares without case, so "DATA" finds "Data".
    index->DataIndex()->AddItem("Data", "", 0);
    EXPECT_NE(index->DataIndex()->FindByName("DATA"), nullptr);
    EXPECT_EQ(index->DataIndex()->FindByName("Other"), nullptr);
}

TEST(DataIndex, NumbersItemsFromTheBaseAndPassesItsLanguageOn) {
    std::unique_ptr<TXDataIndex> index(XCreate<TXDataIndex>());
    // Numbering starts at the base: with base 2 the first item gets index 2 and the next 3.
    index->DataIndex()->SetNumberBase(2);
    TXDataIndexItem* first = index->DataIndex()->AddItem("Data", "k1", 7);
    TXDataIndexItem* second = index->DataIndex()->AddItem("Picture", "k2", 9);
    EXPECT_EQ(first->GetIdx(), 2);
    EXPECT_EQ(second->GetIdx(), 3);
    EXPECT_EQ(second->GetXFilter(), "k2");
    EXPECT_EQ(second->LgID(), 9u);
    // The language set on the index object passes through to its list's default language.
    index->SetLgID(0x407);
    EXPECT_EQ(index->DataIndex()->DefaultLgID(), 0x407u);

    index->SetUsed(true);
    index->SetIdx(5);
    // Reset empties the items, sets the default language to 0, clears Used and puts the index back
    // to -1.
    index->Reset();
    EXPECT_EQ(index->DataIndex()->Count(), 0);
    EXPECT_EQ(index->DataIndex()->DefaultLgID(), 0u);
    EXPECT_FALSE(index->Used());
    EXPECT_EQ(index->GetIdx(), -1);
}

TEST(DataIndex, StoresItsItemsAsPublishedProperties) {
    std::unique_ptr<TXDataIndex> index(XCreate<TXDataIndex>());
    index->SetLgID(9);
    index->DataIndex()->SetNumberBase(2);
    index->DataIndex()->AddItem("Data", "key", 7)->Data()->Write("abc", 3);
    // Items go into the XML as published properties: name, language, index and key.
    const std::string xml = ObjectToXMLText(index.get(), false);

    std::unique_ptr<TXDataIndex> copy(XCreate<TXDataIndex>());
    // Reading the XML back restores the language and each item's properties, but not the item's
    // data bytes.
    XMLTextToObject(copy.get(), xml);
    EXPECT_EQ(copy->LgID(), 9u);
    ASSERT_EQ(copy->DataIndex()->Count(), 1);
    TXDataIndexItem* item = copy->DataIndex()->Items(0);
    EXPECT_EQ(item->GetDisplayName(), "Data");
    EXPECT_EQ(item->LgID(), 7u);
    EXPECT_EQ(item->GetIdx(), 2);
    EXPECT_EQ(item->GetXFilter(), "key");
    EXPECT_EQ(item->Data()->Size(), 0); // the data travels as a resource of its own

    std::unique_ptr<TXDataIndex> assigned(XCreate<TXDataIndex>());
    // Assign, unlike the XML round trip, copies the item's 3 data bytes and the default language.
    assigned->Assign(index.get());
    ASSERT_EQ(assigned->DataIndex()->Count(), 1);
    EXPECT_EQ(assigned->DataIndex()->Items(0)->Data()->Size(), 3);
    EXPECT_EQ(assigned->DataIndex()->DefaultLgID(), 9u);
}

} // namespace
