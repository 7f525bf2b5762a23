// The settings document: what a settings component writes (which
// properties, in which form and order, compressed or not) and how the three
// input forms, odd documents and bad values are read.
#include "IniTestClasses.h"
#include "PersistenceTestSupport.h"
#include "Platform.Format.h"
#include "Platform.MemoryStreams.h"
#include "XCore.Engine.Aspects.h"
#include "XCore.Errors.h"
#include "XCore.ObjectXml.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <functional>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Saves ini into an in-memory stream and returns its bytes; a failed save marks the test as failed
// but still returns what was written.
std::string Saved(TXCustomIni& ini, bool compress) {
    TBytesStream stream;
    EXPECT_TRUE(ini.SaveToStream(stream, compress));
    return std::string(stream.Bytes());
}

// Loads ini from the given bytes through LoadFromStream and passes its result on.
bool Load(TXCustomIni& ini, const std::string& bytes) {
    TBytesStream stream(bytes);
    return ini.LoadFromStream(stream);
}

// Makes a zlib stream of data with zlib's compress(), the compressed form the loader accepts;
// compressBound gives a buffer large enough for any input, trimmed afterwards to the length
// compress reports.
std::string Deflate(const std::string& data) {
    std::string out(compressBound(static_cast<uLong>(data.size())), '\0');
    uLongf length = static_cast<uLongf>(out.size());
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &length,
                       reinterpret_cast<const Bytef*>(data.data()),
                       static_cast<uLong>(data.size())),
              Z_OK);
    out.resize(length);
    return out;
}

// XMLTextToObject of text into ini; false when it raised.
bool XMLTextToObjectSucceeds(TTestShredIni& ini, const std::string& text) {
    try {
        XMLTextToObject(&ini, text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Wraps inner property elements in the declaration and the objects/o frame of a settings document,
// so a test gives only the elements it cares about.
std::string Document(const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><objects><o name=\"\">" + inner +
           "</o></objects>";
}

// A settings object with a value in every kind.
void Fill(TAllKindsIni& ini) {
    ini.SetDocType("Test");
    ini.SetDocVer(3);
    ini.Count = -7;
    ini.Limit = 6;
    ini.Mode = TTestMode::tmThird;
    ini.Active = true;
    ini.Ratio = 0.5;
    ini.Stamp = 41990.5;
    // UTF-8 text with XML special characters, so writing must escape them and reading must restore
    // them.
    ini.Title = "Caf\xC3\xA9 <&> \"quoted\"";
    ini.Short = "short";
    ini.Ansi = "ansi";
    ini.Wide = u"wide \u2713";
    ini.Modes = {TTestMode::tmFirst, TTestMode::tmThird};
    ini.Extra = TVariant(int64_t{42});
    // Negative and beyond double precision, so only an exact 64-bit path reads it back unchanged.
    ini.Big = -9007199254740993;
    ini.GetLines()->Add("one");
    ini.GetLines()->Add("two");
    ini.GetFont()->Face = "Tahoma";
    ini.GetFont()->Size = 10;
    TTestItem* first = ini.GetItems()->Add();
    first->SetDisplayName("first");
    first->Value = 1;
    first->Caption = "One";
    TTestItem* second = ini.GetItems()->Add();
    second->SetDisplayName("second");
    second->Value = 2;
    // Shapes holds two different classes, so the writer must record each entry's class.
    auto* circle = new TTestCircle;
    circle->Radius = 1.25;
    ini.GetShapes()->Add(circle);
    auto* square = new TTestSquare;
    square->Side = 3;
    ini.GetShapes()->Add(square);
    ini.PartObject()->Weight = 7;
    // Letter and Hidden are set but never written; the read tests expect the target's own values
    // for them afterwards.
    ini.Letter = 'q';
    ini.Hidden = "hidden";
}

// --- Writing ---------------------------------------------------------------------

TEST(IniDocumentWrite, ShredSettingsAtTheirDefaultsWriteTheAlwaysStoredProperties) {
    // A new shred settings object writes only the properties stored even at their defaults, in
    // declaration order, with two-space indenting and a final newline.
    TTestShredIni ini;
    EXPECT_EQ(Saved(ini, false), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<objects>\n"
                                 "  <o name=\"\">\n"
                                 "    <p name=\"DocVer\">0</p>\n"
                                 "    <p name=\"lgID\">9</p>\n"
                                 "    <p name=\"ShredLevel\">0</p>\n"
                                 "    <p name=\"MiniLeft\">640</p>\n"
                                 "    <p name=\"MiniTop\">400</p>\n"
                                 "  </o>\n"
                                 "</objects>\n");
}

// The compressed output is a zlib stream; inflating it gives the same document, with the
// component's name in the o element.
TEST(IniDocumentWrite, CompressedSettingsAreAZlibStreamOfTheDocument) {
    TTestShredIni ini;
    ini.SetName("Settings");
    ini.SetDocType("Shredder");
    ini.SetLgID(0x0407);
    ini.LastUpdatesDate = 41990.5;
    ini.ShredLevel = 2;
    const std::string saved = Saved(ini, true);
    // RFC 1950 header of window bits 15 at the default level.
    ASSERT_GE(saved.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(saved[0]), 0x78);
    EXPECT_EQ(static_cast<unsigned char>(saved[1]), 0x9C);

    const TParsedDocument document(Inflate(saved));
    EXPECT_STREQ(document.Declaration().attribute("version").value(), "1.0");
    EXPECT_STREQ(document.Declaration().attribute("encoding").value(), "UTF-8");
    EXPECT_EQ(ChildElements(document.Objects()), (std::vector<TElement>{{"o", "Settings", ""}}));
    // lgID is written in decimal: 0x0407 = 4*256 + 7 = 1031.
    EXPECT_EQ(ChildElements(document.Root()), (std::vector<TElement>{
                                                  {"p", "DocType", "Shredder"},
                                                  {"p", "DocVer", "0"},
                                                  {"p", "lgID", "1031"},
                                                  {"p", "LastUpdatesDate", "41990.5"},
                                                  {"p", "ShredLevel", "2"},
                                                  {"p", "MiniLeft", "640"},
                                                  {"p", "MiniTop", "400"},
                                              }));
}

TEST(IniDocumentWrite, EveryKindIsWrittenInDeclarationOrderInItsForm) {
    // Fill sets every kind; simple values become p elements and object-valued properties nested o
    // elements, all in declaration order.
    TAllKindsIni ini;
    Fill(ini);
    const TParsedDocument document(Saved(ini, false));
    // Character, event, record and not-stored properties are never written.
    EXPECT_EQ(ChildElements(document.Root()), (std::vector<TElement>{
                                                  {"p", "DocType", "Test"},
                                                  {"p", "DocVer", "3"},
                                                  {"p", "lgID", "9"},
                                                  {"p", "Count", "-7"},
                                                  {"p", "Limit", "6"},
                                                  {"p", "Mode", "tmThird"},
                                                  {"p", "Active", "True"},
                                                  {"p", "Ratio", "0.5"},
                                                  {"p", "Stamp", "41990.5"},
                                                  {"p", "Title", "Caf\xC3\xA9 <&> \"quoted\""},
                                                  {"p", "Short", "short"},
                                                  {"p", "Ansi", "ansi"},
                                                  {"p", "Wide", "wide \xE2\x9C\x93"},
                                                  {"p", "Modes", "[tmFirst,tmThird]"},
                                                  {"p", "Extra", "42"},
                                                  {"p", "Big", "-9007199254740993"},
                                                  {"p", "Lines", "one\r\ntwo\r\n"},
                                                  {"o", "Font", ""},
                                                  {"o", "Items", ""},
                                                  {"o", "Shapes", ""},
                                                  {"o", "Part", ""},
                                              }));
    // Each nested object lists only its own properties, and collection items are i elements named
    // by their display names.
    const pugi::xml_node root = document.Root();
    const pugi::xml_node font = root.find_child_by_attribute("o", "name", "Font");
    EXPECT_EQ(ChildElements(font),
              (std::vector<TElement>{{"p", "Face", "Tahoma"}, {"p", "Size", "10"}}));
    const pugi::xml_node items = root.find_child_by_attribute("o", "name", "Items");
    EXPECT_EQ(ChildElements(items),
              (std::vector<TElement>{{"i", "first", ""}, {"i", "second", ""}}));
    EXPECT_EQ(ChildElements(items.first_child()),
              (std::vector<TElement>{{"p", "Value", "1"}, {"p", "Caption", "One"}}));
    EXPECT_EQ(ChildElements(items.last_child()), (std::vector<TElement>{{"p", "Value", "2"}}));
    const pugi::xml_node shapes = root.find_child_by_attribute("o", "name", "Shapes");
    std::vector<std::string> types;
    // Entries of the mixed object list carry their class in a type attribute and no name
    // attribute, which lets the reader recreate the right class.
    for (pugi::xml_node entry : shapes.children("i")) {
        types.push_back(entry.attribute("type").value());
        EXPECT_FALSE(entry.attribute("name"));
    }
    EXPECT_EQ(types, (std::vector<std::string>{"TTestCircle", "TTestSquare"}));
    EXPECT_EQ(ChildElements(shapes.first_child()),
              (std::vector<TElement>{{"p", "Radius", "1.25"}}));
    const pugi::xml_node part = root.find_child_by_attribute("o", "name", "Part");
    EXPECT_EQ(ChildElements(part), (std::vector<TElement>{{"p", "Weight", "7"}}));
}

// Properties at their defaults are left out, yet DocVer, lgID, Count and Lines are still written,
// and every object property gets its element even when empty.
TEST(IniDocumentWrite, DefaultValuesAreLeftOutButObjectsAlwaysWritten) {
    TAllKindsIni ini;
    const TParsedDocument document(Saved(ini, false));
    EXPECT_EQ(ChildElements(document.Root()), (std::vector<TElement>{
                                                  {"p", "DocVer", "0"},
                                                  {"p", "lgID", "9"},
                                                  {"p", "Count", "0"},
                                                  {"p", "Lines", ""},
                                                  {"o", "Font", ""},
                                                  {"o", "Items", ""},
                                                  {"o", "Shapes", ""},
                                                  {"o", "Part", ""},
                                              }));
    // The Font element is present but has no children, since all its values are at their defaults.
    EXPECT_TRUE(
        ChildElements(document.Root().find_child_by_attribute("o", "name", "Font")).empty());
}

TEST(IniDocumentWrite, APlainObjectsElementHasNoNameAttribute) {
    TTestFont font;
    font.Face = "Arial";
    const TParsedDocument document(ObjectToXMLText(&font));
    EXPECT_EQ(ChildElements(document.Objects()), (std::vector<TElement>{{"o", "<none>", ""}}));
    EXPECT_EQ(ChildElements(document.Root()), (std::vector<TElement>{{"p", "Face", "Arial"}}));
}

// A stream that takes only 10 bytes makes both the plain and the compressed save fail; BeforeSave
// still ran once and the record holds 45, which the following good save resets to 0.
TEST(IniDocumentWrite, SaveRunsBeforeSaveAndFailuresRecord45) {
    for (const bool compress : {false, true}) {
        SCOPED_TRACE(compress);
        TAllKindsIni ini;
        Fill(ini);
        TFaultyStream full;
        full.WriteLimit = 10;
        EXPECT_FALSE(ini.SaveToStream(full, compress));
        EXPECT_EQ(ini.BeforeSaveCalls, 1);
        EXPECT_EQ(GetErrorCode(), 45);

        TBytesStream fine;
        EXPECT_TRUE(ini.SaveToStream(fine, compress));
        EXPECT_EQ(GetErrorCode(), 0);
    }
}

// --- Reading ---------------------------------------------------------------------

void ExpectSameKinds(const TAllKindsIni& a, const TAllKindsIni& b) {
    // Compares every property that survives a round trip unchanged; Extra, Shapes, Letter and
    // Hidden are left to the callers because they do not come back equal.
    EXPECT_EQ(a.DocType(), b.DocType());
    EXPECT_EQ(a.DocVer(), b.DocVer());
    EXPECT_EQ(a.LgID(), b.LgID());
    EXPECT_EQ(a.Count, b.Count);
    EXPECT_EQ(a.Limit, b.Limit);
    EXPECT_EQ(a.Mode, b.Mode);
    EXPECT_EQ(a.Active, b.Active);
    EXPECT_EQ(a.Ratio, b.Ratio);
    EXPECT_EQ(a.Stamp, b.Stamp);
    EXPECT_EQ(a.Title, b.Title);
    EXPECT_EQ(a.Short, b.Short);
    EXPECT_EQ(a.Ansi, b.Ansi);
    EXPECT_EQ(a.Wide, b.Wide);
    EXPECT_EQ(a.Modes, b.Modes);
    EXPECT_EQ(a.Big, b.Big);
    EXPECT_EQ(a.GetLines()->Text(), b.GetLines()->Text());
    EXPECT_EQ(a.GetFont()->Face, b.GetFont()->Face);
    EXPECT_EQ(a.GetFont()->Size, b.GetFont()->Size);
    ASSERT_EQ(a.GetItems()->Count(), b.GetItems()->Count());
    for (int i = 0; i < a.GetItems()->Count(); ++i) {
        EXPECT_EQ(a.GetItems()->Items(i)->GetDisplayName(),
                  b.GetItems()->Items(i)->GetDisplayName());
        EXPECT_EQ(a.GetItems()->Items(i)->Value, b.GetItems()->Items(i)->Value);
        EXPECT_EQ(a.GetItems()->Items(i)->Caption, b.GetItems()->Items(i)->Caption);
    }
    EXPECT_EQ(a.PartObject()->Weight, b.PartObject()->Weight);
}

TEST(IniDocumentRead, EveryKindReadsBackCompressedOrNot) {
    // Registers the shape classes, so the loader can create entries from their type attribute.
    RegisterTestShapes();
    for (const bool compress : {false, true}) {
        SCOPED_TRACE(compress);
        TAllKindsIni source;
        Fill(source);
        TAllKindsIni target;
        ASSERT_TRUE(Load(target, Saved(source, compress)));
        ExpectSameKinds(source, target);
        // The variant comes back as its text.
        EXPECT_EQ(target.Extra, TVariant("42"));
        ASSERT_EQ(target.GetShapes()->Count(), 2);
        auto* circle = dynamic_cast<TTestCircle*>(target.GetShapes()->GetItem(0));
        auto* square = dynamic_cast<TTestSquare*>(target.GetShapes()->GetItem(1));
        ASSERT_TRUE(circle && square);
        EXPECT_EQ(circle->Radius, 1.25);
        EXPECT_EQ(square->Side, 3);
        // Never written, so never read: these keep the target's values.
        EXPECT_EQ(target.Letter, 'x');
        EXPECT_EQ(target.Hidden, "");
        // AfterLoad runs once for each load.
        EXPECT_EQ(target.AfterLoadCalls, 1);
    }
}

// Every input form the loader accepts must give the same values: plain XML, compressed XML, XML
// with a UTF-8 byte-order mark or with CR LF line ends, and component text, plain or compressed.
TEST(IniDocumentRead, TheThreeFormsLoadTheSame) {
    TTestShredIni source;
    source.SetDocType("Shredder");
    source.SetDocVer(3);
    source.SetLgID(1031);
    source.LastUpdatesDate = 41990.5;
    source.ShredLevel = 2;
    source.MiniLeft = 10;
    source.MiniTop = -20;
    const std::string xml = Saved(source, false);
    const struct {
        const char* Form;
        std::string Bytes;
    } forms[] = {
        {"compressed", Saved(source, true)},
        {"XML", xml},
        {"XML with a byte-order mark", "\xEF\xBB\xBF" + xml},
        {"XML with CR LF line ends",
         [&] {
             std::string crlf;
             for (char c : xml)
                 crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return crlf;
         }()},
        {"component text naming another component and class",
         "object OtherName: TSomethingElse\r\n"
         "  DocType = 'Shredder'\r\n"
         "  DocVer = 3\r\n"
         "  lgID = 1031\r\n"
         "  LastUpdatesDate = 41990.500000000000000000\r\n"
         "  ShredLevel = 2\r\n"
         "  MiniLeft = 10\r\n"
         "  MiniTop = -20\r\n"
         "end\r\n"},
        {"compressed component text", Deflate("object TXShredIni\n  DocType = 'Shredder'\n"
                                              "  DocVer = 3\n  lgID = 1031\n"
                                              "  LastUpdatesDate = 41990.5\n  ShredLevel = 2\n"
                                              "  MiniLeft = 10\n  MiniTop = -20\nend\n")},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.Form);
        TTestShredIni target;
        target.SetName("Mine");
        ASSERT_TRUE(Load(target, form.Bytes));
        // Loading never renames the target, whatever name the input carries.
        EXPECT_EQ(target.Name(), "Mine");
        EXPECT_EQ(target.DocType(), "Shredder");
        EXPECT_EQ(target.DocVer(), 3);
        EXPECT_EQ(target.LgID(), 1031u);
        EXPECT_EQ(target.LastUpdatesDate, 41990.5);
        EXPECT_EQ(target.ShredLevel, 2);
        EXPECT_EQ(target.MiniLeft, 10);
        EXPECT_EQ(target.MiniTop, -20);
    }
}

// Elements apply one after another in document order, so a later element overwrites an earlier one
// for the same property.
TEST(IniDocumentRead, ElementsApplyInDocumentOrderAndUnknownNamesAreIgnored) {
    TTestShredIni ini;
    ini.SetName("Keep");
    // A p element without a name, an i element and an unknown name are each skipped, and a Name
    // element does not rename the component.
    ASSERT_TRUE(Load(ini, Document("<p name=\"MiniTop\">5</p>"
                                   "<p name=\"Unknown\">1</p>"
                                   "<p>no name</p>"
                                   "<p name=\"ShredLevel\">1</p>"
                                   "<i name=\"MiniLeft\">7</i>"
                                   "<p name=\"shredlevel\">2</p>"
                                   "<p name=\"Name\">Other</p>")));
    EXPECT_EQ(ini.MiniTop, 5);
    EXPECT_EQ(ini.ShredLevel, 2); // the later element, names compared without case
    EXPECT_EQ(ini.MiniLeft, 640); // an item element is no property
    EXPECT_EQ(ini.Name(), "Keep");
    EXPECT_EQ(ini.LgID(), 9u); // missing from the file: kept
}

// Each case puts one bad or odd value between two good ones, and the checks show per kind what
// happens: invalid number text loads as 0, while a bad enum, boolean, set, object or never-read
// value keeps what was there.
TEST(IniDocumentRead, ABadValueCostsThatPropertyOnly) {
    struct TCase {
        const char* Name;
        const char* Text;
        std::function<void(const TAllKindsIni&)> Check;
    };
    // Blanks around a number and exponent form are accepted, "false" is read without regard to
    // case, and "[]" empties a set.
    const TCase cases[] = {
        {"Count", "abc", [](const TAllKindsIni& i) { EXPECT_EQ(i.Count, 0); }},
        {"Count", " 12 ", [](const TAllKindsIni& i) { EXPECT_EQ(i.Count, 12); }},
        {"Count", "99999999999999999999", [](const TAllKindsIni& i) { EXPECT_EQ(i.Count, 0); }},
        {"Ratio", "1,5", [](const TAllKindsIni& i) { EXPECT_EQ(i.Ratio, 0.0); }},
        {"Ratio", "1E3", [](const TAllKindsIni& i) { EXPECT_EQ(i.Ratio, 1000.0); }},
        {"Big", "12x", [](const TAllKindsIni& i) { EXPECT_EQ(i.Big, 0); }},
        {"Mode", "tmNope", [](const TAllKindsIni& i) { EXPECT_EQ(i.Mode, TTestMode::tmSecond); }},
        {"Active", "Maybe", [](const TAllKindsIni& i) { EXPECT_TRUE(i.Active); }},
        {"Active", "false", [](const TAllKindsIni& i) { EXPECT_FALSE(i.Active); }},
        {"Modes", "[tmFirst,tmNope]",
         [](const TAllKindsIni& i) { EXPECT_EQ(i.Modes, TSet<TTestMode>{TTestMode::tmSecond}); }},
        {"Modes", "[]", [](const TAllKindsIni& i) { EXPECT_TRUE(i.Modes.Empty()); }},
        {"Part", "7", [](const TAllKindsIni& i) { EXPECT_EQ(i.PartObject()->Weight, 4); }},
        {"Letter", "z", [](const TAllKindsIni& i) { EXPECT_EQ(i.Letter, 'x'); }},
        {"Font", "text", [](const TAllKindsIni& i) { EXPECT_EQ(i.GetFont()->Face, "Arial"); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " = " + c.Text);
        TAllKindsIni ini;
        // Non-zero starting values, so a zeroed number can be told from a kept one.
        ini.Count = 3;
        ini.Ratio = 2.5;
        ini.Big = 9;
        ini.Mode = TTestMode::tmSecond;
        ini.Active = true;
        ini.Modes = {TTestMode::tmSecond};
        ini.PartObject()->Weight = 4;
        ini.GetFont()->Face = "Arial";
        // The bad value sits between two good ones: both still apply.
        ASSERT_TRUE(
            Load(ini, Document(std::string("<p name=\"Title\">before</p><p name=\"") + c.Name +
                               "\">" + c.Text + "</p><p name=\"Short\">after</p>")));
        c.Check(ini);
        EXPECT_EQ(ini.Title, "before");
        EXPECT_EQ(ini.Short, "after");
    }
}

// A number the property cannot hold, and a float that is no finite number,
// are invalid text like "abc": they load as 0 instead of wrapping around.
TEST(IniDocumentRead, OutOfRangeAndNonFiniteNumbersLoadAsZero) {
    struct TCase {
        const char* Name;
        const char* Text;
        std::function<void(const TTestShredIni&)> Check;
    };
    // Traced values: 4294967297 is 2^32 + 1 and would wrap to 1 in 32 bits; 2147483648 is one past
    // the largest 32-bit signed value; -1 in 32-bit two's complement is 4294967295, so that
    // spelling of lgID reads back as 4294967295.
    const TCase cases[] = {
        {"ShredLevel", "4294967297", [](const TTestShredIni& i) { EXPECT_EQ(i.ShredLevel, 0); }},
        {"MiniTop", "2147483648", [](const TTestShredIni& i) { EXPECT_EQ(i.MiniTop, 0); }},
        {"MiniTop", "-2147483649", [](const TTestShredIni& i) { EXPECT_EQ(i.MiniTop, 0); }},
        {"MiniTop", "2147483647", [](const TTestShredIni& i) { EXPECT_EQ(i.MiniTop, 2147483647); }},
        {"MiniTop", "-2147483648",
         [](const TTestShredIni& i) { EXPECT_EQ(i.MiniTop, -2147483647 - 1); }},
        // An unsigned 32-bit property is written as signed 32-bit: both
        // spellings of its upper half read back, nothing beyond.
        {"lgID", "4294967295", [](const TTestShredIni& i) { EXPECT_EQ(i.LgID(), 4294967295u); }},
        {"lgID", "-1", [](const TTestShredIni& i) { EXPECT_EQ(i.LgID(), 4294967295u); }},
        {"lgID", "4294967296", [](const TTestShredIni& i) { EXPECT_EQ(i.LgID(), 0u); }},
        {"lgID", "-2147483649", [](const TTestShredIni& i) { EXPECT_EQ(i.LgID(), 0u); }},
        {"LastUpdatesDate", "nan",
         [](const TTestShredIni& i) { EXPECT_EQ(i.LastUpdatesDate, 0.0); }},
        {"LastUpdatesDate", "NaN",
         [](const TTestShredIni& i) { EXPECT_EQ(i.LastUpdatesDate, 0.0); }},
        {"LastUpdatesDate", "inf",
         [](const TTestShredIni& i) { EXPECT_EQ(i.LastUpdatesDate, 0.0); }},
        {"LastUpdatesDate", "-infinity",
         [](const TTestShredIni& i) { EXPECT_EQ(i.LastUpdatesDate, 0.0); }},
        {"LastUpdatesDate", "1e999",
         [](const TTestShredIni& i) { EXPECT_EQ(i.LastUpdatesDate, 0.0); }},
        {"LastUpdatesDate", "41990.5",
         [](const TTestShredIni& i) { EXPECT_EQ(i.LastUpdatesDate, 41990.5); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " = " + c.Text);
        // Every property starts non-zero, so a rejected value shows up as 0 rather than as a kept
        // value.
        TTestShredIni ini;
        ini.ShredLevel = 2;
        ini.MiniTop = 300;
        ini.LastUpdatesDate = 45000.25;
        ini.SetLgID(7);
        ASSERT_TRUE(Load(ini, Document(std::string("<p name=\"") + c.Name + "\">" + c.Text +
                                       "</p><p name=\"MiniLeft\">5</p>")));
        c.Check(ini);
        // The element after the bad one still loads.
        EXPECT_EQ(ini.MiniLeft, 5);
    }
}

// Component text follows the same rule.
TEST(IniDocumentRead, OutOfRangeNumbersInComponentTextLoadAsZero) {
    // The same limits hold for component text: 4294967297 and 2147483648 load as 0, and the line
    // after them still applies.
    TTestShredIni ini;
    ini.ShredLevel = 2;
    ini.MiniTop = 300;
    ASSERT_TRUE(Load(ini, "object TTestShredIni\r\n  ShredLevel = 4294967297\r\n"
                          "  MiniTop = 2147483648\r\n  MiniLeft = 5\r\nend\r\n"));
    EXPECT_EQ(ini.ShredLevel, 0);
    EXPECT_EQ(ini.MiniTop, 0);
    EXPECT_EQ(ini.MiniLeft, 5);
}

// What stands after the document element makes the document invalid, as
// any other XML error does: nothing of it is applied.
TEST(IniDocumentRead, JunkBesideTheRootElementFailsTheLoad) {
    // Each text is tried plain, compressed and through XMLTextToObject; after the root element
    // only blanks and a comment are allowed.
    const std::string inner = "<p name=\"ShredLevel\">2</p>";
    const std::string document = Document(inner);
    const struct {
        const char* Label;
        std::string Text;
        bool Loads;
    } cases[] = {
        {"trailing text", document + "junk", false},
        {"trailing text after blanks", document + "\n  junk\n", false},
        {"second root", document + "<objects><o name=\"\">" + inner + "</o></objects>", false},
        {"text before the root",
         "<?xml version=\"1.0\"?>junk<objects><o name=\"\">" + inner + "</o></objects>", false},
        {"trailing character reference", document + "&amp;", false},
        {"trailing CDATA", document + "<![CDATA[x]]>", false},
        {"trailing blanks", document + "\r\n \t\n", true},
        {"trailing comment", document + "<!-- saved -->", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        for (const bool compressed : {false, true}) {
            TTestShredIni ini;
            ini.ShredLevel = 1;
            EXPECT_EQ(Load(ini, compressed ? Deflate(c.Text) : c.Text), c.Loads);
            // ShredLevel starts at 1 and the document sets 2, so 2 means the document applied and
            // 1 that nothing did.
            EXPECT_EQ(ini.ShredLevel, c.Loads ? 2 : 1);
        }
        TTestShredIni ini;
        EXPECT_EQ(XMLTextToObjectSucceeds(ini, c.Text), c.Loads);
    }
}

// Settings text is bounded, stored or inflated: a small hostile file
// cannot make every start inflate gigabytes.
TEST(IniDocumentRead, SettingsTextOverTheCapFailsWith44) {
    // XIniMaxSettingsSize bytes still load; one byte more fails with 44 and applies nothing,
    // whether the text is stored plain or comes from inflating.
    const std::string document = Document("<p name=\"ShredLevel\">2</p>");
    // Trailing blanks keep the document valid at any length.
    const auto padded = [&](int64_t size) {
        // Pads with blanks to exactly size bytes; size must not be smaller than the document.
        return document + std::string(static_cast<size_t>(size) - document.size(), ' ');
    };
    for (const bool compressed : {true, false}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        const std::string atCap = padded(XIniMaxSettingsSize);
        const std::string overCap = padded(XIniMaxSettingsSize + 1);
        TTestShredIni ini;
        ini.ShredLevel = 1;
        EXPECT_TRUE(Load(ini, compressed ? Deflate(atCap) : atCap));
        EXPECT_EQ(ini.ShredLevel, 2);
        ini.ShredLevel = 1;
        // Clears the record, so the 44 checked next can only come from this load.
        ClearError();
        EXPECT_FALSE(Load(ini, compressed ? Deflate(overCap) : overCap));
        EXPECT_EQ(ini.ShredLevel, 1);
        EXPECT_EQ(GetErrorCode(), 44);
        ClearError();
    }
}

// Each corrupt input fails, leaves Count and lgID as they were and still calls AfterLoad once;
// only empty input and input that fails to inflate record 44.
TEST(IniDocumentRead, CorruptInputFailsKeepsTheValuesAndStillCallsAfterLoad) {
    // A valid compressed document; cut in half below, it becomes a truncated stream.
    const std::string good = [] {
        TAllKindsIni ini;
        ini.Count = 77;
        return Saved(ini, true);
    }();
    const struct {
        const char* Label;
        std::string Bytes;
        int32_t Error; // the error record afterwards
    } cases[] = {
        {"empty", "", 44},
        {"bad zlib", "\x78\x9C not deflate data at all", 44},
        {"truncated zlib", good.substr(0, good.size() / 2), 44},
        {"compressed non-XML", Deflate("hello, world"), 0},
        {"unclosed XML", "<?xml version=\"1.0\"?><objects><o><p name=\"Count\">77</p>", 0},
        {"wrong document element",
         "<?xml version=\"1.0\"?><settings><o><p name=\"Count\">77</p></o></settings>", 0},
        {"no o element",
         "<?xml version=\"1.0\"?><objects><x><p name=\"Count\">77</p></x></objects>", 0},
        {"compressed empty text", Deflate(""), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        TAllKindsIni ini;
        ini.Count = 3;
        ini.SetLgID(7);
        // A code placed beforehand, so the checks read what the failed load left in the record.
        SetError(45);
        EXPECT_FALSE(Load(ini, c.Bytes));
        EXPECT_EQ(ini.AfterLoadCalls, 1);
        EXPECT_EQ(ini.Count, 3);
        EXPECT_EQ(ini.LgID(), 7u);
        if (c.Error == 44)
            EXPECT_EQ(GetErrorCode(), 44);
        else
            EXPECT_NE(GetErrorCode(), 44);
    }
}

// A decompressing load that succeeds clears the 44 left in the record.
TEST(IniDocumentRead, ASuccessfulDecompressingReadClearsTheErrorRecord) {
    TTestShredIni source;
    source.ShredLevel = 1;
    TTestShredIni target;
    SetError(44);
    ASSERT_TRUE(Load(target, Saved(source, true)));
    EXPECT_EQ(GetErrorCode(), 0);
    EXPECT_EQ(target.ShredLevel, 1);
}

// An exception thrown by AfterLoad does not change the result: the good load still returns true
// and the garbage load false.
TEST(IniDocumentRead, AnExceptionInAfterLoadIsSwallowed) {
    class TThrowingIni : public TTestShredIni {
    public:
        void AfterLoad() override { throw Exception("hook failed"); }
    };
    TTestShredIni source;
    source.ShredLevel = 2;
    TThrowingIni ini;
    EXPECT_TRUE(Load(ini, Saved(source, true)));
    EXPECT_EQ(ini.ShredLevel, 2);
    EXPECT_FALSE(Load(ini, "garbage"));
}

// An Items element replaces the three existing items with the one it lists; the object list keeps
// only entries of registered types, so TNoSuchShape is skipped and the square becomes the second
// entry.
TEST(IniDocumentRead, CollectionsAreRefilledAndObjectListsGetRegisteredClassesOnly) {
    RegisterTestShapes();
    TAllKindsIni ini;
    for (int i = 0; i < 3; ++i)
        ini.GetItems()->Add()->Value = i;
    ASSERT_TRUE(
        Load(ini, Document("<o name=\"Items\"><i name=\"solo\"><p name=\"Value\">5</p></i></o>"
                           "<o name=\"Shapes\">"
                           "<i type=\"TTestCircle\"><p name=\"Radius\">2.5</p></i>"
                           "<i type=\"TNoSuchShape\"><p name=\"Side\">1</p></i>"
                           "<i type=\"TTestSquare\"><p name=\"Side\">4</p></i>"
                           "</o>"
                           "<o name=\"Font\"><p name=\"Size\">12</p></o>"
                           "<o name=\"Part\"><p name=\"Weight\">9</p></o>"
                           "<o name=\"Count\"><p name=\"Size\">1</p></o>")));
    ASSERT_EQ(ini.GetItems()->Count(), 1);
    EXPECT_EQ(ini.GetItems()->Items(0)->GetDisplayName(), "solo");
    EXPECT_EQ(ini.GetItems()->Items(0)->Value, 5);
    ASSERT_EQ(ini.GetShapes()->Count(), 2);
    EXPECT_EQ(dynamic_cast<TTestCircle*>(ini.GetShapes()->GetItem(0))->Radius, 2.5);
    EXPECT_EQ(dynamic_cast<TTestSquare*>(ini.GetShapes()->GetItem(1))->Side, 4);
    EXPECT_EQ(ini.GetFont()->Size, 12);
    EXPECT_EQ(ini.PartObject()->Weight, 9);
    // An o element named like the integer Count does not set it, so Count stays 0.
    EXPECT_EQ(ini.Count, 0);

    // A document without items empties the collection.
    ASSERT_TRUE(Load(ini, Document("<o name=\"Items\"/>")));
    // An empty Items element empties the collection.
    EXPECT_EQ(ini.GetItems()->Count(), 0);
}

// Floats are written with a dot and read back exactly, even when every locale the process uses has
// a comma.
TEST(IniDocumentRead, AFloatWrittenUnderACommaLocaleReadsBackExactly) {
    // A hostile environment: the C++ global locale, the C locale (when one
    // with a comma is installed) and the user's locale all use ','.
    struct TCommaPunct : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // std::locale::global returns the previous global locale, restored at the end of the test.
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new TCommaPunct));
    bool cLocale = false;
    // Which comma locales exist differs between systems, so the C-library check below runs only
    // when one could be set.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "ru_RU.UTF-8"})
        if (std::setlocale(LC_ALL, name) != nullptr) {
            cLocale = true;
            break;
        }
    SetLocaleDecimalSeparatorForTests(',');
    // These probes confirm the comma setup took effect, so the test cannot pass merely because the
    // locale change failed.
    std::ostringstream probe;
    probe << 0.5;
    EXPECT_EQ(probe.str(), "0,5");
    if (cLocale) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%.1f", 0.5);
        EXPECT_STREQ(buffer, "0,5");
    }

    TAllKindsIni source;
    source.Ratio = 0.5;
    source.Stamp = 41990.5;
    source.Extra = TVariant(0.25);
    const std::string saved = Saved(source, false);
    EXPECT_NE(saved.find("<p name=\"Ratio\">0.5</p>"), std::string::npos);
    EXPECT_NE(saved.find("<p name=\"Stamp\">41990.5</p>"), std::string::npos);
    // No comma form appears anywhere in the saved text, including the variant's 0.25.
    EXPECT_EQ(saved.find("0,5"), std::string::npos);
    EXPECT_EQ(saved.find("0,25"), std::string::npos);
    TAllKindsIni target;
    ASSERT_TRUE(Load(target, saved));
    EXPECT_EQ(target.Ratio, 0.5);
    EXPECT_EQ(target.Stamp, 41990.5);

    SetLocaleDecimalSeparatorForTests('\0');
    std::setlocale(LC_ALL, "C");
    std::locale::global(previous);
}

// A string list keeps an empty line and a tab, and a string keeps CR LF, a lone CR and a lone LF
// as written.
TEST(IniDocumentRead, TextsKeepTheirLinesAndCarriageReturns) {
    TAllKindsIni source;
    source.GetLines()->Add("first");
    source.GetLines()->Add("");
    source.GetLines()->Add("third\twith tab");
    source.Title = "a\r\nb\rc\n";
    const std::string saved = Saved(source, false);
    const TParsedDocument document(saved);
    EXPECT_STREQ(document.Root().find_child_by_attribute("p", "name", "Lines").text().get(),
                 "first\r\n\r\nthird\twith tab\r\n");

    TAllKindsIni target;
    target.GetLines()->Add("old line");
    ASSERT_TRUE(Load(target, saved));
    // The old line is replaced, not kept: three lines afterwards.
    ASSERT_EQ(target.GetLines()->Count(), 3);
    EXPECT_EQ(target.GetLines()->Strings(0), "first");
    EXPECT_EQ(target.GetLines()->Strings(1), "");
    EXPECT_EQ(target.GetLines()->Strings(2), "third\twith tab");
    EXPECT_EQ(target.Title, "a\r\nb\rc\n");
}

// An empty string is not written at all, so loading such a file keeps the target's own value.
TEST(IniDocumentRead, AnEmptyStringIsAbsentFromTheFileAndKeptOnLoad) {
    TAllKindsIni source;
    const std::string saved = Saved(source, true);
    const TParsedDocument document(Inflate(saved));
    EXPECT_FALSE(document.Root().find_child_by_attribute("p", "name", "Title"));
    EXPECT_FALSE(document.Root().find_child_by_attribute("p", "name", "DocType"));
    TAllKindsIni target;
    target.Title = "kept";
    target.SetDocType("kept too");
    ASSERT_TRUE(Load(target, saved));
    EXPECT_EQ(target.Title, "kept");
    EXPECT_EQ(target.DocType(), "kept too");
}

// The declared encoding decides how the byte in Title is read; it is stored as its two-byte UTF-8
// form.
TEST(IniDocumentRead, ADocumentInAnotherEncodingIsDecodedByItsDeclaration) {
    TAllKindsIni ini;
    ASSERT_TRUE(Load(ini, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><objects><o>"
                          "<p name=\"Title\">Caf\xE9</p></o></objects>"));
    EXPECT_EQ(ini.Title, "Caf\xC3\xA9");
}

// --- Change notification -----------------------------------------------------------

class TChangeCounter : public TXObject {
    X_CLASS(TChangeCounter, TXObject)
public:
    // Counts notifications and remembers the sender of the last one.
    void Handle(IXNotification* notification) {
        ++Calls;
        Sender = notification->GetSender();
    }
    int Calls = 0;
    TObject* Sender = nullptr;
};

// Nested BeginUpdate calls hold back the change notice until the last matching EndUpdate; an extra
// EndUpdate does nothing, and Changed outside an update notifies at once.
TEST(IniUpdates, OnlyTheLastEndUpdateAnnouncesAChange) {
    TTestShredIni ini;
    TChangeCounter counter;
    // Handle is attached for the changed aspect only.
    ini.GetObservable()->Attach(ClassOf<TXChangedAspect>(),
                                MethodOf<&TChangeCounter::Handle>(&counter));
    IXIni* intf = &ini;
    intf->BeginUpdate();
    intf->BeginUpdate();
    EXPECT_TRUE(ini.Updating());
    intf->EndUpdate();
    EXPECT_EQ(counter.Calls, 0);
    intf->EndUpdate();
    EXPECT_EQ(counter.Calls, 1);
    EXPECT_EQ(counter.Sender, &ini);
    EXPECT_FALSE(ini.Updating());
    intf->EndUpdate(); // unbalanced: nothing
    EXPECT_EQ(counter.Calls, 1);
    intf->Changed();
    EXPECT_EQ(counter.Calls, 2);
}

// SetDefaults puts lgID back to 9 and leaves DocVer at 4.
TEST(IniDefaults, SetDefaultsPutsTheLanguageBackToEnglishOnly) {
    TTestShredIni ini;
    ini.SetLgID(7);
    ini.SetDocVer(4);
    ini.SetDefaults();
    EXPECT_EQ(ini.LgID(), 9u);
    EXPECT_EQ(ini.DocVer(), 4);
}

} // namespace
