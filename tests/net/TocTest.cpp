// The catalogue: version order and ranges, the update rule, cursors of
// actions, hidden names and action logs, the entry record round trip and the
// reader of catalogue data.
#include "Platform.MemoryStreams.h"
#include "TestSupport.h"
#include "TocEntryBytes.h"
#include "XCore.Errors.h"
#include "XCore.RStreams.h"
#include "XNimbra.Toc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the catalogue's helpers: parsing and ordering four-part versions, version ranges and the
// rule that decides which update notices apply. It also covers action cursors, hidden names,
// per-kind action logs, the binary entry record, and the reader that pulls entries out of toc
// data. V is shorthand for ParseVersion in the table-driven tests. The record tests write an entry
// filled by FillEntry, or one built byte by byte with TocEntryBytes, and read it back into a
// separate collection. The inflate tests use RecordWithPicture to build pictures sized to hit the
// per-entry and per-answer caps.
TXVersion V(const char* text) {
    return ParseVersion(text);
}

TEST(TocVersionTest, ParseTakesFourNumbersAndZeroForBadParts) {
    struct Case {
        const char* Text;
        const char* Written;
    };
    // Parts are split on dots. A part that has a sign or a space, is empty, is not a number or
    // does not fit 32 bits becomes 0. Missing parts become 0 and a fifth part is dropped;
    // 4294967296 is one past the 32-bit range, so it turns to 0.
    const std::vector<Case> cases = {
        {"2.0.5.7", "2.0.5.7"},  {"1.2", "1.2.0.0"},       {"", "0.0.0.0"},
        {"1.x.3.4", "1.0.3.4"},  {"1.2.3.4.5", "1.2.3.4"}, {"4294967296.1.1.1", "0.1.1.1"},
        {" 1.2.3.4", "0.2.3.4"}, {"-1.2.3.4", "0.2.3.4"},  {"1..3.4", "1.0.3.4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VersionText(ParseVersion(c.Text)), c.Written) << c.Text;
}

TEST(TocVersionTest, BuildDecidesFirstThenMajorMinorRelease) {
    struct Case {
        const char* A;
        const char* B;
        int Sign;
    };
    const std::vector<Case> cases = {
        {"3.0.0.1", "9.9.9.0", 1},  {"2.0.5.7", "2.1.5.7", -1}, {"1.0.9.0", "1.0.8.0", 1},
        {"1.2.3.4", "1.2.3.4", 0},  {"5.0.0.0", "1.0.0.0", 1},  {"1.1.0.0", "1.2.0.0", -1},
        {"0.0.0.0", "0.0.0.1", -1},
    };
    for (const Case& c : cases) {
        const int result = CompareVersions(V(c.A), V(c.B));
        // Only the sign of CompareVersions is checked, so any positive or negative magnitude
        // passes.
        EXPECT_EQ((result > 0) - (result < 0), c.Sign) << c.A << " vs " << c.B;
    }
}

TEST(TocVersionTest, RangeWithEmptyBounds) {
    const TXVersion empty;
    EXPECT_TRUE(VersionInRange(V("1.0.0.0"), empty, empty));
    EXPECT_TRUE(VersionInRange(V("1.9.4.0"), empty, V("2.0.0.0")));
    EXPECT_FALSE(VersionInRange(V("1.9.4.3"), empty, V("2.0.0.0")));
    EXPECT_TRUE(VersionInRange(V("2.0.0.0"), V("2.0.0.0"), empty));
    EXPECT_FALSE(VersionInRange(V("1.0.0.0"), V("2.0.0.0"), empty));
    EXPECT_TRUE(VersionInRange(V("1.5.0.0"), V("1.0.0.0"), V("2.0.0.0")));
    EXPECT_FALSE(VersionInRange(V("2.5.0.0"), V("1.0.0.0"), V("2.0.0.0")));
    EXPECT_TRUE(IsEmptyVersion(V("0.0.0.0")));
    EXPECT_FALSE(IsEmptyVersion(V("0.0.1.0")));
}

TEST(TocUpdateRuleTest, NoticesApplyByVersionTags) {
    struct Case {
        const char* Program;
        const char* TocData;
        bool Applies;
    };
    // A notice applies when the program is older than its version tag. When fversion or tversion
    // is present, only the range counts and version is ignored. With no tags it applies to every
    // program.
    const std::vector<Case> cases = {
        // Release 0 is replaced by the program's 5; minor 0 < 1 decides.
        {"2.0.5.7", "<version>2.1.0.7</version>", true},
        // Build 1 > 0 decides: the program is newer.
        {"3.0.0.1", "<version>9.9.9.0</version>", false},
        {"1.9.4.0", "<tversion>2.0.0.0</tversion>", true},
        {"1.9.4.3", "<tversion>2.0.0.0</tversion>", false},
        {"1.0.0.0", "no tags at all", true},
        // Equal versions: the program already has it.
        {"2.1.3.7", "<version>2.1.0.7</version>", false},
        // A range wins over version.
        {"1.5.0.0", "<version>9.0.0.0</version><fversion>2.0.0.0</fversion>", false},
        {"2.5.9.0", "<fversion>2.0.0.0</fversion><tversion>3.0.0.0</tversion>", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateNoticeApplies(c.TocData, V(c.Program)), c.Applies)
            << c.Program << " " << c.TocData;
}

TEST(TocUpdateRuleTest, FilterRemovesOnlyUpdateNoticesThatDoNotApply) {
    TXTocCollection catalogue;
    const auto add = [&](const char* name, const char* data) {
        TXTocItem* item = catalogue.Add();
        item->SetDisplayName(name);
        item->SetTocData(data);
    };
    add("update", "<version>1.0.0.0</version>");
    add("news", "<version>1.0.0.0</version>");
    add("update", "<version>5.0.0.0</version>");
    add("update", "");
    FilterUpdates(catalogue, V("2.0.0.0"));
    ASSERT_EQ(catalogue.Count(), 3);
    EXPECT_EQ(catalogue.Items(0)->Name(), "news");
    EXPECT_EQ(catalogue.Items(1)->TocData(), "<version>5.0.0.0</version>");
    EXPECT_EQ(catalogue.Items(2)->TocData(), "");
}

TEST(TocActionTest, HitSetsTheCursor) {
    using namespace XEngine;
    TXTocActionCollection actions;
    TXTocActionItem* action = actions.Add();
    // Resize hits map to their matching size cursors and the caption to move. None and border keep
    // the default cursor, and clickable kinds like web, close and custom get the hand.
    const std::vector<std::pair<TXHitType, TXTocCursor>> cases = {
        {xhtNone, xcrDefault},      {xhtBorder, xcrDefault},   {xhtLeft, xcrSizeWE},
        {xhtBottom, xcrSizeNS},     {xhtSize, xcrSizeNWSE},    {xhtBottomRight, xcrSizeNWSE},
        {xhtTopRight, xcrSizeNESW}, {xhtCaption, xcrMove},     {xhtWeb, xcrHandPoint},
        {xhtClose, xcrHandPoint},   {xhtCustom, xcrHandPoint},
    };
    for (const auto& [hit, cursor] : cases) {
        action->SetHit(hit);
        EXPECT_EQ(action->Cursor(), cursor) << int(hit);
    }
    // After all these hit changes, Enabled, Visible and Checked are all still true.
    EXPECT_TRUE(action->Enabled && action->Visible && action->Checked);
}

TEST(TocCollectionTest, HiddenNamesAreSortedWithoutDuplicates) {
    TXTocCollection catalogue;
    // Names are compared without case. "News" counts as a duplicate of "news" and the first
    // spelling is kept, the list comes back sorted, and "ZETA" still matches "zeta".
    for (const char* name : {"news", "alpha", "News", "zeta", "alpha"})
        catalogue.HideEntry(name);
    EXPECT_EQ(catalogue.HiddenNames(), (std::vector<std::string>{"alpha", "news", "zeta"}));
    EXPECT_TRUE(catalogue.IsHidden("ZETA"));
    EXPECT_FALSE(catalogue.IsHidden("beta"));
}

TEST(TocCollectionTest, RunActionsGoToTheLogOfTheirKindOnlyWhenLogging) {
    TXTocCollection catalogue;
    TXTocItem* entry = catalogue.Add();
    entry->SetDisplayName("offer");
    TXTocActionItem* chosen = entry->Actions()->Add();
    chosen->SetDisplayName("buy");
    chosen->SetLog(true);
    chosen->SetDefault(true);
    TXTocActionItem* other = entry->Actions()->Add();
    other->SetDisplayName("hide");
    other->SetLog(true);
    TXTocActionItem* silent = entry->Actions()->Add();
    silent->SetDisplayName("web");

    // Dropped: LogActions is still false here, so DefaultLog gets only one line from the second
    // call.
    catalogue.LogAction(*entry, *chosen);
    EXPECT_EQ(catalogue.DefaultLog().Count(), 0);
    catalogue.LogActions = true;
    catalogue.LogAction(*entry, *chosen);
    catalogue.LogAction(*entry, *other);
    // silent has no Log flag and writes nothing. The default action goes to DefaultLog, the other
    // to OtherLog, each as "entry=action" followed by CRLF.
    catalogue.LogAction(*entry, *silent);
    EXPECT_EQ(catalogue.DefaultLog().Text(), "offer=buy\r\n");
    EXPECT_EQ(catalogue.OtherLog().Text(), "offer=hide\r\n");
}

// A full entry as a server would publish it.
void FillEntry(TXTocItem& entry) {
    entry.SetDisplayName("stored name");
    entry.SetTocDate(46000.5);
    entry.SetGroupName("offers");
    entry.SetAction("buy");
    entry.SetImageAction("web");
    entry.SetTocData("<version>2.0.0.0</version>");
    // Two caption languages are stored so the round trip can check one besides 9.
    entry.Caption()->SetTextFor(9, "Big offer");
    entry.Caption()->SetTextFor(1031, "Grosses Angebot");
    entry.Rtf()->SetTextFor(9, "{\\rtf1 body}");
    entry.Data()->SetDataClass(".png");
    // The length is passed explicitly because the bytes contain a zero.
    entry.Data()->DataStream()->WriteBuffer("\x89PNG\0\x01", 6);
    TXTocActionItem* action = entry.Actions()->Add();
    action->SetDisplayName("web");
    action->SetHit(XEngine::xhtWeb);
    action->SetArgs("https://example.org/");
    action->Argument()->SetTextFor(9, "https://example.org/en");
    action->SetControlType(1);
    action->SetLog(true);
    action->SetDefault(true);
}

std::string Bytes(TMemoryStream* stream) {
    // Copies the stream's whole memory from the start, not from its position, with the explicit
    // size, so zero bytes survive the comparison.
    return {static_cast<const char*>(stream->Memory()), static_cast<size_t>(stream->Size())};
}

// Reads an action caption stored under id 9, as the hand-built record writes it.
std::string TocTextOf(const TXStringCollection* texts) {
    return texts->GetTextFor(9, false);
}

TEST(TocItemFilerTest, AnEntryComesBackWhole) {
    TXTocCollection source;
    TXTocItem* written = source.Add();
    FillEntry(*written);
    std::string record;
    ASSERT_TRUE(WriteTocItemRecord(*written, record)) << GetErrorCode();

    TXTocCollection target;
    TXTocItem* read = target.Add();
    read->SetDisplayName("attribute name");
    // The stored name is not taken. The entry keeps the name it already had, "attribute name",
    // while the other fields come from the record.
    ASSERT_TRUE(ReadTocItemRecord(record, *read)) << GetErrorCode();
    EXPECT_EQ(read->Name(), "attribute name");
    EXPECT_DOUBLE_EQ(read->TocDate(), 46000.5);
    EXPECT_EQ(read->GroupName(), "offers");
    EXPECT_EQ(read->Action(), "buy");
    EXPECT_EQ(read->ImageAction(), "web");
    EXPECT_EQ(read->TocData(), "<version>2.0.0.0</version>");
    EXPECT_EQ(read->Caption()->GetTextFor(1031, false), "Grosses Angebot");
    EXPECT_EQ(read->Rtf()->GetTextFor(9, false), "{\\rtf1 body}");
    EXPECT_EQ(read->Data()->DataClass(), ".png");
    EXPECT_EQ(Bytes(read->Data()->DataStream()), std::string("\x89PNG\0\x01", 6));
    ASSERT_EQ(read->Actions()->Count(), 1);
    const TXTocActionItem* action = read->Actions()->Items(0);
    EXPECT_EQ(action->GetDisplayName(), "web");
    EXPECT_EQ(action->Hit(), XEngine::xhtWeb);
    // FillEntry never sets a cursor; it follows from the web hit when read back.
    EXPECT_EQ(action->Cursor(), xcrHandPoint);
    EXPECT_EQ(action->Args(), "https://example.org/");
    EXPECT_EQ(action->Argument()->GetTextFor(9, false), "https://example.org/en");
    EXPECT_EQ(action->ControlType(), 1);
    EXPECT_TRUE(action->Log());
    EXPECT_TRUE(action->Default());
}

TEST(TocItemFilerTest, AnotherIdentityIsRefused) {
    TXTocCollection source;
    TXTocItem* written = source.Add();
    FillEntry(*written);
    TXTocItemFiler writer;
    TXRIdentity other = writer.Identity();
    // Changing one number of the writer's identity gives a record the reader rejects. The failed
    // read leaves the target's name and empty action list as they were.
    other.Numbers[1] = 251;
    writer.SetIdentity(other);
    writer.Prepare(written, XFilerModeWhole, {});
    std::string record;
    ASSERT_TRUE(writer.SaveToBytes(record));
    TXTocCollection target;
    TXTocItem* read = target.Add();
    read->SetDisplayName("kept");
    EXPECT_FALSE(ReadTocItemRecord(record, *read));
    EXPECT_EQ(read->Name(), "kept");
    EXPECT_EQ(read->Actions()->Count(), 0);
}

// What a server that knows only the published formats sends: every byte
// of the record built by hand.
TEST(TocItemFilerTest, EntryBuiltByHandIsReadWhole) {
    using namespace TocEntryBytes;
    const std::string picture("\x89PNG\r\n\x1a\n\0\x01\x02", 11);
    // TocData is written with escaped angle brackets, and the reader hands it back unescaped.
    const std::string properties =
        P("Name", "stored name") + O("Data", P("DataClass", ".png")) + P("TocDate", "46000.5") +
        P("GroupName", "offers") + P("Action", "buy") + P("ImageAction", "web") +
        P("TocData", "&lt;version&gt;2.0.0.0&lt;/version&gt;") +
        O("Caption", Text(9, "Big offer") + Text(1031, "Grosses Angebot")) +
        O("Rtf", Text(9, "{\\rtf1 body}")) +
        O("Actions", I("web", P("Name", "web") + P("Hit", "xhtWeb") +
                                  // A cursor written as the platform's number.
                                  P("Cursor", "-21") + O("Caption", Text(9, "Visit")) +
                                  P("Args", "https://example.org/") + P("ControlType", "1") +
                                  P("Log", "True") + P("Default", "True") +
                                  O("Argument", Text(9, "https://example.org/en"))));
    const std::string record = Entry(properties, picture);

    TXTocCollection target;
    TXTocItem* read = target.Add();
    read->SetDisplayName("attribute name");
    ASSERT_TRUE(ReadTocItemRecord(record, *read)) << GetErrorCode();
    // As in the round trip, the Name property in the record does not replace the entry's own name.
    EXPECT_EQ(read->Name(), "attribute name");
    EXPECT_DOUBLE_EQ(read->TocDate(), 46000.5);
    EXPECT_EQ(read->GroupName(), "offers");
    EXPECT_EQ(read->Action(), "buy");
    EXPECT_EQ(read->ImageAction(), "web");
    EXPECT_EQ(read->TocData(), "<version>2.0.0.0</version>");
    EXPECT_EQ(read->Caption()->GetTextFor(9, false), "Big offer");
    EXPECT_EQ(read->Caption()->GetTextFor(1031, false), "Grosses Angebot");
    EXPECT_EQ(read->Rtf()->GetTextFor(9, false), "{\\rtf1 body}");
    EXPECT_EQ(read->Data()->DataClass(), ".png");
    EXPECT_EQ(Bytes(read->Data()->DataStream()), picture);
    ASSERT_EQ(read->Actions()->Count(), 1);
    const TXTocActionItem* action = read->Actions()->Items(0);
    EXPECT_EQ(action->GetDisplayName(), "web");
    EXPECT_EQ(action->Hit(), XEngine::xhtWeb);
    // The stored cursor number still reads back as xcrHandPoint, the web hit's cursor.
    EXPECT_EQ(action->Cursor(), xcrHandPoint);
    EXPECT_EQ(TocTextOf(action->Caption()), "Visit");
    EXPECT_EQ(action->Args(), "https://example.org/");
    EXPECT_EQ(action->Argument()->GetTextFor(9, false), "https://example.org/en");
    EXPECT_EQ(action->ControlType(), 1);
    EXPECT_TRUE(action->Log());
    EXPECT_TRUE(action->Default());
}

// The record the program writes has the same layout: one group, one root
// header of kind 3, resources -3, -6 and -2, the picture's Idx 2.
TEST(TocItemFilerTest, WrittenRecordHasThePublishedLayout) {
    TXTocCollection source;
    TXTocItem* written = source.Add();
    FillEntry(*written);
    std::string record;
    ASSERT_TRUE(WriteTocItemRecord(*written, record));

    // The string is wrapped as a stream so TXQStream can parse its groups, headers and resources
    // directly.
    TBytesStream bytes(record);
    TXQStream stream;
    ASSERT_TRUE(stream.OpenStream(XROpenRead, bytes));
    ASSERT_EQ(stream.Groups().Count(), 1);
    TXRGroupObject* group = stream.FindGroup("TocItem");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->HeaderCount(), 1);
    const TXRHeaderObject* header = group->Header(0);
    EXPECT_EQ(header->Kind(), 3);
    ASSERT_EQ(header->ResourceCount(), 3);
    EXPECT_EQ(header->Resource(0).Id, -3);
    EXPECT_EQ(header->Resource(1).Id, -6);
    EXPECT_EQ(header->Resource(2).Id, -2);
    std::string index;
    // Resource 1 is the index. Its Data item carries Idx 2, the position of the picture resource
    // read next.
    ASSERT_TRUE(stream.ReadResource("TocItem", 0, 1, index));
    EXPECT_NE(index.find("<i name=\"Data\">"), std::string::npos) << index;
    EXPECT_NE(index.find("<p name=\"Idx\">2</p>"), std::string::npos) << index;
    std::string picture;
    ASSERT_TRUE(stream.ReadResource("TocItem", 0, 2, picture));
    EXPECT_EQ(picture, std::string("\x89PNG\0\x01", 6));
    std::string document;
    ASSERT_TRUE(stream.ReadResource("TocItem", 0, 0, document));
    EXPECT_NE(document.find("<p name=\"ObjClassName\">TXTocItem</p>"), std::string::npos);
    // The picture travels once, as its own resource.
    EXPECT_EQ(document.find("DataStream"), std::string::npos) << document;
}

TEST(TocDataTest, CatalogueBeyondTheCapKeepsTheFirstEntries) {
    const std::string entry = "<toc_item name=\"n\"><bin>" +
                              TocEntryBytes::SimpleEntry("g", 9, "c") + "</bin></toc_item>";
    std::string data = "<toc>";
    // Fifty entries beyond the cap, so the cut is clearly reached.
    for (int i = 0; i < XTocMaxEntries + 50; ++i)
        data += entry;
    data += "</toc>";
    TXTocCollection catalogue;
    // The return value counts only kept entries, and the last kept one is still read in full,
    // group name included.
    EXPECT_EQ(ReadCatalogueData(data, catalogue), XTocMaxEntries);
    EXPECT_EQ(catalogue.Count(), XTocMaxEntries);
    EXPECT_EQ(catalogue.Items(XTocMaxEntries - 1)->GroupName(), "g");
}

// A record as a hostile server could make it: the entry's picture is
// size zero bytes, a few kilobytes of zlib data (written with the general
// caps, which the entry filer's own writer refuses).
std::string RecordWithPicture(int64_t size) {
    TXTocCollection source;
    TXTocItem* entry = source.Add();
    FillEntry(*entry);
    // The stream is emptied and rewound first, so the zeros replace FillEntry's six bytes instead
    // of following them.
    entry->Data()->DataStream()->SetSize(0);
    entry->Data()->DataStream()->SetPosition(0);
    const std::string zeros(static_cast<size_t>(size), '\0');
    entry->Data()->DataStream()->WriteBuffer(zeros.data(), static_cast<int32_t>(zeros.size()));
    TXTocItemFiler writer;
    // General limits let this writer emit a picture bigger than an entry may hold, which an entry
    // filer with its own caps refuses.
    writer.SetInflateLimits(XRMaxInflatedSize, XRMaxTotalInflatedSize);
    writer.Prepare(entry, XFilerModeWhole, {});
    std::string record;
    EXPECT_TRUE(writer.SaveToBytes(record));
    // Zeros compress well, so even a picture past the entry cap yields a record under 64 KiB.
    EXPECT_LT(record.size(), 64u << 10);
    return record;
}

// An entry's record may not inflate past the catalogue's own cap, far below
// the record stream's general one.
TEST(TocItemFilerTest, ARecordThatInflatesPastTheEntryCapIsRefused) {
    TXTocCollection target;
    TXTocItem* read = target.Add();
    read->SetDisplayName("kept");
    // Half the cap reads in whole and gives the picture that size.
    EXPECT_TRUE(ReadTocItemRecord(RecordWithPicture(XTocMaxInflatedSize / 2), *read));
    EXPECT_EQ(read->Data()->DataStream()->Size(), XTocMaxInflatedSize / 2);
    // One byte over the cap fails. The name stays "kept", but the picture left by the previous
    // read is gone, as the zero size shows.
    EXPECT_FALSE(ReadTocItemRecord(RecordWithPicture(XTocMaxInflatedSize + 1), *read));
    EXPECT_EQ(read->Name(), "kept");
    EXPECT_EQ(read->Data()->DataStream()->Size(), 0);
}

std::string Element(const std::string& name, const std::string& text) {
    return "<" + name + ">" + text + "</" + name + ">";
}

TEST(TocDataTest, EntriesComeFromTocItemsOnly) {
    const std::string record = TocEntryBytes::SimpleEntry("offers", 9, "Offer");

    // Only toc_item elements inside toc count. The item before toc, the text between items and the
    // toc_items element are skipped. An item without a name and with undecodable bin still becomes
    // an entry with an empty name and no actions. Extra attributes are accepted, and an item with
    // no bin keeps just its name.
    const std::string data = "ignored <toc_item name=\"outside\"></toc_item><toc>" +
                             std::string("between") + "<toc_item name=\"first\">" +
                             Element("bin", record) + "</toc_item>" +
                             "<toc_items name=\"not an entry\"><bin>x</bin></toc_items>" +
                             "<toc_item>" + Element("bin", "damaged") + "</toc_item>" +
                             "<toc_item name=\"third\" extra=\"1\"></toc_item></toc>";
    TXTocCollection catalogue;
    EXPECT_EQ(ReadCatalogueData(data, catalogue), 3);
    ASSERT_EQ(catalogue.Count(), 3);
    EXPECT_EQ(catalogue.Items(0)->Name(), "first");
    EXPECT_EQ(catalogue.Items(0)->GroupName(), "offers");
    EXPECT_EQ(catalogue.Items(1)->Name(), "");
    EXPECT_EQ(catalogue.Items(1)->Actions()->Count(), 0);
    EXPECT_EQ(catalogue.Items(2)->Name(), "third");
}

// All the entries of one answer share one inflate budget: entries that
// each stay under the entry cap cannot add up to more than the catalogue's.
TEST(TocDataTest, TheEntriesOfAnAnswerShareOneInflateBudget) {
    // Each picture is 64 KiB under the entry cap, so each record on its own is accepted.
    const int64_t picture = XTocMaxInflatedSize - (int64_t{64} << 10);
    const std::string record = RecordWithPicture(picture);
    // Integer division gives the number of whole pictures the shared budget covers; two more
    // entries are added past it.
    const int64_t fits = XTocMaxCatalogueInflatedSize / picture; // whole entries in the budget
    std::string data = "<toc>";
    for (int64_t i = 0; i < fits + 2; ++i)
        data.append("<toc_item name=\"e")
            .append(std::to_string(i))
            .append("\">")
            .append(Element("bin", record))
            .append("</toc_item>");
    data += "</toc>";
    TXTocCollection catalogue;
    // Every entry is still created and named, so the count is fits + 2.
    ASSERT_EQ(ReadCatalogueData(data, catalogue), fits + 2);
    for (int64_t i = 0; i < fits + 2; ++i) {
        SCOPED_TRACE(i);
        const TXTocItem* entry = catalogue.Items(static_cast<int32_t>(i));
        EXPECT_EQ(entry->Name(), std::string("e").append(std::to_string(i)));
        // Once the shared budget is spent, the last two entries get no picture at all, not a
        // partial one.
        EXPECT_EQ(entry->Data()->DataStream()->Size(), i < fits ? picture : 0);
    }
}

TEST(TocDataTest, DataWithoutTocOrUnclosedEntryGivesNothing) {
    TXTocCollection catalogue;
    // No toc element, so the item is ignored.
    EXPECT_EQ(ReadCatalogueData("<toc_item name=\"a\"></toc_item>", catalogue), 0);
    // A toc_item never closed makes the whole answer yield nothing, even inside toc.
    EXPECT_EQ(ReadCatalogueData("<toc><toc_item name=\"a\"><bin></bin></toc>", catalogue), 0);
    EXPECT_EQ(ReadCatalogueData("", catalogue), 0);
    EXPECT_EQ(catalogue.Count(), 0);
}

} // namespace
