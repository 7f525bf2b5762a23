/*
 * Implements the filer base: filerable objects and the data index copy their own fields, then hand
 * on to their base classes. Filer groups wrap one collection, object list or component list, with
 * hooks that succeed and do nothing. TXFiler's load and save entry points route text and bytes
 * through streams into LoadFormat1, LoadFormat2 or SaveToStream, each inside RunFilerOperation
 * with a read or write error code. The free load functions clear the error record, make a filer,
 * Prepare it, run BeginLoad, the load and EndLoad, and leave either a cleared error or a read
 * error.
 */
#include "XCore.Filer.h"

#include "Platform.Files.h"
#include "XClasses.h"
#include "XCore.Errors.h"

#include <exception>
#include <utility>

namespace {

// Records the failure of a file open or create: 4, the system's error code
// and the message.
bool FileOpenFailed(const EFileStreamError& e) {
    // Records XFilerErrorOpen with the system's code and message; the false result lets the
    // operation return it as its own failure.
    SetError(XFilerErrorOpen, e.ErrorCode(), e.Message());
    return false;
}

// One unit further on the caller's node; a failing display does not turn
// a load into a failure.
void StepProgress(TXProgress* progress) noexcept {
    if (!progress)
        return;
    // The function is noexcept, so any exception from the display must be swallowed here; letting
    // one escape would terminate the program.
    try {
        progress->SetPosition(progress->Position() + 1);
    } catch (...) {
    }
}

} // namespace

// --- Filerable objects -------------------------------------------------------

void TXFilerablePersistent::Reset() {
    TXLocalizedPersistent::Reset();
    FIdx = -1;
    FXFilter.clear();
}

bool TXFilerablePersistent::AssignFrom(TPersistent* source) {
    // Index and filter are copied only from sources implementing IXFilerable; any other source
    // leaves them as they are and still goes to the base copy.
    if (auto* filerable = dynamic_cast<IXFilerable*>(source)) {
        FIdx = filerable->GetIdx();
        FXFilter = filerable->GetXFilter();
    }
    return TXLocalizedPersistent::AssignFrom(source);
}

void TXFilerableItem::Reset() {
    TXLocalizedCollectionItem::Reset();
    FIdx = -1;
    FXFilter.clear();
}

bool TXFilerableItem::AssignFrom(TPersistent* source) {
    if (auto* filerable = dynamic_cast<IXFilerable*>(source)) {
        FIdx = filerable->GetIdx();
        FXFilter = filerable->GetXFilter();
    }
    return TXLocalizedCollectionItem::AssignFrom(source);
}

// --- The data index ----------------------------------------------------------

bool TXDataIndexItem::AssignFrom(TPersistent* source) {
    // Without the item != this test, assigning an item to itself would clear FData before saving
    // it into itself, losing the data. The position goes back to 0 so the next reader starts at
    // the beginning.
    if (auto* item = dynamic_cast<TXDataIndexItem*>(source); item && item != this) {
        FData->Clear();
        item->Data()->SaveToStream(*FData);
        FData->SetPosition(0);
    }
    return TXFilerableItem::AssignFrom(source);
}

TXDataIndexItem* TXDataIndexCollection::AddItem(const std::string& name, const std::string& xFilter,
                                                uint32_t lgID) {
    TXDataIndexItem* item = Add();
    item->SetDisplayName(name);
    item->SetXFilter(xFilter);
    item->SetLgID(lgID);
    // The index is the item's position plus FNumberBase: with a base of 1, the third item (Index
    // 2) gets 3.
    item->SetIdx(item->Index() + FNumberBase);
    return item;
}

void TXDataIndex::SetLgID(uint32_t value) {
    TXFilerablePersistent::SetLgID(value);
    // The collection's default follows the index's own LgID.
    FItems->SetDefaultLgID(value);
}

void TXDataIndex::Reset() {
    TXFilerablePersistent::Reset();
    FItems->Clear();
    FItems->SetDefaultLgID(0);
    FUsed = false;
}

bool TXDataIndex::AssignFrom(TPersistent* source) {
    if (auto* other = dynamic_cast<TXDataIndex*>(source); other && other != this) {
        // SetLgID also sets the items' default, before the items are copied; the self test keeps a
        // self-assignment from copying its items onto themselves.
        SetLgID(other->LgID());
        FItems->Assign(other->DataIndex());
    }
    return TXFilerablePersistent::AssignFrom(source);
}

// --- TXFilerGroup ------------------------------------------------------------

TXFilerGroup::TXFilerGroup(TXFiler* owner)
    : FOwner(owner), FNameFilter(std::make_unique<TStringList>()) {}

TXFilerGroup::~TXFilerGroup() = default;

bool TXFilerGroup::AfterReadStream(TStream&) {
    return true;
}

bool TXFilerGroup::BeforeWriteStream(TStream&, bool) {
    return true;
}

bool TXFilerGroup::AfterReadItem(TObject*) {
    return true;
}

bool TXFilerGroup::BeforeWriteItem(TObject*) {
    return true;
}

bool TXFilerGroup::BeforeWriteGroup(bool) {
    return true;
}

bool TXFilerGroup::ReadObjectText(const std::string&) {
    return true;
}

bool TXFilerGroup::WriteObjectText(std::string& text) {
    text.clear();
    return true;
}

// Answering the item itself keeps it; the tag filer's item reader drops the item on any other
// answer.
TObject* TXFilerGroup::ReadItemText(TObject* item, const std::string&) {
    return item;
}

// The output is cleared so that a caller appending it adds nothing.
bool TXFilerGroup::WriteItemText(TObject*, std::string& text) {
    text.clear();
    return true;
}

bool TXFilerGroup::GroupText1(std::string& text) {
    text.clear();
    return true;
}

bool TXFilerGroup::GroupText2(std::string& text) {
    text.clear();
    return true;
}

void TXFilerGroup::SetCollection(TObject* value) {
    // Null detaches the group. Any other kind throws EInvalidOperation naming its class, and
    // FCollection keeps its old value.
    if (value && !dynamic_cast<TCollection*>(value) && !dynamic_cast<TXCustomObjectList*>(value) &&
        !dynamic_cast<TComponentList*>(value))
        throw EInvalidOperation("A filer group takes a collection, an object list or a "
                                "component list, not a " +
                                std::string(value->ClassName()));
    FCollection = value;
}

TCollection* TXFilerGroup::Items() const noexcept {
    return dynamic_cast<TCollection*>(FCollection);
}

TXCustomObjectList* TXFilerGroup::ObjectList() const noexcept {
    return dynamic_cast<TXCustomObjectList*>(FCollection);
}

TComponentList* TXFilerGroup::ComponentList() const noexcept {
    return dynamic_cast<TComponentList*>(FCollection);
}

int32_t TXFilerGroup::ItemCount() const {
    // The kinds are tried in order: collection, object list, component list; without any of them
    // the count is 0.
    if (TCollection* items = Items())
        return items->Count();
    if (TXCustomObjectList* list = ObjectList())
        return list->Count();
    if (TComponentList* list = ComponentList())
        return list->Count();
    return 0;
}

TObject* TXFilerGroup::Item(int32_t index) const {
    if (TCollection* items = Items())
        return items->Items(index);
    if (TXCustomObjectList* list = ObjectList())
        return list->GetItem(index);
    if (TComponentList* list = ComponentList())
        return list->Items(index);
    return nullptr;
}

bool TXFilerGroup::PassesNameFilter(const std::string& key) const {
    // An empty filter passes every key; otherwise the key must be in the list.
    return FNameFilter->Count() == 0 || FNameFilter->IndexOf(key) >= 0;
}

TClass TXFilerGroup::AcceptedItemClass() const {
    // An explicitly set item class wins, then a collection's ItemClass, then a sorted XClasses
    // list's; anything else accepts every TPersistent.
    if (FItemClass)
        return FItemClass;
    if (TCollection* items = Items())
        return items->ItemClass();
    if (auto* list = dynamic_cast<XClasses::TXObjectList*>(FCollection))
        return list->ItemClass();
    return ClassOf<TPersistent>();
}

// --- TXFilerGroupList --------------------------------------------------------

TXFilerGroup* TXFilerGroupList::Items(int32_t index) const {
    // The index is checked against Count before the vector is indexed.
    CheckItemIndex(index, Count());
    return FItems[static_cast<size_t>(index)].get();
}

TXFilerGroup* TXFilerGroupList::FindByName(std::string_view name) const {
    // The first group in list order whose name compares equal wins; null when none does.
    for (const auto& group : FItems)
        if (CompareDisplayNames(group->Name(), name) == 0)
            return group.get();
    return nullptr;
}

void TXFilerGroupList::Adopt(std::unique_ptr<TXFilerGroup> group, const std::string& name,
                             TObject* collection, TObject* root) {
    // Name, collection and root are set before the group joins the list. If SetCollection throws,
    // the group is never added and the unique_ptr frees it.
    group->SetName(name);
    group->SetCollection(collection);
    group->SetRoot(root);
    FItems.push_back(std::move(group));
}

// --- TXFiler -----------------------------------------------------------------

TXFiler::TXFiler() : FGroups(this) {}

TXFiler::~TXFiler() = default;

void TXFiler::Prepare(TObject* object, int32_t mode, const TXFilerInfo& info) {
    // Any groups from an earlier use are dropped, so groups must be added after Prepare.
    FObject = object;
    FMode = mode;
    FInfo = info;
    FGroups.Clear();
}

bool TXFiler::LoadFromText(const std::string& text) {
    return RunFilerOperation(XFilerErrorRead, [&] {
        // The text is wrapped in a byte stream and handed to LoadFormat1; the other text and byte
        // loaders do the same with their format.
        TBytesStream stream(text);
        return LoadFormat1(stream);
    });
}

bool TXFiler::LoadFromBytes(const std::string& bytes) {
    return RunFilerOperation(XFilerErrorRead, [&] {
        TBytesStream stream(bytes);
        return LoadFormat1(stream);
    });
}

bool TXFiler::LoadFormat1(TStream&) {
    // The base filer knows no format, so every format load fails under the read code.
    return RunFilerOperation(XFilerErrorRead, [] { return false; });
}

bool TXFiler::LoadFromText2(const std::string& text) {
    return RunFilerOperation(XFilerErrorRead, [&] {
        TBytesStream stream(text);
        return LoadFormat2(stream);
    });
}

bool TXFiler::LoadFromBytes2(const std::string& bytes) {
    return RunFilerOperation(XFilerErrorRead, [&] {
        TBytesStream stream(bytes);
        return LoadFormat2(stream);
    });
}

bool TXFiler::LoadFormat2(TStream&) {
    return RunFilerOperation(XFilerErrorRead, [] { return false; });
}

bool TXFiler::LoadFromTextAuto(const std::string& text) {
    return RunFilerOperation(XFilerErrorRead, [&] {
        // The Auto loaders go through LoadFromStream, so FFormatSelector picks the format.
        TBytesStream stream(text);
        return LoadFromStream(stream);
    });
}

bool TXFiler::LoadFromBytesAuto(const std::string& bytes) {
    return RunFilerOperation(XFilerErrorRead, [&] {
        TBytesStream stream(bytes);
        return LoadFromStream(stream);
    });
}

bool TXFiler::SaveToText(std::string& text) {
    return RunFilerOperation(XFilerErrorWrite, [&] {
        // Text is rendered through SaveToStream into a string stream; a failed render leaves text
        // unchanged.
        TStringStream stream;
        if (!SaveToStream(stream))
            return false;
        text = stream.DataString();
        return true;
    });
}

bool TXFiler::SaveToBytes(std::string& bytes) {
    return RunFilerOperation(XFilerErrorWrite, [&] {
        TBytesStream stream;
        if (!SaveToStream(stream))
            return false;
        bytes.assign(stream.Bytes());
        return true;
    });
}

bool TXFiler::SaveToStream(TStream&) {
    return RunFilerOperation(XFilerErrorWrite, [] { return false; });
}

bool TXFiler::UpdateFile(const std::string&) {
    return RunFilerOperation(XFilerErrorWrite, [] { return false; });
}

bool TXFiler::AppendToFile(const std::string& fileName) {
    // Appending is done by UpdateFile, which fails in this base class.
    return RunFilerOperation(XFilerErrorWrite, [&] { return UpdateFile(fileName); });
}

bool TXFiler::LoadFromStream(TStream& stream) {
    return RunFilerOperation(XFilerErrorRead, [&] {
        switch (FFormatSelector) {
        case XFilerFormatClearAndLoad1:
            // Only this selector clears the groups' data first; XFilerFormat1 loads on top of what
            // is there.
            ClearData();
            return LoadFormat1(stream);
        case XFilerFormat1:
            return LoadFormat1(stream);
        case XFilerFormat2:
            return LoadFormat2(stream);
        default:
            // Checked before anything is cleared: an unknown selector
            // changes nothing.
            return false;
        }
    });
}

bool TXFiler::LoadFromFile(const std::string& fileName) {
    return RunFilerOperation(XFilerErrorRead, [&] {
        std::unique_ptr<TFileStream> file;
        try {
            // A failed open is recorded as XFilerErrorOpen, not as a read error.
            file = std::make_unique<TFileStream>(fileName, fmOpenRead | fmShareDenyWrite);
        } catch (const EFileStreamError& e) {
            return FileOpenFailed(e);
        }
        return LoadFromStream(*file);
    });
}

bool TXFiler::SaveToFile(const std::string& fileName) {
    return RunFilerOperation(XFilerErrorWrite, [&] {
        // Rendered first, so that a failing save never truncates the file.
        TMemoryStream rendered;
        if (!SaveToStream(rendered))
            return false;
        std::unique_ptr<TFileStream> file;
        try {
            // fmCreate truncates the file, which is why it is opened only after the render
            // succeeded.
            file = std::make_unique<TFileStream>(fileName, fmCreate);
        } catch (const EFileStreamError& e) {
            return FileOpenFailed(e);
        }
        rendered.SaveToStream(*file);
        return true;
    });
}

void TXFiler::ClearData() {
    // Every group's ClearHook runs; collections and object lists are then emptied, while component
    // lists are left untouched.
    for (const auto& group : FGroups) {
        group->ClearHook();
        if (TCollection* items = group->Items())
            items->Clear();
        else if (TXCustomObjectList* list = group->ObjectList())
            list->Clear();
    }
}

// --- The load functions ------------------------------------------------------

namespace {

// The common course of the load functions once the source is known to be
// there; load reads the source into the prepared filer.
template <class F>
bool RunLoad(TXFilerClass filerClass, TObject* object, bool raise, TXProgress* progress,
             const TXFilerInfo& info, int32_t mode, F&& load) {
    // Without a Create function, no filer is made and the load counts as failed.
    bool ok = false;
    try {
        if (filerClass.Create) {
            std::unique_ptr<TXFiler> filer(filerClass.Create());
            filer->Prepare(object, mode, info);
            // The && chain stops at the first failure: the load does not run if BeginLoad fails,
            // and EndLoad does not run if the load fails.
            ok = filer->BeginLoad() && load(*filer) && filer->EndLoad();
        }
    } catch (const EXError& e) {
        // Exceptions become error records instead of escaping: an EXError keeps its code, and
        // other standard exceptions give the read code with their message.
        SetErrorOnce(e.Code());
    } catch (const std::exception& e) {
        SetErrorOnce(XFilerErrorRead, 0, e.what());
    } catch (...) {
        SetErrorOnce(XFilerErrorRead);
    }
    // Progress steps once per call, whether or not the load succeeded.
    StepProgress(progress);
    if (ok) {
        // A success clears any error recorded along the way.
        ClearError();
        return true;
    }
    // On failure, raise decides whether the read error is thrown as well as recorded.
    SetErrorOnce(XFilerErrorRead, 0, {}, raise);
    return false;
}

} // namespace

bool LoadObjectFromBytes(const std::string& bytes, TXFilerClass filerClass, TObject* object,
                         bool raise, TXProgress* progress, const TXFilerInfo& info, int32_t mode) {
    // The error record is cleared first, so any error seen after this call comes from it.
    ClearError();
    return RunLoad(filerClass, object, raise, progress, info, mode,
                   [&](TXFiler& filer) { return filer.LoadFromBytesAuto(bytes); });
}

bool LoadObjectFromStream(TStream& stream, TXFilerClass filerClass, TObject* object, bool raise,
                          TXProgress* progress, const TXFilerInfo& info, int32_t mode) {
    ClearError();
    return RunLoad(filerClass, object, raise, progress, info, mode,
                   [&](TXFiler& filer) { return filer.LoadFromStream(stream); });
}

bool LoadObjectFromFile(const std::string& fileName, TXFilerClass filerClass, TObject* object,
                        bool raise, TXProgress* progress, const TXFilerInfo& info, int32_t mode) {
    ClearError();
    // A missing file is reported with its name before any filer is made, so progress is not
    // stepped.
    if (!FileExists(fileName)) {
        SetError(XFilerErrorNoFile, 0, fileName, raise);
        return false;
    }
    return RunLoad(filerClass, object, raise, progress, info, mode,
                   [&](TXFiler& filer) { return filer.LoadFromFile(fileName); });
}
