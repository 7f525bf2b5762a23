#pragma once
// The text filers: a filer whose format is text built from its groups'
// texts, and the tag filer, whose text is a tree of tagged elements.
//
// Tagged text. An element named n is the text between the first "<n>" at
// or after a starting point and the next "</n>" after it, without the tags;
// an absent element has the empty text. Written elements are "<n>", CR LF,
// the text, CR LF, "</n>"; a named item opens with <n name="the name">
// instead.
//
// Reading. A text filer reads the whole stream, from its beginning, as
// bytes in the system's ANSI code page (one character per byte, so nothing
// is lost; Platform.CodePage.h) and hands the text on. The hooks of the
// groups therefore see, for text that came from bytes, one character per
// byte: Utf8ToAnsi gives them the bytes back. Item names, which the writer
// stores in UTF-8, are turned back into their characters.
//
// The tag filer reads, for each tag group in list order: the group's scope
// (the element named by the group's Name, or the whole text for a group
// without a name); the root's object text from the element with the object
// tag in the scope (with a root and an object tag); and the items (with a
// collection, a group name and an item tag): every "<" item tag that is
// followed by a blank or ">" starts one (a longer tag name does not), and
// it runs to the next "</" item tag ">"; the next search starts after it.
// An item without its closing tag ends the reading of items, and an opening
// tag without ">" is read up to the item's end. The name is the value of
// name="..." in the opening tag, empty without one.
//
// Items become: in a collection, a new item with that display name, filled
// by ReadItemText; in an object list that owns its elements, an object of
// the class named by the item's element "class" (XML character references
// decoded) when that class is registered and descends from the group's
// AcceptedItemClass, or, without a "class" element, a new default element
// of the list; other items are skipped. ReadItemText answers the object to
// keep (null: the item is dropped again); a kept object that has a name
// (IXNameable) gets the item's name and is added to the list (a sorted
// XClasses::TXObjectList places it). A list that does not own its elements
// gets none, since nothing would free them.
//
// Writing. A text group's text is its root's object text (with write option
// 1 and a root) followed by each item's text; a tag group wraps the object
// text in its object tag and each item text in its item tag, named by the
// item's display name (collection items) or name (IXNameable objects), each
// followed by CR LF, and the whole in the element named by the group (when
// it has a name), followed by CR LF. The tag filer wraps the whole text in
// its root tag when it has one. Names are written as UTF-8 with the XML
// character references for & < > " so that any name survives.
//
// The object and item texts come from the group hooks WriteObjectText,
// WriteItemText, ReadObjectText and ReadItemText (empty or pass-through
// here); a text a hook writes must not contain the closing tag of its own
// element.

#include "Platform.Streams.h"
#include "XCore.Filer.h"

#include <cstdint>
#include <string>
#include <string_view>

// The largest stream a text filer reads (256 MiB); a larger one fails
// with 44 instead of exhausting memory.
inline constexpr int64_t XTextFilerMaxSize = int64_t{256} << 20;

// The line break of written tag text.
inline constexpr std::string_view XTagLineBreak = "\r\n";

// The text of the element named name that opens at or after start (see the
// unit comment); empty when there is none or it is not closed.
[[nodiscard]] std::string TagElementText(std::string_view text, std::string_view name,
                                         size_t start = 0);
// "<name>" CR LF text CR LF "</name>".
[[nodiscard]] std::string MakeTagElement(std::string_view name, std::string_view text);
// The same, opened as <name name="itemName"> with itemName's & < > "
// written as character references.
[[nodiscard]] std::string MakeNamedTagElement(std::string_view name, std::string_view itemName,
                                              std::string_view text);
// text with the five predefined XML character references (&lt; &gt; &amp;
// &apos; &quot;) replaced by their characters; anything else stays.
[[nodiscard]] std::string DecodeXmlCharRefs(std::string_view text);

// A filer whose format is the concatenated texts of its groups.
//
// LoadFormat1/LoadFormat2 read the stream (see the unit comment) and call
// LoadFromText/LoadFromText2, which a format overrides; here they fail with
// 44, as this filer knows no format of its own (and must not hand the text
// back to LoadFormat1 in a circle). SaveToText concatenates GroupText1 of
// all groups in list order, SaveToBytes GroupText2; SaveToStream writes the
// SaveToText result.
class TXTextFiler : public TXFiler {
    X_CLASS(TXTextFiler, TXFiler)
public:
    [[nodiscard]] bool LoadFromText(const std::string& text) override;
    [[nodiscard]] bool LoadFromText2(const std::string& text) override;
    [[nodiscard]] bool LoadFormat1(TStream& stream) override;
    [[nodiscard]] bool LoadFormat2(TStream& stream) override;
    [[nodiscard]] bool SaveToText(std::string& text) override;
    [[nodiscard]] bool SaveToBytes(std::string& bytes) override;
    [[nodiscard]] bool SaveToStream(TStream& stream) override;

protected:
    // The whole stream as text (one character per byte, see above).
    [[nodiscard]] static std::string ReadStreamText(TStream& stream);
};

// A group of a text filer. GroupText1: BeforeWriteGroup(true); with write
// option 1 and a root, the root's WriteObjectText; then WriteItemText of
// each item of the collection (of any kind); a false hook fails it. The two
// Format hooks let a format frame each text.
class TXTextFilerGroup : public TXFilerGroup {
    X_CLASS(TXTextFilerGroup, TXFilerGroup)
public:
    using TXFilerGroup::TXFilerGroup;

    [[nodiscard]] bool GroupText1(std::string& text) override;

protected:
    [[nodiscard]] virtual std::string FormatObjectText(const std::string& text) { return text; }
    [[nodiscard]] virtual std::string FormatItemText(TObject* item, const std::string& text) {
        (void)item;
        return text;
    }
};

// The tag filer (see the unit comment). RootTag is empty unless a subclass
// or the caller sets it; a load of a text that does not contain it fails
// with 44.
class TXTagFiler : public TXTextFiler {
    X_CLASS(TXTagFiler, TXTextFiler)
public:
    [[nodiscard]] bool LoadFromText(const std::string& text) override;
    [[nodiscard]] bool SaveToText(std::string& text) override;

    [[nodiscard]] const std::string& RootTag() const noexcept { return FRootTag; }
    void SetRootTag(const std::string& value) { FRootTag = value; }

private:
    std::string FRootTag;
};

// A group of the tag filer, with the tags of its root object and items
// (empty unless set; a group without an item tag reads no items, and an
// empty tag writes its texts unframed).
class TXTagFilerGroup : public TXTextFilerGroup {
    X_CLASS(TXTagFilerGroup, TXTextFilerGroup)
public:
    using TXTextFilerGroup::TXTextFilerGroup;

    [[nodiscard]] bool GroupText1(std::string& text) override;

    [[nodiscard]] const std::string& ObjectTag() const noexcept { return FObjectTag; }
    void SetObjectTag(const std::string& value) { FObjectTag = value; }
    [[nodiscard]] const std::string& ItemTag() const noexcept { return FItemTag; }
    void SetItemTag(const std::string& value) { FItemTag = value; }

protected:
    [[nodiscard]] std::string FormatObjectText(const std::string& text) override;
    [[nodiscard]] std::string FormatItemText(TObject* item, const std::string& text) override;

private:
    std::string FObjectTag;
    std::string FItemTag;
};
