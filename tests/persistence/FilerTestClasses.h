#pragma once
// The graph the filer tests store, and a tag filer for it whose group hooks
// write and read the root's note and each item's value as small tagged
// texts.
//
// A notebook has a root object (its note), a collection of note items and an
// owning, sortable object list of note objects. TNoteFiler stores it in two
// groups: "Notes" (root tag "root", item tag "item") and "Objects" (item
// tag "item"; each object's text names its class in a "class" element).
// The notebook also carries what a test wants the filer to do wrong.

#include "Platform.ClassRegistry.h"
#include "Platform.ComponentList.h"
#include "XClasses.h"
#include "XCore.Collections.h"
#include "XCore.Errors.h"
#include "XCore.Filer.Text.h"
#include "XCore.Filer.h"

#include <memory>
#include <string>

namespace filertest {

inline std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of("\r\n ");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of("\r\n ") - first + 1);
}

class TNoteItem : public TXCollectionItem {
    X_CLASS(TNoteItem, TXCollectionItem)
public:
    using TXCollectionItem::TXCollectionItem;
    std::string Value;
};

// A named object of the list; Alive counts the instances, so tests see
// what was freed.
class TNoteObject : public TXNamedPersistent {
    X_CLASS(TNoteObject, TXNamedPersistent)
public:
    TNoteObject() { ++Alive; }
    ~TNoteObject() override { --Alive; }
    std::string Value;
    static inline int Alive = 0;
};

// Registered too, but not a note object: the lists never accept it.
class TStrangerObject : public TXPersistent {
    X_CLASS(TStrangerObject, TXPersistent)
};

class TNoteBook : public TObject {
    X_CLASS(TNoteBook, TObject)
public:
    TNoteBook() { List.SetItemClass(ClassOf<TNoteObject>()); }

    TNoteItem* AddItem(const std::string& name, const std::string& value) {
        TNoteItem* item = Items.Add();
        item->SetDisplayName(name);
        item->Value = value;
        return item;
    }
    TNoteObject* AddObject(const std::string& name, const std::string& value) {
        auto* object = XCreate<TNoteObject>();
        object->SetName(name);
        object->Value = value;
        List.Add(object);
        return object;
    }
    [[nodiscard]] TNoteObject* Object(int32_t index) const {
        return static_cast<TNoteObject*>(List.GetItem(index));
    }

    std::unique_ptr<TXFilerableObject> Root{XCreate<TXFilerableObject>()};
    TXCollection<TNoteItem> Items;
    XClasses::TXObjectList List;

    // What the filer is told to do.
    std::string RootTag;
    bool FailEndLoad = false;
    bool FailItemWrite = false;
    int32_t ObjectReadError = 0; // recorded (and the read fails) when not 0
    int ClearHooks = 0;
};

class TNoteGroup : public TXTagFilerGroup {
    X_CLASS(TNoteGroup, TXTagFilerGroup)
public:
    using TXTagFilerGroup::TXTagFilerGroup;
    TNoteBook* Book = nullptr;

    void ClearHook() override { ++Book->ClearHooks; }

    bool WriteObjectText(std::string& text) override {
        text = Book->Root->GetNote();
        return true;
    }
    bool ReadObjectText(const std::string& text) override {
        if (Book->ObjectReadError != 0) {
            SetError(Book->ObjectReadError);
            return false;
        }
        Book->Root->SetNote(Trim(text));
        return true;
    }
    bool WriteItemText(TObject* item, std::string& text) override {
        if (Book->FailItemWrite)
            return false;
        if (auto* note = dynamic_cast<TNoteItem*>(item))
            text = "<value>" + note->Value + "</value>";
        else if (auto* object = dynamic_cast<TNoteObject*>(item))
            text = "<class>" + std::string(object->ClassName()) + "</class><value>" +
                   object->Value + "</value>";
        return true;
    }
    // An item whose value is "drop" is refused.
    TObject* ReadItemText(TObject* item, const std::string& text) override {
        const std::string value = TagElementText(text, "value");
        if (auto* note = dynamic_cast<TNoteItem*>(item))
            note->Value = value;
        else if (auto* object = dynamic_cast<TNoteObject*>(item))
            object->Value = value;
        return value == "drop" ? nullptr : item;
    }
};

class TNoteFiler : public TXTagFiler {
    X_CLASS(TNoteFiler, TXTagFiler)
public:
    TNoteFiler() { ++Created; }
    static inline int Created = 0;

    void Prepare(TObject* object, int32_t mode, const TXFilerInfo& info) override {
        TXTagFiler::Prepare(object, mode, info);
        FBook = dynamic_cast<TNoteBook*>(object);
        if (!FBook)
            return;
        SetRootTag(FBook->RootTag);
        auto* notes = Groups().Add<TNoteGroup>("Notes", &FBook->Items, FBook->Root.get());
        notes->Book = FBook;
        notes->SetObjectTag("root");
        notes->SetItemTag("item");
        auto* objects = Groups().Add<TNoteGroup>("Objects", &FBook->List);
        objects->Book = FBook;
        objects->SetItemTag("item");
    }
    bool EndLoad() override { return !(FBook && FBook->FailEndLoad); }

private:
    TNoteBook* FBook = nullptr;
};

// A prepared filer for book (the test owns it).
inline std::unique_ptr<TNoteFiler> FilerFor(TNoteBook& book) {
    auto filer = std::make_unique<TNoteFiler>();
    filer->Prepare(&book, XFilerModeWhole, {});
    return filer;
}

// Registers the note classes for a test's lifetime.
class TNoteClasses {
public:
    TNoteClasses() {
        RegisterClass(ClassOf<TNoteObject>(), []() -> TObject* { return XCreate<TNoteObject>(); });
        RegisterClass(ClassOf<TStrangerObject>(),
                      []() -> TObject* { return XCreate<TStrangerObject>(); });
    }
    TNoteClasses(const TNoteClasses&) = delete;
    TNoteClasses& operator=(const TNoteClasses&) = delete;
    ~TNoteClasses() {
        UnRegisterClass(ClassOf<TNoteObject>());
        UnRegisterClass(ClassOf<TStrangerObject>());
    }
};

} // namespace filertest
