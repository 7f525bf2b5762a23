#pragma once
// Object texts around the object XML document (XCore.ObjectXml.h): the
// functions that write and read them, the wrapper component that stores an
// object together with its class name so that a reader can re-create it,
// and the XML filer that reads and writes one root object through the filer
// framework (XCore.Filer.h).
//
// Object texts come in two formats. The system always writes the object XML
// document; readers also take the platform's component text, told apart by
// the first character that is not a blank: 'o' (the start of "object")
// means component text, anything else an XML document. Component text goes
// through the tolerant reader of XCore.ComponentText.h, which skips event
// handlers; nothing here writes component text.
//
// The wrapper's document reads:
//
//   <objects><o name=""><p name="ObjClassName">TMyClass</p>
//     <o name="Obj"> ...the object's own properties... </o></o></objects>
//
// Safety: a class name read from a text creates an object only when it
// names a REGISTERED class (Platform.ClassRegistry.h) that descends from
// TPersistent (and, where the caller demands more, from that class too).
// No other class is ever instantiated from a text.
//
// Errors: the wrapper operations and the filer answer a Boolean, record the
// outcome in the thread's error record (44 reading, 45 writing) and raise
// EXError only when their raise flag is set. The plain text functions raise
// (EXObjectXmlError, EXComponentTextError) and leave the record alone.

#include "Platform.Classes.h"
#include "Platform.Collections.h"
#include "Platform.Components.h"
#include "Platform.Persistent.h"
#include "Platform.Streams.h"
#include "Platform.TypInfo.h"
#include "XCore.ComponentText.h"
#include "XCore.Filer.h"
#include "XCore.ObjectXml.h"

#include <string>
#include <string_view>

// --- Object texts --------------------------------------------------------------

// Component text or an XML document, by its first non-blank character,
// applied to object. Empty (or blank) text changes nothing. Raises on a
// text that is neither.
void TextToObject(std::string_view text, TObject* object);
// TextToObject on the rest of the stream; an empty rest changes nothing.
void StreamToObject(TStream& stream, TObject* object);
// True when text (after leading blanks) is component text.
[[nodiscard]] bool IsComponentText(std::string_view text) noexcept;

// The class name a wrapper text names: in component text what follows the
// first "ObjClassName =" up to the line break, trimmed and without single
// quotes; in an XML document the text between <p name="ObjClassName"> and
// the next </p>, trimmed (a name with character references names no
// registered class). Empty when the text names none.
[[nodiscard]] std::string WrappedClassName(std::string_view text);

// --- The wrapper ---------------------------------------------------------------

// A component that stores one persistent object (Obj) with the name of its
// class (ObjClassName), so that a reader can re-create the object from the
// text alone.
//
// Ownership: an object the wrapper created itself (CreateObject and the
// read operations) is owned by the wrapper until ReleaseObj hands it to the
// caller; it is freed with the wrapper or when the wrapper drops it. An
// object handed in (SetObj, preset objects) is never owned.
//
// Published, in order: ObjClassName (stored when not empty) and Obj.
// Setting Obj sets ObjClassName to the object's class name. Setting
// ObjClassName to another name outside loading drops the wrapped object
// and looks the class up among the registered classes; while Loading is
// set the object stays (a text being read names the class of the object
// it fills). Preset says that the object was handed in and that
// CreateObject must not replace it.
//
// Invariant: Owned() implies Obj() != nullptr.
class TXObjectComponent : public TComponent {
    X_CLASS(TXObjectComponent, TComponent)
    X_PUBLISHED_BEGIN
    X_PROPERTY(std::string, ObjClassName, ObjClassName, SetObjClassName,
               X_STORED_BY(IsObjClassNameStored))
    X_PROPERTY(TPersistent*, Obj, Obj, SetObj)
    X_PUBLISHED_END
public:
    explicit TXObjectComponent(TComponent* owner = nullptr) : TComponent(owner) {}
    ~TXObjectComponent() override;

    // False without a class; true without action when preset; otherwise a
    // new instance of cls, which must be registered and descend from
    // TPersistent, becomes the (owned) wrapped object. An exception gives
    // false.
    [[nodiscard]] virtual bool CreateObject(TClass cls);

    // Clears the stream, wraps object (not owned) and writes the wrapper's
    // XML document into the stream, not indented. Error 45 on failure.
    [[nodiscard]] bool WriteWrapped(TPersistent* object, TStream& stream, bool raise = false);
    // The same into a text.
    [[nodiscard]] bool WriteWrappedText(TPersistent* object, std::string& text, bool raise = false);
    // With Loading set: takes cls (unless preset), creates the object with
    // CreateObject and applies the text of the stream (from its start) to
    // the wrapper, which fills Obj. False, and no object, when the class
    // cannot be created or the text cannot be read (error 44).
    [[nodiscard]] bool ReadWrapped(TStream& stream, TClass cls, bool raise = false);
    // Takes the class from the text itself (WrappedClassName), looks it up
    // among the registered classes, creates the object and applies the
    // text (error 44 on failure). A preset object is filled whatever the
    // text names. requiredBase, when given, is a class the named class must
    // descend from.
    [[nodiscard]] bool ReadWrappedText(std::string_view text, bool raise = false,
                                       TClass requiredBase = nullptr);
    // Adds an item to collection, wraps it as preset and reads the stream
    // into it; the stream must name the collection's item class (or a
    // registered descendant of it). On failure the item is deleted again.
    // On success Obj() is the new item (owned by the collection).
    [[nodiscard]] bool ReadNewItem(TCollection* collection, TStream& stream, bool raise = false);

    // Hands the owned object to the caller (null when none is owned) and
    // forgets it.
    [[nodiscard]] TPersistent* ReleaseObj() noexcept;

    [[nodiscard]] const std::string& ObjClassName() const noexcept { return FObjClassName; }
    void SetObjClassName(const std::string& value);
    [[nodiscard]] TPersistent* Obj() const noexcept { return FObj; }
    void SetObj(TPersistent* value);
    // The class ObjClassName names among the registered classes, or null.
    [[nodiscard]] TClass ObjClass() const noexcept { return FObjClass; }
    void SetObjClass(TClass value) noexcept { FObjClass = value; }
    [[nodiscard]] bool Loading() const noexcept { return FLoading; }
    void SetLoading(bool value) noexcept { FLoading = value; }
    [[nodiscard]] bool Preset() const noexcept { return FPreset; }
    void SetPreset(bool value) noexcept { FPreset = value; }
    [[nodiscard]] bool Owned() const noexcept { return FOwned; }

private:
    [[nodiscard]] bool IsObjClassNameStored() const { return !FObjClassName.empty(); }
    // Frees the object when the wrapper owns it; forgets it either way.
    void DropObj() noexcept;
    // The body of the read operations, run inside the loading bracket.
    [[nodiscard]] bool ApplyText(std::string_view text);

    std::string FObjClassName;
    TPersistent* FObj = nullptr;
    TClass FObjClass = nullptr;
    bool FLoading = false;
    bool FPreset = false;
    bool FOwned = false;
};

// The wrapper of object, as a document; raises on failure.
[[nodiscard]] std::string WrappedText(TPersistent* object);

// Reads a wrapper text from the stream (from its start) and answers the
// object it created, owned by the caller; null and error 44 on failure.
[[nodiscard]] TPersistent* ReadObject(TStream& stream, bool raise = false);
// Reads a wrapped object, assigns it to target, then frees it. Error 44
// when nothing could be read or target cannot take the object.
[[nodiscard]] bool ReadIntoPersistent(TPersistent* target, TStream& stream, bool raise = false);

// --- The XML filer -------------------------------------------------------------

// The group of the XML filers; adds nothing to the filer group.
class TXCustomXMLFilerGroup : public TXFilerGroup {
    X_CLASS(TXCustomXMLFilerGroup, TXFilerGroup)
public:
    using TXFilerGroup::TXFilerGroup;
};

// The base of the filers whose format is the object XML document.
class TXCustomXMLFiler : public TXFiler {
    X_CLASS(TXCustomXMLFiler, TXFiler)
};

// Reads and writes one root object as an object XML document.
//
// Prepare adds one group with the object as its root and no collection.
// Both load formats rewind the stream and apply it to the first group's
// root (a root that is a collection is cleared before its items are read);
// without a group or a root they succeed without reading. SaveToStream
// writes the first group's root, not indented. Errors: 44 loading, 45
// saving (the filer framework's rules).
class TXMLFiler : public TXCustomXMLFiler {
    X_CLASS(TXMLFiler, TXCustomXMLFiler)
public:
    void Prepare(TObject* object, int32_t mode, const TXFilerInfo& info) override;
    [[nodiscard]] bool LoadFormat1(TStream& stream) override;
    [[nodiscard]] bool LoadFormat2(TStream& stream) override;
    [[nodiscard]] bool SaveToStream(TStream& stream) override;

private:
    [[nodiscard]] bool LoadRoot(TStream& stream);
    [[nodiscard]] TObject* FirstRoot() const;
};
