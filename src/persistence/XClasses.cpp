/*
 * Implements the base persistence helpers: filerable objects that reset, test emptiness and copy
 * their language ID, filter and note; change brackets that nest through a counter; and an object
 * list. When its sorted flag is set, the list keeps items in the order given by OnCompare and
 * handles duplicates by its duplicate rule. It also creates items of its item class and fills
 * itself with copies of another list's items. Copies and new items sit in a pending holder until
 * the list keeps them, so a throw or an ignored duplicate frees them.
 */
#include "XClasses.h"

#include "Platform.ClassRegistry.h"

// --- TXFilerableObject -------------------------------------------------------

bool TXFilerableObject::AssignToOrFallback(TPersistent* target) {
    // A null target gives false before either direction of assignment is tried.
    if (!target)
        return false;
    try {
        AssignTo(target);
        return true;
    } catch (const EConvertError&) {
        // This object knows no way into target; target may know a way from it.
    }
    // Exceptions from the target's own Assign are not caught here and reach the caller.
    target->Assign(this);
    return true;
}

// StoreData and Idx are reset too, but IsEmpty looks at neither of them.
void TXFilerableObject::Reset() {
    TXPersistent::Reset();
    FLgID = 0;
    FXFilter.clear();
    FNote.clear();
    FStoreData = true;
    FIdx = -1;
}

bool TXFilerableObject::IsEmpty() const {
    return TXPersistent::IsEmpty() && FNote.empty() && FLgID == 0 && FXFilter.empty();
}

bool TXFilerableObject::AssignFrom(TPersistent* source) {
    if (auto* other = dynamic_cast<TXFilerableObject*>(source)) {
        SetLgID(other->LgID());
        FXFilter = other->XFilter();
        SetNote(other->GetNote());
    }
    return TXPersistent::AssignFrom(source);
}

// --- TXLgObject --------------------------------------------------------------

void TXLgObject::Reset() {
    TXFilerableObject::Reset();
    // The base reset runs first because it sets LgID to 0, which would overwrite the value set
    // here.
    SetLgID(9);
}

// --- TXChangeablePersistent --------------------------------------------------

void TXChangeablePersistent::EnterChange() {
    // Only the outermost EnterChange calls BeginChange; each call must be paired with one
    // LeaveChange.
    if (++FChangeCount == 1)
        BeginChange();
}

void TXChangeablePersistent::LeaveChange() {
    // An unpaired LeaveChange is ignored, so the count never goes below zero.
    if (FChangeCount <= 0)
        return;
    // The count drops first, so a raising EndChange leaves it balanced.
    if (--FChangeCount == 0)
        EndChange();
}

// The bracket makes the inherited assignment's changes end in one EndChange, and a throwing
// assignment still leaves the count balanced.
void TXChangeablePersistent::Assign(TPersistent* source) {
    EnterChange();
    try {
        TXPersistent::Assign(source);
    } catch (...) {
        LeaveChange();
        throw;
    }
    LeaveChange();
}

// --- XClasses::TXObjectList --------------------------------------------------

namespace XClasses {

void FreeObject(TObject* object) {
    if (auto* persistent = dynamic_cast<TXPersistent*>(object))
        persistent->Free();
    else if (auto* plain = dynamic_cast<TXObject*>(object))
        plain->Free();
    else
        delete object;
}

TXPendingObject::~TXPendingObject() {
    if (FObject)
        FreeObject(FObject);
}

TXObjectList::TXObjectList() : TXCustomObjectList(true), FLanguage(XCreate<TXLgObject>()) {}

TXObjectList::~TXObjectList() = default;

// Returns the index just past all items ordered equal to item. For compare keys [1,2,2,3] and an
// item keyed 2, low ends at 3. The downward scan then checks indices 2 and 1, and duplicate ends
// as the lowest of them that OnSame, or OnCompare without it, calls the same.
int32_t TXObjectList::FindSortedPlace(TObject* item, int32_t& duplicate) const {
    if (!OnCompare)
        RaiseNoComparer();
    // Binary search for the first element ordered after item.
    int32_t low = 0;
    int32_t high = Count();
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (OnCompare(GetItem(middle), item) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    // The run of elements ordered equal to item ends at low; look through it
    // for one that is the same.
    const TXComparer<TObject*>& same = OnSame ? OnSame : OnCompare;
    duplicate = -1;
    for (int32_t i = low - 1; i >= 0 && OnCompare(GetItem(i), item) == 0; --i)
        if (same(GetItem(i), item) == 0)
            duplicate = i;
    return low;
}

int32_t TXObjectList::Add(TObject* item) {
    if (!FSorted)
        return TXCustomObjectList::Add(item);
    int32_t duplicate = -1;
    const int32_t place = FindSortedPlace(item, duplicate);
    if (duplicate >= 0) {
        // With any other duplicate rule, the duplicate is inserted after its equals.
        if (FDuplicates == TXDuplicates::Ignore)
            return duplicate;
        if (FDuplicates == TXDuplicates::Error)
            throw EListError("Duplicate");
    }
    Insert(place, item);
    return place;
}

TObject* TXObjectList::AddNew() {
    // An unregistered item class gives null and creates nothing.
    if (!IsClassRegistered(FItemClass))
        return nullptr;
    TXPendingObject item(CreateInstance(FItemClass));
    const int32_t index = Add(item.Get());
    if (GetItem(index) != item.Get())
        return nullptr; // an ignored duplicate; the pending holder frees it
    return item.Release();
}

void TXObjectList::AddCopy(TXPersistent* source) {
    TXPendingObject copy(CreateInstance(source->ClassType()));
    auto* target = dynamic_cast<TPersistent*>(copy.Get());
    if (!target)
        throw EConvertError("Cannot copy an object of class " + std::string(source->ClassName()));
    target->Assign(source);
    // If Add ignores the copy as a duplicate, the holder frees it when it goes out of scope.
    const int32_t index = Add(copy.Get());
    if (GetItem(index) == copy.Get())
        copy.Release();
}

void TXObjectList::AssignItems(const TXCustomObjectList& list) {
    // The count is taken first, so a list copying its own items does it once.
    const int32_t count = list.Count();
    for (int32_t i = 0; i < count; ++i)
        if (auto* source = dynamic_cast<TXPersistent*>(list.GetItem(i)))
            AddCopy(source);
}

void TXObjectList::AssignAll(const TXObjectList& list) {
    AssignItems(list);
    // Items are appended to those already held; CopyFrom clears the list first.
    FLanguage->Assign(list.Language());
}

void TXObjectList::CopyFrom(const TXObjectList& list) {
    // Copying the list into itself would clear the source before reading it.
    if (&list == this)
        return;
    Clear();
    AssignAll(list);
}

bool TXObjectList::IsEmpty() const {
    // An empty list counts as empty; any item that is not a filerable object makes the list
    // non-empty.
    for (TObject* item : *this) {
        const auto* object = dynamic_cast<const TXFilerableObject*>(item);
        if (!object || !object->IsEmpty())
            return false;
    }
    return true;
}

} // namespace XClasses
