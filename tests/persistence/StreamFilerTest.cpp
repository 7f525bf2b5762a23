// The stream filer: the header layouts and resource ids, round trips of a
// root with side data and a collection, identities, the group options, the
// name filter, appending to a file and damaged or hostile streams.
#include "XmlFilerTestClasses.h"

#include "Platform.Files.h"
#include "Platform.MemoryStreams.h"
#include "TestSupport.h"
#include "XCore.Errors.h"
#include "XCore.Locale.h"
#include "XCore.StreamFiler.h"
#include "XCore.StreamObjects.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace xmlfilertest;

// A root point with three pieces of side data (a stream, a string item, a
// persistent point) and a collection of servers.
class TBook : public TObject {
    X_CLASS(TBook, TObject)
public:
    // The constructor adds one string item so that Text points into Strings before any filer runs;
    // Targets hands out that pointer as the "Text" data target.
    TBook() { Text = Strings.Add(); }
    TXmlPoint Root;
    TXmlServers Servers;
    TMemoryStream Blob;
    TXStringCollection Strings;
    TXStringItem* Text;
    TXmlPoint Extra;
    // BindRootData copies this onto each data item it finds; when it is false, the items are found
    // but left unmarked, and the blob, text and Extra keep their empty values.
    bool MarkData = true;
};

// Main group of the book filer: it adds the book's three side objects to the data index under
// fixed names, or looks those names up and points them back at the same objects.
class TBookGroup : public TXRStreamFilerGroup {
    X_CLASS(TBookGroup, TXRStreamFilerGroup)
public:
    using TXRStreamFilerGroup::TXRStreamFilerGroup;
    // Adds one index item for each target and sets its target; the header test finds Blob at Idx 2
    // and Extra at Idx 4 in the root's second resource.
    void AddRootData() override {
        for (const auto& [name, target] : Targets())
            DataIndex()->DataIndex()->AddItem(name, {}, 0)->SetTarget(target);
    }
    // Binds only items the index already holds: a name missing from the stream is skipped rather
    // than added, and each item found takes Book->MarkData as its mark.
    void BindRootData() override {
        for (const auto& [name, target] : Targets())
            if (TXDataIndexItem* item = DataIndex()->DataIndex()->FindByName(name)) {
                item->SetTarget(target);
                item->SetMarked(Book->MarkData);
            }
    }
    // TBookFiler::Prepare sets this right after adding the group; Targets dereferences it, so it
    // must be set before the group adds or binds data.
    TBook* Book = nullptr;

private:
    // Both methods walk this one list, so they see the names in the same order: Blob, Text, Extra.
    [[nodiscard]] std::vector<std::pair<std::string, TObject*>> Targets() const {
        return {{"Blob", &Book->Blob}, {"Text", Book->Text}, {"Extra", &Book->Extra}};
    }
};

// Group options and identity the test sets before a job.
struct TJob {
    // The defaults for a job; the root-option test drops 1 from both lists and gets no root
    // header.
    TXFilerOptions Write{1, 2, 4};
    TXFilerOptions Read{1, 2, 3, 4};
    // Each key goes into the group's name filter; with keys c and a, only the servers whose filter
    // text is listed are loaded.
    std::vector<std::string> Filter;
    TXRIdentity Identity;
};

// Each Prepare adds one group named Main over the book's servers and root, set up from the job;
// FJob is a copy, so the caller's TJob need not outlive the filer.
class TBookFiler : public TXRStreamFiler {
    X_CLASS(TBookFiler, TXRStreamFiler)
public:
    // The identity is set at construction, before any Prepare.
    explicit TBookFiler(const TJob& job) : FJob(job) { SetIdentity(job.Identity); }
    void Prepare(TObject* object, int32_t mode, const TXFilerInfo& info) override {
        TXRStreamFiler::Prepare(object, mode, info);
        // The object must be a TBook: static_cast does no check.
        auto* book = static_cast<TBook*>(object);
        auto* group = Groups().Add<TBookGroup>("Main", &book->Servers, &book->Root);
        group->Book = book;
        group->SetWriteOptions(FJob.Write);
        group->SetReadOptions(FJob.Read);
        for (const std::string& key : FJob.Filter)
            group->NameFilter()->Add(key);
    }

private:
    TJob FJob;
};

// Gives every part of the book a value unlike a fresh TBook's, so a part that a load misses shows
// up: root X and caption, three blob bytes, the text item, Extra's Y, and three servers whose host
// is also their filter text.
void Fill(TBook& book) {
    book.Root.FX = 10;
    book.Root.FCaption = "root";
    book.Blob.WriteBuffer("\x01\x02\x03", 3);
    book.Text->SetText("hello");
    book.Extra.FY = 77;
    for (const char* host : {"a", "b", "c"}) {
        TXmlServer* server = book.Servers.Add();
        server->FHost = host;
        server->SetXFilter(host);
    }
}

// Writes the whole book with a fresh filer; a failed save is reported with the error code, and the
// bytes produced so far are still returned.
std::string Save(TBook& book, const TJob& job = {}) {
    TBookFiler filer(job);
    filer.Prepare(&book, XFilerModeWhole, {});
    std::string bytes;
    EXPECT_TRUE(filer.SaveToBytes(bytes)) << GetErrorCode();
    return bytes;
}

// Uses a new filer each time, so options and identity come from job alone; the caller checks the
// error code itself.
bool Load(TBook& book, const std::string& bytes, const TJob& job = {}) {
    TBookFiler filer(job);
    filer.Prepare(&book, XFilerModeWhole, {});
    return filer.LoadFromBytesAuto(bytes);
}

// Lists the resource ids of one header of group Main in stored order; the group and the header
// must both exist, because the lookups are dereferenced without a check.
std::vector<int32_t> ResourceIds(TXQStream& stream, int32_t header) {
    std::vector<int32_t> ids;
    const TXRHeaderObject* object = stream.FindGroup("Main")->Header(header);
    for (int32_t i = 0; i < object->ResourceCount(); ++i)
        ids.push_back(object->Resource(i).Id);
    return ids;
}

class StreamFiler : public ::testing::Test {
protected:
    // Clears the error code so that GetErrorCode checks see only this test's failures; Read keeps
    // its defaults.
    void SetUp() override {
        ClearError();
        Fill(Written);
    }
    TXmlClasses Classes;
    TBook Written;
    TBook Read;
};

// Reads the saved bytes back through the lower-level stream: four headers, a kind-3 header with
// five resources, then one kind-4 header per server with three resources each.
TEST_F(StreamFiler, HeadersHoldTheirResourcesInTheFixedLayout) {
    TBytesStream bytes(Save(Written));
    TXQStream stream;
    ASSERT_TRUE(stream.OpenStream(XROpenRead, bytes));
    ASSERT_EQ(stream.FindGroup("Main")->HeaderCount(), 4);
    EXPECT_EQ(stream.FindGroup("Main")->Header(0)->Kind(), 3);
    EXPECT_EQ(ResourceIds(stream, 0), (std::vector<int32_t>{-3, -6, -2, -1, -3}));
    EXPECT_EQ(stream.FindGroup("Main")->Header(1)->Kind(), 4);
    EXPECT_EQ(ResourceIds(stream, 1), (std::vector<int32_t>{-1, -4, -6}));
    std::string text;
    // Header 2 is the second server, so its first resource reads back as its filter text b.
    ASSERT_TRUE(stream.ReadResourceText("Main", 2, 0, text));
    EXPECT_EQ(text, "b");
    // Resource 0 of header 0 holds the root's XML, which names its class TXmlPoint.
    ASSERT_TRUE(stream.ReadResource("Main", 0, 0, text));
    EXPECT_NE(text.find("<o name=\"\"><p name=\"ObjClassName\">TXmlPoint</p><o name=\"Obj\">"),
              std::string::npos);
    ASSERT_TRUE(stream.ReadResource("Main", 0, 1, text));
    // the data items are numbered from the root's base
    EXPECT_NE(text.find("<i name=\"Blob\"><p name=\"Name\">Blob</p><p name=\"LgID\">0</p>"
                        "<p name=\"Idx\">2</p>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<i name=\"Extra\"><p name=\"Name\">Extra</p><p name=\"LgID\">0</p>"
                        "<p name=\"Idx\">4</p>"),
              std::string::npos);
    // items learn their header index
    EXPECT_EQ(Written.Servers.Items(0)->GetIdx(), 1);
    // The three servers follow the root header, so they get indexes 1 to 3.
    EXPECT_EQ(Written.Servers.Items(2)->GetIdx(), 3);
}

TEST_F(StreamFiler, ARootWithItsSideDataAndItemsComeBack) {
    // This stale server shows that a load replaces the collection rather than appending to it.
    Read.Servers.Add()->FHost = "stale";
    ASSERT_TRUE(Load(Read, Save(Written)));
    EXPECT_EQ(Read.Root.FX, 10);
    EXPECT_EQ(Read.Root.FCaption, "root");
    EXPECT_EQ(std::string(static_cast<const char*>(Read.Blob.Memory()), Read.Blob.Size()),
              "\x01\x02\x03");
    EXPECT_EQ(Read.Text->Text(), "hello");
    EXPECT_EQ(Read.Extra.FY, 77);
    ASSERT_EQ(Read.Servers.Count(), 3);
    EXPECT_EQ(Read.Servers.Items(1)->FHost, "b");
    // The read item takes index 2, the header it came from, just as on the written side.
    EXPECT_EQ(Read.Servers.Items(1)->GetIdx(), 2);
}

TEST_F(StreamFiler, DataItemsThatAreNotMarkedAreNotRead) {
    // Unmarked data items are not read, but the root itself still loads.
    Read.MarkData = false;
    ASSERT_TRUE(Load(Read, Save(Written)));
    EXPECT_EQ(Read.Root.FX, 10);
    EXPECT_EQ(Read.Blob.Size(), 0);
    EXPECT_EQ(Read.Text->Text(), "");
    EXPECT_EQ(Read.Extra.FY, 0);
}

// The two identities differ only in their second number; the refused load reads nothing, so
// Read.Root.FX stays 0.
TEST_F(StreamFiler, AnotherIdentityIsRefusedWith42) {
    TJob writer;
    writer.Identity.Numbers = {250, 251, 0, 0, 0};
    const std::string bytes = Save(Written, writer);
    TJob reader;
    reader.Identity.Numbers = {250, 250, 0, 0, 0};
    EXPECT_FALSE(Load(Read, bytes, reader));
    EXPECT_EQ(GetErrorCode(), XRErrorIdentity);
    EXPECT_EQ(Read.Root.FX, 0);
    EXPECT_TRUE(Load(Read, bytes, writer));
    EXPECT_TRUE(Load(Read, bytes, TJob{})); // no identity accepts any stream
}

// Drops 1 on both sides, which leaves three headers, one per server; the first holds the item
// resources that header 1 holds in the full layout, and the root is neither written nor read.
TEST_F(StreamFiler, WithoutTheRootOptionItemsStartAtHeaderZero) {
    TJob job;
    job.Write = {2, 4};
    job.Read = {2, 3, 4};
    const std::string bytes = Save(Written, job);
    TBytesStream raw(bytes);
    TXQStream stream;
    ASSERT_TRUE(stream.OpenStream(XROpenRead, raw));
    EXPECT_EQ(stream.FindGroup("Main")->HeaderCount(), 3);
    EXPECT_EQ(ResourceIds(stream, 0), (std::vector<int32_t>{-1, -4, -6}));
    ASSERT_TRUE(Load(Read, bytes, job));
    ASSERT_EQ(Read.Servers.Count(), 3);
    EXPECT_EQ(Read.Servers.Items(0)->FHost, "a");
    EXPECT_EQ(Read.Root.FX, 0);
}

// The filter keys come in a different order from the items, yet the items load in stream order, a
// then c; b is skipped without setting an error.
TEST_F(StreamFiler, TheNameFilterSkipsItemsAndTheLoadSucceeds) {
    TJob job;
    job.Filter = {"c", "a"};
    ASSERT_TRUE(Load(Read, Save(Written), job));
    EXPECT_EQ(GetErrorCode(), 0);
    ASSERT_EQ(Read.Servers.Count(), 2);
    EXPECT_EQ(Read.Servers.Items(0)->FHost, "a");
    EXPECT_EQ(Read.Servers.Items(1)->FHost, "c");
}

TEST_F(StreamFiler, UpdateFileAppendsToAnExistingFile) {
    TTempDir dir;
    const std::string file = dir.File("book.rst");
    {
        TBookFiler filer{TJob{}};
        filer.Prepare(&Written, XFilerModeWhole, {});
        ASSERT_TRUE(filer.UpdateFile(file)); // missing: written whole
    }
    TBook more;
    more.Servers.Add()->FHost = "d";
    TJob itemsOnly;
    // Only option 4 is written, so this update appends a server header without a root; the new
    // server takes index 4, after headers 0 to 3.
    itemsOnly.Write = {4};
    TBookFiler filer(itemsOnly);
    filer.Prepare(&more, XFilerModeWhole, {});
    ASSERT_TRUE(filer.UpdateFile(file));
    EXPECT_EQ(more.Servers.Items(0)->GetIdx(), 4);

    // A reader with default options sees the root from the first write and all four servers.
    TBookFiler reader{TJob{}};
    reader.Prepare(&Read, XFilerModeWhole, {});
    ASSERT_TRUE(reader.LoadFromFile(file));
    ASSERT_EQ(Read.Servers.Count(), 4);
    EXPECT_EQ(Read.Servers.Items(3)->FHost, "d");
    EXPECT_EQ(Read.Root.FX, 10);
}

// The stream is built by hand: a kind-3 root header and one kind-4 item header whose document
// holds a TXmlPoint where a server is expected.
TEST_F(StreamFiler, AnItemOfAnotherClassFailsAndIsRemoved) {
    // A stream whose item documents name a point, not a server.
    TBytesStream bytes;
    {
        TXQStream stream;
        ASSERT_TRUE(stream.OpenStream(XROpenCreate | XROpenWrite, bytes));
        ASSERT_TRUE(stream.AddGroup("Main"));
        const std::string root = WrappedText(&Written.Root);
        TXmlPoint point;
        const std::string item = WrappedText(&point);
        ASSERT_TRUE(stream.BeginHeader("Main", 3, 2));
        ASSERT_TRUE(stream.AddResource(-3, root.data(), static_cast<int64_t>(root.size())));
        ASSERT_TRUE(stream.EndHeader());
        ASSERT_TRUE(stream.BeginHeader("Main", 4, 3));
        ASSERT_TRUE(stream.AddResourceText(-1, ""));
        ASSERT_TRUE(stream.AddResource(-4, item.data(), static_cast<int64_t>(item.size())));
        ASSERT_TRUE(stream.EndHeader());
    }
    // The load fails with XFilerErrorRead, and the item it had begun is taken out of Servers
    // again.
    EXPECT_FALSE(Load(Read, std::string(bytes.Bytes())));
    EXPECT_EQ(GetErrorCode(), XFilerErrorRead);
    EXPECT_EQ(Read.Servers.Count(), 0);
    // Written and Read each hold Root and Extra, which makes 4; the point built for the bad item
    // has been freed.
    EXPECT_EQ(TXmlPoint::Alive, 4); // the books' own points only
}

TEST_F(StreamFiler, DamagedStreamsFailCleanly) {
    const std::string bytes = Save(Written);
    // Bytes flipped one at a time: never a crash, never a half-read item.
    // A load either fails with a code or reads whole items (a header the
    // damage took out of the group, or a chain cut short, is not read).
    for (size_t at = 0; at < bytes.size(); at += 7) {
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
        TBook book;
        if (Load(book, damaged)) {
            ASSERT_LE(book.Servers.Count(), 3) << at;
            for (int i = 0; i < book.Servers.Count(); ++i)
                EXPECT_TRUE(book.Servers.Items(i)->FHost == "a" ||
                            book.Servers.Items(i)->FHost == "b" ||
                            book.Servers.Items(i)->FHost == "c")
                    << at;
        } else {
            EXPECT_NE(GetErrorCode(), 0) << at;
        }
    }
    TBook book;
    EXPECT_FALSE(Load(book, bytes.substr(0, bytes.size() / 2)));
    EXPECT_FALSE(Load(book, "not a record stream"));
}

// Uses the stock stream-items group with the collection itself as the group's object; the display
// name and the data bytes both survive the round trip.
TEST_F(StreamFiler, StreamItemsKeepTheirData) {
    TXCollection<TXStreamItem> items;
    TXStreamItem* item = items.Add();
    item->SetDisplayName("one");
    item->Data()->DataStream()->WriteBuffer("payload", 7);

    // Its Prepare adds just one group, under XRStreamItemsGroupName.
    class TItemsFiler : public TXRStreamFiler {
    public:
        void Prepare(TObject* object, int32_t mode, const TXFilerInfo& info) override {
            TXRStreamFiler::Prepare(object, mode, info);
            Groups().Add<TXRStreamItemsFilerGroup>(XRStreamItemsGroupName, object);
        }
    };
    TItemsFiler writer;
    writer.Prepare(&items, XFilerModeWhole, {});
    std::string bytes;
    ASSERT_TRUE(writer.SaveToBytes(bytes));

    TXCollection<TXStreamItem> copy;
    TItemsFiler reader;
    reader.Prepare(&copy, XFilerModeWhole, {});
    ASSERT_TRUE(reader.LoadFromBytesAuto(bytes));
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_EQ(copy.Items(0)->GetDisplayName(), "one");
    TMemoryStream* data = copy.Items(0)->Data()->DataStream();
    EXPECT_EQ(std::string(static_cast<const char*>(data->Memory()), data->Size()), "payload");
}

} // namespace
