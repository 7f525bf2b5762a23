#pragma once
// Filers: objects that read or write one object graph in one storage
// format, cut into filer groups; the filerable base classes that filers
// address; the data index that carries an object's named side data; and the
// load functions through which callers run a filer.
//
// A filer exists for one load or save. A load function creates it from its
// filer class, hands it the object (Prepare, where the filer adds one group
// per part of the graph), runs the load and frees it again. A group names a
// root object and a collection of items (a TCollection, an object list
// derived from TXCustomObjectList, or a TComponentList); it never owns them.
// The filer owns its groups.
//
// Errors: every operation answers a Boolean and records the outcome in the
// calling thread's error record (XCore.Errors.h): it starts clear, success
// leaves it clear, a failure records its code, and a generic code (44 for
// reading, 45 for writing) never overwrites a more specific one recorded
// first below it. Exceptions of hooks and streams are caught at the edge of
// the operation and become its failure. Only the load functions raise, and
// only when asked to (EXError with the recorded code).
//
// A filer is used by one thread at a time; since the error record is per
// thread, filers may run on worker threads.

#include "Platform.Classes.h"
#include "Platform.ComponentList.h"
#include "Platform.MemoryStreams.h"
#include "Platform.Persistent.h"
#include "Platform.StringList.h"
#include "Platform.TypInfo.h"
#include "XCore.Collections.h"
#include "XCore.Errors.h"
#include "XCore.Locale.h"
#include "XCore.Progress.h"

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Error codes of the filers (the record stream adds 40-42, 46 and 47).
inline constexpr int32_t XFilerErrorFiltered = -1; // an item refused by the name filter
inline constexpr int32_t XFilerErrorOpen = 4;      // a file could not be opened or created
inline constexpr int32_t XFilerErrorNoFile = 31;   // a file to load does not exist
inline constexpr int32_t XFilerErrorRead = 44;
inline constexpr int32_t XFilerErrorWrite = 45;

// The information record a filer is prepared with: eight numbers whose
// meaning belongs to the filer class (stream filers take their base offset
// from it).
using TXFilerInfo = std::array<uint32_t, 8>;

// The format selector of LoadFromStream.
inline constexpr uint8_t XFilerFormatClearAndLoad1 = 0; // clear all groups' data, then format 1
inline constexpr uint8_t XFilerFormat1 = 1;
inline constexpr uint8_t XFilerFormat2 = 2;

// Prepare's modes (a filer class may define more).
inline constexpr int32_t XFilerModeWhole = 0;
inline constexpr int32_t XFilerModeHeader = 1;

// The option sets of a group: bits 1..31 stand for the options of that
// number (their meaning belongs to the filer class).
using TXFilerOptions = TSet<uint8_t>;

class TXFiler;

// Runs one filer operation at its edge: the thread's error record starts
// clear; an exception becomes a failure (an EXError keeps its code, any
// other gets code); a failure keeps the first code recorded below it
// (else code); success leaves the record clear. Answers success.
template <class F> bool RunFilerOperation(int32_t code, F&& body) {
    ClearError();
    bool ok = false;
    try {
        ok = body();
    } catch (const EXError& e) {
        SetErrorOnce(e.Code());
    } catch (const std::exception& e) {
        SetErrorOnce(code, 0, e.what());
    } catch (...) {
        SetErrorOnce(code);
    }
    if (ok)
        ClearError();
    else
        SetErrorOnce(code);
    return ok;
}

// --- Filerable objects -------------------------------------------------------

// An object that a filer can address: its header index in its group (-1
// when it is not stored) and its name key, which a group's name filter
// matches.
class IXFilerable : public virtual IInterface {
public:
    static constexpr TGUID IID{
        0x3B7F0C52, 0x91D4, 0x4E0A, {0x8F, 0x61, 0x2C, 0x5D, 0xA7, 0x14, 0xB9, 0xE3}};
    [[nodiscard]] virtual int32_t GetIdx() = 0;
    virtual void SetIdx(int32_t value) = 0;
    [[nodiscard]] virtual std::string GetXFilter() = 0;
    virtual void SetXFilter(const std::string& value) = 0;
};

// A named, localized persistent object that a filer can address. Reset
// gives Idx -1 and an empty XFilter; assigning from another IXFilerable
// object copies both, then follows the named object's protocol (the name).
// Not counted unless built so (TXManagedPersistent's modes).
class TXFilerablePersistent : public TXLocalizedPersistent, public IXFilerable {
    X_CLASS(TXFilerablePersistent, TXLocalizedPersistent)
public:
    using TXLocalizedPersistent::TXLocalizedPersistent;

    [[nodiscard]] int32_t GetIdx() override { return FIdx; }
    void SetIdx(int32_t value) override { FIdx = value; }
    [[nodiscard]] std::string GetXFilter() override { return FXFilter; }
    void SetXFilter(const std::string& value) override { FXFilter = value; }

    void Reset() override;
    bool AssignFrom(TPersistent* source) override;

protected:
    int32_t FIdx = -1;
    std::string FXFilter;
};

// A localized collection item that a filer can address; Idx and XFilter as
// in TXFilerablePersistent (Reset: -1 and empty; assignment copies both).
class TXFilerableItem : public TXLocalizedCollectionItem, public IXFilerable {
    X_CLASS(TXFilerableItem, TXLocalizedCollectionItem)
public:
    using TXLocalizedCollectionItem::TXLocalizedCollectionItem;

    [[nodiscard]] int32_t GetIdx() override { return FIdx; }
    void SetIdx(int32_t value) override { FIdx = value; }
    [[nodiscard]] std::string GetXFilter() override { return FXFilter; }
    void SetXFilter(const std::string& value) override { FXFilter = value; }

    void Reset() override;
    bool AssignFrom(TPersistent* source) override;

protected:
    int32_t FIdx = -1;
    std::string FXFilter;
};

// --- The data index ----------------------------------------------------------

// One named piece of side data of a stored object.
//
// Published, in order: Name (the display name), LgID, Idx (the index of the
// data's resource in the object's header) and XFilter. Not stored: Target,
// the stream, string item or persistent object the data comes from or goes
// to (never owned), and Marked (read this item). The item owns a memory
// stream of its own (Data), which assignment copies with the published
// values; Target and Marked stay.
class TXDataIndexItem : public TXFilerableItem {
    X_CLASS(TXDataIndexItem, TXFilerableItem)
    X_PUBLISHED_BEGIN
    X_PROPERTY(std::string, Name, GetDisplayName, SetDisplayName)
    X_PROPERTY(uint32_t, LgID, GetLgID, SetLgID)
    X_PROPERTY(int32_t, Idx, GetIdx, SetIdx)
    X_PROPERTY(std::string, XFilter, GetXFilter, SetXFilter)
    X_PUBLISHED_END
public:
    using TXFilerableItem::TXFilerableItem;

    bool AssignFrom(TPersistent* source) override;

    [[nodiscard]] TObject* Target() const noexcept { return FTarget; }
    void SetTarget(TObject* value) noexcept { FTarget = value; }
    [[nodiscard]] bool Marked() const noexcept { return FMarked; }
    void SetMarked(bool value) noexcept { FMarked = value; }
    [[nodiscard]] TMemoryStream* Data() const noexcept { return FData.get(); }

private:
    TObject* FTarget = nullptr;
    bool FMarked = false;
    std::unique_ptr<TMemoryStream> FData = std::make_unique<TMemoryStream>();
};

// The items of a data index. Names are looked up without regard to ASCII
// case (FindByName). NumberBase is the number of fixed resources before the
// data items in a header; a filer group sets it before adding items, and
// AddItem numbers each new item by its position plus NumberBase.
class TXDataIndexCollection : public TXLocalizedCollection<TXDataIndexItem> {
    X_CLASS(TXDataIndexCollection, TXLocalizedCollection<TXDataIndexItem>)
public:
    explicit TXDataIndexCollection(TPersistent* owner = nullptr)
        : TXLocalizedCollection<TXDataIndexItem>(owner) {}

    // A new item with that name, name key and language; Idx := its position
    // + NumberBase.
    TXDataIndexItem* AddItem(const std::string& name, const std::string& xFilter, uint32_t lgID);

    [[nodiscard]] int32_t NumberBase() const noexcept { return FNumberBase; }
    void SetNumberBase(int32_t value) noexcept { FNumberBase = value; }

private:
    int32_t FNumberBase = 0;
};

// An object's named side data: the list of its data items and their
// language.
//
// Published: LgID (setting it also sets the collection's language) and
// DataIndex (the collection, owned). Used (not stored) tells a filer group
// whether the index belongs to the object being stored. Reset (also at the
// end of construction with XCreate) clears the collection and Used, sets the
// collection's language to 0, Idx to -1 and XFilter to empty. Assigning from
// another data index copies LgID and the items.
class TXDataIndex : public TXFilerablePersistent {
    X_CLASS(TXDataIndex, TXFilerablePersistent)
    X_PUBLISHED_BEGIN
    X_PROPERTY(uint32_t, LgID, GetLgID, SetLgID)
    X_PROPERTY_READ(TXDataIndexCollection*, DataIndex, DataIndex)
    X_PUBLISHED_END
public:
    using TXFilerablePersistent::TXFilerablePersistent;

    void SetLgID(uint32_t value) override;
    void Reset() override;
    bool AssignFrom(TPersistent* source) override;

    [[nodiscard]] TXDataIndexCollection* DataIndex() const noexcept { return FItems.get(); }
    [[nodiscard]] bool Used() const noexcept { return FUsed; }
    void SetUsed(bool value) noexcept { FUsed = value; }

private:
    std::unique_ptr<TXDataIndexCollection> FItems = std::make_unique<TXDataIndexCollection>(this);
    bool FUsed = false;
};

// --- Filer groups ------------------------------------------------------------

// One part of the graph a filer reads or writes: a name, an optional root
// object and an optional collection of items, with the options that say
// which of them are read and written.
//
// Owner: the filer that created the group (it frees the group). Root and
// collection are the caller's; the group never frees them. The name filter
// (owned) lists the item name keys to read; empty means all. Options: read
// {1, 2, 3, 4} and write {1, 3, 5} at first. Progress is an optional node a
// caller lends for item steps (never owned).
//
// The virtual operations are hooks of the filers: each answers true, passes
// its object back, or gives an empty text here. ItemClass is the class that
// items created by class name must descend from (see AcceptedItemClass).
class TXFilerGroup : public TPersistent {
    X_CLASS(TXFilerGroup, TPersistent)
public:
    explicit TXFilerGroup(TXFiler* owner);
    ~TXFilerGroup() override;

    // Sees the bytes of an object before they are applied.
    [[nodiscard]] virtual bool AfterReadStream(TStream& stream);
    // Sees the bytes of an object before they are stored.
    [[nodiscard]] virtual bool BeforeWriteStream(TStream& stream, bool flag);
    // Called by the filer's ClearData before the collection is emptied.
    virtual void ClearHook() {}
    [[nodiscard]] virtual bool BeforeReadObject() { return true; }
    [[nodiscard]] virtual bool AfterReadObject() { return true; }
    [[nodiscard]] virtual bool BeforeWriteRoot() { return true; }
    [[nodiscard]] virtual bool AfterReadItem(TObject* item);
    [[nodiscard]] virtual bool BeforeWriteItem(TObject* item);
    [[nodiscard]] virtual bool AfterReadGroup() { return true; }
    [[nodiscard]] virtual bool BeforeWriteGroup(bool flag);
    // Text formats: the root's text, read and written.
    [[nodiscard]] virtual bool ReadObjectText(const std::string& text);
    [[nodiscard]] virtual bool WriteObjectText(std::string& text);
    // Text formats: fills item from text and answers the object to keep
    // (normally item itself), or null to drop it.
    [[nodiscard]] virtual TObject* ReadItemText(TObject* item, const std::string& text);
    [[nodiscard]] virtual bool WriteItemText(TObject* item, std::string& text);
    // The group's whole text in format 1 or 2.
    [[nodiscard]] virtual bool GroupText1(std::string& text);
    [[nodiscard]] virtual bool GroupText2(std::string& text);

    [[nodiscard]] TXFiler* Owner() const noexcept { return FOwner; }
    [[nodiscard]] const std::string& Name() const noexcept { return FName; }
    void SetName(const std::string& value) { FName = value; }
    [[nodiscard]] TObject* Root() const noexcept { return FRoot; }
    void SetRoot(TObject* value) noexcept { FRoot = value; }
    [[nodiscard]] TObject* Collection() const noexcept { return FCollection; }
    // A TCollection, a TXCustomObjectList, a TComponentList or null; any
    // other object raises EInvalidOperation.
    void SetCollection(TObject* value);
    // The collection by kind; null when it is of another kind.
    [[nodiscard]] TCollection* Items() const noexcept;
    [[nodiscard]] TXCustomObjectList* ObjectList() const noexcept;
    [[nodiscard]] TComponentList* ComponentList() const noexcept;
    // The number of items and one item, whatever the kind (0 and null
    // without a collection).
    [[nodiscard]] int32_t ItemCount() const;
    [[nodiscard]] TObject* Item(int32_t index) const;

    [[nodiscard]] TStringList* NameFilter() const noexcept { return FNameFilter.get(); }
    // True when the filter is empty or lists key (ignoring case).
    [[nodiscard]] bool PassesNameFilter(const std::string& key) const;
    [[nodiscard]] TXFilerOptions ReadOptions() const noexcept { return FReadOptions; }
    void SetReadOptions(TXFilerOptions value) noexcept { FReadOptions = value; }
    [[nodiscard]] TXFilerOptions WriteOptions() const noexcept { return FWriteOptions; }
    void SetWriteOptions(TXFilerOptions value) noexcept { FWriteOptions = value; }
    [[nodiscard]] bool CanRead(uint8_t option) const { return FReadOptions.Contains(option); }
    [[nodiscard]] bool CanWrite(uint8_t option) const { return FWriteOptions.Contains(option); }
    [[nodiscard]] TXProgress* Progress() const noexcept { return FProgress; }
    void SetProgress(TXProgress* value) noexcept { FProgress = value; }

    // The class set with SetItemClass; null when none was set.
    [[nodiscard]] TClass ItemClass() const noexcept { return FItemClass; }
    void SetItemClass(TClass value) noexcept { FItemClass = value; }
    // What items created by class name must descend from: ItemClass when
    // set; else a collection's item class, an XClasses::TXObjectList's
    // ItemClass; else TPersistent.
    [[nodiscard]] TClass AcceptedItemClass() const;

private:
    TXFiler* FOwner;
    std::string FName;
    TObject* FRoot = nullptr;
    TObject* FCollection = nullptr;
    std::unique_ptr<TStringList> FNameFilter;
    TXFilerOptions FReadOptions{1, 2, 3, 4};
    TXFilerOptions FWriteOptions{1, 3, 5};
    TXProgress* FProgress = nullptr;
    TClass FItemClass = nullptr;
};

// The filer's groups, in the order they were added; owns them.
class TXFilerGroupList : public TObject {
    X_CLASS(TXFilerGroupList, TObject)
public:
    explicit TXFilerGroupList(TXFiler* owner) : FOwner(owner) {}

    [[nodiscard]] int32_t Count() const noexcept { return static_cast<int32_t>(FItems.size()); }
    // The group at index; out of range raises EArgumentOutOfRangeException.
    [[nodiscard]] TXFilerGroup* Items(int32_t index) const;
    // The first group of that name (ASCII case ignored), or null.
    [[nodiscard]] TXFilerGroup* FindByName(std::string_view name) const;

    // A new group of class G for the list's filer, with a name, a collection
    // and a root object (any may be empty).
    template <class G>
    G* Add(const std::string& name = {}, TObject* collection = nullptr, TObject* root = nullptr) {
        static_assert(std::is_base_of_v<TXFilerGroup, G>, "filer groups derive from TXFilerGroup");
        auto group = std::make_unique<G>(FOwner);
        G* added = group.get();
        Adopt(std::move(group), name, collection, root);
        return added;
    }
    void Clear() noexcept { FItems.clear(); }

    [[nodiscard]] auto begin() const noexcept { return FItems.begin(); }
    [[nodiscard]] auto end() const noexcept { return FItems.end(); }

private:
    void Adopt(std::unique_ptr<TXFilerGroup> group, const std::string& name, TObject* collection,
               TObject* root);

    TXFiler* FOwner;
    std::vector<std::unique_ptr<TXFilerGroup>> FItems;
};

// --- The filer ---------------------------------------------------------------

// Reads or writes one object graph in one format (see the unit comment).
//
// Prepare stores the object, the mode and the information record and
// clears the groups; subclasses add their groups for the object there. The
// Load/Save operations below are the format's entry points; the base knows
// no format: its LoadFormat1/2 fail with 44, SaveToStream and UpdateFile
// with 45. LoadFromText/LoadFromBytes (and the 2 and Auto forms) wrap their
// string in a stream and pass it on; SaveToText/SaveToBytes run
// SaveToStream into memory.
//
// FormatSelector (0 at first) picks what LoadFromStream does: 0 clears the
// data of all groups and loads format 1, 1 loads format 1, 2 format 2; any
// other value fails with 44 and changes nothing.
class TXFiler : public TPersistent {
    X_CLASS(TXFiler, TPersistent)
public:
    TXFiler();
    ~TXFiler() override;

    [[nodiscard]] virtual bool BeginLoad() { return true; }
    [[nodiscard]] virtual bool EndLoad() { return true; }
    [[nodiscard]] virtual bool BeginSave() { return true; }
    [[nodiscard]] virtual bool EndSave() { return true; }
    virtual void Prepare(TObject* object, int32_t mode, const TXFilerInfo& info);
    [[nodiscard]] virtual bool LoadFromText(const std::string& text);
    [[nodiscard]] virtual bool LoadFromBytes(const std::string& bytes);
    [[nodiscard]] virtual bool LoadFormat1(TStream& stream);
    [[nodiscard]] virtual bool LoadFromText2(const std::string& text);
    [[nodiscard]] virtual bool LoadFromBytes2(const std::string& bytes);
    [[nodiscard]] virtual bool LoadFormat2(TStream& stream);
    [[nodiscard]] virtual bool LoadFromTextAuto(const std::string& text);
    [[nodiscard]] virtual bool LoadFromBytesAuto(const std::string& bytes);
    [[nodiscard]] virtual bool SaveToText(std::string& text);
    [[nodiscard]] virtual bool SaveToBytes(std::string& bytes);
    [[nodiscard]] virtual bool SaveToStream(TStream& stream);
    // Writes the groups into an existing file; the base cannot.
    [[nodiscard]] virtual bool UpdateFile(const std::string& fileName);
    // UpdateFile.
    [[nodiscard]] virtual bool AppendToFile(const std::string& fileName);

    [[nodiscard]] bool LoadFromStream(TStream& stream);
    // Opens the file for reading with other writers denied and loads it
    // with LoadFromStream; an open failure records 4 with the system's
    // error code (the sub-code) and the failure's message.
    [[nodiscard]] bool LoadFromFile(const std::string& fileName);
    // Renders the groups with SaveToStream into memory, then creates the
    // file (no sharing) and writes them: a failed rendering leaves an
    // existing file as it was. A create failure records 4 as LoadFromFile
    // does.
    [[nodiscard]] bool SaveToFile(const std::string& fileName);
    // For each group: its clear hook, then its collection is cleared (a
    // collection) or emptied (an object list, which frees what it owns). A
    // component list is left alone.
    void ClearData();

    [[nodiscard]] TXFilerGroupList& Groups() noexcept { return FGroups; }
    [[nodiscard]] const TXFilerGroupList& Groups() const noexcept { return FGroups; }
    [[nodiscard]] TObject* Object() const noexcept { return FObject; }
    [[nodiscard]] int32_t Mode() const noexcept { return FMode; }
    [[nodiscard]] const TXFilerInfo& Info() const noexcept { return FInfo; }
    [[nodiscard]] uint8_t FormatSelector() const noexcept { return FFormatSelector; }
    void SetFormatSelector(uint8_t value) noexcept { FFormatSelector = value; }
    [[nodiscard]] int64_t BaseOffset() const noexcept { return FBaseOffset; }
    void SetBaseOffset(int64_t value) noexcept { FBaseOffset = value; }

private:
    TXFilerGroupList FGroups;
    TObject* FObject = nullptr;
    int32_t FMode = 0;
    TXFilerInfo FInfo{};
    uint8_t FFormatSelector = XFilerFormatClearAndLoad1;
    int64_t FBaseOffset = 0;
};

// A filer class as the load functions take it: the class and the function
// that builds a filer of exactly that class.
struct TXFilerClass {
    TClass Class = nullptr;
    TXFiler* (*Create)() = nullptr;
};

template <class F> [[nodiscard]] TXFilerClass XFilerClassOf() {
    static_assert(std::is_base_of_v<TXFiler, F>, "a filer class derives from TXFiler");
    return {ClassOf<F>(), []() -> TXFiler* { return new F(); }};
}

// --- The load functions ------------------------------------------------------
//
// Each clears the thread's error record, creates a filer of filerClass,
// prepares it for object (mode and info), runs BeginLoad, loads from its
// source, runs EndLoad after a successful load (its false is a failure
// too), frees the filer and steps progress (one unit of the node, when one
// is given). A failure records 44 unless something more specific was
// recorded, and raises EXError with the recorded code when raise is set.

[[nodiscard]] bool LoadObjectFromBytes(const std::string& bytes, TXFilerClass filerClass,
                                       TObject* object, bool raise = false,
                                       TXProgress* progress = nullptr, const TXFilerInfo& info = {},
                                       int32_t mode = XFilerModeWhole);
[[nodiscard]] bool LoadObjectFromStream(TStream& stream, TXFilerClass filerClass, TObject* object,
                                        bool raise = false, TXProgress* progress = nullptr,
                                        const TXFilerInfo& info = {},
                                        int32_t mode = XFilerModeWhole);
// A file that does not exist fails with 31 and its name as the message; no
// filer is created and progress is not stepped.
[[nodiscard]] bool LoadObjectFromFile(const std::string& fileName, TXFilerClass filerClass,
                                      TObject* object, bool raise = false,
                                      TXProgress* progress = nullptr, const TXFilerInfo& info = {},
                                      int32_t mode = XFilerModeWhole);
