/*
 * Converts persistent objects to and from text through a wrapper component, TXObjectComponent,
 * which holds the object (owned or borrowed) and its class name as streamed properties. A read
 * takes the class from the text, from the caller or from a preset object, builds it only from a
 * registered persistent class, and then fills it through TextToObject. During that read the
 * loading flag keeps SetObjClassName from dropping the object. The wrapper's read and write
 * methods run inside RunFilerOperation and end in Finish: the caller gets false with a recorded
 * error code, or an EXError when raise is set. TXMLFiler reads or writes the first group's root
 * object as XML.
 */
#include "XCore.XmlFiler.h"

#include "Platform.ClassRegistry.h"
#include "Platform.MemoryStreams.h"
#include "XClasses.h"
#include "XCore.Errors.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// The class-name property as it appears in both text forms: "name = 'value'" in component text,
// and a <p> element in XML.
constexpr std::string_view SClassNameProp = "ObjClassName";
constexpr std::string_view SXmlClassNameOpen = "<p name=\"ObjClassName\">";
constexpr std::string_view SXmlPropertyClose = "</p>";

[[nodiscard]] bool IsBlank(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A text made only of blanks comes back empty.
[[nodiscard]] std::string_view TrimBlanks(std::string_view text) noexcept {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Case-insensitive only for ASCII letters: "TFoo" matches "tfoo", and texts of different length
// fail at once.
[[nodiscard]] bool SameText(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// The whole content of the stream, read from its beginning.
[[nodiscard]] std::string ReadWhole(TStream& stream) {
    // The position is reset first, so it does not matter where the caller left the stream.
    stream.SetPosition(0);
    TBytesStream bytes;
    bytes.CopyFrom(stream, 0);
    return std::string(bytes.Bytes());
}

// From the position to the end.
[[nodiscard]] std::string ReadRest(TStream& stream) {
    const int64_t rest = stream.GetSize() - stream.GetPosition();
    // A position at or past the end gives an empty text, which TextToObject then ignores.
    if (rest <= 0)
        return {};
    TBytesStream bytes;
    bytes.CopyFrom(stream, rest);
    return std::string(bytes.Bytes());
}

// Ends a wrapper operation: raises the recorded code when asked to.
bool Finish(bool ok, bool raise) {
    // The code is the one recorded by RunFilerOperation or SetError during the operation; without
    // raise, ok is passed back unchanged.
    if (!ok && raise)
        throw EXError(GetErrorCode());
    return ok;
}

// This lets a unique_ptr free through XClasses::FreeObject, as ReadIntoPersistent needs for the
// object that ReadObject hands over.
struct TObjectFree {
    void operator()(TObject* object) const noexcept { XClasses::FreeObject(object); }
};
using TOwnedObject = std::unique_ptr<TPersistent, TObjectFree>;

// Sets a wrapper's loading flag for one read and restores it afterwards,
// also when the read raises.
class TLoadingScope {
public:
    // Saving the previous value lets nested scopes restore correctly; copying is deleted so that
    // the flag is restored exactly once.
    explicit TLoadingScope(TXObjectComponent& wrapper)
        : FWrapper(wrapper), FPrevious(wrapper.Loading()) {
        wrapper.SetLoading(true);
    }
    TLoadingScope(const TLoadingScope&) = delete;
    TLoadingScope& operator=(const TLoadingScope&) = delete;
    ~TLoadingScope() { FWrapper.SetLoading(FPrevious); }

private:
    TXObjectComponent& FWrapper;
    bool FPrevious;
};

} // namespace

// --- Object texts --------------------------------------------------------------

bool IsComponentText(std::string_view text) noexcept {
    text = TrimBlanks(text);
    // Only the first non-blank character is checked: 'o' means component text, and anything else,
    // such as a leading '<', is treated as XML.
    return !text.empty() && text.front() == 'o';
}

void TextToObject(std::string_view text, TObject* object) {
    const std::string_view trimmed = TrimBlanks(text);
    // Blank text leaves the object untouched. Component text gets the trimmed form, while XML gets
    // the original text.
    if (trimmed.empty())
        return;
    if (IsComponentText(trimmed))
        ReadComponentText(object, trimmed);
    else
        XMLTextToObject(object, text);
}

void StreamToObject(TStream& stream, TObject* object) {
    // This reads from the current position, unlike the wrapper reads, which rewind the stream.
    TextToObject(ReadRest(stream), object);
}

std::string WrappedClassName(std::string_view text) {
    if (IsComponentText(text)) {
        // "ObjClassName = 'TMyClass'" on a line of its own.
        for (size_t at = text.find(SClassNameProp); at != std::string_view::npos;
             at = text.find(SClassNameProp, at + 1)) {
            // For "  ObjClassName = 'TShape'", the code skips the blanks, requires '=', cuts at
            // the line end, trims, and removes the quotes, giving TShape. An occurrence not
            // followed by '=' is skipped, and the search resumes one character further on.
            std::string_view rest = text.substr(at + SClassNameProp.size());
            while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
                rest.remove_prefix(1);
            if (rest.empty() || rest.front() != '=')
                continue;
            rest.remove_prefix(1);
            rest = rest.substr(0, rest.find_first_of("\r\n"));
            std::string name(TrimBlanks(rest));
            std::erase(name, '\'');
            return name;
        }
        return {};
    }
    // For "<p name=\"ObjClassName\"> TShape </p>" the result is TShape; a missing opening or
    // closing tag gives an empty name.
    const size_t open = text.find(SXmlClassNameOpen);
    if (open == std::string_view::npos)
        return {};
    const size_t start = open + SXmlClassNameOpen.size();
    const size_t close = text.find(SXmlPropertyClose, start);
    if (close == std::string_view::npos)
        return {};
    return std::string(TrimBlanks(text.substr(start, close - start)));
}

// --- TXObjectComponent -----------------------------------------------------------

TXObjectComponent::~TXObjectComponent() {
    DropObj();
}

void TXObjectComponent::DropObj() noexcept {
    // The pointer and the owned flag are cleared before the free, so the object can never be freed
    // twice. A borrowed object is only forgotten, and the class name and class stay as they were.
    TPersistent* object = std::exchange(FObj, nullptr);
    if (std::exchange(FOwned, false))
        XClasses::FreeObject(object);
}

TPersistent* TXObjectComponent::ReleaseObj() noexcept {
    // A borrowed object is not handed out and stays in the wrapper; an owned one passes to the
    // caller, and the wrapper then holds nothing.
    if (!FOwned)
        return nullptr;
    FOwned = false;
    return std::exchange(FObj, nullptr);
}

// Setting the object the wrapper already holds changes nothing, so an owned object stays owned.
// Any other value is borrowed, because DropObj has cleared the owned flag. A null value clears the
// class name and class.
void TXObjectComponent::SetObj(TPersistent* value) {
    if (value == FObj)
        return;
    DropObj();
    FObj = value;
    FObjClassName = value ? std::string(value->ClassName()) : std::string();
    FObjClass = value ? value->ClassType() : nullptr;
}

void TXObjectComponent::SetObjClassName(const std::string& value) {
    // A text being read names the class of the object it fills: the object
    // stays.
    if (FLoading) {
        FObjClassName = value;
        return;
    }
    // Outside loading, a name that differs only in case keeps the object. Any other name drops the
    // object, clears the preset flag and looks the class up again, which may give null.
    if (SameText(value, FObjClassName))
        return;
    DropObj();
    FPreset = false;
    FObjClassName = value;
    FObjClass = FindClass(value);
}

bool TXObjectComponent::CreateObject(TClass cls) {
    if (cls == nullptr)
        return false;
    // A preset object is filled as it is, never rebuilt.
    if (FPreset)
        return true;
    // Only registered persistent classes are ever built from a name.
    if (!cls->InheritsFrom(ClassOf<TPersistent>()) || !IsClassRegistered(cls))
        return false;
    try {
        TObject* created = CreateInstance(cls);
        auto* persistent = dynamic_cast<TPersistent*>(created);
        if (persistent == nullptr) {
            XClasses::FreeObject(created);
            return false;
        }
        // The old object is dropped only once the new one exists, so a failed build keeps what the
        // wrapper held.
        DropObj();
        FObj = persistent;
        FOwned = true;
        FObjClass = cls;
        FObjClassName = cls->Name;
        return true;
    } catch (...) {
        return false;
    }
}

bool TXObjectComponent::ApplyText(std::string_view text) {
    // The text fills the wrapper, whose properties then create or fill the object. Under loading,
    // the name read from the text is stored without being checked.
    TextToObject(text, this);
    if (FObj == nullptr)
        return false;
    // The text may name another class than the (preset) object has.
    FObjClassName = FObj->ClassName();
    return true;
}

// The stream is emptied so that it holds exactly the wrapper's XML. The object is borrowed through
// SetObj, so the wrapper never frees it and still refers to it afterward.
bool TXObjectComponent::WriteWrapped(TPersistent* object, TStream& stream, bool raise) {
    return Finish(RunFilerOperation(XFilerErrorWrite,
                                    [&] {
                                        if (object == nullptr)
                                            return false;
                                        stream.SetSize(0);
                                        stream.SetPosition(0);
                                        SetObj(object);
                                        WriteObjectXML(this, stream, false);
                                        return true;
                                    }),
                  raise);
}

bool TXObjectComponent::WriteWrappedText(TPersistent* object, std::string& text, bool raise) {
    TStringStream stream;
    if (!WriteWrapped(object, stream, raise))
        return false;
    // text is assigned only on success; a failed write leaves it unchanged.
    text = stream.DataString();
    return true;
}

bool TXObjectComponent::ReadWrapped(TStream& stream, TClass cls, bool raise) {
    const bool ok = RunFilerOperation(XFilerErrorRead, [&] {
        TLoadingScope loading(*this);
        // Without a preset, the caller's class replaces whatever the text would name. On failure,
        // the built object is dropped, while a preset one stays, possibly filled only in part.
        if (!FPreset) {
            DropObj();
            FObjClass = cls;
        }
        if (!CreateObject(FObjClass))
            return false;
        return ApplyText(ReadWhole(stream));
    });
    if (!ok && !FPreset)
        DropObj();
    return Finish(ok, raise);
}

bool TXObjectComponent::ReadWrappedText(std::string_view text, bool raise, TClass requiredBase) {
    const bool ok = RunFilerOperation(XFilerErrorRead, [&] {
        TLoadingScope loading(*this);
        if (!FPreset) {
            // Example: a text naming an unregistered TFoo fails with "Class TFoo not found" before
            // any object is dropped or built.
            const std::string name = WrappedClassName(text);
            const TClass cls = FindClass(name);
            if (cls == nullptr) {
                SetError(XFilerErrorRead, 0, "Class " + name + " not found");
                return false;
            }
            if (requiredBase != nullptr && !cls->InheritsFrom(requiredBase)) {
                SetError(XFilerErrorRead, 0,
                         "Class " + name + " is not a " + std::string(requiredBase->Name));
                return false;
            }
            DropObj();
            FObjClass = cls;
        }
        if (!CreateObject(FObjClass))
            return false;
        return ApplyText(text);
    });
    if (!ok && !FPreset)
        DropObj();
    return Finish(ok, raise);
}

bool TXObjectComponent::ReadNewItem(TCollection* collection, TStream& stream, bool raise) {
    TCollectionItem* item = nullptr;
    const bool ok = RunFilerOperation(XFilerErrorRead, [&] {
        if (collection == nullptr)
            return false;
        const std::string text = ReadWhole(stream);
        // The text must name the item class or a registered descendant of
        // it; item classes themselves need not be registered.
        const std::string name = WrappedClassName(text);
        const TClass itemClass = collection->ItemClass();
        const TClass named = FindClass(name);
        // The item class matches by name even when it is unregistered; any other name must be a
        // registered descendant of it.
        if (!SameText(name, itemClass->Name) &&
            (named == nullptr || !named->InheritsFrom(itemClass))) {
            SetError(XFilerErrorRead, 0, "Class " + name + " is not a " + itemClass->Name);
            return false;
        }
        item = collection->Add();
        // The new item is borrowed, and the preset flag stops CreateObject from building a
        // separate object, so ApplyText fills the item inside the collection.
        SetObj(item);
        FPreset = true;
        TLoadingScope loading(*this);
        return ApplyText(text);
    });
    if (!ok && item != nullptr) {
        // The item never became part of the data.
        SetObj(nullptr);
        FPreset = false;
        const int index = collection->IndexOf(item);
        if (index >= 0)
            collection->Delete(index);
    }
    return Finish(ok, raise);
}

std::string WrappedText(TPersistent* object) {
    // The wrapper only borrows the object, so destroying it at return does not free the object.
    TXObjectComponent wrapper;
    wrapper.SetObj(object);
    return ObjectToXMLText(&wrapper, false);
}

TPersistent* ReadObject(TStream& stream, bool raise) {
    TXObjectComponent wrapper;
    if (!wrapper.ReadWrappedText(ReadWhole(stream), raise))
        return nullptr;
    // ReleaseObj takes the object out before the wrapper's destructor runs; the caller then owns
    // it and frees it through XClasses::FreeObject, as TOwnedObject does.
    return wrapper.ReleaseObj();
}

bool ReadIntoPersistent(TPersistent* target, TStream& stream, bool raise) {
    return Finish(RunFilerOperation(XFilerErrorRead,
                                    [&] {
                                        if (target == nullptr)
                                            return false;
                                        // The temporary object is freed on every path, also when
                                        // Assign throws; only its content reaches the target
                                        // through Assign.
                                        const TOwnedObject object(ReadObject(stream));
                                        if (!object)
                                            return false;
                                        target->Assign(object.get());
                                        return true;
                                    }),
                  raise);
}

// --- TXMLFiler -------------------------------------------------------------------

void TXMLFiler::Prepare(TObject* object, int32_t mode, const TXFilerInfo& info) {
    TXCustomXMLFiler::Prepare(object, mode, info);
    // One group rooted at object is added, which FirstRoot then finds as group 0.
    Groups().Add<TXCustomXMLFilerGroup>({}, nullptr, object);
}

TObject* TXMLFiler::FirstRoot() const {
    return Groups().Count() > 0 ? Groups().Items(0)->Root() : nullptr;
}

bool TXMLFiler::LoadRoot(TStream& stream) {
    // Reading always starts at the first byte of the stream; both load formats take this same
    // path.
    stream.SetPosition(0);
    if (TObject* root = FirstRoot())
        ReadObjectXML(root, stream);
    return true;
}

bool TXMLFiler::LoadFormat1(TStream& stream) {
    return RunFilerOperation(XFilerErrorRead, [&] { return LoadRoot(stream); });
}

bool TXMLFiler::LoadFormat2(TStream& stream) {
    return RunFilerOperation(XFilerErrorRead, [&] { return LoadRoot(stream); });
}

bool TXMLFiler::SaveToStream(TStream& stream) {
    return RunFilerOperation(XFilerErrorWrite, [&] {
        // Saving nothing must not pass for a save: it would leave an empty
        // document where the caller expects its object.
        const TObject* root = FirstRoot();
        if (root == nullptr)
            return false;
        WriteObjectXML(root, stream, false);
        return true;
    });
}
