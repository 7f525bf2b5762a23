// Memory streams: transfers that never throw for short counts, growth that
// leaves no stale bytes, loading and saving, and the string-backed kinds.
#include "Platform.MemoryStreams.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Copies exactly Size() bytes from Memory(), so embedded zero bytes stay in the result instead of
// ending the string.
std::string ContentOf(const TCustomMemoryStream& stream) {
    return std::string(static_cast<const char*>(stream.Memory()),
                       static_cast<size_t>(stream.Size()));
}

// Read returns the count it actually copied. With 5 bytes and the position at 3, a 10-byte request
// gives 2. At the end, past it, or with a negative count, it returns 0 instead of throwing.
TEST(MemoryStream, ReadAnswersTheBytesThereAreAndNeverThrows) {
    TMemoryStream stream;
    EXPECT_EQ(stream.Write("hello", 5), 5);
    stream.SetPosition(3);
    char buffer[10];
    EXPECT_EQ(stream.Read(buffer, 10), 2);
    EXPECT_EQ(std::string(buffer, 2), "lo");
    EXPECT_EQ(stream.Read(buffer, 10), 0);
    stream.SetPosition(100);
    EXPECT_EQ(stream.Read(buffer, 10), 0);
    EXPECT_EQ(stream.Read(buffer, -1), 0);
}

// Shrinking to 2 pulls the position back from 6 to 2, and growing to 4 fills with zeros. Seeking 3
// past the end of the 4-byte stream and writing puts 'z' at offset 7 and zero-fills offsets 4 to
// 6, for 8 bytes in all.
TEST(MemoryStream, GrowingLeavesZerosNotStaleBytes) {
    TMemoryStream stream;
    stream.WriteBuffer("abcdef", 6);
    stream.SetSize(2);
    EXPECT_EQ(stream.GetPosition(), 2); // the position follows a shrink
    stream.SetSize(4);
    EXPECT_EQ(ContentOf(stream), std::string("ab\0\0", 4));
    stream.Seek(3, TSeekOrigin::soEnd);
    stream.WriteBuffer("z", 1);
    EXPECT_EQ(ContentOf(stream), std::string("ab\0\0\0\0\0z", 8));
}

// 100000 one-byte writes make the buffer grow many times; each reallocation must carry every
// earlier byte across.
TEST(MemoryStream, ManySmallWritesKeepEveryByte) {
    TMemoryStream stream;
    std::string expected;
    for (int i = 0; i < 100000; ++i) {
        const char c = static_cast<char>('a' + i % 26);
        stream.WriteBuffer(&c, 1);
        expected += c;
    }
    EXPECT_EQ(ContentOf(stream), expected);
    EXPECT_GE(stream.Capacity(), stream.Size());
}

// Only a negative target position throws; seeking forward past the end of an empty stream is
// allowed and returns the new position, 5.
TEST(MemoryStream, SeekingBeforeTheBeginningRaises) {
    TMemoryStream stream;
    EXPECT_THROW(stream.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
    EXPECT_EQ(stream.Seek(5, TSeekOrigin::soCurrent), 5);
}

// The source sits at its end first, so any result other than "source bytes" shows the load started
// at the current position. The 25-byte old content must be gone entirely, not just overwritten at
// the front.
TEST(MemoryStream, LoadFromStreamTakesTheWholeSourceFromItsBeginning) {
    TBytesStream source("source bytes");
    source.Seek(0, TSeekOrigin::soEnd);
    TMemoryStream stream;
    stream.WriteBuffer("a much longer old content", 25);
    stream.LoadFromStream(source);
    EXPECT_EQ(ContentOf(stream), "source bytes");
}

// The zero byte inside the content checks that saving and loading copy by length; a missing file
// raises EFOpenError.
TEST(MemoryStream, SavesToAndLoadsFromFiles) {
    TTempDir dir;
    TBytesStream stream(std::string("bin\0ary", 7));
    stream.SaveToFile(dir.File("data.bin"));
    EXPECT_EQ(ReadFile(dir.File("data.bin")), std::string("bin\0ary", 7));
    TMemoryStream loaded;
    loaded.LoadFromFile(dir.File("data.bin"));
    EXPECT_EQ(ContentOf(loaded), std::string("bin\0ary", 7));
    EXPECT_THROW(loaded.LoadFromFile(dir.File("missing")), EFOpenError);
}

// Seeking 2 past the 2-byte end sets the position to 4. The producer gets room for 100 bytes but
// reports 2, so the size becomes 6 ("ab", two zeros, "xy") and the position 6. A producer that
// throws leaves the size at 6 even though it touched the buffer, and one that reports 0 adds
// nothing.
TEST(MemoryStream, WriteInPlaceTakesOnlyTheBytesTheProducerWrote) {
    TMemoryStream stream;
    stream.WriteBuffer("ab", 2);
    stream.Seek(2, TSeekOrigin::soCurrent); // a gap of two bytes
    const int32_t n = stream.WriteInPlace(100, [](char* memory, int32_t count) {
        EXPECT_EQ(count, 100);
        memory[0] = 'x';
        memory[1] = 'y';
        return 2;
    });
    EXPECT_EQ(n, 2);
    EXPECT_EQ(ContentOf(stream), std::string("ab\0\0xy", 6));
    EXPECT_EQ(stream.GetPosition(), 6);

    EXPECT_THROW(stream.WriteInPlace(10,
                                     [](char* memory, int32_t) -> int32_t {
                                         memory[0] = 'z';
                                         throw EStreamError("producer failed");
                                     }),
                 EStreamError);
    EXPECT_EQ(stream.Size(), 6);
    EXPECT_EQ(stream.WriteInPlace(10, [](char*, int32_t) { return 0; }), 0);
    EXPECT_EQ(stream.Size(), 6);
}

// Clear releases the storage as well, so capacity drops to 0 along with size and position.
TEST(MemoryStream, ClearEmptiesAndRewinds) {
    TMemoryStream stream;
    stream.WriteBuffer("abc", 3);
    stream.Clear();
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(stream.GetPosition(), 0);
    EXPECT_EQ(stream.Capacity(), 0);
}

// Writes and SetSize act directly on the string that Bytes() returns; the stream starts at
// position 0 over its initial text.
TEST(BytesStream, HoldsItsBytesInAString) {
    TBytesStream stream("start");
    EXPECT_EQ(stream.GetPosition(), 0);
    stream.Seek(0, TSeekOrigin::soEnd);
    stream.WriteBuffer(" more", 5);
    EXPECT_EQ(stream.Bytes(), "start more");
    stream.SetSize(3);
    EXPECT_EQ(stream.Bytes(), "sta");
}

// ReadString returns at most what remains: asking for 100 with 4 bytes left gives " one".
// WriteString then appends at the end position.
TEST(StringStream, ReadsAndWritesText) {
    TStringStream stream("line one");
    EXPECT_EQ(stream.ReadString(4), "line");
    EXPECT_EQ(stream.ReadString(100), " one");
    stream.WriteString(", two");
    EXPECT_EQ(stream.DataString(), "line one, two");
}

} // namespace
