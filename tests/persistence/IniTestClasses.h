#pragma once
// Settings classes of the settings-file tests: one with a published
// property of every kind the object document knows (and some it never
// writes), and one shaped like the shredder's settings.

#include "Platform.ClassRegistry.h"
#include "Platform.DateTime.h"
#include "Platform.StringList.h"
#include "Platform.TypInfo.h"
#include "XCore.Classes.h"
#include "XCore.Collections.h"
#include "XCore.Ini.h"

#include <pugixml.hpp>
#include <zlib.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

enum class TTestMode { tmFirst, tmSecond, tmThird };
X_ENUM(TTestMode, "tmFirst", "tmSecond", "tmThird");

// A nested object.
class TTestFont : public TPersistent {
    X_CLASS(TTestFont, TPersistent)
    X_PUBLISHED_BEGIN
    X_PROPERTY_FIELD(std::string, Face, Face)
    X_PROPERTY_FIELD(int32_t, Size, Size, X_DEFAULT(8))
    X_PUBLISHED_END
public:
    std::string Face;
    int32_t Size = 8;
};

// A collection item.
class TTestItem : public TXCollectionItem {
    X_CLASS(TTestItem, TXCollectionItem)
    X_PUBLISHED_BEGIN
    X_PROPERTY_FIELD(int32_t, Value, Value)
    X_PROPERTY_FIELD(std::string, Caption, Caption)
    X_PUBLISHED_END
public:
    using TXCollectionItem::TXCollectionItem;
    int32_t Value = 0;
    std::string Caption;
};

// Entries of an object list, created by class name.
class TTestShape : public TXObject {
    X_CLASS(TTestShape, TXObject)
};

class TTestCircle : public TTestShape {
    X_CLASS(TTestCircle, TTestShape)
    X_PUBLISHED_BEGIN
    X_PROPERTY_FIELD(double, Radius, Radius)
    X_PUBLISHED_END
public:
    double Radius = 0;
};

class TTestSquare : public TTestShape {
    X_CLASS(TTestSquare, TTestShape)
    X_PUBLISHED_BEGIN
    X_PROPERTY_FIELD(int32_t, Side, Side)
    X_PUBLISHED_END
public:
    int32_t Side = 0;
};

// The object behind an interface property (not counted: the settings own it).
class TTestPart : public TXManagedObject {
    X_CLASS(TTestPart, TXManagedObject)
    X_PUBLISHED_BEGIN
    X_PROPERTY_FIELD(int32_t, Weight, Weight)
    X_PUBLISHED_END
public:
    int32_t Weight = 0;
};

struct TTestRecord {
    int32_t A = 0;
};

// Every kind, in this declaration order.
class TAllKindsIni : public TXIni {
    X_CLASS(TAllKindsIni, TXIni)
    X_PUBLISHED_BEGIN
    X_PROPERTY_FIELD(int32_t, Count, Count)
    X_PROPERTY_FIELD(int32_t, Limit, Limit, X_DEFAULT(5))
    X_PROPERTY_FIELD(TTestMode, Mode, Mode, X_DEFAULT(TTestMode::tmFirst))
    X_PROPERTY_FIELD(bool, Active, Active, X_DEFAULT(false))
    X_PROPERTY_FIELD(double, Ratio, Ratio)
    X_PROPERTY_FIELD(TDateTime, Stamp, Stamp)
    X_PROPERTY_FIELD(std::string, Title, Title)
    X_PROPERTY_FIELD(ShortString, Short, Short)
    X_PROPERTY_FIELD(AnsiString, Ansi, Ansi)
    X_PROPERTY_FIELD(WideString, Wide, Wide)
    X_PROPERTY_FIELD(TSet<TTestMode>, Modes, Modes, X_DEFAULT(TSet<TTestMode>{}))
    X_PROPERTY_FIELD(TVariant, Extra, Extra)
    X_PROPERTY_FIELD(int64_t, Big, Big)
    X_PROPERTY_READ(TStringList*, Lines, GetLines)
    X_PROPERTY_READ(TTestFont*, Font, GetFont)
    X_PROPERTY_READ(TXCollection<TTestItem>*, Items, GetItems)
    X_PROPERTY_READ(TXObjectList<TTestShape>*, Shapes, GetShapes)
    X_PROPERTY_READ(TIntf<IInterface>, Part, GetPart)
    X_PROPERTY_FIELD(char, Letter, Letter)
    X_PROPERTY_FIELD(TNotifyEvent, OnChange, OnChange)
    X_PROPERTY_FIELD(TTestRecord, Record, Record)
    X_PROPERTY_FIELD(std::string, Hidden, Hidden, X_STORED(false))
    X_PUBLISHED_END
public:
    using TXIni::TXIni;

    [[nodiscard]] TStringList* GetLines() const { return FLines.get(); }
    [[nodiscard]] TTestFont* GetFont() const { return FFont.get(); }
    [[nodiscard]] TXCollection<TTestItem>* GetItems() const { return FItems.get(); }
    [[nodiscard]] TXObjectList<TTestShape>* GetShapes() const { return FShapes.get(); }
    [[nodiscard]] TIntf<IInterface> GetPart() const { return TIntf<IInterface>(FPart.get()); }
    [[nodiscard]] TTestPart* PartObject() const { return FPart.get(); }

    int32_t Count = 0;
    int32_t Limit = 5;
    TTestMode Mode = TTestMode::tmFirst;
    bool Active = false;
    double Ratio = 0;
    TDateTime Stamp = 0;
    std::string Title;
    std::string Short;
    std::string Ansi;
    std::u16string Wide;
    TSet<TTestMode> Modes;
    TVariant Extra;
    int64_t Big = 0;
    char Letter = 'x';
    TNotifyEvent OnChange;
    TTestRecord Record;
    std::string Hidden;

    // Counts of the hooks.
    int AfterLoadCalls = 0;
    int BeforeSaveCalls = 0;
    void AfterLoad() override { ++AfterLoadCalls; }
    void BeforeSave() override { ++BeforeSaveCalls; }

private:
    std::unique_ptr<TStringList> FLines = std::make_unique<TStringList>();
    std::unique_ptr<TTestFont> FFont = std::make_unique<TTestFont>();
    std::unique_ptr<TXCollection<TTestItem>> FItems =
        std::make_unique<TXCollection<TTestItem>>(this);
    std::unique_ptr<TXObjectList<TTestShape>> FShapes =
        std::make_unique<TXObjectList<TTestShape>>();
    std::unique_ptr<TTestPart> FPart{XCreate<TTestPart>()};
};

// Shaped like the shredder's settings: a date-time with default 0 and three
// integers without a default, which are therefore always written.
class TTestShredIni : public TXIni {
    X_CLASS(TTestShredIni, TXIni)
    X_PUBLISHED_BEGIN
    X_PROPERTY_FIELD(TDateTime, LastUpdatesDate, LastUpdatesDate)
    X_PROPERTY_FIELD(int32_t, ShredLevel, ShredLevel)
    X_PROPERTY_FIELD(int32_t, MiniLeft, MiniLeft)
    X_PROPERTY_FIELD(int32_t, MiniTop, MiniTop)
    X_PUBLISHED_END
public:
    explicit TTestShredIni(TComponent* owner = nullptr) : TXIni(owner) {}

    TDateTime LastUpdatesDate = 0;
    int32_t ShredLevel = 0;
    int32_t MiniLeft = 640; // a 1280 x 800 screen's centre
    int32_t MiniTop = 400;
};

// The classes an object list's entries are created from.
inline void RegisterTestShapes() {
    RegisterClass<TTestCircle>();
    RegisterClass<TTestSquare>();
}

// --- An independent reader of saved settings ------------------------------

// zlib's own one-shot decompression, growing the buffer until it fits.
inline std::string Inflate(const std::string& compressed) {
    for (uLongf room = 4096 + 8 * static_cast<uLongf>(compressed.size());; room *= 2) {
        std::string out(room, '\0');
        uLongf length = room;
        const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                                  reinterpret_cast<const Bytef*>(compressed.data()),
                                  static_cast<uLong>(compressed.size()));
        if (rc == Z_OK) {
            out.resize(length);
            return out;
        }
        if (rc != Z_BUF_ERROR)
            throw std::runtime_error("not zlib data");
    }
}

// One child element of an object element, as a plain XML reader sees it.
struct TElement {
    std::string Tag;
    std::string Name; // the name attribute ("<none>" when absent)
    std::string Text;
    friend bool operator==(const TElement&, const TElement&) = default;
};

inline void PrintTo(const TElement& e, std::ostream* os) {
    *os << "<" << e.Tag << " name=" << e.Name << ">" << e.Text;
}

inline std::vector<TElement> ChildElements(pugi::xml_node node) {
    std::vector<TElement> out;
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element)
            continue;
        const pugi::xml_attribute name = child.attribute("name");
        out.push_back({child.name(), name ? name.value() : "<none>", child.text().get()});
    }
    return out;
}

// A parsed settings document; Root() is the o element of objects.
class TParsedDocument {
public:
    explicit TParsedDocument(const std::string& xml) {
        const pugi::xml_parse_result result = FDocument.load_buffer(
            xml.data(), xml.size(), pugi::parse_default | pugi::parse_declaration);
        if (!result)
            throw std::runtime_error(std::string("bad XML: ") + result.description());
    }
    [[nodiscard]] pugi::xml_node Objects() const { return FDocument.child("objects"); }
    [[nodiscard]] pugi::xml_node Root() const { return Objects().child("o"); }
    [[nodiscard]] pugi::xml_node Declaration() const { return FDocument.first_child(); }

private:
    pugi::xml_document FDocument;
};
