#pragma once
// Base classes of stored objects: the filerable object that filers address
// by header index and name key, its language-tagged form, a persistent
// object that brackets its changes, and the sorted object list that holds a
// language of its own.
//
// The object list lives in namespace XClasses, because XCore.Collections
// already has a template TXObjectList<T> (the typed owning list); write
// XClasses::TXObjectList for this one. The other classes keep the global
// names that filers and readers refer to.

#include "Platform.Classes.h"
#include "Platform.Exceptions.h"
#include "Platform.TypInfo.h"
#include "XCore.Classes.h"
#include "XCore.Collections.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

// An object that a filer stores by its published properties and addresses
// by a header index (Idx) and a name key (XFilter).
//
// Published: LgID. Not stored: XFilter, Note, the store-data flag, Idx and
// the state flags. Reset (run at the end of construction) gives LgID 0, an
// empty XFilter and Note, the store-data flag true and Idx -1; the state
// flags are the caller's and survive it. Assigning from another filerable
// object copies LgID, XFilter and Note; Idx and the store-data flag describe
// where and how this very object is stored and are never copied.
//
// Built with XCreate; owned by whoever created it (an owning list, a filer's
// caller).
class TXFilerableObject : public TXPersistent {
    X_CLASS(TXFilerableObject, TXPersistent)
    X_PUBLISHED_BEGIN
    X_PROPERTY(uint32_t, LgID, LgID, SetLgID)
    X_PUBLISHED_END
public:
    TXFilerableObject() = default;

    virtual void SetNote(const std::string& text) { FNote = text; }
    [[nodiscard]] virtual std::string GetNote() const { return FNote; }
    // Whether the object's data blocks are written with it; a stream filer
    // tells it before writing the object.
    virtual void SetStoreData(bool storeData) { FStoreData = storeData; }
    virtual void SetLgID(uint32_t value) { FLgID = value; }
    // Assigns this object to target; when target cannot take it that way
    // (the assignment raises), lets target assign from this object. True
    // when either way worked; an error of the second way continues.
    virtual bool AssignToOrFallback(TPersistent* target);

    void Reset() override;
    [[nodiscard]] bool IsEmpty() const override;
    bool AssignFrom(TPersistent* source) override;

    [[nodiscard]] uint32_t LgID() const noexcept { return FLgID; }
    [[nodiscard]] const std::string& XFilter() const noexcept { return FXFilter; }
    void SetXFilter(const std::string& value) { FXFilter = value; }
    [[nodiscard]] bool StoreData() const noexcept { return FStoreData; }
    [[nodiscard]] int32_t Idx() const noexcept { return FIdx; }
    void SetIdx(int32_t value) noexcept { FIdx = value; }
    [[nodiscard]] uint32_t StateFlags() const noexcept { return FStateFlags; }
    void SetStateFlags(uint32_t value) noexcept { FStateFlags = value; }

private:
    uint32_t FLgID = 0;
    std::string FXFilter;
    std::string FNote;
    bool FStoreData = true;
    int32_t FIdx = -1;
    uint32_t FStateFlags = 0;
};

// A filerable object whose language after reset is English (9): the
// language holder of object lists and the like.
class TXLgObject : public TXFilerableObject {
    X_CLASS(TXLgObject, TXFilerableObject)
public:
    void Reset() override;
};

// A persistent object that brackets its changes: EnterChange and
// LeaveChange nest, the first EnterChange calls BeginChange and the
// matching last LeaveChange calls EndChange (both empty here). Assign runs
// inside one such bracket, which is closed also when the assignment raises.
//
// Invariant: ChangeCount() >= 0; a LeaveChange without an open bracket
// does nothing.
class TXChangeablePersistent : public TXPersistent {
    X_CLASS(TXChangeablePersistent, TXPersistent)
public:
    void EnterChange();
    void LeaveChange();
    [[nodiscard]] int32_t ChangeCount() const noexcept { return FChangeCount; }

    void Assign(TPersistent* source) override;

protected:
    virtual void BeginChange() {}
    virtual void EndChange() {}

private:
    int32_t FChangeCount = 0;
};

namespace XClasses {

// Frees an object that no list holds: framework objects through Free (which
// may refuse, see TXPersistent), others with delete.
void FreeObject(TObject* object);

// Owns a new object until a list takes it (Release), and frees it when it
// goes otherwise, also when an exception passes.
class TXPendingObject {
public:
    explicit TXPendingObject(TObject* object) noexcept : FObject(object) {}
    TXPendingObject(const TXPendingObject&) = delete;
    TXPendingObject& operator=(const TXPendingObject&) = delete;
    ~TXPendingObject();
    [[nodiscard]] TObject* Get() const noexcept { return FObject; }
    TObject* Release() noexcept { return std::exchange(FObject, nullptr); }

private:
    TObject* FObject;
};

// What a sorted TXObjectList does with an element equal to one it holds.
enum class TXDuplicates : uint8_t {
    Ignore = 0, // Add answers the index of the element already there
    Accept = 1, // Add inserts it after the equal ones
    Error = 2,  // Add raises EListError "Duplicate"
};

// An owning object list with a language and optional sorted insertion.
//
// Ownership: the list owns its elements (the base's owning mode) and its
// language holder (a TXLgObject, LgID 9 at first).
//
// Sorting: with Sorted on, Add places the element by binary search with the
// order comparer (OnCompare: negative, zero, positive) after the elements
// that order equal to it. Among those, an element that the equality
// comparer (OnSame: zero means the same; OnCompare when it is not set)
// calls the same is a duplicate, and Duplicates decides. With Ignore the
// list does NOT take the new element: the caller still owns it and can tell
// by GetItem(index) != element. Sorted without OnCompare raises
// EInvalidOperation on Add. Switching Sorted on does not reorder what is
// already held; Insert always inserts where it is told.
//
// ItemClass is the class of elements the list accepts from readers that
// create elements by class name (TPersistent unless set); AddNew makes one
// through the class registry when ItemClass is registered.
//
// Single-threaded.
class TXObjectList : public TXCustomObjectList {
    X_CLASS(TXObjectList, TXCustomObjectList)
public:
    TXObjectList();
    ~TXObjectList() override;

    // Appends, or places by the sort order (see the class comment); answers
    // the element's index.
    int32_t Add(TObject* item);
    // A new element of ItemClass added as Add does; null when ItemClass is
    // not registered or a sorted list ignored it as a duplicate (it is then
    // freed again).
    TObject* AddNew() override;
    // Adds a copy of each TXPersistent element of list, in order: an object
    // of the element's class made through the class registry (an
    // unregistered class raises EClassNotFound), assigned from the element.
    // A copy that a sorted list ignores as a duplicate is freed again.
    void AssignItems(const TXCustomObjectList& list);
    // AssignItems, and the language holder is assigned from list's.
    void AssignAll(const TXObjectList& list);
    // Clear, then AssignAll; copying a list from itself changes nothing.
    void CopyFrom(const TXObjectList& list);
    // True when every element is an empty TXFilerableObject (and so for no
    // elements).
    [[nodiscard]] bool IsEmpty() const;

    [[nodiscard]] TXLgObject* Language() const noexcept { return FLanguage.get(); }
    [[nodiscard]] bool Sorted() const noexcept { return FSorted; }
    void SetSorted(bool value) noexcept { FSorted = value; }
    [[nodiscard]] TXDuplicates Duplicates() const noexcept { return FDuplicates; }
    void SetDuplicates(TXDuplicates value) noexcept { FDuplicates = value; }
    [[nodiscard]] TClass ItemClass() const noexcept { return FItemClass; }
    void SetItemClass(TClass value) noexcept {
        FItemClass = value ? value : ClassOf<TPersistent>();
    }

    TXComparer<TObject*> OnCompare;
    TXComparer<TObject*> OnSame;

private:
    // The index where item goes (after the elements ordered equal to it);
    // duplicate is the first of those that is the same as item, or -1.
    [[nodiscard]] int32_t FindSortedPlace(TObject* item, int32_t& duplicate) const;
    // Adds a copy of source; the copy is freed when the list does not take it.
    void AddCopy(TXPersistent* source);

    std::unique_ptr<TXLgObject> FLanguage;
    bool FSorted = false;
    TXDuplicates FDuplicates = TXDuplicates::Ignore;
    TClass FItemClass = ClassOf<TPersistent>();
};

} // namespace XClasses
