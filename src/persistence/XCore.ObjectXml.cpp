/*
 * Converts an object's published properties to and from the object XML document: an "objects"
 * element holding one "o" element, whose "p" children carry values as text, whose nested "o"
 * children carry object properties and whose "i" children carry collection items or typed
 * object-list entries. Writing builds the whole pugixml document in memory with TDocumentWriter.
 * It is then saved through a writer that turns each CR into a character reference, into a string
 * or in 64 KiB blocks into a stream. Reading parses a buffer in place, refuses any document
 * without a single "objects" root, and lets TDocumentReader apply each element to the property of
 * its name. PropertyToText and SetPropertyFromText hold the per-kind text rules that both
 * directions share.
 */
#include "XCore.ObjectXml.h"

#include "Platform.ClassRegistry.h"
#include "Platform.CodePage.h"
#include "Platform.Collections.h"
#include "Platform.Components.h"
#include "Platform.StringList.h"
#include "XCore.Collections.h"
#include "XCore.Locale.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// Element and attribute names of the format; reader and writer compare against these same strings,
// so renaming one changes the file format and stops older files from loading.
constexpr const char* SObjects = "objects";
constexpr const char* SObject = "o";
constexpr const char* SProperty = "p";
constexpr const char* SItem = "i";
constexpr const char* SName = "name";
constexpr const char* SType = "type";
constexpr const char* SIndent = "  ";

// --- Text helpers -------------------------------------------------------------

[[nodiscard]] std::string_view TrimBlanks(std::string_view text) {
    // Only these four characters count as blanks; other whitespace such as a form feed stays and
    // makes a number invalid.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A decimal integer; anything that is not one (or does not fit 64 bits)
// reads as 0, as the settings file's tolerance rule wants.
[[nodiscard]] int64_t ParseInteger(std::string_view text) {
    text = TrimBlanks(text);
    // from_chars accepts no plus sign, so one leading '+' is dropped first: "+42" reads as 42,
    // while "+-42" keeps its '+' and reads as 0.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-')
        text.remove_prefix(1);
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // Trailing junk also makes the text invalid: "12ab" stops parsing at 'a', so ptr is not end
    // and the result is 0 rather than 12.
    if (result.ec != std::errc() || result.ptr != end)
        return 0;
    return value;
}

template <class T> [[nodiscard]] std::string DecimalText(T value) {
    // 24 bytes hold any 64-bit integer in decimal (at most 20 characters with the sign), so
    // to_chars cannot run out of room here.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

[[nodiscard]] std::string EncodeUtf8(uint32_t code) {
    std::string out;
    AppendUtf8(out, code);
    return out;
}

// The first code point of UTF-8 text, or -1 when the text is empty or does
// not start with a well-formed sequence.
[[nodiscard]] int64_t FirstCodePoint(std::string_view text) {
    if (text.empty())
        return -1;
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    int length = 0;
    uint32_t code = 0;
    // ASCII needs no continuation bytes; the lead byte is the code point itself.
    if (lead < 0x80)
        return lead;
    // The lead byte's high bits give the sequence length and its low bits the first payload bits:
    // 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
    } else {
        return -1;
    }
    // A sequence cut short by the end of the text is not well-formed, so it gives -1 instead of
    // reading past the text.
    if (text.size() < static_cast<size_t>(length))
        return -1;
    for (int i = 1; i < length; ++i) {
        if ((byte(static_cast<size_t>(i)) & 0xC0) != 0x80)
            return -1;
        code = (code << 6) | (byte(static_cast<size_t>(i)) & 0x3F);
    }
    return code;
}

// --- Property lists -------------------------------------------------------------

// A class's property list never changes, so one lookup per class serves
// every object of that class during one document: a collection of many
// items costs one list, not one per item.
class TPropCache {
public:
    // The list is taken from the first object met of each class and then reused for every later
    // object of that class; the returned reference stays valid while the cache lives, since
    // unordered_map does not move its elements on insertion.
    [[nodiscard]] const TPropList& Of(const TObject* object) {
        const TClass cls = object->ClassType();
        auto found = FLists.find(cls);
        if (found == FLists.end())
            found = FLists.emplace(cls, GetPropList(object)).first;
        return found->second;
    }

private:
    std::unordered_map<TClass, TPropList> FLists;
};

// The object behind an interface property, or null.
[[nodiscard]] TObject* ObjectBehind(const TIntf<IInterface>& intf) {
    return intf ? dynamic_cast<TObject*>(intf.Get()) : nullptr;
}

// --- Writing --------------------------------------------------------------------

// Receives the saved document. pugixml leaves a CR in text as it is, and
// every XML reader turns raw line ends into LF; the character reference
// keeps the CR. Markup written by pugixml never holds a raw CR (attribute
// values already get references), so every CR met here is text.
class TEscapingXmlWriter : public pugi::xml_writer {
public:
    // pugixml may hand over a document in pieces, so each piece is scanned on its own: "a\r\nb"
    // goes out as "a", "&#13;", "\nb".
    void write(const void* data, size_t size) override {
        const char* from = static_cast<const char*>(data);
        const char* const end = from + size;
        while (from != end) {
            const auto* cr =
                static_cast<const char*>(std::memchr(from, '\r', static_cast<size_t>(end - from)));
            if (cr == nullptr) {
                Put(from, static_cast<size_t>(end - from));
                return;
            }
            Put(from, static_cast<size_t>(cr - from));
            Put("&#13;", 5);
            from = cr + 1;
        }
    }

protected:
    virtual void Put(const char* data, size_t size) = 0;
};

class TStringXmlWriter : public TEscapingXmlWriter {
public:
    explicit TStringXmlWriter(std::string& out) : FOut(out) {}

protected:
    void Put(const char* data, size_t size) override { FOut.append(data, size); }

private:
    std::string& FOut;
};

// Hands the document to a stream in blocks, so that no copy of the whole
// text is made on the way.
class TStreamXmlWriter : public TEscapingXmlWriter {
public:
    explicit TStreamXmlWriter(TStream& stream) : FStream(stream) { FBlock.reserve(BlockSize); }

    // Writes what is still buffered; call once the document is saved.
    void Flush() {
        if (!FBlock.empty())
            FStream.WriteBuffer(FBlock.data(), static_cast<int32_t>(FBlock.size()));
        FBlock.clear();
    }

protected:
    void Put(const char* data, size_t size) override {
        // Whatever is buffered goes out first so the bytes keep their order: with 60000 bytes
        // buffered and 10000 arriving, the 60000 are written and the 10000 start a new block.
        if (FBlock.size() + size > BlockSize)
            Flush();
        // A piece at least as large as a block goes straight to the stream, since buffering it
        // would only copy it again.
        if (size >= BlockSize) {
            FStream.WriteBuffer(data, static_cast<int32_t>(size));
            return;
        }
        FBlock.append(data, size);
    }

private:
    static constexpr size_t BlockSize = 65536;
    TStream& FStream;
    std::string FBlock;
};

class TDocumentWriter {
public:
    // The object stays on FPath while its properties and items are written, which lets WriteNested
    // and WriteItems spot an object that contains itself.
    void WriteObject(pugi::xml_node node, const TObject* object) {
        FPath.push_back(object);
        for (const TPropInfo* prop : FProps.Of(object))
            if (IsStreamedKind(prop->Kind))
                WriteProperty(node, object, prop);
        WriteItems(node, object);
        FPath.pop_back();
    }

private:
    void WriteProperty(pugi::xml_node node, const TObject* object, const TPropInfo* prop) {
        // Properties not marked as stored (such as TXIni's DocType while it is empty) are left out
        // entirely, so on load they keep whatever value the object already has.
        if (!IsStoredProp(object, prop))
            return;
        if (prop->Kind == TTypeKind::tkClass) {
            const TObject* child = GetObjectProp(object, prop);
            // A string list is written as one value holding its text, and SetPropertyFromText's
            // tkClass case reads it back the same way; a null object property writes nothing.
            if (const auto* strings = dynamic_cast<const TStrings*>(child))
                AddText(node, prop->Name, strings->Text());
            else if (child != nullptr)
                WriteNested(node, prop->Name, child);
            return;
        }
        if (prop->Kind == TTypeKind::tkInterface) {
            const TIntf<IInterface> intf = GetInterfaceProp(object, prop);
            if (const TObject* child = ObjectBehind(intf))
                WriteNested(node, prop->Name, child);
            return;
        }
        // A string's text is its value: read once, it tells its default
        // (empty) itself.
        if (IsStringKind(prop->Kind)) {
            FText = GetStrProp(object, prop);
            if (!FText.empty())
                AddText(node, prop->Name, FText);
            return;
        }
        // Values equal to the property's declared default are omitted to keep the file small;
        // properties that declare no default are written each time.
        if (IsDefaultPropValue(object, prop))
            return;
        // Kinds PropertyToText does not handle return false and produce no element.
        if (PropertyToText(object, prop, FText))
            AddText(node, prop->Name, FText);
    }

    static void AddText(pugi::xml_node node, const char* name, const std::string& text) {
        pugi::xml_node element = node.append_child(SProperty);
        element.append_attribute(SName).set_value(name);
        element.text().set(text.c_str(), text.size());
    }

    void WriteNested(pugi::xml_node node, const char* name, const TObject* child) {
        // A cycle would nest without end; the object is written where it
        // first appears.
        if (std::find(FPath.begin(), FPath.end(), child) != FPath.end())
            return;
        pugi::xml_node element = node.append_child(SObject);
        element.append_attribute(SName).set_value(name);
        WriteObject(element, child);
    }

    void WriteItems(pugi::xml_node node, const TObject* object) {
        if (const auto* collection = dynamic_cast<const TCollection*>(object)) {
            for (int i = 0; i < collection->Count(); ++i) {
                const TCollectionItem* item = collection->Items(i);
                pugi::xml_node element = node.append_child(SItem);
                // Each item's display name is stored beside its properties, and FillCollection
                // sets it again before applying them.
                const std::string name = item->GetDisplayName();
                element.append_attribute(SName).set_value(name.c_str(), name.size());
                WriteObject(element, item);
            }
        } else if (const auto* list = dynamic_cast<const TXCustomObjectList*>(object)) {
            for (const TObject* entry : *list) {
                // Null entries and entries already being written are skipped; every other entry
                // records its class name so FillObjectList can create it again.
                if (entry == nullptr || std::find(FPath.begin(), FPath.end(), entry) != FPath.end())
                    continue;
                pugi::xml_node element = node.append_child(SItem);
                element.append_attribute(SType).set_value(entry->ClassType()->Name);
                WriteObject(element, entry);
            }
        }
    }

    TPropCache FProps;
    std::vector<const TObject*> FPath; // the objects being written, outermost first
    std::string FText;                 // reused for every property's text
};

// --- Reading --------------------------------------------------------------------

[[nodiscard]] bool IsNamed(pugi::xml_node node, const char* name) {
    return std::strcmp(node.name(), name) == 0;
}

class TDocumentReader {
public:
    // An unknown or null object is skipped whole. Elements whose name attribute matches no
    // property are ignored, so settings files from other versions of the class still load, and one
    // property's exception stops only that property.
    void Apply(pugi::xml_node element, TObject* object, int depth) {
        if (object == nullptr)
            return;
        const TPropList& props = FProps.Of(object);
        for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
            // Items are handled after all properties in ApplyItems, so a collection's own
            // properties are set before it is refilled.
            if (child.type() != pugi::node_element || IsNamed(child, SItem))
                continue;
            const TPropInfo* prop = props.Find(child.attribute(SName).value());
            if (prop == nullptr)
                continue;
            try {
                ApplyProperty(child, object, prop, depth);
            } catch (const std::exception&) {
                // One bad value costs that property only.
            }
        }
        ApplyItems(element, object, depth);
    }

private:
    void ApplyProperty(pugi::xml_node child, TObject* object, const TPropInfo* prop, int depth) {
        if (IsNamed(child, SObject)) {
            // Nesting beyond XObjectXmlMaxDepth is dropped without an error, which bounds the
            // recursion a deep document can cause.
            if (depth + 1 > XObjectXmlMaxDepth)
                return;
            if (prop->Kind == TTypeKind::tkClass) {
                Apply(child, GetObjectProp(object, prop), depth + 1);
            } else if (prop->Kind == TTypeKind::tkInterface) {
                // The interface reference is held in a local so the object behind it stays alive
                // while Apply works on the raw pointer.
                const TIntf<IInterface> intf = GetInterfaceProp(object, prop); // held while applied
                Apply(child, ObjectBehind(intf), depth + 1);
            }
            return;
        }
        // Characters and the kinds the writer never writes take nothing from
        // a document, nor do interfaces.
        if (!IsStreamedKind(prop->Kind) || prop->Kind == TTypeKind::tkInterface)
            return;
        SetPropertyFromText(object, prop, child.text().get());
    }

    void ApplyItems(pugi::xml_node element, TObject* object, int depth) {
        if (auto* collection = dynamic_cast<TCollection*>(object)) {
            // BeginUpdate and EndUpdate are paired even when filling throws, so the collection is
            // never left in update state; the exception then leaves Apply to its caller.
            collection->BeginUpdate();
            try {
                FillCollection(element, collection, depth);
            } catch (...) {
                collection->EndUpdate();
                throw;
            }
            collection->EndUpdate();
        } else if (auto* list = dynamic_cast<TXCustomObjectList*>(object)) {
            if (list->OwnsObjects())
                FillObjectList(element, list, depth);
        }
    }

    void FillCollection(pugi::xml_node element, TCollection* collection, int depth) {
        // The stored items replace the current ones: an "objects" document with no "i" elements
        // leaves the collection empty.
        collection->Clear();
        for (pugi::xml_node child = element.child(SItem); child;
             child = child.next_sibling(SItem)) {
            TCollectionItem* item = collection->Add();
            item->SetDisplayName(child.attribute(SName).value());
            // An item past the depth limit is still added and named; it just keeps its default
            // properties.
            if (depth + 1 <= XObjectXmlMaxDepth)
                Apply(child, item, depth + 1);
        }
    }

    void FillObjectList(pugi::xml_node element, TXCustomObjectList* list, int depth) {
        // The list is not cleared first, so the entries read are added after those it already
        // holds; only an owning list is filled, since the created objects must be freed by
        // someone.
        for (pugi::xml_node child = element.child(SItem); child;
             child = child.next_sibling(SItem)) {
            const TClass cls = FindClass(child.attribute(SType).value());
            // A class name not registered for FindClass skips that entry rather than failing the
            // load.
            if (cls == nullptr)
                continue;
            // The unique_ptr frees the new object if Add throws; ownership passes to the list only
            // after Add returned.
            std::unique_ptr<TObject> entry(CreateInstance(cls));
            list->Add(entry.get());
            TObject* added = entry.release(); // the list owns it now
            if (depth + 1 <= XObjectXmlMaxDepth)
                Apply(child, added, depth + 1);
        }
    }

    TPropCache FProps;
};

// --- Streams --------------------------------------------------------------------

[[nodiscard]] std::string ReadRest(TStream& stream) {
    constexpr int32_t BlockSize = 65536;
    std::string bytes;
    for (;;) {
        const size_t used = bytes.size();
        // The string grows by one block per read and is cut back to what Read actually returned,
        // so a stream of unknown length is read whole; a result of zero or less ends the loop.
        bytes.resize(used + BlockSize);
        const int32_t got = stream.Read(bytes.data() + used, BlockSize);
        bytes.resize(used + static_cast<size_t>(std::max(got, 0)));
        if (got <= 0)
            return bytes;
    }
}

} // namespace

// --- Property values as text -------------------------------------------------------

bool PropertyToText(const TObject* object, const TPropInfo* prop, std::string& text) {
    switch (prop->Kind) {
    case TTypeKind::tkInteger:
        // The ordinal is narrowed to 32 bits here, matching the tkInteger properties, which hold
        // at most 32 bits.
        text = DecimalText(static_cast<int32_t>(GetOrdProp(object, prop)));
        return true;
    case TTypeKind::tkChar:
        // A one-byte character is stored as its ANSI code page value, converted to UTF-8 for the
        // document.
        text = AnsiToUtf8(std::string(1, static_cast<char>(GetOrdProp(object, prop))));
        return true;
    case TTypeKind::tkWChar:
        text = EncodeUtf8(static_cast<uint32_t>(GetOrdProp(object, prop)));
        return true;
    case TTypeKind::tkEnumeration:
        text = GetEnumProp(object, prop);
        return true;
    case TTypeKind::tkFloat:
        text = FloatToStrInvariant(GetFloatProp(object, prop));
        return true;
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
    case TTypeKind::tkUString:
    case TTypeKind::tkWString:
        text = GetStrProp(object, prop);
        return true;
    case TTypeKind::tkSet:
        text = GetSetProp(object, prop, true);
        return true;
    case TTypeKind::tkVariant:
        text = GetVariantProp(object, prop).AsString();
        return true;
    case TTypeKind::tkInt64:
        text = DecimalText(GetInt64Prop(object, prop));
        return true;
    default:
        return false;
    }
}

// Checks the parsed value against the range of the property's ordinal type: for otUByte, 255 fits
// and 300 does not. An ordinal type not listed gives false.
bool IntegerFits(const TPropInfo* prop, int64_t value) noexcept {
    const auto within = [value](int64_t low, int64_t high) {
        return value >= low && value <= high;
    };
    switch (prop->OrdType) {
    case TOrdType::otSByte:
        return within(INT8_MIN, INT8_MAX);
    case TOrdType::otUByte:
        return within(0, UINT8_MAX);
    case TOrdType::otSWord:
        return within(INT16_MIN, INT16_MAX);
    case TOrdType::otUWord:
        return within(0, UINT16_MAX);
    case TOrdType::otSLong:
        return within(INT32_MIN, INT32_MAX);
    case TOrdType::otULong:
        return within(INT32_MIN, UINT32_MAX);
    }
    return false;
}

void SetPropertyFromText(TObject* object, const TPropInfo* prop, std::string_view text) {
    switch (prop->Kind) {
    case TTypeKind::tkInteger: {
        // A number the property cannot hold is invalid text, like any
        // other: it must not wrap around into a value nobody wrote.
        const int64_t value = ParseInteger(text);
        // A value out of range becomes 0: "300" for an otUByte property stores 0, not 44.
        SetOrdProp(object, prop, IntegerFits(prop, value) ? value : 0);
        break;
    }
    case TTypeKind::tkChar:
        // Text that converts to nothing leaves the character unchanged; otherwise only its first
        // ANSI byte is used.
        if (const std::string ansi = Utf8ToAnsi(text); !ansi.empty())
            SetOrdProp(object, prop, static_cast<unsigned char>(ansi[0]));
        break;
    case TTypeKind::tkWChar:
        // Only code points that fit 16 bits are stored; empty or malformed text and code points
        // above 0xFFFF leave the property unchanged.
        if (const int64_t code = FirstCodePoint(text); code >= 0 && code <= 0xFFFF)
            SetOrdProp(object, prop, code);
        break;
    case TTypeKind::tkEnumeration:
        SetEnumProp(object, prop, TrimBlanks(text));
        break;
    case TTypeKind::tkFloat: {
        double value = 0;
        // Unparseable text and infinities or NaN both store 0, the same rule that applies to
        // integers.
        if (!StrToFloatInvariant(text, value) || !std::isfinite(value))
            value = 0;
        SetFloatProp(object, prop, value);
        break;
    }
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
    case TTypeKind::tkUString:
    case TTypeKind::tkWString:
        SetStrProp(object, prop, text);
        break;
    case TTypeKind::tkSet:
        SetSetProp(object, prop, text);
        break;
    case TTypeKind::tkVariant:
        SetVariantProp(object, prop, TVariant(text));
        break;
    case TTypeKind::tkInt64:
        SetInt64Prop(object, prop, ParseInteger(text));
        break;
    case TTypeKind::tkClass:
        if (auto* strings = dynamic_cast<TStrings*>(GetObjectProp(object, prop)))
            strings->SetText(text);
        break;
    default:
        break;
    }
}

// --- Documents ---------------------------------------------------------------------

namespace {

// The document of object, complete in memory: every property has been read
// before a byte of text is written anywhere.
void BuildDocument(pugi::xml_document& document, const TObject* object) {
    // The declaration is added explicitly so that the saved text starts with version and UTF-8
    // encoding.
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
    pugi::xml_node root = document.append_child(SObjects).append_child(SObject);
    // Only components have names; any other object gets a root element without a name attribute,
    // and a null object gets an empty one.
    if (const auto* component = dynamic_cast<const TComponent*>(object)) {
        const std::string& name = component->Name();
        root.append_attribute(SName).set_value(name.c_str(), name.size());
    }
    if (object != nullptr)
        TDocumentWriter().WriteObject(root, object);
}

// A well-formed document has one element at its top, and beside it only a
// declaration, comments, processing instructions and a document type:
// text or a second element after the root is junk that makes the whole
// document invalid, as any other XML error does.
void CheckSingleRoot(const pugi::xml_document& document) {
    int elements = 0;
    // Every top-level node is checked, not only the first two, so junk after the root is caught
    // wherever it stands.
    for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling()) {
        switch (node.type()) {
        case pugi::node_element:
            if (++elements > 1)
                throw EXObjectXmlError("Invalid XML document: more than one root element");
            break;
        case pugi::node_declaration:
        case pugi::node_comment:
        case pugi::node_pi:
        case pugi::node_doctype:
            break;
        default:
            throw EXObjectXmlError("Invalid XML document: text outside the root element");
        }
    }
}

void SaveDocument(const pugi::xml_document& document, pugi::xml_writer& writer, bool indent) {
    document.save(writer, SIndent, indent ? pugi::format_indent : pugi::format_raw,
                  pugi::encoding_utf8);
}

} // namespace

std::string ObjectToXMLText(const TObject* object, bool indent) {
    pugi::xml_document document;
    BuildDocument(document, object);
    std::string text;
    TStringXmlWriter writer(text);
    SaveDocument(document, writer, indent);
    return text;
}

void WriteObjectXML(const TObject* object, TStream& stream, bool indent) {
    pugi::xml_document document;
    BuildDocument(document, object);
    TStreamXmlWriter writer(stream);
    SaveDocument(document, writer, indent);
    writer.Flush();
}

void XMLBufferToObject(TObject* object, char* buffer, size_t size) {
    // An empty buffer changes nothing and raises nothing, so an empty settings file loads as a
    // no-op.
    if (size == 0)
        return;
    pugi::xml_document document;
    // Parsed as a fragment, which keeps what stands beside the document
    // element, so that the check below can refuse it (pugixml otherwise
    // drops text after the root and takes a second root silently).
    const pugi::xml_parse_result parsed = document.load_buffer_inplace(
        buffer, size, pugi::parse_default | pugi::parse_declaration | pugi::parse_fragment,
        pugi::encoding_auto);
    // A parse error raises EXObjectXmlError with pugixml's description and the byte offset where
    // parsing stopped.
    if (!parsed)
        throw EXObjectXmlError(std::string("Invalid XML document: ") + parsed.description() +
                               " at offset " + DecimalText(parsed.offset));
    CheckSingleRoot(document);
    const pugi::xml_node objects = document.document_element();
    if (!IsNamed(objects, SObjects))
        throw EXObjectXmlError("The document element is not \"objects\"");
    // Only the first "o" child of "objects" is applied; any further objects in the document are
    // ignored.
    const pugi::xml_node root = objects.child(SObject);
    if (!root)
        throw EXObjectXmlError("The document holds no object");
    TDocumentReader().Apply(root, object, 0);
}

void XMLTextToObject(TObject* object, std::string_view text) {
    // load_buffer_inplace writes into the buffer it parses, so the caller's text is copied first.
    std::string buffer(text);
    XMLBufferToObject(object, buffer.data(), buffer.size());
}

void ReadObjectXML(TObject* object, TStream& stream) {
    // The whole rest of the stream is read into memory first, because the in-place parser needs
    // one contiguous buffer.
    std::string buffer = ReadRest(stream);
    XMLBufferToObject(object, buffer.data(), buffer.size());
}
