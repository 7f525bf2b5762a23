#pragma once
// The stream filer: stores an object, its collection of items and their side
// data in a record stream (XCore.RStreams.h). Each filer group becomes one
// record-stream group of the same name; the group's root object and each of
// its items become one header each; the object itself, its name key, its
// data index and its data items become the header's resources.
//
// Resource ids (negative ids are stored compressed):
//   -1  an item's name key as text (its XFilter; empty when it has none);
//       also a string data item's text
//   -2  a data item's raw stream
//   -3  the wrapper document (XCore.XmlFiler.h) of a plain object: the root,
//       an item that is neither a collection item nor a component, or a
//       persistent data item
//   -4  the wrapper document of a collection item
//   -5  a component's own object XML document (no wrapper)
//   -6  the data index, as the wrapper document of a TXDataIndex
//    0  the empty placeholder of a root header written without a root
//
// Header layout. Root header (header 0 of the group): 0 = -3, 1 = -6 (only
// with a data index), then one resource per data item. Item header: 0 = -1,
// 1 = -4/-3/-5, 2 = -6 (only with a data index), then one resource per data
// item. A data item's Idx is its resource's index: RootBase (2) or ItemBase
// (3) plus its position in the data index. The header's resource count is
// that base plus the number of data items; entries not written stay zero.
//
// Group options (bits of the filer group's option sets):
//   read 1  read the root object from header 0
//   read 2  read the root's data items
//   read 4  read each item's data items
//   write 1 write the root object as header 0
//   write 2 give the root a data index
//   write 3 tell the root this bit as its store-data flag before writing it
//   write 4 give each item a data index
//   write 5 tell each item this bit as its store-data flag
//
// Safety: items are created only from registered classes that descend from
// the group's accepted item class (collections: their item class); a class
// named by a stored document is never instantiated otherwise. A failed item
// is removed again (and freed), so a damaged stream leaves no half-read
// item behind. Errors follow the filer framework (44 reading, 45 writing),
// an identity mismatch records 42, an item refused by the name filter -1.

#include "XCore.Filer.h"
#include "XCore.RStreams.h"
#include "XCore.XmlFiler.h"

#include <cstdint>
#include <memory>
#include <string>

class TXRStreamFiler;

// Data index resource id and the fixed resource ids of the headers.
inline constexpr int32_t XSFResNameKey = -1;
inline constexpr int32_t XSFResData = -2;
inline constexpr int32_t XSFResObject = -3;
inline constexpr int32_t XSFResItem = -4;
inline constexpr int32_t XSFResComponent = -5;
inline constexpr int32_t XSFResDataIndex = -6;
inline constexpr int32_t XSFResPlaceholder = 0;

// One filer group stored as one record-stream group.
//
// Owner: the stream filer that created it. The data index (owned) describes
// the side data of the object being written or read at the moment; hooks
// fill it (Add*Data) and bind it to targets (Bind*Data). Write options
// start as {1, 2, 4}, read options as {1, 2, 3, 4}.
//
// Hooks for subclasses (empty here): BindRootData / BindItemData mark the
// data items to read and give them their targets after a data index was
// read; AddRootData / AddItemData add data items before an object is
// written; WriteRootDataItem / WriteItemDataItem write a data item whose
// target is of no known kind and must add exactly ONE resource, so that
// later data items keep their Idx (here: an empty raw resource).
class TXRStreamFilerGroup : public TXFilerGroup {
    X_CLASS(TXRStreamFilerGroup, TXFilerGroup)
public:
    explicit TXRStreamFilerGroup(TXFiler* owner);
    ~TXRStreamFilerGroup() override;

    virtual void BindRootData() {}
    virtual void AddRootData() {}
    [[nodiscard]] virtual bool WriteRootDataItem(TXDataIndexItem* dataItem);
    virtual void BindItemData(TObject* item) { (void)item; }
    virtual void AddItemData(TObject* item) { (void)item; }
    [[nodiscard]] virtual bool WriteItemDataItem(TObject* item, TXDataIndexItem* dataItem);
    [[nodiscard]] virtual bool ReadRootDataItems();
    [[nodiscard]] virtual bool ReadRoot();
    [[nodiscard]] virtual bool WriteRootDataItems();
    [[nodiscard]] virtual bool WriteRoot();
    [[nodiscard]] virtual bool ReadItemDataItems(TObject* item, int32_t headerIndex);
    [[nodiscard]] virtual bool WriteItemDataItems(TObject* item);

    // The whole group into / out of the filer's open record stream.
    [[nodiscard]] bool WriteGroup();
    [[nodiscard]] bool ReadGroup();

    [[nodiscard]] int32_t RootKind() const noexcept { return FRootKind; }
    void SetRootKind(int32_t value) noexcept { FRootKind = value; }
    [[nodiscard]] int32_t ItemKind() const noexcept { return FItemKind; }
    void SetItemKind(int32_t value) noexcept { FItemKind = value; }
    [[nodiscard]] uint16_t RootBase() const noexcept { return FRootBase; }
    void SetRootBase(uint16_t value) noexcept { FRootBase = value; }
    [[nodiscard]] uint16_t ItemBase() const noexcept { return FItemBase; }
    void SetItemBase(uint16_t value) noexcept { FItemBase = value; }
    [[nodiscard]] uint16_t ResourceCount() const noexcept { return FResourceCount; }
    void SetResourceCount(uint16_t value) noexcept { FResourceCount = value; }
    [[nodiscard]] TXDataIndex* DataIndex() const noexcept { return FDataIndex.get(); }
    // The record stream of the load or save under way; null outside one.
    [[nodiscard]] TXQStream* RecordStream() const noexcept;

protected:
    // Writes one data item by its target: a stream (-2), a string item
    // (-1), another persistent object (-3); false when it could not.
    [[nodiscard]] bool WriteDataItem(TXDataIndexItem* dataItem, bool& known);
    // Reads the marked data items of header into their targets.
    [[nodiscard]] bool ReadDataItems(int32_t headerIndex);
    // Reads the data index from resource index of header when its id is -6
    // (present); false when it is there but cannot be read.
    [[nodiscard]] bool ReadDataIndex(int32_t headerIndex, int32_t resourceIndex, bool& present);
    // Clears the data index and numbers it from base; used when option is
    // set (the hook adds the items); ResourceCount := base + items.
    void PrepareDataIndex(uint16_t base, bool used);

private:
    [[nodiscard]] bool WriteItem(TObject* item);
    // Reads header h into a new item; the item is removed again on failure.
    [[nodiscard]] bool ReadItem(int32_t headerIndex);
    [[nodiscard]] TObject* CreateItem(const std::string& document, int32_t headerIndex);
    void RemoveItem(TObject* item) noexcept;
    void StepProgress() noexcept;

    int32_t FRootKind = 3;
    int32_t FItemKind = 4;
    uint16_t FRootBase = 2;
    uint16_t FItemBase = 3;
    uint16_t FResourceCount = 0;
    std::unique_ptr<TXDataIndex> FDataIndex;
};

// The group of stream items (TXStreamItem): add it with the name
// XRStreamItemsGroupName; item kind 2; each stream item's data is stored as
// its data item "Data".
inline constexpr const char* XRStreamItemsGroupName = "Streams";

class TXRStreamItemsFilerGroup : public TXRStreamFilerGroup {
    X_CLASS(TXRStreamItemsFilerGroup, TXRStreamFilerGroup)
public:
    explicit TXRStreamItemsFilerGroup(TXFiler* owner);

    void BindItemData(TObject* item) override;
    void AddItemData(TObject* item) override;
};

// The filer of record streams. The identity (five numbers and a name; all
// zero and empty at first, which accepts any stream) is written into every
// stream it creates and demanded of every stream it reads (error 42).
//
// The record stream lives for one load or save (RecordStream() is null
// otherwise); the stream it works on starts at BaseOffset.
class TXRStreamFiler : public TXFiler {
    X_CLASS(TXRStreamFiler, TXFiler)
public:
    TXRStreamFiler();
    ~TXRStreamFiler() override;

    [[nodiscard]] bool LoadFormat1(TStream& stream) override;
    [[nodiscard]] bool LoadFormat2(TStream& stream) override;
    [[nodiscard]] bool SaveToStream(TStream& stream) override;
    // Appends the groups' headers to an existing file (its directory is
    // read, its identity checked); a missing file is written by SaveToFile.
    [[nodiscard]] bool UpdateFile(const std::string& fileName) override;

    // The identity check against this filer's identity (OnCheckHeader).
    [[nodiscard]] bool CheckIdentity(TXRStream& recordStream);

    [[nodiscard]] const TXRIdentity& Identity() const noexcept { return FIdentity; }
    void SetIdentity(const TXRIdentity& value) { FIdentity = value; }
    [[nodiscard]] TXQStream* RecordStream() const noexcept { return FRecordStream.get(); }

    // What the record stream of each load or update may inflate
    // (XCore.RStreams.h): one object, and everything of one load together.
    // The record stream's general caps unless set; a reader of small outside
    // data (catalogue entries) sets much smaller ones.
    void SetInflateLimits(int64_t perObject, int64_t total) noexcept;
    [[nodiscard]] int64_t MaxInflatedSize() const noexcept { return FMaxInflatedSize; }
    [[nodiscard]] int64_t MaxTotalInflatedSize() const noexcept { return FMaxTotalInflatedSize; }
    // The bytes the last load inflated.
    [[nodiscard]] int64_t InflatedSize() const noexcept { return FInflatedSize; }

private:
    void CheckHeader(TObject* sender, bool& accept);
    [[nodiscard]] bool Load(TStream& stream);
    [[nodiscard]] bool WriteGroups();
    [[nodiscard]] bool ReadGroups();

    // Opens a record stream for the job at hand, with this filer's caps.
    void PrepareRecordStream();

    TXRIdentity FIdentity;
    std::unique_ptr<TXQStream> FRecordStream;
    int64_t FMaxInflatedSize = XRMaxInflatedSize;
    int64_t FMaxTotalInflatedSize = XRMaxTotalInflatedSize;
    int64_t FInflatedSize = 0;
};
