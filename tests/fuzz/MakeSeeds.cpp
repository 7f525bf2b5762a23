// Writes the harnesses' seed corpora with the product's own writers, the
// way the readers' tests make their inputs: settings in all three forms,
// object documents, record streams, filer output, zlib data, update
// answers, catalogue entries, RTF, language tables and projects, channel
// frames. Run it as tavrin_fuzz_seeds FOLDER; each harness's seeds go to
// FOLDER/<harness>/. The seeds live in the repository; run it again when a
// format changes.
#include "DIro.Classes.h"
#include "FuzzShelf.h"
#include "FuzzSupport.h"
#include "IniTestClasses.h"
#include "Platform.ClassRegistry.h"
#include "Platform.Instance.h"
#include "XAppW.LgFiler.h"
#include "XCore.Engine.Worker.h"
#include "XCore.Errors.h"
#include "XCore.Locale.h"
#include "XCore.ObjectXml.h"
#include "XCore.RStreams.h"
#include "XCore.StreamFiler.h"
#include "XCore.StreamObjects.h"
#include "XCore.Utils.Strings.h"
#include "XCore.XmlFiler.h"
#include "XCore.ZLib.h"
#include "XNimbra.Lg.YData.h"
#include "XNimbra.Lg.h"
#include "XNimbra.Toc.h"
#include "XmlFilerTestClasses.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

namespace {

// The output folder from the command line. main sets it before any seed is written, and every seed
// path is built under it.
std::filesystem::path GRoot;

// Writes one seed as GRoot/harness/name. It creates the folders on first use and truncates any
// older file of that name, so a rerun replaces the corpus file by file.
void Seed(const std::string& harness, const std::string& name, const std::string& bytes) {
    const std::filesystem::path folder = GRoot / harness;
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Prefixes the byte that SelectReader reduces modulo the harness's reader count. For example,
// choice 2 becomes the file's first byte, and the rest of the file is that reader's input
// unchanged.
std::string Selected(unsigned choice, const std::string& bytes) {
    return std::string(1, static_cast<char>(choice)) + bytes;
}

// Sets every kind of property the settings class has, including a collection item, a shape object
// and a part object, so one seed reaches each reader path. The Title mixes non-ASCII bytes with
// XML-special characters.
void Fill(TAllKindsIni& ini) {
    ini.SetDocType("Seed");
    ini.Count = -7;
    ini.Mode = TTestMode::tmThird;
    ini.Active = true;
    ini.Ratio = 0.5;
    ini.Stamp = 41990.5;
    ini.Title = "Caf\xC3\xA9 <&>";
    ini.Wide = u"wide \u2713";
    ini.Modes = {TTestMode::tmFirst, TTestMode::tmThird};
    ini.Big = -9007199254740993;
    ini.GetLines()->Add("one");
    ini.GetLines()->Add("two");
    ini.GetFont()->Face = "Tahoma";
    TTestItem* item = ini.GetItems()->Add();
    item->SetDisplayName("first");
    item->Value = 1;
    auto* circle = new TTestCircle;
    circle->Radius = 1.25;
    ini.GetShapes()->Add(circle);
    ini.PartObject()->Weight = 7;
}

// Returns the filled settings as SaveToStream writes them, compressed or plain. The settings
// harness makes the same choice from the parity of the input size.
std::string SettingsBytes(bool compress) {
    TAllKindsIni ini;
    Fill(ini);
    TBytesStream out;
    (void)ini.SaveToStream(out, compress);
    return std::string(out.Bytes());
}

// Hand-written component text of the settings class. It uses a $ number, an enum name, a set, a
// string with a #$ character code, a string list and a nested property.
const char* const ComponentText = "object Settings: TAllKindsIni\r\n"
                                  "  Count = 12\r\n"
                                  "  Limit = $1F\r\n"
                                  "  Mode = tmSecond\r\n"
                                  "  Ratio = 2.5\r\n"
                                  "  Title = 'done'#$263A\r\n"
                                  "  Modes = [tmFirst, tmThird]\r\n"
                                  "  Lines.Strings = (\r\n    'a'\r\n    'b')\r\n"
                                  "  Font.Face = 'Arial'\r\n"
                                  "end\r\n";

// Writes one seed per form the settings harness reads: compressed, plain, the plain bytes behind a
// byte-order mark, and component text.
void SettingsSeeds() {
    Seed("settings", "compressed", SettingsBytes(true));
    Seed("settings", "plain", SettingsBytes(false));
    Seed("settings", "bom", "\xEF\xBB\xBF" + SettingsBytes(false));
    Seed("settings", "component-text", ComponentText);
}

// The objtext harness picks its reader from the first byte: 0 for the XML document, 1 for
// component text and 2 for wrapped text.
void ObjectTextSeeds() {
    TAllKindsIni ini;
    Fill(ini);
    Seed("objtext", "document", Selected(0, ObjectToXMLText(&ini, true)));
    Seed("objtext", "component-text", Selected(1, ComponentText));
    TTestFont font;
    font.Face = "Courier";
    Seed("objtext", "wrapped", Selected(2, WrappedText(&font)));
}

// Builds a small record stream: an identity, a group with side data and two resources, then a
// group with an empty header. The last argument of each AddResource call is the text's length, 5
// for "plain" and 31 for the repeated phrase.
std::string RecordStreamBytes() {
    TBytesStream target;
    TXQStream stream;
    (void)stream.SetIdentity({{1, 2, 3, 4, 5}, "Demo"});
    (void)stream.OpenStream(XROpenCreate | XROpenRead | XROpenWrite, target);
    TBytesStream data("group data");
    (void)stream.AddGroup("Texts", &data);
    (void)stream.BeginHeader("Texts", 7, 3);
    (void)stream.AddResource(3, "plain", 5);
    (void)stream.AddResource(-3, "compressed text compressed text", 31);
    (void)stream.EndHeader();
    (void)stream.AddGroup("More");
    (void)stream.BeginHeader("More", 1, 0);
    (void)stream.EndHeader();
    // Close runs before Bytes, so the seed holds the stream as Close leaves it.
    stream.Close();
    return std::string(target.Bytes());
}

void RecordStreamSeeds() {
    // The whole stream, plus the same bytes less their last 16, so the harness also sees a stream
    // that stops early.
    const std::string bytes = RecordStreamBytes();
    Seed("rstream", "sample", bytes);
    Seed("rstream", "cut", bytes.substr(0, bytes.size() - 16)); // no end record
}

// Reader 0 gets a TShelfFiler save of a root point and two stream items, in the shelf layout the
// harness reads into. Readers 1 and 2 get XML of the settings object and of a three-server
// collection.
void FilerSeeds() {
    TShelf shelf;
    shelf.Root.FX = 10;
    shelf.Root.FCaption = "root";
    for (const char* name : {"one", "two"}) {
        TXStreamItem* item = shelf.Items.Add();
        item->SetDisplayName(name);
        TBytesStream bytes(std::string("data of ") + name);
        (void)item->Data()->LoadFromStreamAs(".txt", bytes);
    }
    TShelfFiler filer;
    // Prepare adds the items group bound to shelf.Items and shelf.Root, so it has to run before
    // SaveToBytes.
    filer.Prepare(&shelf, XFilerModeWhole, {});
    std::string bytes;
    (void)filer.SaveToBytes(bytes);
    Seed("filers", "stream-filer", Selected(0, bytes));

    TAllKindsIni ini;
    Fill(ini);
    Seed("filers", "xml-filer", Selected(1, ObjectToXMLText(&ini, false)));
    xmlfilertest::TXmlServers servers;
    for (const char* host : {"a", "b", "c"})
        servers.Add()->FHost = host;
    Seed("filers", "xml-collection", Selected(2, ObjectToXMLText(&servers, false)));
}

// Compresses three texts at the default level: an empty text, a short repetitive text and 100000
// zero bytes. These cover an empty stream and a long run of one byte.
void ZLibSeeds() {
    for (const auto& [name, text] : {std::pair<const char*, std::string>{"empty", ""},
                                     {"text", "hello, world, hello, world"},
                                     {"zeros", std::string(100000, '\0')}}) {
        TBytesStream source(text);
        TBytesStream out;
        TXStoredBlock stored;
        (void)WriteAll(out, source, XZLevelDefault, stored);
        Seed("zlib", name, std::string(out.Bytes()));
    }
}

// Builds an answer in the envelope form. For example, Answer(1, 0, "news") gives
// <cgi_status><code>1</code><format>0</format></cgi_status><cgi_data>news</cgi_data>.
std::string Answer(int code, int format, const std::string& data) {
    return "<cgi_status><code>" + std::to_string(code) + "</code><format>" +
           std::to_string(format) + "</format></cgi_status><cgi_data>" + data + "</cgi_data>";
}

// Reader 0 takes whole answers with codes 1 to 3 and formats 0 and 1. Reader 1 takes radix text
// alone, here with a space and a bare line feed. Reader 2 takes a server list as XML.
void EnvelopeSeeds() {
    Seed("envelope", "plain", Selected(0, Answer(1, 0, "news")));
    Seed("envelope", "radix", Selected(0, Answer(1, 1, "4B4C4D\r\n4E")));
    Seed("envelope", "nothing-new", Selected(0, Answer(2, 0, "")));
    Seed("envelope", "refused", Selected(0, Answer(3, 0, "")));
    Seed("envelope", "radix-text", Selected(1, "3G3H3I 0A\n4B"));
    // The unique_ptr frees the created list when the function returns.
    std::unique_ptr<TXServerCollection> list(XCreate<TXServerCollection>());
    for (const char* domain : {"updates.example", "mirror.example"})
        list->Add()->SetDisplayName(domain);
    Seed("envelope", "server-list", Selected(2, ObjectToXMLText(list.get(), false)));
}

// Writes one catalogue entry as a record. Reader 0 gets that record inside a toc answer, and
// reader 1 gets the record alone.
void CatalogueSeeds() {
    TXTocCollection catalogue;
    TXTocItem* entry = catalogue.Add();
    entry->SetDisplayName("news");
    entry->SetGroupName("News");
    entry->SetAction("http://example.invalid/");
    std::string record;
    (void)WriteTocItemRecord(*entry, record);
    Seed("catalogue", "answer",
         Selected(0, "<toc><toc_item name=\"news\"><bin>" + record + "</bin></toc_item></toc>"));
    Seed("catalogue", "record", Selected(1, record));
}

void RichTextSeeds() {
    Seed("rtf", "simple",
         "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
         "{\\colortbl;\\red255\\green0\\blue0;}\\pard\\qc\\b Title\\b0\\par"
         "\\pard\\li720 Text with \\i italics\\i0, \\cf1 colour\\cf0, \\u8364? and \\'e9.\\par"
         "{\\field{\\*\\fldinst HYPERLINK \"https://example.invalid\"}{\\fldrslt link}}\\par}");
    Seed("rtf", "destinations",
         "{\\rtf1{\\info{\\title x}}{\\*\\generator y}{\\pict\\bin4 abcd}\\tab a\\line b\\cell}");
}

// Formats one word-stream line: the identifier as eight upper-case hex digits, '=', the text in
// base-36 radix, then CR LF. For example, identifier 0x80000102 gives the name 80000102.
std::string WordLine(uint32_t id, const std::string& text) {
    char name[16];
    std::snprintf(name, sizeof name, "%08X", id);
    return std::string(name) + "=" + EncodeRadix(text, 36) + "\r\n";
}

// Reader 0 gets the word stream alone. Reader 1 gets a language project whose words are copied
// from that same stream and which carries one binary item, saved by a TXLgFiler prepared first.
void LanguageSeeds() {
    const std::string words = "\xEF\xBB\xBF" + WordLine(1, "1031") + WordLine(2, "de") +
                              WordLine(0x80000102, "Schließen");
    Seed("language", "words", Selected(0, words));
    std::unique_ptr<TXLgProject> project(XCreate<TXLgProject>());
    project->SetName("Deutsch");
    project->SetLgID(1031);
    TBytesStream source(words);
    project->Words()->CopyFrom(source, 0);
    TXBI* item = project->Items()->Add();
    item->SetDisplayName("Flag");
    TBytesStream picture("PNG bytes");
    (void)item->Data()->LoadFromStreamAs(".png", picture);
    TXLgFiler filer;
    filer.Prepare(project.get(), XFilerModeWhole, {});
    std::string bytes;
    (void)filer.SaveToBytes(bytes);
    Seed("language", "project", Selected(1, bytes));
}

// Two channel frames: a named activation message with WParam 1, and a copy-data message with data
// type 7 and a path.
void InstanceSeeds() {
    TInstanceMessage activate;
    activate.Name = "TVMActivateApplication";
    activate.WParam = 1;
    Seed("instance", "message", EncodeInstanceMessage(activate));
    TInstanceMessage copy;
    copy.Kind = TInstanceMessageKind::CopyData;
    copy.DataType = 7;
    copy.Data = "/home/user/file.txt";
    Seed("instance", "copydata", EncodeInstanceMessage(copy));
}

} // namespace

// Takes exactly one argument, the output folder. Any other argument count prints the usage and
// returns 2 before anything is written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tavrin_fuzz_seeds FOLDER\n";
        return 2;
    }
    GRoot = argv[1];
    // The sequence is held until main returns, so all the seed writers below run while these units
    // are started.
    const TUnitSequence units{{PlatformClassRegistryUnit, XCoreErrorsUnit, XCoreEngineWorkerUnit,
                               XCoreLocaleUnit, XNimbraLgUnit, XNimbraLgYDataUnit, XNimbraTocUnit}};
    // The shape classes are registered before Fill adds a circle and before any save writes one.
    RegisterTestShapes();
    SettingsSeeds();
    ObjectTextSeeds();
    RecordStreamSeeds();
    FilerSeeds();
    ZLibSeeds();
    EnvelopeSeeds();
    CatalogueSeeds();
    RichTextSeeds();
    LanguageSeeds();
    InstanceSeeds();
    return 0;
}
