// Record streams: the byte layout (checked by an independent reader and
// writer built on zlib directly), round trips of groups and resources,
// appending and crash safety, compaction, identity checks, files and share
// modes, base offsets, hostile input and the error record of each outcome.
#include "PersistenceTestSupport.h"
#include "TestSupport.h"
#include "XCore.Errors.h"
#include "XCore.RStreams.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

// Open flag sets used throughout: create a new stream, modify (create when empty, else continue),
// and read only or read-write on an existing stream.
constexpr uint8_t CreateRW = XROpenCreate | XROpenRead | XROpenWrite;
constexpr uint8_t ModifyRW = XROpenModify | XROpenRead | XROpenWrite;
constexpr uint8_t ReadOnly = XROpenRead;
constexpr uint8_t ReadWrite = XROpenRead | XROpenWrite;

// --- An independent reader and writer of the layout --------------------------------

uint32_t U32(std::string_view b, size_t at) {
    // Reads four bytes at position at as a little-endian number: the loop starts from the highest
    // byte and shifts earlier ones up, so bytes 01 02 00 00 give 0x0201. at() throws if the range
    // runs past b.
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b.at(at + static_cast<size_t>(i)));
    return v;
}

uint64_t U64(std::string_view b, size_t at) {
    // The low word comes first: two little-endian 32-bit halves make the 64-bit value.
    return U32(b, at) | (uint64_t{U32(b, at + 4)} << 32);
}

uint32_t Crc(std::string_view b, size_t at = 0, size_t n = std::string::npos) {
    // CRC-32 of n bytes of b from position at (to the end by default); substr clips n to what is
    // there.
    const std::string_view part = b.substr(at, n);
    return static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(part.data()), static_cast<uInt>(part.size())));
}

std::string Le(uint64_t v, int bytes) {
    // Writes v as the given number of bytes, least significant first; Le(0x0201, 4) gives 01 02 00
    // 00.
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

void Put(std::string& b, size_t at, uint64_t v, int bytes) {
    // Overwrites the given number of bytes at position at in place, keeping the image's size, so
    // the offsets recorded in TImage stay valid.
    b.replace(at, static_cast<size_t>(bytes), Le(v, bytes));
}

std::string ShortName(const std::string& ansi) {
    // The name field is one length byte followed by the text, padded with zeros to 51 bytes in
    // all; "Alpha" gives 05, the five letters and 45 zeros. This leaves room for at most 50
    // characters.
    std::string field(1, static_cast<char>(ansi.size()));
    field += ansi;
    field.resize(51, '\0');
    return field;
}

// zlib's own one-call compressor: default level, window bits 15, memory
// level 8, default strategy. Empty data is stored as nothing.
std::string Deflate(const std::string& data) {
    if (data.empty())
        return {};
    // compressBound sizes the buffer for the worst case; it is then cut to the size compress2
    // reports.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                        reinterpret_cast<const Bytef*>(data.data()),
                        static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION),
              Z_OK);
    out.resize(size);
    return out;
}

std::string Inflate(std::string_view stored, size_t expected) {
    // Decompresses into a buffer of exactly expected bytes; a larger original makes uncompress
    // fail the EXPECT, and the result is cut to what zlib produced.
    std::string out(expected, '\0');
    uLongf size = static_cast<uLongf>(expected);
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                         reinterpret_cast<const Bytef*>(stored.data()),
                         static_cast<uLong>(stored.size())),
              Z_OK);
    out.resize(size);
    return out;
}

std::string GroupObject(uint32_t id, const std::string& name, const std::string& data,
                        bool deleted = false) {
    // The record holds the CRC of the uncompressed data, the id, the 51-byte name, a zero byte,
    // the deleted flag, 16 zero bytes and the stored size as 8 bytes: 4 + 4 + 51 + 1 + 1 + 16 + 8
    // = 85. With the tag and the record CRC in front, the data starts 93 bytes into the object.
    const std::string stored = Deflate(data);
    const std::string record = Le(Crc(data), 4) + Le(id, 4) + ShortName(name) + '\0' +
                               static_cast<char>(deleted ? 1 : 0) + std::string(16, '\0') +
                               Le(stored.size(), 8);
    return "XXGQ" + Le(Crc(record), 4) + record + stored;
}

struct TRes {
    int32_t Id;
    std::string Data;
};

std::string HeaderObject(uint32_t groupId, int32_t kind, const std::vector<TRes>& resources,
                         uint16_t count, bool deleted = false) {
    // Negative ids are stored compressed and others as they are; each table entry holds the CRC of
    // the uncompressed data, the id and the stored size. The 28-byte record is the table CRC,
    // group id, kind, a zero byte, the deleted flag, four zeros, the count as two bytes and eight
    // zeros, so the table starts 36 bytes into the object and the data follows it in table order.
    std::string table;
    std::string data;
    for (const TRes& r : resources) {
        const std::string stored = r.Id < 0 ? Deflate(r.Data) : r.Data;
        table += Le(Crc(r.Data), 4) + Le(static_cast<uint32_t>(r.Id), 4) + Le(stored.size(), 8);
        data += stored;
    }
    // The table is padded to count entries of 16 bytes; an entry without a resource stays all
    // zero, so count 3 with two resources leaves one zero entry.
    table.resize(size_t{count} * 16, '\0');
    const std::string record = Le(Crc(table), 4) + Le(groupId, 4) +
                               Le(static_cast<uint32_t>(kind), 4) + '\0' +
                               static_cast<char>(deleted ? 1 : 0) + std::string(4, '\0') +
                               Le(count, 2) + std::string(8, '\0');
    return "XXHQ" + Le(Crc(record), 4) + record + table + data;
}

// A record stream image put together byte by byte.
struct TImage {
    explicit TImage(std::array<uint32_t, 5> identity = {}, const std::string& name = "") {
        // The identity record is the format number 1, five identity numbers and the name field: 4
        // + 20 + 51 = 75 bytes. With the tag and CRC that makes 83, and 24 zero bytes bring the
        // header to 107, where the chain starts.
        std::string record = Le(1, 4);
        for (uint32_t n : identity)
            record += Le(n, 4);
        record += ShortName(name);
        Bytes = "XXFQ" + Le(Crc(record), 4) + record + std::string(24, '\0');
    }
    // A link is the tag, the CRC of its 8-byte next position and that position, 16 bytes in all;
    // next points just past the object, where the following link or end record goes. Links and
    // Objects keep both offsets so that damage can be aimed at them.
    TImage& Link(const std::string& object) {
        Links.push_back(Bytes.size());
        Objects.push_back(Bytes.size() + 16);
        const uint64_t next = Bytes.size() + 16 + object.size();
        Bytes += "XXNQ" + Le(Crc(Le(next, 8)), 4) + Le(next, 8) + object;
        return *this;
    }
    TImage& End() {
        // The end record is the tag followed by 12 zero bytes.
        Bytes += "XXEQ" + std::string(12, '\0');
        return *this;
    }
    // Points the link at index to next, with a matching CRC.
    void Relink(size_t index, uint64_t next) {
        // The link CRC is recomputed after the new position is put in, so only the position is
        // wrong, not its checksum.
        Put(Bytes, Links.at(index) + 8, next, 8);
        Put(Bytes, Links.at(index) + 4, Crc(Bytes, Links.at(index) + 8, 8), 4);
    }
    // Makes the record CRC of the object at index match its record again.
    void FixRecordCrc(size_t index, size_t recordSize) {
        // recordSize is the length of the record after the tag and CRC: 85 for a group, 28 for a
        // header.
        Put(Bytes, Objects.at(index) + 4, Crc(Bytes, Objects.at(index) + 8, recordSize), 4);
    }

    std::string Bytes;
    std::vector<size_t> Links;
    std::vector<size_t> Objects;
};

// Compressible text over several zlib blocks when large.
std::string Sample(size_t size, uint32_t seed = 7) {
    // A linear congruential step drives the choice, and the top three bits of the state pick one
    // of the eight words, so the text repeats words and compresses well while one seed always
    // gives the same text. The last word is cut to reach size exactly.
    static const char* const Words[] = {"record ",  "stream ", "group ", "header ",
                                        "link\r\n", "XXNQ ",   "zero ",  "table "};
    std::string data;
    uint32_t state = seed;
    while (data.size() < size) {
        state = state * 1664525u + 1013904223u;
        data += Words[state >> 29];
    }
    data.resize(size);
    return data;
}

// The whole content of a byte stream as a string, for comparing with images.
std::string Bytes(const TBytesStream& stream) {
    return std::string(stream.Bytes());
}

// Accepts or refuses the identity header a record stream reads.
class TIdentityGate : public TObject {
public:
    // Counts each call; Refuse turns every open down, otherwise the answer is whether the identity
    // the stream read matches Expected.
    void Check(TObject* sender, bool& accept) {
        ++Calls;
        accept = Refuse ? false : static_cast<TXRStream*>(sender)->CheckIdentity(Expected);
    }
    TXRIdentity Expected;
    bool Refuse = false;
    int Calls = 0;
};

// A memory stream whose writes stop after a number of write calls, as if
// the process ended there.
class TCrashingStream : public TBytesStream {
public:
    using TBytesStream::TBytesStream;
    // WritesLeft counts write calls, not bytes: once it is used up, every further write takes
    // nothing and returns 0, while Writes counts only the calls that went through.
    int32_t Write(const void* buffer, int32_t count) override {
        if (WritesLeft <= 0)
            return 0;
        --WritesLeft;
        ++Writes;
        return TBytesStream::Write(buffer, count);
    }
    int WritesLeft = INT_MAX;
    int Writes = 0;
};

class TLogProgress : public TXEmptyProgress {
public:
    // Each progress call appends a line to Log, so a test can compare the whole sequence, such as
    // "begin 10" followed by "end".
    void BeginSection(uint8_t percent) override {
        Log.push_back("begin " + std::to_string(percent));
    }
    void EndSection() override { Log.push_back("end"); }
    void SetCount(int32_t count) override { Log.push_back("count " + std::to_string(count)); }
    void Step() override { Log.push_back("step"); }
    std::vector<std::string> Log;
};

// A worker that hands out the logging progress and never reports being terminated or cancelled.
class TLogWorker : public TXObservable, public IXWorker {
public:
    std::string GetCaption() override { return {}; }
    void SetCaption(const std::string&) override {}
    bool GetTerminated() override { return false; }
    bool GetCancelled() override { return false; }
    TXErrorData GetError() override { return {}; }
    IXProgress* GetProgress() override { return &Progress; }
    void Reset() override {}
    void Terminate(const TXErrorData&) override {}
    void Cancel() override {}
    TLogProgress Progress;
};

// Writes a stream of one group "Texts" (data "group data") with one header
// of kind 7 and three entries: 3 "plain", -3 compressed text, one left empty.
void WriteSample(TXQStream& stream, TStream& target, int64_t base = 0) {
    // The header reserves three entries and only two are filled, so the third stays zero in the
    // stream.
    ASSERT_TRUE(stream.SetIdentity({{1, 2, 3, 4, 5}, "Demo"}));
    ASSERT_TRUE(stream.OpenStream(CreateRW, target, base));
    TBytesStream data("group data");
    ASSERT_TRUE(stream.AddGroup("Texts", &data));
    ASSERT_TRUE(stream.BeginHeader("Texts", 7, 3));
    ASSERT_TRUE(stream.AddResource(3, "plain", 5));
    const std::string packed = Sample(300);
    ASSERT_TRUE(stream.AddResource(-3, packed.data(), static_cast<int64_t>(packed.size())));
    ASSERT_TRUE(stream.EndHeader());
}

// The same stream built by hand, which must equal what WriteSample writes byte for byte.
std::string SampleImage() {
    return TImage({1, 2, 3, 4, 5}, "Demo")
        .Link(GroupObject(1, "Texts", "group data"))
        .Link(HeaderObject(1, 7, {{3, "plain"}, {-3, Sample(300)}}, 3))
        .End()
        .Bytes;
}

class RStreams : public ::testing::Test {
protected:
    // The error code is read through GetErrorCode rather than from a stream, so each test clears
    // it first; otherwise a code left by an earlier test would be seen here.
    void SetUp() override { ClearError(); }
};

// --- Layout ------------------------------------------------------------------------

TEST_F(RStreams, NewStreamHoldsTheIdentityHeaderOnly) {
    // The 107 bytes are the tag, the CRC at 4 over the 75-byte record from 8, format 1 at 8, the
    // numbers from 12, the name field at 32 and 24 zero bytes from 83. ChainPosition is where the
    // next link will go.
    TBytesStream target;
    TXQStream stream;
    ASSERT_TRUE(stream.SetIdentity({{250, 250, 0, 0, 7}, "TocItem"}));
    ASSERT_TRUE(stream.OpenStream(CreateRW, target));
    EXPECT_EQ(GetErrorCode(), 0);
    const std::string b = Bytes(target);
    ASSERT_EQ(b.size(), 107u);
    EXPECT_EQ(b.substr(0, 4), "XXFQ");
    EXPECT_EQ(U32(b, 4), Crc(b, 8, 75));
    EXPECT_EQ(U32(b, 8), 1u);
    EXPECT_EQ(U32(b, 12), 250u);
    EXPECT_EQ(U32(b, 16), 250u);
    EXPECT_EQ(U32(b, 28), 7u);
    EXPECT_EQ(b.substr(32, 51), ShortName("TocItem"));
    EXPECT_EQ(b.substr(83, 24), std::string(24, '\0'));
    EXPECT_EQ(stream.ChainPosition(), 107);
}

TEST_F(RStreams, FirstGroupLinksAt107WithItsObjectAt123) {
    // The first link sits at 107 and its object at 107 + 16 = 123. The group record spans 131 to
    // 215, so the data starts at 123 + 93 = 216 and next = 216 + stored size. 123 + 67 is the zero
    // byte after the name, 123 + 68 the deleted flag and 123 + 85 the stored size.
    TBytesStream target;
    TXQStream stream;
    ASSERT_TRUE(stream.OpenStream(CreateRW, target));
    TBytesStream data(Sample(1000));
    ASSERT_TRUE(stream.AddGroup("Alpha", &data));
    const std::string b = Bytes(target);

    // The link at 107 takes the chain past the group object.
    EXPECT_EQ(b.substr(107, 4), "XXNQ");
    EXPECT_EQ(U32(b, 111), Crc(b, 115, 8));
    const uint64_t next = U64(b, 115);
    // The group object at 123.
    EXPECT_EQ(b.substr(123, 4), "XXGQ");
    EXPECT_EQ(U32(b, 127), Crc(b, 131, 85));
    EXPECT_EQ(U32(b, 131), Crc(Sample(1000)));
    EXPECT_EQ(U32(b, 135), 1u);
    EXPECT_EQ(b.substr(139, 51), ShortName("Alpha"));
    EXPECT_EQ(b[123 + 67], '\0');
    EXPECT_EQ(b[123 + 68], '\0');
    const uint64_t stored = U64(b, 123 + 85);
    EXPECT_EQ(Inflate(std::string_view(b).substr(123 + 93, stored), 1000), Sample(1000));
    EXPECT_EQ(next, 123 + 93 + stored);
    // The end record closes the chain.
    ASSERT_EQ(b.size(), next + 16);
    EXPECT_EQ(b.substr(next), "XXEQ" + std::string(12, '\0'));
    EXPECT_EQ(stream.ChainPosition(), static_cast<int64_t>(next));
}

TEST_F(RStreams, WriterMatchesTheLayoutByteForByte) {
    TBytesStream target;
    TXQStream stream;
    WriteSample(stream, target);
    EXPECT_EQ(Bytes(target), SampleImage());
}

TEST_F(RStreams, TagBaseChangesEveryTag) {
    // The tag base replaces the first two bytes of every tag. Read as a 32-bit little-endian
    // number, the link tag has the base in its low half, matching the "ABNQ" bytes checked below.
    // A reader with the default base refuses the stream with 41.
    TBytesStream target;
    TXQStream stream;
    ASSERT_TRUE(stream.SetTagBase(0x4241)); // "AB"
    EXPECT_EQ(stream.LinkTag(), 0x514E4241u);
    ASSERT_TRUE(stream.OpenStream(CreateRW, target));
    ASSERT_TRUE(stream.AddGroup("G"));
    const std::string b = Bytes(target);
    EXPECT_EQ(b.substr(0, 4), "ABFQ");
    EXPECT_EQ(b.substr(107, 4), "ABNQ");
    EXPECT_EQ(b.substr(123, 4), "ABGQ");
    EXPECT_EQ(b.substr(b.size() - 16, 4), "ABEQ");

    // A reader with the default base does not know the stream.
    TXQStream reader;
    EXPECT_FALSE(reader.OpenStream(ReadOnly, target));
    EXPECT_EQ(GetErrorCode(), 41);
}

// --- Round trips ---------------------------------------------------------------------

TEST_F(RStreams, ReadsBackWhatWasWritten) {
    TBytesStream target;
    {
        TXQStream writer;
        WriteSample(writer, target);
    }
    // FindGroup also makes the group Current. The stream into starts longer than "plain", so the
    // read must replace its content rather than overwrite its start.
    TXQStream reader;
    ASSERT_TRUE(reader.OpenStream(ReadOnly, target));
    EXPECT_EQ(GetErrorCode(), 0);
    EXPECT_TRUE(reader.EndFound());
    EXPECT_FALSE(reader.Damaged());
    EXPECT_EQ(reader.Identity().Numbers, (std::array<uint32_t, 5>{1, 2, 3, 4, 5}));
    EXPECT_EQ(reader.Identity().Name, "Demo");

    TXRGroupObject* group = reader.FindGroup("Texts");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(reader.Groups().Current(), group);
    EXPECT_TRUE(group->Loaded());
    EXPECT_EQ(group->Id(), 1u);
    EXPECT_EQ(group->Position(), 123);
    EXPECT_EQ(std::string(static_cast<const char*>(group->Data().Memory()),
                          static_cast<size_t>(group->Data().Size())),
              "group data");
    ASSERT_EQ(group->HeaderCount(), 1);
    EXPECT_EQ(group->Header(0)->Kind(), 7);
    EXPECT_TRUE(group->Header(0)->Loaded());

    std::string bytes;
    EXPECT_TRUE(reader.ReadResource("Texts", 0, 0, bytes));
    EXPECT_EQ(bytes, "plain");
    EXPECT_TRUE(reader.ReadResource("Texts", 0, 1, bytes));
    EXPECT_EQ(bytes, Sample(300));
    TBytesStream into("old content that is longer than the resource");
    EXPECT_TRUE(reader.ReadResource("Texts", 0, 0, into));
    EXPECT_EQ(Bytes(into), "plain");
    EXPECT_EQ(GetErrorCode(), 0);
}

TEST_F(RStreams, NegativeIdsAreStoredCompressedOthersUnchanged) {
    // Resource 0 (id -3) is stored compressed and resource 1 (id 3) as it is. With two entries the
    // table ends at Position + 36 + 32, where the compressed bytes start, and the stored copy
    // follows them directly. The entry's Crc is that of the uncompressed data.
    const std::string data = Sample(200000); // spans several 64 KiB blocks
    TBytesStream target;
    TXQStream stream;
    ASSERT_TRUE(stream.OpenStream(CreateRW, target));
    ASSERT_TRUE(stream.AddGroup("G"));
    ASSERT_TRUE(stream.BeginHeader("G", 1, 2));
    ASSERT_TRUE(stream.AddResource(-3, data.data(), static_cast<int64_t>(data.size())));
    ASSERT_TRUE(stream.AddResource(3, data.data(), static_cast<int64_t>(data.size())));
    ASSERT_TRUE(stream.EndHeader());

    const TXRHeaderObject& header = *stream.FindGroup("G")->Header(0);
    const std::string b = Bytes(target);
    const size_t packedAt = static_cast<size_t>(header.Position()) + 36 + 32;
    const size_t packedSize = header.Resource(0).StoredSize;
    EXPECT_LT(packedSize, data.size());
    EXPECT_EQ(Inflate(std::string_view(b).substr(packedAt, packedSize), data.size()), data);
    EXPECT_EQ(header.Resource(1).StoredSize, data.size());
    EXPECT_EQ(b.substr(packedAt + packedSize, data.size()), data);
    EXPECT_EQ(header.Resource(0).Crc, Crc(data));

    std::string back;
    ASSERT_TRUE(stream.ReadResource("G", 0, 0, back));
    EXPECT_EQ(back, data);
    ASSERT_TRUE(stream.ReadResource("G", 0, 1, back));
    EXPECT_EQ(back, data);
}

TEST_F(RStreams, StreamRangeResourceTakesOnlyItsRange) {
    // The range of 8 bytes from offset 4 of "....the part...." is exactly "the part", both for the
    // compressed and the stored entry.
    TBytesStream source("....the part....");
    TBytesStream target;
    TXQStream stream;
    ASSERT_TRUE(stream.OpenStream(CreateRW, target));
    ASSERT_TRUE(stream.AddGroup("G"));
    ASSERT_TRUE(stream.BeginHeader("G", 1, 2));
    ASSERT_TRUE(stream.AddResource(-2, source, 4, 8));
    ASSERT_TRUE(stream.AddResource(2, source, 4, 8));
    ASSERT_TRUE(stream.EndHeader());
    std::string back;
    ASSERT_TRUE(stream.ReadResource("G", 0, 0, back));
    EXPECT_EQ(back, "the part");
    ASSERT_TRUE(stream.ReadResource("G", 0, 1, back));
    EXPECT_EQ(back, "the part");
}

TEST_F(RStreams, TextResourcesTravelInTheAnsiCodePage) {
    // AddResourceText stores the text in the ANSI code page, one byte per character, and
    // ReadResourceText converts both entries back.
    TBytesStream target;
    TXQStream stream;
    ASSERT_TRUE(stream.OpenStream(CreateRW, target));
    ASSERT_TRUE(stream.AddGroup("G"));
    ASSERT_TRUE(stream.BeginHeader("G", 1, 2));
    ASSERT_TRUE(stream.AddResourceText(1, "Grüße"));
    ASSERT_TRUE(stream.AddResourceText(-1, "Grüße"));
    ASSERT_TRUE(stream.EndHeader());
    std::string raw;
    ASSERT_TRUE(stream.ReadResource("G", 0, 0, raw));
    // The literal is split so that the 'e' is not read as part of the \xDF escape.
    EXPECT_EQ(raw, "Gr\xFC\xDF"
                   "e");
    for (int32_t index : {0, 1}) {
        std::string text;
        ASSERT_TRUE(stream.ReadResourceText("G", 0, index, text));
        EXPECT_EQ(text, "Grüße");
    }
}

TEST_F(RStreams, ExpectedIdComparesAbsoluteValues) {
    // The expected id is compared by absolute value: entry 1 has id -3 and passes with 3, entry 0
    // has id 3 and passes with -3, while 6 fails with 44.
    TBytesStream target;
    TXQStream stream;
    WriteSample(stream, target);
    std::string bytes;
    EXPECT_TRUE(stream.ReadResource("Texts", 0, 1, 3, bytes));
    EXPECT_EQ(bytes, Sample(300));
    EXPECT_TRUE(stream.ReadResource("Texts", 0, 0, -3, bytes));
    EXPECT_FALSE(stream.ReadResource("Texts", 0, 1, 6, bytes));
    EXPECT_EQ(GetErrorCode(), 44);
}

TEST_F(RStreams, ReservedButUnfilledEntryStaysZero) {
    // Only one of two reserved entries is filled. The second stays zero in memory and on disk (the
    // 16 bytes at Position + 36 + 16), and reading it yields an empty result that replaces
    // "stale".
    TBytesStream target;
    {
        TXQStream writer;
        ASSERT_TRUE(writer.OpenStream(CreateRW, target));
        ASSERT_TRUE(writer.AddGroup("G"));
        ASSERT_TRUE(writer.BeginHeader("G", 1, 2));
        ASSERT_TRUE(writer.AddResource(5, "x", 1));
        ASSERT_TRUE(writer.EndHeader());
    }
    TXQStream reader;
    ASSERT_TRUE(reader.OpenStream(ReadOnly, target));
    const TXRHeaderObject& header = *reader.FindGroup("G")->Header(0);
    ASSERT_EQ(header.ResourceCount(), 2);
    EXPECT_EQ(header.Resource(1).Id, 0);
    EXPECT_EQ(header.Resource(1).StoredSize, 0u);
    EXPECT_EQ(header.Resource(1).Crc, 0u);
    EXPECT_EQ(Bytes(target).substr(static_cast<size_t>(header.Position()) + 36 + 16, 16),
              std::string(16, '\0'));
    std::string bytes = "stale";
    EXPECT_TRUE(reader.ReadResource("G", 0, 1, bytes));
    EXPECT_EQ(bytes, "");
}

TEST_F(RStreams, AddGroupKeepsAnExistingGroupAndNumbersNewOnes) {
    // Adding a known name writes nothing, so the size stays; names differing only in case are
    // different groups, and new groups get ids one past the last: One 1, Two 2, one 3.
    TBytesStream target;
    TXQStream stream;
    ASSERT_TRUE(stream.OpenStream(CreateRW, target));
    ASSERT_TRUE(stream.AddGroup("One"));
    ASSERT_TRUE(stream.AddGroup("Two"));
    const int64_t size = target.Size();
    ASSERT_TRUE(stream.AddGroup("One"));
    EXPECT_EQ(target.Size(), size);
    ASSERT_TRUE(stream.AddGroup("one")); // names compare exactly
    EXPECT_EQ(stream.FindGroup("One")->Id(), 1u);
    EXPECT_EQ(stream.FindGroup("Two")->Id(), 2u);
    EXPECT_EQ(stream.FindGroup("one")->Id(), 3u);
}

TEST_F(RStreams, LongNamesAreCutToFiftyCharacters) {
    // A 60-character name keeps its first 50 characters; the length byte at 139, the start of the
    // group's name field, holds 50.
    const std::string name(60, 'n');
    TBytesStream target;
    TXQStream stream;
    ASSERT_TRUE(stream.OpenStream(CreateRW, target));
    ASSERT_TRUE(stream.AddGroup(name));
    EXPECT_EQ(stream.FindGroup(name)->Name(), std::string(50, 'n'));
    EXPECT_EQ(Bytes(target)[139], 50);
}

TEST_F(RStreams, ModifyOpenCreatesAnEmptyStreamAndContinuesAnExistingOne) {
    // A modify open on an empty stream writes the 107-byte header. Reopening continues at the end
    // record: B's link overwrites it, so B's object starts 16 bytes past where that record was.
    TBytesStream target;
    TXQStream stream;
    ASSERT_TRUE(stream.OpenStream(ModifyRW, target));
    EXPECT_EQ(target.Size(), 107);
    ASSERT_TRUE(stream.AddGroup("A"));
    const int64_t endRecord = stream.ChainPosition();
    ASSERT_TRUE(stream.Close());

    ASSERT_TRUE(stream.OpenStream(ModifyRW, target));
    EXPECT_EQ(stream.ChainPosition(), endRecord);
    ASSERT_TRUE(stream.AddGroup("B"));
    EXPECT_EQ(stream.FindGroup("B")->Id(), 2u);
    EXPECT_EQ(stream.FindGroup("B")->Position(), endRecord + 16);

    TXQStream reader;
    ASSERT_TRUE(reader.OpenStream(ReadOnly, target));
    EXPECT_EQ(GetErrorCode(), 0);
    EXPECT_EQ(reader.Groups().Count(), 2);
}

TEST_F(RStreams, StreamWithoutEndRecordOpensWithCode47) {
    // A create with no group writes the identity header but no end record, so a later open records
    // 47 while still opening; the chain then continues at 107, placing the group's object at 123.
    TBytesStream target;
    TXQStream stream;
    ASSERT_TRUE(stream.OpenStream(CreateRW, target));
    ASSERT_TRUE(stream.Close());
    ASSERT_TRUE(stream.OpenStream(ReadWrite, target));
    EXPECT_EQ(GetErrorCode(), 47);
    EXPECT_FALSE(stream.EndFound());
    EXPECT_TRUE(stream.IsOpen());
    // The chain continues where the identity header ends.
    ASSERT_TRUE(stream.AddGroup("G"));
    EXPECT_EQ(stream.FindGroup("G")->Position(), 123);
}

TEST_F(RStreams, CloseForgetsTheOpenState) {
    // The stream lives at base 10, behind ten bytes. Close must put flags, base, header and groups
    // back to a fresh stream's (no flags, base 0, format 1, no groups), and the header that was
    // begun is never written.
    TBytesStream target("0123456789");
    TXQStream stream;
    ASSERT_TRUE(stream.OpenStream(CreateRW, target, 10));
    ASSERT_TRUE(stream.AddGroup("G"));
    ASSERT_TRUE(stream.BeginHeader("G", 1, 1));
    ASSERT_TRUE(stream.Close());
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_FALSE(stream.CanRead());
    EXPECT_FALSE(stream.CanWrite());
    EXPECT_FALSE(stream.HeaderOpen());
    EXPECT_EQ(stream.Flags(), 0);
    EXPECT_EQ(stream.BaseOffset(), 0);
    EXPECT_EQ(stream.FileHeader().Record.Format, 1u);
    EXPECT_EQ(stream.Groups().Count(), 0);
    // The abandoned header left the chain terminated before it.
    TXQStream reader;
    ASSERT_TRUE(reader.OpenStream(ReadOnly, target, 10));
    EXPECT_EQ(GetErrorCode(), 0);
    EXPECT_EQ(reader.FindGroup("G")->HeaderCount(), 0);
}

// --- Reading images built elsewhere ---------------------------------------------

TEST_F(RStreams, HeaderBeforeItsGroupGetsAPlaceholderThatTheGroupFills) {
    // The header names group 4 before group 4's object appears; the open creates a placeholder,
    // and the group object later fills it with its position, name and data.
    TImage image;
    image.Link(HeaderObject(4, 2, {{-1, "early"}}, 1)).Link(GroupObject(4, "Late", "d")).End();
    TBytesStream target(image.Bytes);
    TXQStream stream;
    ASSERT_TRUE(stream.OpenStream(ReadOnly, target));
    EXPECT_EQ(GetErrorCode(), 0);
    ASSERT_EQ(stream.Groups().Count(), 1);
    TXRGroupObject* group = stream.FindGroup("Late");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Position(), static_cast<int64_t>(image.Objects[1]));
    EXPECT_TRUE(group->Loaded());
    EXPECT_EQ(group->Data().Size(), 1);
    ASSERT_EQ(group->HeaderCount(), 1);
    std::string bytes;
    ASSERT_TRUE(stream.ReadResource("Late", 0, 0, bytes));
    EXPECT_EQ(bytes, "early");
}

TEST_F(RStreams, UnknownObjectsAreSkipped) {
    // The object tagged "XXZQ" is passed over by following its link's next, and the open records
    // nothing.
    TImage image;
    image.Link("XXZQ" + std::string(20, 'z')).Link(GroupObject(1, "G", "")).End();
    TBytesStream target(image.Bytes);
    TXQStream stream;
    ASSERT_TRUE(stream.OpenStream(ReadOnly, target));
    EXPECT_EQ(GetErrorCode(), 0);
    EXPECT_NE(stream.FindGroup("G"), nullptr);
}

TEST_F(RStreams, ChangedDataByteFailsThatReadOnly) {
    // One byte is flipped inside a resource's data: the third byte of the stored "abcdef", or 20
    // bytes into the compressed data that follows those six. The table is untouched, so the header
    // still loads; only reading that resource fails, and the other one still reads.
    TImage image;
    image.Link(GroupObject(1, "G", ""))
        .Link(HeaderObject(1, 1, {{3, "abcdef"}, {-3, Sample(500)}}, 2))
        .End();
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        std::string bytes = image.Bytes;
        const size_t dataAt = image.Objects[1] + 36 + 32;
        const size_t at = compressed ? dataAt + 6 + 20 : dataAt + 2;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
        TBytesStream target(bytes);
        TXQStream stream;
        ClearError();
        ASSERT_TRUE(stream.OpenStream(ReadOnly, target));
        EXPECT_EQ(GetErrorCode(), 0);
        EXPECT_TRUE(stream.FindGroup("G")->Header(0)->Loaded());
        std::string out;
        EXPECT_FALSE(stream.ReadResource("G", 0, compressed ? 1 : 0, out));
        const int32_t code = GetErrorCode();
        // A flipped bit in zlib data is either caught by zlib (44) or by the CRC (41).
        EXPECT_TRUE(code == 41 || (compressed && code == 44)) << code;
        EXPECT_TRUE(stream.ReadResource("G", 0, compressed ? 0 : 1, out));
    }
}

TEST_F(RStreams, ChangedUncompressedDataByteRecords41) {
    // The sample's table has three entries, so the data starts at Position + 36 + 48 with "plain",
    // whose first byte becomes 'P'. The read records 41, and with the raise flag it throws
    // instead.
    TBytesStream target;
    TXQStream writer;
    WriteSample(writer, target);
    std::string bytes = Bytes(target);
    const size_t at =
        static_cast<size_t>(writer.FindGroup("Texts")->Header(0)->Position()) + 36 + 48;
    bytes[at] = 'P';
    TBytesStream damaged(bytes);
    TXQStream stream;
    ASSERT_TRUE(stream.OpenStream(ReadOnly, damaged));
    std::string out;
    EXPECT_FALSE(stream.ReadResource("Texts", 0, 0, out));
    EXPECT_EQ(GetErrorCode(), 41);
    EXPECT_EQ(out, "Plain"); // what was read stays
    EXPECT_THROW((void)stream.ReadResource("Texts", 0, 0, out, true), EXError);
}

TEST_F(RStreams, DamagedObjectsStayUnloadedButReadable) {
    // Byte 30 of the header object is one of the reserved bytes of its record, which breaks the
    // record CRC; byte 100 of the group object lies 7 bytes into its compressed data. The open
    // still records 0, both objects stay unloaded, and the resource is still read through the
    // table.
    TImage image;
    image.Link(GroupObject(1, "G", "data")).Link(HeaderObject(1, 1, {{3, "kept"}}, 1)).End();
    image.Bytes[image.Objects[1] + 30] = 'x';     // a reserved byte of the header record
    image.Bytes[image.Objects[0] + 100] = '\x7F'; // inside the group's data
    TBytesStream target(image.Bytes);
    TXQStream stream;
    ASSERT_TRUE(stream.OpenStream(ReadOnly, target));
    EXPECT_EQ(GetErrorCode(), 0);
    TXRGroupObject* group = stream.FindGroup("G");
    ASSERT_NE(group, nullptr);
    EXPECT_FALSE(group->Loaded());
    ASSERT_EQ(group->HeaderCount(), 1);
    EXPECT_FALSE(group->Header(0)->Loaded());
    std::string bytes;
    EXPECT_TRUE(stream.ReadResource("G", 0, 0, bytes));
    EXPECT_EQ(bytes, "kept");
}

// --- Hostile input -------------------------------------------------------------------

struct THostileCase {
    // Each case damages the base image and then gives what the open should return and record,
    // whether the stream counts as damaged, and, for streams that open, the code after reading
    // resource 0.
    const char* Name;
    std::function<void(TImage&)> Damage;
    bool Opens;
    int32_t OpenCode; // after the open
    bool Damaged;     // the directory walk met the damage
    int32_t ReadCode; // reading resource 0 of header 0 of "G" (opened streams)
};

class RStreamsHostile : public ::testing::TestWithParam<THostileCase> {
protected:
    void SetUp() override { ClearError(); }
};

TImage HostileBase() {
    // Group G with data "data" and one header of kind 3 holding a single stored resource "abc";
    // Links and Objects index into it.
    TImage image;
    image.Link(GroupObject(1, "G", "data")).Link(HeaderObject(1, 3, {{3, "abc"}}, 1)).End();
    return image;
}

TEST_P(RStreamsHostile, FailsCleanly) {
    // Streams that do not open are not read.
    const THostileCase& c = GetParam();
    TImage image = HostileBase();
    c.Damage(image);
    TBytesStream target(image.Bytes);
    TXQStream stream;
    const bool opened = stream.OpenStream(ReadOnly, target);
    EXPECT_EQ(opened, c.Opens);
    EXPECT_EQ(GetErrorCode(), c.OpenCode);
    EXPECT_EQ(stream.IsOpen(), c.Opens);
    EXPECT_EQ(stream.Damaged(), c.Damaged);
    if (!c.Opens)
        return;
    std::string bytes;
    EXPECT_EQ(stream.ReadResource("G", 0, 0, bytes), c.ReadCode == 0);
    EXPECT_EQ(GetErrorCode(), c.ReadCode);
}

// Next positions that go backwards, point at their own link, land inside their own record, pass
// the end or reach the top of the range all stop the walk with 46, and so does a cut record. A
// broken tag or link CRC gives 41. Identity damage gives 41 for the tag or CRC and 42 for format 2
// or a stream cut to 50 bytes. Damage behind a valid record CRC opens with 0 and shows only when
// the resource is read.
const THostileCase HostileCases[] = {
    {"NextPointsBackwards", [](TImage& i) { i.Relink(1, 107); }, false, 46, true, 0},
    {"NextPointsAtItself", [](TImage& i) { i.Relink(1, i.Links[1]); }, false, 46, true, 0},
    {"NextInsideItsOwnRecord", [](TImage& i) { i.Relink(1, i.Links[1] + 20); }, false, 46, true, 0},
    {"NextPastTheEnd", [](TImage& i) { i.Relink(1, i.Bytes.size() + 100); }, false, 46, true, 0},
    {"NextHuge", [](TImage& i) { i.Relink(0, UINT64_MAX); }, false, 46, true, 0},
    {"UnknownChainTag", [](TImage& i) { i.Bytes[i.Links[1]] = 'Z'; }, false, 41, true, 0},
    {"LinkCrcDamaged", [](TImage& i) { i.Bytes[i.Links[1] + 4] ^= 1; }, false, 41, true, 0},
    {"ChainRecordCutShort", [](TImage& i) { i.Bytes.resize(i.Bytes.size() - 8); }, false, 46, true,
     0},
    {"GroupRecordPastItsLink", [](TImage& i) { i.Relink(0, i.Objects[0] + 40); }, false, 46, true,
     0},
    {"IdentityTagDamaged", [](TImage& i) { i.Bytes[0] = 'Y'; }, false, 41, false, 0},
    {"IdentityCrcDamaged", [](TImage& i) { i.Bytes[40] = 'Y'; }, false, 41, false, 0},
    {"FormatNumberTwo",
     [](TImage& i) {
         // The format field at 8 is set to 2 with a matching identity CRC, so only the format
         // differs.
         Put(i.Bytes, 8, 2, 4);
         Put(i.Bytes, 4, Crc(i.Bytes, 8, 75), 4);
     },
     false, 42, false, 0},
    {"StreamShorterThanTheIdentity", [](TImage& i) { i.Bytes.resize(50); }, false, 42, false, 0},
    {"NoEndRecord", [](TImage& i) { i.Bytes.resize(i.Bytes.size() - 16); }, true, 47, false, 0},
    {"HeaderCountPastItsRoom",
     [](TImage& i) {
         // The count at offset 26 claims 60000 entries, far more than the table holds; the record
         // CRC over its 28 bytes is fixed, so the header itself passes.
         Put(i.Bytes, i.Objects[1] + 26, 60000, 2);
         i.FixRecordCrc(1, 28);
     },
     true, 0, false, 44},
    {"GroupStoredSizeHuge",
     [](TImage& i) {
         // The stored size at offset 85 of the group object is set to 2^62 with a valid record
         // CRC; the open still records 0 and the header's resource still reads.
         Put(i.Bytes, i.Objects[0] + 85, uint64_t{1} << 62, 8);
         i.FixRecordCrc(0, 85);
     },
     true, 0, false, 0},
    {"ResourceStoredSizeHuge",
     [](TImage& i) {
         // The first table entry's stored size, 8 bytes after its CRC and id, is made huge; both
         // the table CRC at offset 8 and the record CRC are then fixed, so only the size is wrong.
         Put(i.Bytes, i.Objects[1] + 36 + 8, UINT64_MAX - 10, 8);
         Put(i.Bytes, i.Objects[1] + 8, Crc(i.Bytes, i.Objects[1] + 36, 16), 4);
         i.FixRecordCrc(1, 28);
     },
     true, 0, false, 44},
    {"ResourcePastTheEnd",
     [](TImage& i) {
         Put(i.Bytes, i.Objects[1] + 36 + 8, 1000, 8);
         Put(i.Bytes, i.Objects[1] + 8, Crc(i.Bytes, i.Objects[1] + 36, 16), 4);
         i.FixRecordCrc(1, 28);
     },
     true, 0, false, 44},
    {"HeaderOfAnUnknownGroup",
     [](TImage& i) {
         // The header's group id at offset 12 now names group 99, which has no object.
         Put(i.Bytes, i.Objects[1] + 12, 99, 4);
         i.FixRecordCrc(1, 28);
     },
     true, 0, false, 44},
};

// The name generator reports each case under its Name.
INSTANTIATE_TEST_SUITE_P(Damage, RStreamsHostile, ::testing::ValuesIn(HostileCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A backwards link makes the open fail with Damaged set; with the raise flag the same failure
// throws EXError carrying 46, whose message is the code as text.
TEST_F(RStreams, DamagedDirectorySetsDamaged) {
    TImage image = HostileBase();
    image.Relink(1, 107);
    TBytesStream target(image.Bytes);
    TXQStream stream;
    EXPECT_FALSE(stream.OpenStream(ReadOnly, target));
    EXPECT_TRUE(stream.Damaged());
    EXPECT_EQ(GetErrorCode(), 46);
    try {
        (void)stream.OpenStream(ReadOnly, target, 0, true);
        FAIL() << "no exception";
    } catch (const EXError& e) {
        EXPECT_EQ(e.Code(), 46);
        EXPECT_STREQ(e.what(), "46");
    }
}

// 2 MiB of zeros compress to little, but inflating is capped at 1 MiB per object: the group stays
// unloaded with at most 1 MiB of data, and the resource read fails with 44 after writing no more
// than the cap. A compressed resource over the cap cannot be added (45), while the same bytes
// stored uncompressed can.
TEST_F(RStreams, InflatingStopsAtTheLimit) {
    const std::string zeros(2 << 20, '\0');
    TImage image;
    image.Link(GroupObject(1, "Bomb", zeros))
        .Link(GroupObject(2, "G", ""))
        .Link(HeaderObject(2, 1, {{-1, zeros}}, 1))
        .End();
    TBytesStream target(image.Bytes);
    TXQStream stream;
    stream.SetMaxInflatedSize(1 << 20);
    ASSERT_TRUE(stream.OpenStream(ReadWrite, target));
    EXPECT_EQ(GetErrorCode(), 0);
    EXPECT_FALSE(stream.FindGroup("Bomb")->Loaded());
    EXPECT_LE(stream.FindGroup("Bomb")->Data().Size(), 1 << 20);
    TBytesStream out;
    EXPECT_FALSE(stream.ReadResource("G", 0, 0, out));
    EXPECT_EQ(GetErrorCode(), 44);
    EXPECT_LE(out.Size(), 1 << 20);
    // What could not be read back is not written either.
    ASSERT_TRUE(stream.BeginHeader("G", 1, 1));
    EXPECT_FALSE(stream.AddResource(-1, zeros.data(), static_cast<int64_t>(zeros.size())));
    EXPECT_EQ(GetErrorCode(), 45);
    EXPECT_TRUE(stream.AddResource(1, zeros.data(), static_cast<int64_t>(zeros.size())));
}

// Many objects that each stay under the per-object cap cannot add up past
// the total: the groups read with the directory, then the resources read
// after it, share one budget per open.
TEST_F(RStreams, InflatingStopsAtTheTotalLimitOfOneOpen) {
    // Four groups of 1 MiB each fit the 2 MiB cap per object, but the total is 3.5 MiB: G1 to G3
    // take 3 MiB, and G4 would reach 4 MiB, so it stays unloaded. The 0.5 MiB left is too little
    // for a 1 MiB compressed resource, while the stored one needs no inflating.
    const std::string zeros(1 << 20, '\0');
    TImage image;
    for (uint32_t id = 1; id <= 4; ++id)
        image.Link(GroupObject(id, std::string("G").append(std::to_string(id)), zeros));
    image.Link(HeaderObject(1, 1, {{-1, zeros}, {-2, zeros}, {3, "plain"}}, 3)).End();
    TBytesStream target(image.Bytes);
    TXQStream stream;
    EXPECT_EQ(stream.MaxTotalInflatedSize(), XRMaxTotalInflatedSize);
    stream.SetMaxInflatedSize(2 << 20);
    stream.SetMaxTotalInflatedSize((7 << 20) / 2); // three and a half groups
    ASSERT_TRUE(stream.OpenStream(ReadOnly, target));
    EXPECT_EQ(GetErrorCode(), 0);
    for (const char* name : {"G1", "G2", "G3"})
        EXPECT_TRUE(stream.FindGroup(name)->Loaded()) << name;
    EXPECT_FALSE(stream.FindGroup("G4")->Loaded());
    EXPECT_LE(stream.InflatedSize(), (7 << 20) / 2);

    // Nothing is left for a compressed resource; a stored one reads.
    TBytesStream out;
    EXPECT_FALSE(stream.ReadResource("G1", 0, 0, out));
    EXPECT_EQ(GetErrorCode(), 44);
    std::string plain;
    EXPECT_TRUE(stream.ReadResource("G1", 0, 2, plain));
    EXPECT_EQ(plain, "plain");

    // Every open starts a fresh budget.
    stream.SetMaxTotalInflatedSize((11 << 20) / 2); // all groups, one and a half resources
    // With 5.5 MiB, the open loads all four groups (4 MiB), resource 0 takes 1 MiB more, and
    // resource 1 stops after the remaining 0.5 MiB; InflatedSize counts the partial bytes left in
    // out.
    ASSERT_TRUE(stream.OpenStream(ReadOnly, target));
    EXPECT_TRUE(stream.FindGroup("G4")->Loaded());
    EXPECT_TRUE(stream.ReadResource("G1", 0, 0, out));
    EXPECT_EQ(out.Size(), 1 << 20);
    EXPECT_FALSE(stream.ReadResource("G1", 0, 1, out));
    EXPECT_EQ(stream.InflatedSize(), (5 << 20) + out.Size());
}

// --- Identity ------------------------------------------------------------------------

struct TIdentityCase {
    // Accepts tells whether the open should succeed against an image with numbers 250, 251, 0, 0,
    // 0 and name TocItem.
    const char* Name;
    TXRIdentity Expected;
    bool Accepts;
};

class RStreamsIdentity : public ::testing::TestWithParam<TIdentityCase> {
protected:
    void SetUp() override { ClearError(); }
};

TEST_P(RStreamsIdentity, CheckDecidesTheOpen) {
    // The stream's own identity is set first, so after an accepted open Identity() shows the one
    // read, and after a refusal, which records 42, the set one remains.
    const TIdentityCase& c = GetParam();
    TBytesStream target(TImage({250, 251, 0, 0, 0}, "TocItem").End().Bytes);
    TIdentityGate gate;
    gate.Expected = c.Expected;
    TXQStream stream;
    ASSERT_TRUE(stream.SetIdentity({{9, 9, 9, 9, 9}, "Mine"}));
    stream.SetOnCheckHeader(MethodOf<&TIdentityGate::Check>(&gate));
    EXPECT_EQ(stream.OpenStream(ReadOnly, target), c.Accepts);
    EXPECT_EQ(gate.Calls, 1);
    EXPECT_EQ(stream.IsOpen(), c.Accepts);
    EXPECT_EQ(GetErrorCode(), c.Accepts ? 0 : 42);
    // A refused stream's identity does not replace the one set.
    EXPECT_EQ(stream.Identity().Name, c.Accepts ? "TocItem" : "Mine");
}

// Zero numbers with an empty name accept every stream. Otherwise the numbers must match, and a
// name, when given, must match exactly in case and length; a name without numbers is refused.
const TIdentityCase IdentityCases[] = {
    {"NothingExpectedAcceptsAll", {{0, 0, 0, 0, 0}, ""}, true},
    {"NumbersOnly", {{250, 251, 0, 0, 0}, ""}, true},
    {"OtherNumbers", {{250, 250, 0, 0, 0}, ""}, false},
    {"NumbersAndName", {{250, 251, 0, 0, 0}, "TocItem"}, true},
    {"OtherName", {{250, 251, 0, 0, 0}, "Catalog"}, false},
    {"NameInOtherCase", {{250, 251, 0, 0, 0}, "tocitem"}, false},
    {"LongerName", {{250, 251, 0, 0, 0}, "TocItems"}, false},
    {"NameButNoNumbers", {{0, 0, 0, 0, 0}, "TocItem"}, false},
};

INSTANTIATE_TEST_SUITE_P(Expected, RStreamsIdentity, ::testing::ValuesIn(IdentityCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A gate that refuses without comparing identities records 41, unlike the 42 of a failed
// comparison.
TEST_F(RStreams, RefusalWithoutIdentityCheckRecords41) {
    TBytesStream target(TImage().End().Bytes);
    TIdentityGate gate;
    gate.Refuse = true;
    TXQStream stream;
    stream.SetOnCheckHeader(MethodOf<&TIdentityGate::Check>(&gate));
    EXPECT_FALSE(stream.OpenStream(ReadOnly, target));
    EXPECT_EQ(GetErrorCode(), 41);
    EXPECT_FALSE(stream.IsOpen());
}

// --- Appending ------------------------------------------------------------------------

TEST_F(RStreams, AppendReopensAtATrailingLinkRecord) {
    // The sample's end record is replaced by a link whose next points 200 bytes past it with
    // nothing there, as if writing stopped between a link and its object. Appending starts over
    // that link, and the new group's 93-byte object (no data) follows it, then an end record.
    TBytesStream first;
    {
        TXQStream writer;
        WriteSample(writer, first);
    }
    // A crash between the link and its object: the last 16 bytes are a link.
    std::string bytes = Bytes(first);
    bytes.resize(bytes.size() - 16);
    const size_t linkAt = bytes.size();
    const uint64_t next = linkAt + 16 + 200;
    bytes += "XXNQ" + Le(Crc(Le(next, 8)), 4) + Le(next, 8);
    TBytesStream target(bytes);

    TXQStream stream;
    ASSERT_TRUE(stream.OpenStreamToAppend(ReadWrite, target));
    EXPECT_TRUE(stream.Appending());
    EXPECT_EQ(stream.ChainPosition(), static_cast<int64_t>(linkAt));
    EXPECT_EQ(stream.Groups().Count(), 0); // the directory was not read
    ASSERT_TRUE(stream.AddGroup("Second"));
    EXPECT_EQ(target.Size(), static_cast<int64_t>(linkAt) + 16 + 93 + 16);

    TXQStream reader;
    ASSERT_TRUE(reader.OpenStream(ReadOnly, target));
    EXPECT_EQ(GetErrorCode(), 0);
    EXPECT_EQ(reader.FindGroup("Texts")->Id(), 1u);
    // The new group got an id of its own although the directory was not read.
    EXPECT_EQ(reader.FindGroup("Second")->Id(), 2u);
    std::string out;
    EXPECT_TRUE(reader.ReadResource("Texts", 0, 1, out));
}

TEST_F(RStreams, AppendAddsHeadersToAGroupAlreadyThere) {
    // A properly ended stream is appended to over its end record, at size − 16. Texts is already
    // known, so AddGroup writes nothing, and the new header joins that group.
    TBytesStream target;
    {
        TXQStream writer;
        WriteSample(writer, target);
    }
    const int64_t size = target.Size();
    TXQStream stream;
    ASSERT_TRUE(stream.OpenStreamToAppend(XROpenWrite, target));
    EXPECT_EQ(stream.ChainPosition(), size - 16); // over the end record
    ASSERT_TRUE(stream.AddGroup("Texts"));
    EXPECT_EQ(target.Size(), size);
    ASSERT_TRUE(stream.BeginHeader("Texts", 8, 1));
    ASSERT_TRUE(stream.AddResource(4, "more", 4));
    ASSERT_TRUE(stream.EndHeader());

    TXQStream reader;
    ASSERT_TRUE(reader.OpenStream(ReadOnly, target));
    EXPECT_EQ(GetErrorCode(), 0);
    ASSERT_EQ(reader.Groups().Count(), 1);
    ASSERT_EQ(reader.FindGroup("Texts")->HeaderCount(), 2);
    std::string out;
    ASSERT_TRUE(reader.ReadResource("Texts", 1, 0, out));
    EXPECT_EQ(out, "more");
}

// The scan that finds the groups of a stream opened for appending walks
// the whole chain: a header (smaller than a group object) before a group
// must not hide that group, or its id would be given out again and its
// headers read under the new group.
TEST_F(RStreams, AppendNumbersNewGroupsPastEveryGroupOfTheChain) {
    TBytesStream target;
    {
        TXQStream writer;
        ASSERT_TRUE(writer.OpenStream(CreateRW, target));
        ASSERT_TRUE(writer.AddGroup("A"));
        ASSERT_TRUE(writer.BeginHeader("A", 1, 0)); // a 36-byte header
        ASSERT_TRUE(writer.EndHeader());
        ASSERT_TRUE(writer.AddGroup("B"));
        ASSERT_TRUE(writer.BeginHeader("B", 2, 1));
        ASSERT_TRUE(writer.AddResource(1, "of B", 4));
        ASSERT_TRUE(writer.EndHeader());
    }
    {
        TXQStream appender;
        ASSERT_TRUE(appender.OpenStreamToAppend(XROpenWrite, target));
        ASSERT_TRUE(appender.AddGroup("B")); // known: nothing written
        ASSERT_TRUE(appender.AddGroup("C"));
        ASSERT_TRUE(appender.BeginHeader("C", 3, 1));
        ASSERT_TRUE(appender.AddResource(1, "of C", 4));
        ASSERT_TRUE(appender.EndHeader());
    }
    TXQStream reader;
    ASSERT_TRUE(reader.OpenStream(ReadOnly, target));
    // The reader must find exactly three groups with ids 1 to 3, each header under its own group.
    ASSERT_EQ(reader.Groups().Count(), 3);
    EXPECT_EQ(reader.FindGroup("A")->Id(), 1u);
    EXPECT_EQ(reader.FindGroup("B")->Id(), 2u);
    EXPECT_EQ(reader.FindGroup("C")->Id(), 3u);
    ASSERT_EQ(reader.FindGroup("B")->HeaderCount(), 1);
    ASSERT_EQ(reader.FindGroup("C")->HeaderCount(), 1);
    std::string out;
    ASSERT_TRUE(reader.ReadResource("B", 0, 0, out));
    EXPECT_EQ(out, "of B");
    ASSERT_TRUE(reader.ReadResource("C", 0, 0, out));
    EXPECT_EQ(out, "of C");
}

// A header whose group object is missing still holds its group's id.
TEST_F(RStreams, AppendKeepsTheIdOfAGroupThatOnlyHeadersName) {
    // Only group 1 has an object, but a header names group 5, so the new group gets id 6 and none
    // of the orphan header's entries.
    TImage image;
    image.Link(GroupObject(1, "A", "")).Link(HeaderObject(5, 1, {{1, "orphan"}}, 1)).End();
    TBytesStream target(image.Bytes);
    {
        TXQStream appender;
        ASSERT_TRUE(appender.OpenStreamToAppend(XROpenWrite, target));
        ASSERT_TRUE(appender.AddGroup("New"));
    }
    TXQStream reader;
    ASSERT_TRUE(reader.OpenStream(ReadOnly, target));
    EXPECT_EQ(reader.FindGroup("New")->Id(), 6u);
    EXPECT_EQ(reader.FindGroup("New")->HeaderCount(), 0);
}

TEST_F(RStreams, AppendToAnEmptyStreamWritesTheIdentityHeader) {
    // On an empty stream the append open writes the identity header as a create would and does not
    // count as appending.
    TBytesStream target;
    TXQStream stream;
    ASSERT_TRUE(stream.OpenStreamToAppend(ModifyRW, target));
    EXPECT_FALSE(stream.Appending());
    EXPECT_EQ(target.Size(), 107);
    EXPECT_EQ(stream.ChainPosition(), 107);
}

TEST_F(RStreams, AppendChecksTheIdentityHeader) {
    // The image's name is Other while the gate expects Mine, so the append open is refused with 42
    // and the stream stays closed.
    TBytesStream target(TImage({1, 0, 0, 0, 0}, "Other").End().Bytes);
    TIdentityGate gate;
    gate.Expected = {{1, 0, 0, 0, 0}, "Mine"};
    TXQStream stream;
    stream.SetOnCheckHeader(MethodOf<&TIdentityGate::Check>(&gate));
    EXPECT_FALSE(stream.OpenStreamToAppend(ReadWrite, target));
    EXPECT_EQ(GetErrorCode(), 42);
    EXPECT_FALSE(stream.IsOpen());
}

// Stops the writes of one append sequence after every possible number of
// write calls: whatever was written, the stream reads back, with its chain
// terminated and the earlier group intact.
TEST_F(RStreams, ACrashAtAnyWriteLeavesATerminatedChain) {
    TBytesStream original;
    {
        TXQStream writer;
        WriteSample(writer, original);
    }
    // One append sequence: a 70000-byte group, then a header with one compressed and one stored
    // resource. The results are ignored because some calls fail once writes are cut off.
    const auto appendAll = [](TXQStream& stream) {
        TBytesStream data(Sample(70000));
        (void)stream.AddGroup("Second", &data);
        (void)stream.BeginHeader("Second", 1, 2);
        (void)stream.AddResource(-1, "one", 3);
        (void)stream.AddResource(2, data, 0, data.Size());
        (void)stream.EndHeader();
    };
    // A first run without a limit counts the write calls; each cutoff from 0 up to that count is
    // then tried on a fresh copy of the original.
    int total = 0;
    {
        TCrashingStream target(Bytes(original));
        TXQStream stream;
        ASSERT_TRUE(stream.OpenStream(ModifyRW, target));
        appendAll(stream);
        total = target.Writes;
    }
    ASSERT_GT(total, 10);
    for (int writes = 0; writes <= total; ++writes) {
        SCOPED_TRACE(writes);
        TCrashingStream target(Bytes(original));
        target.WritesLeft = writes;
        {
            TXQStream stream;
            ASSERT_TRUE(stream.OpenStream(ModifyRW, target));
            appendAll(stream);
        }
        // The read goes through a plain copy of the bytes. The chain must end cleanly and the
        // first group's compressed resource must read; only the uncut run must hold the second
        // group's stored resource.
        TBytesStream after(Bytes(target));
        TXQStream reader;
        ClearError();
        ASSERT_TRUE(reader.OpenStream(ReadOnly, after));
        EXPECT_EQ(GetErrorCode(), 0);
        EXPECT_TRUE(reader.EndFound());
        std::string out;
        EXPECT_TRUE(reader.ReadResource("Texts", 0, 1, out));
        if (writes == total) {
            EXPECT_TRUE(reader.ReadResource("Second", 0, 1, out));
            EXPECT_EQ(out, Sample(70000));
        }
    }
}

// --- Compaction --------------------------------------------------------------------

TEST_F(RStreams, CompactDropsDeletedAndDamagedObjects) {
    // Of the seven objects, the deleted header, the header with a damaged record, the deleted
    // group B and B's header are dropped; the copy must match an image holding only A and its two
    // live headers.
    std::string damaged = HeaderObject(1, 3, {{3, "damaged"}}, 1);
    damaged[20] = 'x'; // reserved byte of the record: its CRC no longer matches
    TImage image({5, 0, 0, 0, 0}, "C");
    image.Link(GroupObject(1, "A", "a data"))
        .Link(HeaderObject(1, 3, {{3, "first"}}, 1))
        .Link(HeaderObject(1, 3, {{3, "deleted"}}, 1, true))
        .Link(damaged)
        .Link(GroupObject(2, "B", "b data", true))
        .Link(HeaderObject(2, 3, {{3, "of a deleted group"}}, 1))
        .Link(HeaderObject(1, 4, {{-3, "last"}}, 2))
        .End();
    TBytesStream source(image.Bytes);
    TXQStream stream;
    ASSERT_TRUE(stream.OpenStream(ReadOnly, source));
    TBytesStream copy;
    TLogWorker worker;
    ASSERT_TRUE(stream.Compact(copy, false, &worker));
    EXPECT_EQ(GetErrorCode(), 0);

    const std::string expected = TImage({5, 0, 0, 0, 0}, "C")
                                     .Link(GroupObject(1, "A", "a data"))
                                     .Link(HeaderObject(1, 3, {{3, "first"}}, 1))
                                     .Link(HeaderObject(1, 4, {{-3, "last"}}, 2))
                                     .End()
                                     .Bytes;
    EXPECT_EQ(Bytes(copy), expected);

    TXQStream reader;
    ASSERT_TRUE(reader.OpenStream(ReadOnly, copy));
    EXPECT_EQ(reader.FindGroup("B"), nullptr);
    ASSERT_EQ(reader.FindGroup("A")->HeaderCount(), 2);
    std::string out;
    ASSERT_TRUE(reader.ReadResource("A", 1, 0, out));
    EXPECT_EQ(out, "last");

    // Compaction reports three progress sections of 10, 80 and 10 percent; the middle one sets a
    // count of 5 and steps five times.
    const std::vector<std::string> log = {"begin 10", "end",  "begin 80", "count 5",
                                          "step",     "step", "step",     "step",
                                          "step",     "end",  "begin 10", "end"};
    EXPECT_EQ(worker.Progress.Log, log);
}

TEST_F(RStreams, CompactKeepsHeadersOfAGroupThatNeverCame) {
    TImage image;
    // The header of group 7, which has no object, is copied as it is, so the compacted image
    // equals the source.
    image.Link(GroupObject(1, "A", "")).Link(HeaderObject(7, 1, {{1, "orphan"}}, 1)).End();
    TBytesStream source(image.Bytes);
    TXQStream stream;
    ASSERT_TRUE(stream.OpenStream(ReadOnly, source));
    TBytesStream copy;
    ASSERT_TRUE(stream.Compact(copy));
    EXPECT_EQ(Bytes(copy), image.Bytes);
}

TEST_F(RStreams, CompactNeedsReadingAndReportsFailuresAs45) {
    // A stream opened without reading cannot be compacted (45). Writing the copy into a stream
    // that takes at most 200 bytes also fails with 45, or throws with the raise flag.
    TBytesStream source;
    TXQStream stream;
    ASSERT_TRUE(stream.OpenStream(XROpenCreate | XROpenWrite, source));
    TBytesStream copy;
    EXPECT_FALSE(stream.Compact(copy));
    EXPECT_EQ(GetErrorCode(), 45);

    TBytesStream sample;
    TXQStream full;
    WriteSample(full, sample);
    TFaultyStream refusing;
    refusing.WriteLimit = 200;
    EXPECT_FALSE(full.Compact(refusing));
    EXPECT_EQ(GetErrorCode(), 45);
    EXPECT_THROW((void)full.Compact(refusing, true), EXError);
}

// --- Base offsets -------------------------------------------------------------------

TEST_F(RStreams, RecordStreamInsideALargerStream) {
    // The record stream is created at base 500 behind 500 bytes of 'x'. Bytes appended after it do
    // not disturb reading, and compacting writes the image as it would be at base 0.
    const std::string before(500, 'x');
    TBytesStream target(before);
    {
        TXQStream writer;
        WriteSample(writer, target, 500);
    }
    std::string bytes = Bytes(target);
    EXPECT_EQ(bytes.substr(0, 500), before);
    // Positions inside the format are relative to the base.
    EXPECT_EQ(bytes.substr(500), SampleImage());
    bytes += "trailing bytes of the outer stream";
    TBytesStream outer(bytes);

    TXQStream reader;
    ASSERT_TRUE(reader.OpenStream(ReadOnly, outer, 500));
    EXPECT_EQ(GetErrorCode(), 0);
    std::string out;
    ASSERT_TRUE(reader.ReadResource("Texts", 0, 1, out));
    EXPECT_EQ(out, Sample(300));

    TBytesStream copy;
    ASSERT_TRUE(reader.Compact(copy));
    EXPECT_EQ(Bytes(copy), SampleImage());
}

// --- Files --------------------------------------------------------------------------

TEST_F(RStreams, FilesAreCreatedReadAndShared) {
    // While a writer holds the file, another open fails with 44. Two readers can share it, but a
    // create is refused with 45 and leaves the file as written, and a read-only stream refuses
    // writes with 45.
    TTempDir dir;
    const std::string file = dir.File("data.rst");
    {
        TXQStream writer;
        ASSERT_TRUE(writer.OpenFile(CreateRW, file));
        ASSERT_TRUE(writer.AddGroup("G"));
        ASSERT_TRUE(writer.BeginHeader("G", 1, 1));
        ASSERT_TRUE(writer.AddResource(1, "on disk", 7));
        ASSERT_TRUE(writer.EndHeader());
        // Nobody else may open the file while it is being created.
        TXQStream other;
        EXPECT_FALSE(other.OpenFile(ReadOnly, file));
        EXPECT_EQ(GetErrorCode(), 44);
    }
    const std::string written = ReadFile(file);

    TXQStream reader;
    ASSERT_TRUE(reader.OpenFile(ReadOnly, file));
    TXQStream secondReader;
    ASSERT_TRUE(secondReader.OpenFile(ReadOnly, file));
    // A reader denies writers: a create cannot take the file away.
    TXQStream creator;
    EXPECT_FALSE(creator.OpenFile(CreateRW, file));
    EXPECT_EQ(GetErrorCode(), 45);
    EXPECT_EQ(ReadFile(file), written);
    std::string out;
    ASSERT_TRUE(reader.ReadResource("G", 0, 0, out));
    EXPECT_EQ(out, "on disk");
    EXPECT_FALSE(reader.CanWrite());
    EXPECT_FALSE(reader.AddGroup("H"));
    EXPECT_EQ(GetErrorCode(), 45);
}

TEST_F(RStreams, FileOpenModes) {
    // A missing file fails with 44 read-only and 45 read-write; a modify open creates it and later
    // reopens it with its group. A create at base 100 keeps the 100 bytes before it, and an append
    // at the same base numbers its new group 2.
    TTempDir dir;
    TXQStream stream;
    EXPECT_FALSE(stream.OpenFile(ReadOnly, dir.File("missing.rst")));
    EXPECT_EQ(GetErrorCode(), 44);
    EXPECT_FALSE(stream.OpenFile(ReadWrite, dir.File("missing.rst")));
    EXPECT_EQ(GetErrorCode(), 45);
    EXPECT_TRUE(stream.OpenFile(ModifyRW, dir.File("new.rst")));
    ASSERT_TRUE(stream.AddGroup("G"));
    ASSERT_TRUE(stream.Close());
    EXPECT_TRUE(stream.OpenFile(ModifyRW, dir.File("new.rst")));
    EXPECT_EQ(stream.Groups().Count(), 1);
    ASSERT_TRUE(stream.Close());

    // A create inside a larger file keeps what lies before the base.
    const std::string file = WriteFile(dir.File("outer.bin"), std::string(100, 'p') + "old tail");
    ASSERT_TRUE(stream.OpenFile(CreateRW, file, 100));
    ASSERT_TRUE(stream.AddGroup("Inner"));
    ASSERT_TRUE(stream.Close());
    EXPECT_EQ(ReadFile(file).substr(0, 100), std::string(100, 'p'));
    ASSERT_TRUE(stream.OpenFileToAppend(ReadWrite, file, 100));
    ASSERT_TRUE(stream.AddGroup("Appended"));
    ASSERT_TRUE(stream.Close());
    ASSERT_TRUE(stream.OpenFile(ReadOnly, file, 100));
    EXPECT_EQ(stream.FindGroup("Appended")->Id(), 2u);
}

// --- Preconditions and the error record --------------------------------------------

struct TMisuseCase {
    const char* Name;
    std::function<bool(TXQStream&)> Call;
    int32_t Code;
};

class RStreamsMisuse : public ::testing::TestWithParam<TMisuseCase> {
protected:
    // Each case starts from the sample stream, still open for reading and writing, with group
    // Texts holding one header of three entries.
    void SetUp() override {
        ClearError();
        WriteSample(Stream, Target);
    }
    TBytesStream Target;
    TXQStream Stream;
};

TEST_P(RStreamsMisuse, FailsWithItsCode) {
    const TMisuseCase& c = GetParam();
    EXPECT_FALSE(c.Call(Stream));
    EXPECT_EQ(GetErrorCode(), c.Code);
}

// In these cases failed reads record 44 and rejected writes record 45, including any write after
// close, while a source range past the end of its stream records 40.
const TMisuseCase MisuseCases[] = {
    {"UnknownGroup",
     [](TXQStream& s) {
         std::string b;
         return s.ReadResource("Nope", 0, 0, b);
     },
     44},
    {"HeaderIndexOutOfRange",
     [](TXQStream& s) {
         std::string b;
         return s.ReadResource("Texts", 1, 0, b);
     },
     44},
    {"ResourceIndexOutOfRange",
     [](TXQStream& s) {
         std::string b;
         return s.ReadResource("Texts", 0, 3, b);
     },
     44},
    {"ReadingAClosedStream",
     [](TXQStream& s) {
         std::string b;
         s.Close();
         return s.ReadResource("Texts", 0, 0, b);
     },
     44},
    {"HeaderForAnUnknownGroup", [](TXQStream& s) { return s.BeginHeader("Nope", 1, 1); }, 45},
    {"ResourceWithoutHeader", [](TXQStream& s) { return s.AddResource(1, "x", 1); }, 45},
    {"EndWithoutHeader", [](TXQStream& s) { return s.EndHeader(); }, 45},
    {"ResourcePastTheCount",
     [](TXQStream& s) {
         // The header reserves one entry, so the second AddResource goes past the count.
         return s.BeginHeader("Texts", 1, 1) && s.AddResource(1, "x", 1) &&
                s.AddResource(2, "y", 1);
     },
     45},
    {"SecondHeaderAtOnce",
     [](TXQStream& s) { return s.BeginHeader("Texts", 1, 1) && s.BeginHeader("Texts", 1, 1); }, 45},
    {"GroupDuringAHeader",
     [](TXQStream& s) { return s.BeginHeader("Texts", 1, 1) && s.AddGroup("New"); }, 45},
    {"SourceRangePastItsEnd",
     [](TXQStream& s) {
         // "short" has five bytes, so 10 bytes from offset 2 run past its end.
         TBytesStream source("short");
         return s.BeginHeader("Texts", 1, 1) && s.AddResource(1, source, 2, 10);
     },
     40},
    {"WritingAfterClose",
     [](TXQStream& s) {
         s.Close();
         return s.AddGroup("New");
     },
     45},
};

INSTANTIATE_TEST_SUITE_P(Calls, RStreamsMisuse, ::testing::ValuesIn(MisuseCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// With the raise flag, failures throw EXError carrying the recorded code, 44 for the read and 45
// for the header, and a later successful call resets the code to 0.
TEST_F(RStreams, RaiseFlagRaisesTheRecordedCode) {
    TBytesStream target;
    TXQStream stream;
    WriteSample(stream, target);
    std::string out;
    try {
        (void)stream.ReadResource("Nope", 0, 0, out, true);
        FAIL() << "no exception";
    } catch (const EXError& e) {
        EXPECT_EQ(e.Code(), 44);
    }
    try {
        (void)stream.BeginHeader("Nope", 1, 1, true);
        FAIL() << "no exception";
    } catch (const EXError& e) {
        EXPECT_EQ(e.Code(), 45);
    }
    // Success clears what an earlier failure left.
    EXPECT_TRUE(stream.ReadResource("Texts", 0, 0, out, true));
    EXPECT_EQ(GetErrorCode(), 0);
}

} // namespace
