#include "XCore.Filer.Text.h"

#include "Platform.ClassRegistry.h"
#include "Platform.CodePage.h"
#include "XClasses.h"
#include "XCore.Errors.h"

#include <array>
#include <initializer_list>
#include <utility>

namespace {

constexpr std::string_view NameAttribute = "name=\"";

[[nodiscard]] std::string Concat(std::initializer_list<std::string_view> parts) {
    std::string result;
    for (std::string_view part : parts)
        result.append(part);
    return result;
}

// The five predefined character references, and their characters.
constexpr std::array<std::pair<std::string_view, char>, 5> CharRefs{{
    {"&lt;", '<'},
    {"&gt;", '>'},
    {"&amp;", '&'},
    {"&apos;", '\''},
    {"&quot;", '"'},
}};

// A name as the attribute holds it: & < > " as character references.
[[nodiscard]] std::string EncodeAttribute(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        case '"':
            result += "&quot;";
            break;
        default:
            result += c;
        }
    }
    return result;
}

// A name read from the text. Text that came from bytes holds a UTF-8 name as
// one character per byte; such a name is turned back into its characters.
// A name that is not of that form is kept (made valid UTF-8).
[[nodiscard]] std::string DecodeItemName(std::string_view raw) {
    const std::string bytes = Utf8ToAnsi(raw);
    const bool bytePerCharacter = AnsiToUtf8(bytes) == raw;
    const bool utf8Bytes = DecodeUtf8(bytes) == bytes;
    const std::string name = bytePerCharacter && utf8Bytes ? bytes : DecodeUtf8(raw);
    return DecodeXmlCharRefs(name);
}

// The opening tag of an item element: from its "<" to its first ">" (the
// whole element when there is none).
[[nodiscard]] std::string_view OpeningTag(std::string_view element) {
    const size_t end = element.find('>');
    return end == std::string_view::npos ? element : element.substr(0, end);
}

// The value of name="..." in the item's opening tag; empty without one. A
// value without its closing quote runs to the end of the opening tag.
[[nodiscard]] std::string ItemName(std::string_view element) {
    const std::string_view tag = OpeningTag(element);
    const size_t at = tag.find(NameAttribute);
    if (at == std::string_view::npos)
        return {};
    const size_t from = at + NameAttribute.size();
    const size_t to = tag.find('"', from);
    return DecodeItemName(tag.substr(from, to == std::string_view::npos ? to : to - from));
}

[[nodiscard]] std::string Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// The name the writer gives an item: a collection item's display name, a
// nameable object's name; false for an object without a name.
[[nodiscard]] bool NameOfItem(TObject* item, std::string& name) {
    if (auto* collectionItem = dynamic_cast<TCollectionItem*>(item)) {
        name = collectionItem->GetDisplayName();
        return true;
    }
    if (auto* nameable = dynamic_cast<IXNameable*>(item)) {
        name = nameable->GetName();
        return true;
    }
    return false;
}

// Adds a finished object to the list; a sorted XClasses list places it and
// may refuse it as a duplicate, in which case it is freed.
void AppendToList(TXCustomObjectList& list, XClasses::TXPendingObject& object) {
    if (auto* sorted = dynamic_cast<XClasses::TXObjectList*>(&list)) {
        const int32_t index = sorted->Add(object.Get());
        if (sorted->GetItem(index) == object.Get())
            object.Release();
        return;
    }
    list.Add(object.Get());
    object.Release();
}

// Reads the items of one group from its scope into its collection or list.
class TXTagItemReader {
public:
    TXTagItemReader(TXTagFilerGroup& group, std::string_view scope)
        : FGroup(group), FScope(scope), FOpen(Concat({"<", group.ItemTag()})),
          FClose(Concat({"</", group.ItemTag(), ">"})) {}

    void Run() {
        size_t from = 0;
        std::string_view element;
        while (NextItem(from, element))
            ReadItem(element);
    }

private:
    // The next item element at or after from (from its "<" to its closing
    // tag, exclusive); from moves past it. Every step moves from forward,
    // so the search ends on any text.
    bool NextItem(size_t& from, std::string_view& element) const {
        while (true) {
            const size_t at = FScope.find(FOpen, from);
            if (at == std::string_view::npos)
                return false;
            const size_t after = at + FOpen.size();
            if (after >= FScope.size())
                return false;
            if (FScope[after] != ' ' && FScope[after] != '>') {
                from = at + 1; // a longer tag name: not an item
                continue;
            }
            const size_t end = FScope.find(FClose, after);
            if (end == std::string_view::npos)
                return false; // not closed: no further items
            element = FScope.substr(at, end - at);
            from = end + FClose.size();
            return true;
        }
    }

    void ReadItem(std::string_view element) {
        const std::string name = ItemName(element);
        const std::string text(element);
        if (TCollection* items = FGroup.Items())
            ReadCollectionItem(*items, name, text);
        else if (TXCustomObjectList* list = FGroup.ObjectList(); list && list->OwnsObjects())
            ReadListItem(*list, name, text);
    }

    void ReadCollectionItem(TCollection& items, const std::string& name, const std::string& text) {
        XClasses::TXPendingObject item(items.Add());
        static_cast<TCollectionItem*>(item.Get())->SetDisplayName(name);
        // Only the item itself can stay in its collection; anything else
        // the hook answers drops it (the holder frees it, which takes it
        // out of the collection).
        if (FGroup.ReadItemText(item.Get(), text) == item.Get())
            item.Release();
    }

    void ReadListItem(TXCustomObjectList& list, const std::string& name, const std::string& text) {
        XClasses::TXPendingObject object(NewListItem(list, text));
        if (!object.Get())
            return;
        TObject* kept = FGroup.ReadItemText(object.Get(), text);
        if (!kept)
            return;
        XClasses::TXPendingObject result(kept == object.Get() ? object.Release() : kept);
        if (auto* nameable = dynamic_cast<IXNameable*>(result.Get()))
            nameable->SetName(name);
        AppendToList(list, result);
    }

    // A new object for an item of list, not yet in it: of the class its
    // element "class" names, or the list's default element; null when the
    // class is unknown, not registered or not accepted.
    TObject* NewListItem(TXCustomObjectList& list, const std::string& text) const {
        const std::string className = Trimmed(DecodeXmlCharRefs(TagElementText(text, "class")));
        if (!className.empty())
            return CreateAccepted(FindClass(className));
        if (auto* sorted = dynamic_cast<XClasses::TXObjectList*>(&list))
            return CreateAccepted(sorted->ItemClass());
        // Any other list makes its default element itself and appends it;
        // it is taken out again until it has been read.
        TObject* made = list.AddNew();
        return made ? list.Extract(made) : nullptr;
    }

    // Only registered classes that descend from what the group accepts are
    // made: the class name comes from the input.
    TObject* CreateAccepted(TClass cls) const {
        if (!cls || !IsClassRegistered(cls) || !cls->InheritsFrom(FGroup.AcceptedItemClass()))
            return nullptr;
        return CreateInstance(cls);
    }

    TXTagFilerGroup& FGroup;
    std::string_view FScope;
    std::string FOpen;
    std::string FClose;
};

} // namespace

// --- Tag helpers ---------------------------------------------------------------

std::string TagElementText(std::string_view text, std::string_view name, size_t start) {
    const std::string open = Concat({"<", name, ">"});
    const size_t at = text.find(open, start);
    if (at == std::string_view::npos)
        return {};
    const size_t from = at + open.size();
    const size_t to = text.find(Concat({"</", name, ">"}), from);
    if (to == std::string_view::npos)
        return {};
    return std::string(text.substr(from, to - from));
}

std::string MakeTagElement(std::string_view name, std::string_view text) {
    return Concat({"<", name, ">", XTagLineBreak, text, XTagLineBreak, "</", name, ">"});
}

std::string MakeNamedTagElement(std::string_view name, std::string_view itemName,
                                std::string_view text) {
    return Concat({"<", name, " ", NameAttribute, EncodeAttribute(itemName), "\">", XTagLineBreak,
                   text, XTagLineBreak, "</", name, ">"});
}

std::string DecodeXmlCharRefs(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        bool replaced = false;
        if (text[i] == '&')
            for (const auto& [ref, c] : CharRefs)
                if (text.substr(i, ref.size()) == ref) {
                    result += c;
                    i += ref.size();
                    replaced = true;
                    break;
                }
        if (!replaced)
            result += text[i++];
    }
    return result;
}

// --- TXTextFiler -------------------------------------------------------------

std::string TXTextFiler::ReadStreamText(TStream& stream) {
    const int64_t size = stream.GetSize();
    if (size > XTextFilerMaxSize)
        throw EReadError("The text is too large to be read");
    std::string bytes(static_cast<size_t>(size), '\0');
    stream.SetPosition(0);
    if (size > 0)
        stream.ReadBuffer(bytes.data(), static_cast<int32_t>(size));
    return AnsiToUtf8(bytes);
}

bool TXTextFiler::LoadFromText(const std::string&) {
    return RunFilerOperation(XFilerErrorRead, [] { return false; });
}

bool TXTextFiler::LoadFromText2(const std::string&) {
    return RunFilerOperation(XFilerErrorRead, [] { return false; });
}

bool TXTextFiler::LoadFormat1(TStream& stream) {
    return RunFilerOperation(XFilerErrorRead, [&] { return LoadFromText(ReadStreamText(stream)); });
}

bool TXTextFiler::LoadFormat2(TStream& stream) {
    return RunFilerOperation(XFilerErrorRead,
                             [&] { return LoadFromText2(ReadStreamText(stream)); });
}

bool TXTextFiler::SaveToText(std::string& text) {
    return RunFilerOperation(XFilerErrorWrite, [&] {
        std::string result;
        for (const auto& group : Groups()) {
            std::string part;
            if (!group->GroupText1(part))
                return false;
            result += part;
        }
        text = std::move(result);
        return true;
    });
}

bool TXTextFiler::SaveToBytes(std::string& bytes) {
    return RunFilerOperation(XFilerErrorWrite, [&] {
        std::string result;
        for (const auto& group : Groups()) {
            std::string part;
            if (!group->GroupText2(part))
                return false;
            result += part;
        }
        bytes = std::move(result);
        return true;
    });
}

bool TXTextFiler::SaveToStream(TStream& stream) {
    return RunFilerOperation(XFilerErrorWrite, [&] {
        std::string text;
        if (!SaveToText(text))
            return false;
        if (text.size() > static_cast<size_t>(INT32_MAX))
            throw EWriteError("The text is too large to be written");
        stream.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
        return true;
    });
}

// --- TXTextFilerGroup --------------------------------------------------------

bool TXTextFilerGroup::GroupText1(std::string& text) {
    text.clear();
    if (!BeforeWriteGroup(true))
        return false;
    std::string result;
    std::string part;
    if (CanWrite(1) && Root()) {
        if (!WriteObjectText(part))
            return false;
        result += FormatObjectText(part);
    }
    const int32_t count = ItemCount();
    for (int32_t i = 0; i < count; ++i) {
        TObject* item = Item(i);
        if (!WriteItemText(item, part))
            return false;
        result += FormatItemText(item, part);
    }
    text = std::move(result);
    return true;
}

// --- TXTagFilerGroup ---------------------------------------------------------

bool TXTagFilerGroup::GroupText1(std::string& text) {
    std::string inner;
    if (!TXTextFilerGroup::GroupText1(inner))
        return false;
    text = Name().empty() ? std::move(inner) : MakeTagElement(Name(), inner);
    text += XTagLineBreak;
    return true;
}

std::string TXTagFilerGroup::FormatObjectText(const std::string& text) {
    if (FObjectTag.empty())
        return text;
    return Concat({MakeTagElement(FObjectTag, text), XTagLineBreak});
}

std::string TXTagFilerGroup::FormatItemText(TObject* item, const std::string& text) {
    if (FItemTag.empty())
        return text;
    std::string name;
    const std::string element = NameOfItem(item, name) ? MakeNamedTagElement(FItemTag, name, text)
                                                       : MakeTagElement(FItemTag, text);
    return Concat({element, XTagLineBreak});
}

// --- TXTagFiler --------------------------------------------------------------

bool TXTagFiler::LoadFromText(const std::string& text) {
    return RunFilerOperation(XFilerErrorRead, [&] {
        if (!FRootTag.empty() && text.find(FRootTag) == std::string::npos)
            return false;
        for (const auto& entry : Groups()) {
            auto* group = dynamic_cast<TXTagFilerGroup*>(entry.get());
            if (!group)
                continue;
            const std::string scope =
                group->Name().empty() ? text : TagElementText(text, group->Name());
            if (group->Root() && !group->ObjectTag().empty() &&
                !group->ReadObjectText(TagElementText(scope, group->ObjectTag())))
                return false;
            if (group->Collection() && !group->Name().empty() && !group->ItemTag().empty())
                TXTagItemReader(*group, scope).Run();
        }
        return true;
    });
}

bool TXTagFiler::SaveToText(std::string& text) {
    return RunFilerOperation(XFilerErrorWrite, [&] {
        std::string inner;
        if (!TXTextFiler::SaveToText(inner))
            return false;
        text = FRootTag.empty() ? std::move(inner) : MakeTagElement(FRootTag, inner);
        return true;
    });
}
