/*
 * Saves and loads filer groups through a record stream. TXRStreamFiler creates a TXQStream for
 * each save, load or update and holds it in FRecordStream through a scoped job that closes and
 * drops it afterwards, then hands control to each TXRStreamFilerGroup in turn. A group writes its
 * root as header 0 and each item as one further header, with the object document, name key,
 * optional data index and data items as resources; reading walks the same headers in the same
 * order. The data index and FResourceCount are per-object state, reset and refilled before every
 * object. Reading creates each item in the group's collection, object list or component list, and
 * removes it again if anything after its creation fails.
 */
#include "XCore.StreamFiler.h"

#include "Platform.ClassRegistry.h"
#include "Platform.Files.h"
#include "Platform.MemoryStreams.h"
#include "Platform.Methods.h"
#include "XClasses.h"
#include "XCore.Errors.h"
#include "XCore.Interfaces.h"
#include "XCore.Locale.h"
#include "XCore.StreamObjects.h"

#include <cstdlib>
#include <utility>

namespace {

// Tells an object the store-data flag, when it takes one.
void TellStoreData(TObject* object, bool storeData) {
    // TXFilerableObject is tested first, so an object of both kinds gets only that call; an object
    // of neither kind is left as it is.
    if (auto* filerable = dynamic_cast<TXFilerableObject*>(object))
        filerable->SetStoreData(storeData);
    else if (auto* storable = dynamic_cast<IXDataStorable*>(object))
        storable->SetStoreData(storeData);
}

// The name key of an item: the XFilter of a filerable object.
[[nodiscard]] std::string NameKeyOf(TObject* object) {
    // IXFilerable wins over TXFilerableObject; any other object yields an empty string, which is
    // then written as an empty name key.
    if (auto* filerable = dynamic_cast<IXFilerable*>(object))
        return filerable->GetXFilter();
    if (auto* filerable = dynamic_cast<TXFilerableObject*>(object))
        return filerable->XFilter();
    return {};
}

// Stores the header index as the item's Idx; objects of neither filerable kind are left unchanged.
void SetHeaderIndex(TObject* object, int32_t index) {
    if (auto* filerable = dynamic_cast<IXFilerable*>(object))
        filerable->SetIdx(index);
    else if (auto* filerable = dynamic_cast<TXFilerableObject*>(object))
        filerable->SetIdx(index);
}

// Records the code and returns false, so callers can end with return Fail(...); the message is
// empty unless given.
[[nodiscard]] bool Fail(int32_t code, const std::string& message = {}) {
    SetErrorOnce(code, 0, message);
    return false;
}

// Closes and forgets the filer's record stream at the end of a job, also
// when the job raises.
class TRecordStreamJob {
public:
    // Replaces whatever the slot held with a fresh stream, so the filer's RecordStream() is
    // non-null only while a job object lives.
    explicit TRecordStreamJob(std::unique_ptr<TXQStream>& slot) : FSlot(slot) {
        FSlot = std::make_unique<TXQStream>();
    }
    TRecordStreamJob(const TRecordStreamJob&) = delete;
    TRecordStreamJob& operator=(const TRecordStreamJob&) = delete;
    // Runs during unwinding too, so a throwing load or save still closes the stream and leaves the
    // slot null.
    ~TRecordStreamJob() {
        FSlot->Close();
        FSlot.reset();
    }

private:
    std::unique_ptr<TXQStream>& FSlot;
};

} // namespace

// --- TXRStreamFilerGroup -----------------------------------------------------------

TXRStreamFilerGroup::TXRStreamFilerGroup(TXFiler* owner)
    : TXFilerGroup(owner), FDataIndex(XCreate<TXDataIndex>()) {
    // By default the root, a root data index and item data indexes are written; the store-data
    // bits 3 and 5 are off.
    SetWriteOptions({1, 2, 4});
}

TXRStreamFilerGroup::~TXRStreamFilerGroup() = default;

// Null when the owner is not a TXRStreamFiler or no job is running.
TXQStream* TXRStreamFilerGroup::RecordStream() const noexcept {
    auto* filer = dynamic_cast<TXRStreamFiler*>(Owner());
    return filer ? filer->RecordStream() : nullptr;
}

void TXRStreamFilerGroup::StepProgress() noexcept {
    if (TXProgress* progress = Progress()) {
        try {
            // Advances one step; any exception from the display is swallowed here.
            progress->SetPosition(progress->Position() + 1);
        } catch (...) {
            // A failing display does not fail the job.
        }
    }
}

// Keeps resource positions in step with the index numbering, e.g. with RootBase 2 an unknown
// second data item still fills resource 3, so the third stays at resource 4.
bool TXRStreamFilerGroup::WriteRootDataItem(TXDataIndexItem*) {
    // One resource all the same, so that later data items keep their Idx.
    return RecordStream()->AddResource(XSFResData, "", 0);
}

bool TXRStreamFilerGroup::WriteItemDataItem(TObject*, TXDataIndexItem*) {
    return RecordStream()->AddResource(XSFResData, "", 0);
}

// FResourceCount starts at the base even with no data index, e.g. an item header is opened with 3
// resources while only 0 and 1 get written.
void TXRStreamFilerGroup::PrepareDataIndex(uint16_t base, bool used) {
    FDataIndex->Reset();
    FDataIndex->SetUsed(used);
    FDataIndex->DataIndex()->SetNumberBase(base);
    FResourceCount = base;
}

// Tries stream, string item, then persistent; the first match wins. A null or unmatched target
// sets known to false and returns true, so the caller writes the hook's placeholder instead.
bool TXRStreamFilerGroup::WriteDataItem(TXDataIndexItem* dataItem, bool& known) {
    TXQStream* rs = RecordStream();
    TObject* target = dataItem->Target();
    known = true;
    if (auto* stream = dynamic_cast<TStream*>(target))
        return rs->AddResource(XSFResData, *stream, 0, stream->GetSize());
    if (auto* text = dynamic_cast<TXStringItem*>(target))
        return rs->AddResourceText(XSFResNameKey, text->Text());
    if (auto* persistent = dynamic_cast<TPersistent*>(target)) {
        const std::string document = WrappedText(persistent);
        return rs->AddResource(XSFResObject, document.data(),
                               static_cast<int64_t>(document.size()));
    }
    known = false;
    return true;
}

bool TXRStreamFilerGroup::WriteRootDataItems() {
    // Each data item must add exactly one resource in index order, so item i lands at base + i.
    for (int32_t i = 0; i < FDataIndex->DataIndex()->Count(); ++i) {
        TXDataIndexItem* dataItem = FDataIndex->DataIndex()->Items(i);
        bool known = true;
        if (!WriteDataItem(dataItem, known) || (!known && !WriteRootDataItem(dataItem)))
            return false;
    }
    return true;
}

bool TXRStreamFilerGroup::WriteItemDataItems(TObject* item) {
    for (int32_t i = 0; i < FDataIndex->DataIndex()->Count(); ++i) {
        TXDataIndexItem* dataItem = FDataIndex->DataIndex()->Items(i);
        bool known = true;
        if (!WriteDataItem(dataItem, known) || (!known && !WriteItemDataItem(item, dataItem)))
            return false;
    }
    return true;
}

bool TXRStreamFilerGroup::WriteRoot() {
    TXQStream* rs = RecordStream();
    // A root header with one placeholder resource is still written, so header 0 exists and items
    // start at header 1.
    if (Root() == nullptr)
        return rs->BeginHeader(Name(), FRootKind, 1) && rs->AddResource(XSFResPlaceholder, "", 0) &&
               rs->EndHeader();
    auto* root = dynamic_cast<TPersistent*>(Root());
    if (root == nullptr)
        return Fail(XFilerErrorWrite, "The root object is not persistent");
    // The hook fills the index only with write option 2; e.g. three root data items give 2 + 3 = 5
    // resources.
    PrepareDataIndex(FRootBase, CanWrite(2));
    if (FDataIndex->Used()) {
        AddRootData();
        FResourceCount = static_cast<uint16_t>(FRootBase + FDataIndex->DataIndex()->Count());
    }
    // The flag is set before serialising so the object's own writing sees it.
    TellStoreData(root, CanWrite(3));

    TBytesStream document;
    TXObjectComponent wrapper;
    if (!wrapper.WriteWrapped(root, document))
        return false;
    // BeforeWriteStream gets the document rewound to its start; refusing it fails the write.
    document.SetPosition(0);
    if (!BeforeWriteStream(document, true))
        return Fail(XFilerErrorWrite);
    // Resources must follow the layout order: object at 0, data index at 1, then the data items.
    if (!rs->BeginHeader(Name(), FRootKind, FResourceCount) ||
        !rs->AddResource(XSFResObject, document, 0, document.Size()))
        return false;
    if (FDataIndex->Used()) {
        const std::string index = WrappedText(FDataIndex.get());
        if (!rs->AddResource(XSFResDataIndex, index.data(), static_cast<int64_t>(index.size())))
            return false;
    }
    return WriteRootDataItems() && rs->EndHeader();
}

bool TXRStreamFilerGroup::WriteItem(TObject* item) {
    TXQStream* rs = RecordStream();
    FDataIndex->Reset();
    // The store-data flag is set before BeforeWriteItem, so the hook already sees it.
    TellStoreData(item, CanWrite(5));
    if (!BeforeWriteItem(item))
        return Fail(XFilerErrorWrite);
    PrepareDataIndex(FItemBase, CanWrite(4));
    if (FDataIndex->Used()) {
        AddItemData(item);
        FResourceCount = static_cast<uint16_t>(FItemBase + FDataIndex->DataIndex()->Count());
    }

    std::string text;
    int32_t id = XSFResObject;
    // Collection item is tested before component before plain persistent; this choice sets the
    // resource id that reading relies on.
    if (auto* collectionItem = dynamic_cast<TCollectionItem*>(item)) {
        text = WrappedText(collectionItem);
        id = XSFResItem;
    } else if (auto* component = dynamic_cast<TComponent*>(item)) {
        text = ObjectToXMLText(component, false);
        id = XSFResComponent;
    } else if (auto* persistent = dynamic_cast<TPersistent*>(item)) {
        text = WrappedText(persistent);
    } else {
        return Fail(XFilerErrorWrite, "An item is not persistent");
    }
    TBytesStream document(std::move(text));
    if (!BeforeWriteStream(document, false))
        return Fail(XFilerErrorWrite);
    // Components always get an empty key; resource 0 is written in every case, so ReadItem finds
    // the document at resource 1.
    const std::string key = id == XSFResComponent ? std::string() : NameKeyOf(item);
    if (!rs->BeginHeader(Name(), FItemKind, FResourceCount) ||
        !rs->AddResourceText(XSFResNameKey, key) ||
        !rs->AddResource(id, document, 0, document.Size()))
        return false;
    if (FDataIndex->Used()) {
        const std::string index = WrappedText(FDataIndex.get());
        if (!rs->AddResource(XSFResDataIndex, index.data(), static_cast<int64_t>(index.size())))
            return false;
    }
    if (!WriteItemDataItems(item) || !rs->EndHeader())
        return false;
    // The header just ended is the group's last, so its index is HeaderCount - 1.
    if (TXRGroupObject* group = rs->FindGroup(Name()))
        SetHeaderIndex(item, group->HeaderCount() - 1);
    return true;
}

bool TXRStreamFilerGroup::WriteGroup() {
    TXQStream* rs = RecordStream();
    if (rs == nullptr || !rs->CanWrite())
        return Fail(XFilerErrorWrite, "The record stream is not open for writing");
    if (!BeforeWriteGroup(true))
        return Fail(XFilerErrorWrite);
    if (TXProgress* progress = Progress())
        progress->SetCount(static_cast<uint32_t>(ItemCount() + 2));
    // The group is added before any header so that header 0 belongs to it; without write option 1
    // the items start at header 0.
    if (!rs->AddGroup(Name()))
        return false;
    if (CanWrite(1) && !WriteRoot())
        return false;
    StepProgress();
    for (int32_t i = 0; i < ItemCount(); ++i) {
        if (!WriteItem(Item(i)))
            return false;
        StepProgress();
    }
    return true;
}

bool TXRStreamFilerGroup::ReadDataIndex(int32_t headerIndex, int32_t resourceIndex, bool& present) {
    TXQStream* rs = RecordStream();
    TXRGroupObject* group = rs->FindGroup(Name());
    const TXRHeaderObject* header = group ? group->Header(headerIndex) : nullptr;
    // Absent when the header or resource index is out of range or the id differs in magnitude; abs
    // ignores the sign that marks compression.
    if (header == nullptr || resourceIndex >= header->ResourceCount() ||
        std::abs(header->Resource(resourceIndex).Id) != std::abs(XSFResDataIndex)) {
        present = false;
        return true;
    }
    present = true;
    std::string document;
    if (!rs->ReadResource(Name(), headerIndex, resourceIndex, document))
        return false;
    TXObjectComponent wrapper;
    // Preset fills the existing FDataIndex rather than creating an object from the stored class
    // name.
    wrapper.SetObj(FDataIndex.get());
    wrapper.SetPreset(true);
    return wrapper.ReadWrappedText(document);
}

bool TXRStreamFilerGroup::ReadDataItems(int32_t headerIndex) {
    TXQStream* rs = RecordStream();
    for (int32_t i = 0; i < FDataIndex->DataIndex()->Count(); ++i) {
        TXDataIndexItem* dataItem = FDataIndex->DataIndex()->Items(i);
        TObject* target = dataItem->Target();
        const int32_t idx = dataItem->GetIdx();
        // Only marked items with a target and a positive Idx are read; Idx is the resource index
        // within the header.
        if (!dataItem->Marked() || target == nullptr || idx <= 0)
            continue;
        bool ok = true;
        if (auto* stream = dynamic_cast<TStream*>(target)) {
            ok = rs->ReadResource(Name(), headerIndex, idx, *stream);
        } else if (auto* text = dynamic_cast<TXStringItem*>(target)) {
            std::string value;
            ok = rs->ReadResourceText(Name(), headerIndex, idx, value);
            if (ok)
                text->SetText(value);
        } else if (auto* persistent = dynamic_cast<TPersistent*>(target)) {
            TBytesStream bytes;
            ok = rs->ReadResource(Name(), headerIndex, idx, bytes) &&
                 ReadIntoPersistent(persistent, bytes);
        }
        if (!ok)
            return Fail(XFilerErrorRead);
    }
    return true;
}

bool TXRStreamFilerGroup::ReadRootDataItems() {
    // Reset first so a missing index leaves no data items from an earlier object; the root's index
    // sits at resource 1.
    FDataIndex->Reset();
    bool present = false;
    if (!ReadDataIndex(0, 1, present))
        return Fail(XFilerErrorRead);
    if (!present)
        return true; // no data stored with the root
    BindRootData();
    return ReadDataItems(0);
}

bool TXRStreamFilerGroup::ReadItemDataItems(TObject* item, int32_t headerIndex) {
    // An item's data index sits at resource 2, after its name key and document.
    FDataIndex->Reset();
    bool present = false;
    if (!ReadDataIndex(headerIndex, 2, present))
        return Fail(XFilerErrorRead);
    if (!present)
        return true;
    BindItemData(item);
    return ReadDataItems(headerIndex);
}

bool TXRStreamFilerGroup::ReadRoot() {
    // A group without a root reads nothing for header 0 and succeeds.
    if (Root() == nullptr)
        return true;
    TXQStream* rs = RecordStream();
    if (!BeforeReadObject())
        return Fail(XFilerErrorRead);
    TBytesStream document;
    if (!rs->ReadResource(Name(), 0, 0, document))
        return false;
    FResourceCount = static_cast<uint16_t>(rs->FindGroup(Name())->Header(0)->ResourceCount());
    document.SetPosition(0);
    if (!AfterReadStream(document))
        return Fail(XFilerErrorRead);
    auto* root = dynamic_cast<TPersistent*>(Root());
    if (root == nullptr)
        return Fail(XFilerErrorRead, "The root object is not persistent");
    // The existing root is filled; the stored class name creates nothing.
    TXObjectComponent wrapper;
    wrapper.SetObj(root);
    wrapper.SetPreset(true);
    if (!wrapper.ReadWrappedText(document.Bytes()) || !AfterReadObject())
        return Fail(XFilerErrorRead);
    // Root data items are read only with read option 2.
    return !CanRead(2) || ReadRootDataItems();
}

TObject* TXRStreamFilerGroup::CreateItem(const std::string& document, int32_t headerIndex) {
    TObject* item = nullptr;
    if (TCollection* collection = Items()) {
        TXObjectComponent wrapper;
        TBytesStream bytes(document);
        // ReadNewItem creates the item inside the collection, which thus owns it.
        if (!wrapper.ReadNewItem(collection, bytes))
            return nullptr;
        item = wrapper.Obj();
    } else if (TXCustomObjectList* list = ObjectList()) {
        // A list that does not own its entries could not free them.
        if (!list->OwnsObjects()) {
            SetErrorOnce(XFilerErrorRead, 0, "The object list does not own its entries");
            return nullptr;
        }
        TXObjectComponent wrapper;
        // The wrapper is limited to AcceptedItemClass, so the stored class name cannot pick an
        // arbitrary class.
        if (!wrapper.ReadWrappedText(document, false, AcceptedItemClass()))
            return nullptr;
        // The pending guard frees the object on every early return until Release hands it to the
        // list.
        XClasses::TXPendingObject pending(wrapper.ReleaseObj());
        item = pending.Get();
        if (auto* sorted = dynamic_cast<XClasses::TXObjectList*>(list)) {
            const int32_t index = sorted->Add(item);
            // A sorted list that already holds an equal entry returns that entry's index, so the
            // new object is not the one stored there.
            if (sorted->GetItem(index) != item) {
                // A duplicate the list ignores: skipped like a filtered item.
                SetError(XFilerErrorFiltered, 0, "A duplicate item was ignored");
                return nullptr;
            }
        } else {
            list->Add(item);
        }
        pending.Release();
    } else if (TComponentList* components = ComponentList()) {
        const TClass cls = AcceptedItemClass();
        if (!cls->InheritsFrom(ClassOf<TComponent>()) || !IsClassRegistered(cls)) {
            SetErrorOnce(XFilerErrorRead, 0, "No registered component class for the items");
            return nullptr;
        }
        if (!components->OwnsObjects()) {
            SetErrorOnce(XFilerErrorRead, 0, "The component list does not own its entries");
            return nullptr;
        }
        // The unique_ptr frees the component if XMLTextToObject throws; it is released only after
        // the list holds it.
        std::unique_ptr<TObject> created(CreateInstance(cls));
        auto* component = static_cast<TComponent*>(created.get());
        XMLTextToObject(component, document);
        components->Add(component);
        item = created.release(); // the list owns it now
    } else {
        // No container of any known kind: ReadItem reports a read error.
        return nullptr;
    }
    SetHeaderIndex(item, headerIndex);
    return item;
}

// Expects an item created by CreateItem for the same container, which is why the casts match it.
// Exceptions are swallowed because this runs on failure paths, also while rethrowing.
void TXRStreamFilerGroup::RemoveItem(TObject* item) noexcept {
    try {
        if (TCollection* collection = Items()) {
            const int index = collection->IndexOf(static_cast<TCollectionItem*>(item));
            if (index >= 0)
                collection->Delete(index);
        } else if (TXCustomObjectList* list = ObjectList()) {
            list->Remove(item); // owning: frees it
        } else if (TComponentList* components = ComponentList()) {
            components->Remove(static_cast<TComponent*>(item)); // owning: frees it
        }
    } catch (...) {
        // Removal runs on a failure path already reported.
    }
}

bool TXRStreamFilerGroup::ReadItem(int32_t headerIndex) {
    TXQStream* rs = RecordStream();
    // The key is read only when a name filter is set; a refused key returns false with the
    // filtered code.
    if (NameFilter()->Count() > 0) {
        std::string key;
        if (!rs->ReadResourceText(Name(), headerIndex, 0, key))
            return false;
        if (!PassesNameFilter(key)) {
            SetError(XFilerErrorFiltered);
            return false;
        }
    }
    TBytesStream document;
    if (!rs->ReadResource(Name(), headerIndex, 1, document))
        return false;
    // Header count is kept so hooks see how many resources this item's header has.
    FResourceCount =
        static_cast<uint16_t>(rs->FindGroup(Name())->Header(headerIndex)->ResourceCount());
    document.SetPosition(0);
    if (!AfterReadStream(document))
        return Fail(XFilerErrorRead);
    TObject* item = CreateItem(std::string(document.Bytes()), headerIndex);
    if (item == nullptr)
        return Fail(XFilerErrorRead);
    bool ok = false;
    try {
        // On false or on an exception the new item is removed again, so no half-read item stays in
        // the container.
        ok = AfterReadItem(item) && (!CanRead(4) || ReadItemDataItems(item, headerIndex));
    } catch (...) {
        RemoveItem(item);
        throw;
    }
    if (!ok) {
        RemoveItem(item);
        return Fail(XFilerErrorRead);
    }
    return true;
}

bool TXRStreamFilerGroup::ReadGroup() {
    TXQStream* rs = RecordStream();
    if (rs == nullptr || !rs->CanRead())
        return Fail(XFilerErrorRead, "The record stream is not open for reading");
    TXRGroupObject* group = rs->FindGroup(Name());
    if (group == nullptr)
        return Fail(XFilerErrorRead, "No group " + Name());
    if (TXProgress* progress = Progress())
        progress->SetCount(static_cast<uint32_t>(group->HeaderCount() + 1));
    // Header 0 is taken as a root only when this group's write option 1 is set or the root is
    // read; e.g. both options off reads items from header 0.
    int32_t first = CanWrite(1) ? 1 : 0;
    if (CanRead(1)) {
        if (!ReadRoot())
            return Fail(XFilerErrorRead);
        first = 1;
    }
    StepProgress();
    // Without a collection only the root is read.
    if (Collection() != nullptr) {
        for (int32_t h = first; h < group->HeaderCount(); ++h) {
            if (!ReadItem(h)) {
                if (GetErrorCode() != XFilerErrorFiltered)
                    return Fail(XFilerErrorRead);
                // A filtered item is skipped: the error is cleared and the loop goes on.
                ClearError(); // skipped by the name filter
            }
            StepProgress();
        }
    }
    return AfterReadGroup() || Fail(XFilerErrorRead);
}

// --- TXRStreamItemsFilerGroup ----------------------------------------------------------

TXRStreamItemsFilerGroup::TXRStreamItemsFilerGroup(TXFiler* owner) : TXRStreamFilerGroup(owner) {
    SetName(XRStreamItemsGroupName);
    SetItemKind(2);
}

void TXRStreamItemsFilerGroup::AddItemData(TObject* item) {
    // The data item "Data" points at the item's data stream, so WriteDataItem stores it raw at
    // resource ItemBase (3).
    if (auto* streamItem = dynamic_cast<TXStreamItem*>(item))
        DataIndex()
            ->DataIndex()
            ->AddItem("Data", {}, 0)
            ->SetTarget(streamItem->Data()->DataStream());
}

void TXRStreamItemsFilerGroup::BindItemData(TObject* item) {
    auto* streamItem = dynamic_cast<TXStreamItem*>(item);
    // Nothing is read for non-stream items or an index without "Data"; marking makes ReadDataItems
    // fill the stream.
    TXDataIndexItem* data = DataIndex()->DataIndex()->FindByName("Data");
    if (streamItem == nullptr || data == nullptr)
        return;
    data->SetTarget(streamItem->Data()->DataStream());
    data->SetMarked(true);
}

// --- TXRStreamFiler ----------------------------------------------------------------------

TXRStreamFiler::TXRStreamFiler() = default;

TXRStreamFiler::~TXRStreamFiler() = default;

bool TXRStreamFiler::CheckIdentity(TXRStream& recordStream) {
    return recordStream.CheckIdentity(FIdentity);
}

// Installed as OnCheckHeader; a sender that is not a TXRStream is refused.
void TXRStreamFiler::CheckHeader(TObject* sender, bool& accept) {
    auto* recordStream = dynamic_cast<TXRStream*>(sender);
    accept = recordStream != nullptr && CheckIdentity(*recordStream);
}

bool TXRStreamFiler::WriteGroups() {
    // Groups are written in order; groups of other kinds are skipped and the first failure stops
    // the rest.
    for (const auto& group : Groups())
        if (auto* streamGroup = dynamic_cast<TXRStreamFilerGroup*>(group.get()))
            if (!streamGroup->WriteGroup())
                return false;
    return true;
}

bool TXRStreamFiler::ReadGroups() {
    // Same order as WriteGroups, so headers are read back group by group.
    for (const auto& group : Groups())
        if (auto* streamGroup = dynamic_cast<TXRStreamFilerGroup*>(group.get()))
            if (!streamGroup->ReadGroup())
                return false;
    return true;
}

bool TXRStreamFiler::SaveToStream(TStream& stream) {
    return RunFilerOperation(XFilerErrorWrite, [&] {
        TRecordStreamJob job(FRecordStream);
        PrepareRecordStream(); // what could not be read back is not written
        // The identity is set before opening, so the created stream carries it.
        FRecordStream->SetIdentity(FIdentity);
        return FRecordStream->OpenStream(XROpenCreate | XROpenWrite, stream, BaseOffset()) &&
               WriteGroups();
    });
}

// Takes effect at the next PrepareRecordStream, i.e. the next job; a running one keeps its caps.
void TXRStreamFiler::SetInflateLimits(int64_t perObject, int64_t total) noexcept {
    FMaxInflatedSize = perObject;
    FMaxTotalInflatedSize = total;
}

// Needs the stream the job just created; caps and header check must be set before OpenStream or
// OpenFile.
void TXRStreamFiler::PrepareRecordStream() {
    FRecordStream->SetMaxInflatedSize(FMaxInflatedSize);
    FRecordStream->SetMaxTotalInflatedSize(FMaxTotalInflatedSize);
    FRecordStream->SetOnCheckHeader(MethodOf<&TXRStreamFiler::CheckHeader>(this));
}

bool TXRStreamFiler::Load(TStream& stream) {
    // Reset outside the job so a throw leaves zero.
    FInflatedSize = 0;
    return RunFilerOperation(XFilerErrorRead, [&] {
        TRecordStreamJob job(FRecordStream);
        PrepareRecordStream();
        const bool ok = FRecordStream->OpenStream(XROpenRead, stream, BaseOffset()) && ReadGroups();
        // Read after failed loads too, and before the job destroys the stream.
        FInflatedSize = FRecordStream->InflatedSize();
        return ok;
    });
}

// Both formats are read by the same record-stream load.
bool TXRStreamFiler::LoadFormat1(TStream& stream) {
    return Load(stream);
}

bool TXRStreamFiler::LoadFormat2(TStream& stream) {
    return Load(stream);
}

bool TXRStreamFiler::UpdateFile(const std::string& fileName) {
    // A missing file is written from scratch; an existing one is opened for reading too, so its
    // directory is read and its identity checked before groups are appended.
    if (!FileExists(fileName))
        return SaveToFile(fileName);
    return RunFilerOperation(XFilerErrorWrite, [&] {
        TRecordStreamJob job(FRecordStream);
        PrepareRecordStream();
        return FRecordStream->OpenFile(XROpenRead | XROpenWrite, fileName) && WriteGroups();
    });
}
