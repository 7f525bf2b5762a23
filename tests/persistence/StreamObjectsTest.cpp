// Data containers: their published properties, the reset and assignment
// rules, loading from streams and files, the binary "Data"/"CData"
// property they stream, and the item and box that carry them.
#include "PersistenceTestSupport.h"
#include "Platform.TypInfo.h"
#include "TestSupport.h"
#include "XCore.Collections.h"
#include "XCore.StreamObjects.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <zlib.h>

namespace {

// Builds the object with XCreate and gives ownership to a unique_ptr, so each test frees what it
// makes.
template <class T> std::unique_ptr<T> Make() {
    return std::unique_ptr<T>(XCreate<T>());
}

// Property names in the order GetPropList returns them, which the tests compare with the declared
// order.
std::vector<std::string> PropNames(const TObject* object) {
    std::vector<std::string> names;
    for (const TPropInfo* prop : GetPropList(object))
        names.emplace_back(prop->Name);
    return names;
}

// Copies the whole data stream out by its size, whatever its position.
std::string DataOf(const TXStreamObject& object) {
    const TMemoryStream* data = object.DataStream();
    return std::string(static_cast<const char*>(data->Memory()), static_cast<size_t>(data->Size()));
}

// Fills the object's data stream from the bytes through a TBytesStream source.
void SetData(TXStreamObject& object, const std::string& bytes) {
    TBytesStream source(bytes);
    object.DataStream()->LoadFromStream(source);
}

// A full object: every field differs from its reset value.
std::unique_ptr<TXStreamObject> FilledObject() {
    auto object = Make<TXStreamObject>();
    object->SetName("logo");
    object->SetCompressed(true);
    object->SetDataClass(".png");
    SetData(*object, "PNGDATA");
    object->SetFileName("/tmp/logo.png");
    object->SetVersion("1.2");
    object->SetSize(99); // deliberately not the data's size
    object->SetTimeStamp(45000.25);
    return object;
}

TEST(StreamObject, PublishesItsPropertiesInOrder) {
    auto object = Make<TXStreamObject>();
    // Size is a 64-bit integer, TimeStamp a date-time, and DataStream a class property whose value
    // is the same object that DataStream() returns.
    EXPECT_EQ(PropNames(object.get()),
              (std::vector<std::string>{"Name", "Compressed", "DataClass", "DataStream", "FileName",
                                        "Version", "Size", "TimeStamp"}));
    EXPECT_EQ(GetPropInfo(object.get(), "Size")->Kind, TTypeKind::tkInt64);
    EXPECT_TRUE(GetPropInfo(object.get(), "TimeStamp")->DateTime);
    EXPECT_EQ(GetPropInfo(object.get(), "DataStream")->Kind, TTypeKind::tkClass);
    EXPECT_EQ(GetObjectProp(object.get(), "DataStream"), object->DataStream());
}

// Whether DataStream is stored follows the flag: the flag is set after construction, and clearing
// it through IXDataStorable makes IsStoredProp false.
TEST(StreamObject, StoresItsDataStreamOnlyWhileTheStoreDataFlagIsSet) {
    auto object = Make<TXStreamObject>();
    const TPropInfo* prop = GetPropInfo(object.get(), "DataStream");
    EXPECT_TRUE(object->StoreData()); // after construction
    EXPECT_TRUE(IsStoredProp(object.get(), prop));
    static_cast<IXDataStorable*>(object.get())->SetStoreData(false);
    EXPECT_FALSE(IsStoredProp(object.get(), prop));
}

TEST(StreamObject, ResetClearsTheDataButKeepsNameAndCompression) {
    // Starts from FilledObject, so every field that Reset clears is checked against a value that
    // is not its default.
    auto object = FilledObject();
    object->Reset();
    EXPECT_TRUE(object->IsEmpty());
    EXPECT_EQ(object->DataClass(), "");
    EXPECT_EQ(object->FileName(), "");
    EXPECT_EQ(object->Version(), "");
    EXPECT_EQ(object->Size(), 0);
    EXPECT_EQ(object->TimeStamp(), 0.0);
    EXPECT_EQ(object->Name(), "logo");
    EXPECT_TRUE(object->Compressed());
}

// The source's Size is 99 but the copy's is 7: Assign takes the size from the seven bytes of
// PNGDATA instead of copying the field.
TEST(StreamObject, AssignmentCopiesEverythingAndTakesTheSizeFromTheData) {
    auto source = FilledObject();
    auto dest = Make<TXStreamObject>();
    dest->Assign(source.get());
    EXPECT_EQ(dest->Name(), "logo");
    EXPECT_TRUE(dest->Compressed());
    EXPECT_EQ(dest->DataClass(), ".png");
    EXPECT_EQ(DataOf(*dest), "PNGDATA");
    EXPECT_EQ(dest->FileName(), "/tmp/logo.png");
    EXPECT_EQ(dest->Version(), "1.2");
    EXPECT_EQ(dest->Size(), 7);
    EXPECT_EQ(dest->TimeStamp(), 45000.25);
    // The copy is a copy: changing it leaves the source alone.
    SetData(*dest, "OTHER");
    EXPECT_EQ(DataOf(*source), "PNGDATA");
}

// A refused assign still resets the object first and leaves it empty; assigning from a stream
// object then succeeds.
TEST(StreamObject, AssignFromObjectResetsAndRefusesOtherClasses) {
    auto object = FilledObject();
    auto stranger = Make<TXNamedPersistent>();
    EXPECT_FALSE(object->AssignFromObject(stranger.get()));
    EXPECT_TRUE(object->IsEmpty());
    auto source = FilledObject();
    EXPECT_TRUE(object->AssignFromObject(source.get()));
    EXPECT_EQ(DataOf(*object), "PNGDATA");
}

// The source is left at its end, yet all 13 bytes of "whole content" are read, so the load starts
// from the beginning on its own.
TEST(StreamObject, LoadFromStreamAsTakesTheWholeSourceFromItsBeginning) {
    auto object = FilledObject();
    TBytesStream source("whole content");
    source.Seek(0, TSeekOrigin::soEnd);
    ASSERT_TRUE(object->LoadFromStreamAs("TPngImage", source));
    EXPECT_EQ(object->DataClass(), "TPngImage");
    EXPECT_EQ(DataOf(*object), "whole content");
    EXPECT_EQ(object->Size(), 13);
    EXPECT_EQ(object->FileName(), ""); // reset first
}

// When the read fails, the load returns false and the object stays reset; the DataClass passed in
// is not kept.
TEST(StreamObject, AFailedLoadFromStreamLeavesItReset) {
    auto object = FilledObject();
    TFaultyStream source;
    source.WriteBuffer("abc", 3);
    source.ReadFails = true;
    EXPECT_FALSE(object->LoadFromStreamAs(".txt", source));
    EXPECT_TRUE(object->IsEmpty());
    EXPECT_EQ(object->DataClass(), "");
}

// The file Picture.PNG gives the DataClass .png; Size is 10, the byte count of the file.
TEST(StreamObject, LoadFromFileAsTakesTheExtensionInLowerCase) {
    TTempDir dir;
    const std::string path = WriteFile(dir.File("Picture.PNG"), "\x89PNG bytes");
    auto object = Make<TXStreamObject>();
    ASSERT_TRUE(object->LoadFromFileAs(path, false));
    EXPECT_EQ(object->DataClass(), ".png");
    EXPECT_EQ(DataOf(*object), "\x89PNG bytes");
    EXPECT_EQ(object->Size(), 10);
}

// The missing file fails the load, and the fields FilledObject set are cleared as well.
TEST(StreamObject, LoadFromFileAsOfAMissingFileFailsAndResets) {
    TTempDir dir;
    auto object = FilledObject();
    EXPECT_FALSE(object->LoadFromFileAs(dir.File("missing.txt"), true));
    EXPECT_TRUE(object->IsEmpty());
    EXPECT_EQ(object->DataClass(), "");
}

// --- The binary property ---------------------------------------------------------

struct TBinaryCase {
    // Each row sets the two flags and the data size; Stored lists the property names that the
    // recording filer sees written.
    bool Compressed;
    bool StoreData;
    size_t DataSize;
    std::vector<std::string> Stored;
};

class StreamObjectBinary : public ::testing::TestWithParam<TBinaryCase> {};

// Only the binary property is recorded: nothing when StoreData is off or the data is empty,
// otherwise CData when compressed and Data when not.
TEST_P(StreamObjectBinary, WritesAtMostOneOfDataAndCData) {
    auto object = Make<TXStreamObject>();
    object->SetCompressed(GetParam().Compressed);
    object->SetStoreData(GetParam().StoreData);
    SetData(*object, std::string(GetParam().DataSize, 'x'));
    TRecordingFiler filer;
    object->DefineProperties(&filer);
    EXPECT_EQ(filer.Stored(), GetParam().Stored);
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamObjectBinary,
                         ::testing::Values(TBinaryCase{false, true, 1000, {"Data"}},
                                           TBinaryCase{true, true, 1000, {"CData"}},
                                           TBinaryCase{true, false, 1000, {}},
                                           TBinaryCase{false, false, 1000, {}},
                                           TBinaryCase{false, true, 0, {}},
                                           TBinaryCase{true, true, 0, {}}));

// Both write handlers are asked for output here whatever Compressed says: Data gives the raw
// 200000 bytes, and CData a zlib stream that uncompress restores exactly.
TEST(StreamObjectBinaryContent, DataHoldsTheBytesAndCDataTheirZLibForm) {
    const std::string bytes(200000, 'q');
    auto object = Make<TXStreamObject>();
    SetData(*object, bytes);
    TRecordingFiler filer;
    object->DefineProperties(&filer);
    EXPECT_EQ(filer.Write("Data"), bytes);

    const std::string cdata = filer.Write("CData");
    ASSERT_GE(cdata.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(cdata[0]), 0x78);
    EXPECT_EQ(static_cast<unsigned char>(cdata[1]), 0x9C); // the default level
    // The buffer is sized to the original, and uncompress sets length to the number of bytes it
    // produced.
    std::string out(bytes.size(), '\0');
    uLongf length = static_cast<uLongf>(out.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                         reinterpret_cast<const Bytef*>(cdata.data()),
                         static_cast<uLong>(cdata.size())),
              Z_OK);
    EXPECT_EQ(out.substr(0, length), bytes);
}

// 150000 bytes of i*7 mod 251; each reader starts with "old content" and must end with exactly the
// written bytes, in both property forms.
TEST(StreamObjectBinaryContent, ReadingReplacesTheData) {
    std::string bytes;
    for (int i = 0; i < 150000; ++i)
        bytes += static_cast<char>(i * 7 % 251);
    auto writer = Make<TXStreamObject>();
    SetData(*writer, bytes);
    TRecordingFiler written;
    writer->DefineProperties(&written);

    for (const char* name : {"Data", "CData"}) {
        auto reader = Make<TXStreamObject>();
        SetData(*reader, "old content");
        TRecordingFiler filer;
        reader->DefineProperties(&filer);
        filer.Read(name, written.Write(name));
        EXPECT_EQ(DataOf(*reader), bytes) << name;
    }
}

// Half of the CData stream still inflates to a prefix, shorter than the 300000 bytes but equal to
// their start; input that is no zlib stream at all leaves the same reader empty.
TEST(StreamObjectBinaryContent, DamagedCDataKeepsWhatCameOutBeforeTheDamage) {
    const std::string bytes(300000, 'z');
    auto writer = Make<TXStreamObject>();
    SetData(*writer, bytes);
    TRecordingFiler written;
    writer->DefineProperties(&written);
    std::string cdata = written.Write("CData");
    cdata.resize(cdata.size() / 2);

    auto reader = Make<TXStreamObject>();
    TRecordingFiler filer;
    reader->DefineProperties(&filer);
    filer.Read("CData", cdata);
    const std::string got = DataOf(*reader);
    EXPECT_LT(got.size(), bytes.size());
    EXPECT_EQ(got, bytes.substr(0, got.size()));

    filer.Read("CData", "garbage that is no zlib stream");
    EXPECT_TRUE(reader->IsEmpty());
}

// --- Size objects, items and boxes -------------------------------------------------

TEST(SizeStreamObject, AddsWidthAndHeightThatResetAndAssign) {
    // Two properties beyond the base eight, ending with Height, for ten in all; Assign copies both
    // and Reset sets both to zero.
    auto object = Make<TXCustomSizeStreamObject>();
    EXPECT_EQ(PropNames(object.get()).back(), "Height");
    EXPECT_EQ(PropNames(object.get()).size(), 10u);
    object->SetWidth(640);
    object->SetHeight(480);
    auto copy = Make<TXCustomSizeStreamObject>();
    copy->Assign(object.get());
    EXPECT_EQ(copy->Width(), 640);
    EXPECT_EQ(copy->Height(), 480);
    object->Reset();
    EXPECT_EQ(object->Width(), 0);
    EXPECT_EQ(object->Height(), 0);
}

// The collection owns the items each test adds.
class StreamItems : public ::testing::Test {
protected:
    TXCollection<TXStreamItem> Items;
};

// The Data property returns the same object as Data(), and a fresh item counts as empty.
TEST_F(StreamItems, PublishNameThenData) {
    TXStreamItem* item = Items.Add();
    EXPECT_EQ(PropNames(item), (std::vector<std::string>{"Name", "Data"}));
    EXPECT_EQ(GetObjectProp(item, "Data"), item->Data());
    EXPECT_TRUE(item->IsEmpty());
}

// Assign accepts another item, copying its display name and data, or a bare stream object, which
// goes into the item's Data.
TEST_F(StreamItems, AssignFromAnItemOrAnObjectAssignsTheStreamObject) {
    TXStreamItem* first = Items.Add();
    first->SetDisplayName("first");
    SetData(*first->Data(), "item data");
    TXStreamItem* second = Items.Add();
    second->Assign(first);
    EXPECT_EQ(DataOf(*second->Data()), "item data");
    EXPECT_EQ(second->GetDisplayName(), "first");
    EXPECT_FALSE(second->IsEmpty());

    auto object = FilledObject();
    second->Assign(object.get());
    EXPECT_EQ(DataOf(*second->Data()), "PNGDATA");
    EXPECT_EQ(second->Data()->DataClass(), ".png");
}

// SetStoreData and Reset on the item are passed on to its stream object.
TEST_F(StreamItems, ResetAndTheStoreDataFlagReachTheStreamObject) {
    TXStreamItem* item = Items.Add();
    SetData(*item->Data(), "x");
    item->SetStoreData(false);
    EXPECT_FALSE(item->Data()->StoreData());
    item->Reset();
    EXPECT_TRUE(item->Data()->IsEmpty());
    EXPECT_TRUE(item->IsEmpty());
}

// The box publishes only Data; Assign copies the class and the bytes into the box's own stream
// object and does not share the source's.
TEST(StreamBox, PublishesDataAndAssignsItFromAnotherBox) {
    TXStreamBox source;
    TXStreamBox dest;
    EXPECT_EQ(PropNames(&dest), std::vector<std::string>{"Data"});
    source.Data()->SetDataClass(".txt");
    SetData(*source.Data(), "word stream");
    dest.Assign(&source);
    EXPECT_EQ(dest.Data()->DataClass(), ".txt");
    EXPECT_EQ(DataOf(*dest.Data()), "word stream");
    EXPECT_NE(dest.Data(), source.Data());
}

} // namespace
