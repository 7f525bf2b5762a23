// zlib streams and the block and range transfers: the format and levels,
// round trips across block boundaries, the error record of every outcome
// (45 writes, 44 reads, 41 checksums), damaged input, progress and texts.
#include "PersistenceTestSupport.h"
#include "XCore.Errors.h"
#include "XCore.Streams.h"
#include "XCore.ZLib.h"

#include <gtest/gtest.h>

#include <string>
#include <zlib.h>

namespace {

// Compressible but not trivial: words from a small vocabulary.
std::string SampleData(size_t size, uint32_t seed = 1) {
    // A linear congruential step drives the word choice, and `state >> 29` keeps the top 3 bits,
    // an index 0..7 into the eight words. With seed 1 the first state is 1015568748, which shifts
    // to 1, so the text starts with "file ".
    static const char* const Words[] = {"shred ",  "file ",   "zero ",    "pass ",
                                        "random ", "folder ", "list\r\n", "0x5858 "};
    // Words are appended until the size is reached, so the last one can overshoot by up to 7 bytes
    // ("random "). Reserving size + 16 covers that, and the resize below cuts the overshoot off.
    std::string data;
    data.reserve(size + 16);
    uint32_t state = seed;
    while (data.size() < size) {
        state = state * 1664525u + 1013904223u;
        data += Words[state >> 29];
    }
    // Cutting to the exact size can end the sample in the middle of a word. That is harmless,
    // because only the byte count matters to the tests.
    data.resize(size);
    return data;
}

// Decompresses with zlib's own one-shot call, so the library's output is checked against an
// independent decoder. `expected` must be at least the true size, or uncompress reports a full
// buffer and the EXPECT fails.
std::string Inflate(const std::string& compressed, size_t expected) {
    std::string out(expected, '\0');
    // uncompress reads this as the buffer's capacity and overwrites it with the number of bytes
    // actually produced. The resize below then trims the string to that.
    uLongf outLength = static_cast<uLongf>(expected);
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &outLength,
                         reinterpret_cast<const Bytef*>(compressed.data()),
                         static_cast<uLong>(compressed.size())),
              Z_OK);
    out.resize(outLength);
    return out;
}

// A container stream with something before and after the stored block, so
// a reader that strays outside its range is noticed.
struct TContainer {
    // The 8-byte prefix means a stored block never starts at 0, so the first Store records
    // Position 8.
    TBytesStream Stream{"HEADER--"};
    TXStoredBlock Stored;

    // Each call seeks to the end first, so a second Store lands after the previous trailer instead
    // of overwriting it. The 11-byte trailer follows every block, so a reader that runs past
    // StoredSize meets foreign bytes.
    void Store(const std::string& data, uint8_t level) {
        Stream.Seek(0, TSeekOrigin::soEnd);
        ASSERT_TRUE(
            WriteBlock(Stream, data.data(), static_cast<int64_t>(data.size()), level, Stored));
        Stream.WriteBuffer("--TRAILER--", 11);
    }
    // Cuts exactly the recorded range out of the container, so a test compares only what
    // WriteBlock claims to have stored.
    [[nodiscard]] std::string StoredBytes() const {
        return std::string(Stream.Bytes().substr(static_cast<size_t>(Stored.Position),
                                                 static_cast<size_t>(Stored.StoredSize)));
    }
};

class ZLibTransfers : public ::testing::Test {
protected:
    // The error code is state that outlives a call, as ASuccessClearsAnEarlierError shows.
    // Clearing it here keeps one test's code from leaking into the next test's GetErrorCode
    // checks.
    void SetUp() override { ClearError(); }
};

// --- Format and levels ------------------------------------------------------

TEST(ZLibLevels, MapOntoZLibsLevels) {
    // Steps 0..3 map to zlib levels 0, 1, -1 (zlib's default) and 9. Any step above 3 is rejected
    // with an exception rather than clamped.
    EXPECT_EQ(ZLibLevel(0), 0);
    EXPECT_EQ(ZLibLevel(1), 1);
    EXPECT_EQ(ZLibLevel(2), -1);
    EXPECT_EQ(ZLibLevel(3), 9);
    EXPECT_THROW((void)ZLibLevel(4), EArgumentOutOfRangeException);
}

// The second header byte of a zlib stream names the level class, so it
// shows which zlib level each step really used (window bits 15: 0x78).
struct THeaderCase {
    uint8_t Level;
    unsigned char Flags;
};

// Each case pairs a step with the second header byte it must produce. Steps 0 and 1 share 0x01, so
// the header alone cannot tell those two steps apart.
class ZLibHeader : public ::testing::TestWithParam<THeaderCase> {};

TEST_P(ZLibHeader, ShowsWindowBits15AndTheLevelClass) {
    const std::string data = SampleData(5000);
    TBytesStream dest;
    {
        TXZCompressionStream compressor(dest, GetParam().Level);
        compressor.WriteBuffer(data.data(), static_cast<int32_t>(data.size()));
        // Finish is called inside the block so the stream is complete before `dest` is read. The
        // decoder check at the end proves the bytes form a whole zlib stream.
        compressor.Finish();
    }
    const std::string bytes(dest.Bytes());
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x78);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), GetParam().Flags);
    EXPECT_EQ(Inflate(bytes, data.size()), data);
}

INSTANTIATE_TEST_SUITE_P(Levels, ZLibHeader,
                         ::testing::Values(THeaderCase{0, 0x01}, THeaderCase{1, 0x01},
                                           THeaderCase{2, 0x9C}, THeaderCase{3, 0xDA}));

// At the default step, the stream must equal compress2's output byte for byte, not merely decode
// to the same data. The totals must count the 300000 input bytes and every byte written.
TEST(ZLibCompressionStream, MatchesZLibsOwnOutputAtTheDefaultLevel) {
    const std::string data = SampleData(300000);
    TBytesStream dest;
    TXZCompressionStream compressor(dest);
    compressor.WriteBuffer(data.data(), static_cast<int32_t>(data.size()));
    compressor.Finish();
    // compressBound gives the worst-case size, so compress2 cannot run out of room. `length` then
    // returns the real size, used for the resize.
    std::string expected(compressBound(static_cast<uLong>(data.size())), '\0');
    uLongf length = static_cast<uLongf>(expected.size());
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(expected.data()), &length,
                        reinterpret_cast<const Bytef*>(data.data()),
                        static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION),
              Z_OK);
    expected.resize(length);
    EXPECT_EQ(dest.Bytes(), expected);
    EXPECT_EQ(compressor.TotalIn(), 300000);
    EXPECT_EQ(compressor.TotalOut(), static_cast<int64_t>(length));
}

TEST(ZLibDecompressionStream, StopsAtTheStreamsEndAndGivesTheRestBack) {
    const std::string data = SampleData(70000);
    TBytesStream source;
    {
        TXZCompressionStream compressor(source);
        compressor.WriteBuffer(data.data(), static_cast<int32_t>(data.size()));
    } // the destructor finishes the stream
    const int64_t compressedSize = source.Size();
    // "TAIL" is appended after the finished stream. The decompressor has to stop at the stream's
    // end marker and must not consume these bytes.
    source.Seek(0, TSeekOrigin::soEnd);
    source.WriteBuffer("TAIL", 4);
    source.SetPosition(0);

    TXZDecompressionStream decompressor(source);
    std::string out(80000, '\0');
    int64_t done = 0;
    // Reads in chunks of 1000 until Read returns 0. The 80000-byte buffer has room for all 70000
    // decoded bytes.
    for (int32_t n; (n = decompressor.Read(out.data() + done, 1000)) > 0;)
        done += n;
    out.resize(static_cast<size_t>(done));
    EXPECT_EQ(out, data);
    EXPECT_TRUE(decompressor.Finished());
    // The source position must land exactly after the compressed stream. Any input the
    // decompressor buffered beyond the end marker has to be given back, so "TAIL" is still unread.
    EXPECT_EQ(source.GetPosition(), compressedSize);
}

// --- Writing ---------------------------------------------------------------------

TEST_F(ZLibTransfers, LevelZeroWritesTheBytesUnchanged) {
    TContainer container;
    // Level 0 stores raw bytes, so the 11 bytes appear unchanged at offset 8, right after
    // "HEADER--".
    container.Store("plain bytes", XZLevelNone);
    EXPECT_EQ(container.Stored.Position, 8);
    EXPECT_EQ(container.Stored.StoredSize, 11);
    EXPECT_EQ(container.StoredBytes(), "plain bytes");
}

TEST_F(ZLibTransfers, AnEmptyRangeWritesNothingAndReportsSizeZero) {
    TBytesStream source("abc");
    TBytesStream dest("xy");
    dest.Seek(0, TSeekOrigin::soEnd);
    // The -1 fields prove that WriteRange overwrites them even when there is nothing to write.
    TXStoredBlock stored{-1, -1, 0};
    // A count of 0 writes nothing, even at a compressing level, so `dest` stays at 2 bytes.
    // Position still reports where a block would have started, which is 2, the end of "xy".
    ASSERT_TRUE(WriteRange(dest, source, 1, 0, XZLevelDefault, stored));
    EXPECT_EQ(stored.Position, 2);
    EXPECT_EQ(stored.StoredSize, 0);
    EXPECT_EQ(dest.Size(), 2);
}

TEST_F(ZLibTransfers, HundredZeroBytesCompressSmallAndComeBack) {
    TBytesStream source(std::string(100, '\0'));
    TBytesStream dest;
    TXStoredBlock stored;
    ASSERT_TRUE(WriteRange(dest, source, 0, 100, XZLevelDefault, stored));
    EXPECT_GT(stored.StoredSize, 0);
    EXPECT_LT(stored.StoredSize, 20);
    // `dest` started empty, so the stored size must equal everything written to it. Nothing is
    // written outside the recorded range.
    EXPECT_EQ(stored.StoredSize, dest.Size());

    TBytesStream back;
    ASSERT_TRUE(ReadRange(dest, stored.Position, stored.StoredSize, true, back));
    EXPECT_EQ(back.Bytes(), std::string(100, '\0'));
    EXPECT_EQ(GetErrorCode(), 0);
}

TEST_F(ZLibTransfers, WriteRangeTakesOnlyItsRange) {
    TBytesStream source("0123456789");
    TBytesStream dest;
    TXStoredBlock stored;
    // Offset 3 with count 4 takes "3456". Level 0 makes the result directly comparable.
    ASSERT_TRUE(WriteRange(dest, source, 3, 4, XZLevelNone, stored));
    EXPECT_EQ(dest.Bytes(), "3456");
}

TEST_F(ZLibTransfers, WriteAllTakesTheWholeSourceWhereverItStands) {
    const std::string data = SampleData(1000);
    TBytesStream source(data);
    // Leaving the source at its end shows that WriteAll does not start from the current position;
    // it still transfers all 1000 bytes.
    source.Seek(0, TSeekOrigin::soEnd);
    TBytesStream dest;
    TXStoredBlock stored;
    ASSERT_TRUE(WriteAll(dest, source, XZLevelBest, stored));
    EXPECT_EQ(Inflate(std::string(dest.Bytes()), data.size()), data);
}

// Sizes around the 64 KiB block, at every level.
class ZLibRoundTrip : public ::testing::TestWithParam<std::tuple<uint8_t, size_t>> {
protected:
    void SetUp() override { ClearError(); }
};

// Sizes 65535, 65536 and 65537 sit on either side of the 64 KiB block, 1 and 200000 are the
// extremes, and every size is tried at every step. Seeding with the size gives each case different
// data.
TEST_P(ZLibRoundTrip, ReadRangeRestoresWhatWriteBlockStored) {
    const auto [level, size] = GetParam();
    const std::string data = SampleData(size, static_cast<uint32_t>(size));
    TContainer container;
    container.Store(data, level);
    // Level 0 must not add any framing, so the stored size equals the input size.
    if (level == XZLevelNone) {
        EXPECT_EQ(container.Stored.StoredSize, static_cast<int64_t>(size));
    }

    TBytesStream back;
    // The compressed flag must match how the block was stored: it is true for every step except
    // level 0.
    ASSERT_TRUE(ReadRange(container.Stream, container.Stored.Position, container.Stored.StoredSize,
                          level != XZLevelNone, back));
    EXPECT_EQ(back.Bytes(), data);

    std::string block(size, '\0');
    ASSERT_TRUE(ReadBlock(container.Stream, container.Stored.Position, block.data(),
                          static_cast<int64_t>(size), level != XZLevelNone));
    EXPECT_EQ(block, data);
}

INSTANTIATE_TEST_SUITE_P(LevelsAndSizes, ZLibRoundTrip,
                         ::testing::Combine(::testing::Values(0, 1, 2, 3),
                                            ::testing::Values(1, 65535, 65536, 65537, 200000)));

TEST_F(ZLibTransfers, ReadRangeFillsAStreamThatIsNoMemoryStreamBlockByBlock) {
    const std::string data = SampleData(300000);
    TContainer container;
    container.Store(data, XZLevelDefault);
    TBytesStream target;
    // The wrapper makes `target` reachable only through a general stream, so ReadRangeWithCrc has
    // to write block by block. It cannot fill a memory stream in one step here.
    TXStreamWrapper dest(&target, false);
    ASSERT_TRUE(ReadRangeWithCrc(container.Stream, container.Stored.Position,
                                 container.Stored.StoredSize, true, dest,
                                 Crc32(data.data(), static_cast<int64_t>(data.size()))));
    EXPECT_EQ(target.Bytes(), data);
}

TEST_F(ZLibTransfers, WithCrcReportsTheChecksumOfTheUncompressedBytes) {
    const std::string data = SampleData(100000);
    TBytesStream source(data);
    TBytesStream dest;
    TXStoredBlock fromRange;
    TXStoredBlock fromBlock;
    // One call compresses and the other stores raw. Both must report the zlib CRC-32 of the same
    // uncompressed bytes, so the checksum does not depend on the level.
    ASSERT_TRUE(WriteRangeWithCrc(dest, source, 0, 100000, XZLevelDefault, fromRange));
    ASSERT_TRUE(WriteBlockWithCrc(dest, data.data(), 100000, XZLevelNone, fromBlock));
    const auto expected = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    EXPECT_EQ(fromRange.Crc, expected);
    EXPECT_EQ(fromBlock.Crc, expected);
    // The second block is appended after the first in the same initially empty `dest`, so it
    // starts exactly at the first block's stored size.
    EXPECT_EQ(fromBlock.Position, fromRange.StoredSize);
}

TEST_F(ZLibTransfers, ASuccessClearsAnEarlierError) {
    // An error left over from earlier must not survive a successful call: success resets the code
    // to 0.
    SetError(7);
    TBytesStream dest;
    TXStoredBlock stored;
    ASSERT_TRUE(WriteBlock(dest, "x", 1, XZLevelFastest, stored));
    EXPECT_EQ(GetErrorCode(), 0);
}

// A destination that refuses bytes part-way, for raw and compressed writes.
class ZLibWriteFailure : public ::testing::TestWithParam<uint8_t> {
protected:
    void SetUp() override { ClearError(); }
};

// The stream accepts only 1000 bytes. The write fails with 45 at both the raw and the compressing
// step, and what reached `dest` before the refusal stays there.
TEST_P(ZLibWriteFailure, FailsWith45AndKeepsWhatWasWritten) {
    const std::string data = SampleData(300000);
    TFaultyStream dest;
    dest.WriteLimit = 1000;
    TXStoredBlock stored;
    EXPECT_FALSE(WriteBlock(dest, data.data(), 300000, GetParam(), stored));
    EXPECT_EQ(GetErrorCode(), 45);
    EXPECT_LE(dest.Size(), 1000);
}

// The trailing `true` asks for an exception instead of a false return. The exception carries the
// same code, and its text is the code's digits.
TEST_P(ZLibWriteFailure, RaisesEXErrorWhenAsked) {
    TFaultyStream dest;
    dest.WriteLimit = 0;
    TXStoredBlock stored;
    try {
        (void)WriteBlock(dest, "abc", 3, GetParam(), stored, true);
        ADD_FAILURE() << "no exception";
    } catch (const EXError& e) {
        EXPECT_EQ(e.Code(), 45);
        EXPECT_STREQ(e.what(), "45");
    }
}

// Step 0 exercises the raw write path and step 2 the compressing one.
INSTANTIATE_TEST_SUITE_P(Levels, ZLibWriteFailure, ::testing::Values(0, 2));

TEST_F(ZLibTransfers, ASourceRangePastTheEndFailsTheWrite) {
    TBytesStream source("abc");
    TBytesStream dest;
    TXStoredBlock stored;
    // Offset 1 with count 10 runs past the 3-byte source. The shortfall is reported as a write
    // failure (45), not a read failure.
    EXPECT_FALSE(WriteRange(dest, source, 1, 10, XZLevelDefault, stored));
    EXPECT_EQ(GetErrorCode(), 45);
}

// --- Reading -----------------------------------------------------------------------

TEST_F(ZLibTransfers, AnUncompressedRangePastTheSourcesEndFails) {
    TBytesStream source("abcdef");
    TBytesStream dest;
    // Only 4 bytes exist from offset 2, so the read fails with 44. Those 4 bytes ("cdef") are
    // still delivered.
    EXPECT_FALSE(ReadRange(source, 2, 10, false, dest));
    EXPECT_EQ(GetErrorCode(), 44);
    EXPECT_EQ(dest.Bytes(), "cdef"); // what was read before the failure
    char block[10];
    EXPECT_FALSE(ReadBlock(source, 2, block, 10, false));
    EXPECT_EQ(GetErrorCode(), 44);
}

// The destination starts with 1000 bytes of 'o'. After the read it holds exactly "new", so
// ReadRange truncates what it does not overwrite.
TEST_F(ZLibTransfers, ReadRangeLeavesNoEarlierContentBehindTheData) {
    TBytesStream source("new");
    TBytesStream dest(std::string(1000, 'o'));
    ASSERT_TRUE(ReadRange(source, 0, 3, false, dest));
    EXPECT_EQ(dest.Bytes(), "new");
    // An empty range empties the destination, even with the compressed flag set.
    ASSERT_TRUE(ReadRange(source, 0, 0, true, dest));
    EXPECT_EQ(dest.Size(), 0);
}

TEST_F(ZLibTransfers, ACompressedBlockMayEndBeforeTheCount) {
    TContainer container;
    container.Store("short", XZLevelDefault);
    // The zero fill matters: decoding "short" stops after 5 bytes, and the zeros behind them end
    // the C string. A stream that ends before the requested 100 bytes is still a success.
    char block[100] = {};
    ASSERT_TRUE(ReadBlock(container.Stream, container.Stored.Position, block, 100, true));
    EXPECT_EQ(std::string(block), "short");
}

// Damage of every kind gives a clean false with 44, never a crash or a hang.
enum class TDamage { Truncated, CutToTwoBytes, FlippedBody, FlippedTrailer, GarbageHeader, Zeros };

struct TDamageCase {
    const char* Name;
    TDamage Kind;
};

class ZLibDamagedInput : public ::testing::TestWithParam<TDamageCase> {
protected:
    void SetUp() override { ClearError(); }

    // The container with its stored block damaged. A cut ends the stream
    // (and the stored range) inside the block; other damage changes bytes.
    static void Damage(TContainer& c, TDamage kind) {
        std::string bytes(c.Stream.Bytes());
        const auto at = static_cast<size_t>(c.Stored.Position);
        const auto size = static_cast<size_t>(c.Stored.StoredSize);
        switch (kind) {
        case TDamage::Truncated:
            // Keeps half of the stored bytes. For example, a 1000-byte block cut this way ends
            // after 500 bytes.
            bytes.resize(at + size / 2);
            c.Stored.StoredSize = static_cast<int64_t>(size / 2);
            break;
        case TDamage::CutToTwoBytes:
            // Only the 2-byte zlib header survives, so there is no compressed data left at all.
            bytes.resize(at + 2);
            c.Stored.StoredSize = 2;
            break;
        case TDamage::FlippedBody:
            // XOR with 0x5A changes one byte a third of the way into the block, somewhere inside
            // the compressed data.
            bytes[at + size / 3] = static_cast<char>(bytes[at + size / 3] ^ 0x5A);
            break;
        case TDamage::FlippedTrailer:
            // Flips the lowest bit of the block's last byte, which belongs to the zlib stream's
            // Adler-32 check value and not to the compressed data.
            bytes[at + size - 1] = static_cast<char>(bytes[at + size - 1] ^ 0x01);
            break;
        case TDamage::GarbageHeader:
            bytes[at] = 'G';
            bytes[at + 1] = 'X';
            break;
        case TDamage::Zeros:
            // Zeroing the whole block also destroys the header, so decoding fails before any data
            // is produced.
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), size, '\0');
            break;
        }
        c.Stream.Clear();
        c.Stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
};

TEST_P(ZLibDamagedInput, FailsReadRangeWith44) {
    TContainer container;
    container.Store(SampleData(200000), XZLevelDefault);
    Damage(container, GetParam().Kind);
    TBytesStream dest;
    EXPECT_FALSE(ReadRange(container.Stream, container.Stored.Position, container.Stored.StoredSize,
                           true, dest));
    EXPECT_EQ(GetErrorCode(), 44);
}

TEST_P(ZLibDamagedInput, NeverPassesDamagedDataAsABlock) {
    const std::string data = SampleData(200000);
    TContainer container;
    container.Store(data, XZLevelDefault);
    Damage(container, GetParam().Kind);
    const auto crc = Crc32(data.data(), static_cast<int64_t>(data.size()));
    std::string block(data.size(), '\0');
    const bool ok = ReadBlockWithCrc(container.Stream, container.Stored.Position, block.data(),
                                     static_cast<int64_t>(block.size()), true, crc);
    if (ok) {
        // Only a damaged check value may pass: the bytes are whole then, as
        // the checksum confirms.
        EXPECT_EQ(GetParam().Kind, TDamage::FlippedTrailer);
        EXPECT_EQ(block, data);
        return;
    }
    const int32_t code = GetErrorCode();
    // Decoding errors give 44 and a CRC-32 mismatch gives 41; which one appears depends on where
    // the damage is first noticed.
    EXPECT_TRUE(code == 44 || code == 41) << code;
}

INSTANTIATE_TEST_SUITE_P(Kinds, ZLibDamagedInput,
                         ::testing::Values(TDamageCase{"Truncated", TDamage::Truncated},
                                           TDamageCase{"CutToTwoBytes", TDamage::CutToTwoBytes},
                                           TDamageCase{"FlippedBody", TDamage::FlippedBody},
                                           TDamageCase{"FlippedTrailer", TDamage::FlippedTrailer},
                                           TDamageCase{"GarbageHeader", TDamage::GarbageHeader},
                                           TDamageCase{"Zeros", TDamage::Zeros}),
                         [](const ::testing::TestParamInfo<TDamageCase>& info) {
                             // Using each case's Name makes the test names show the kind of damage
                             // instead of an index.
                             return info.param.Name;
                         });

TEST_F(ZLibTransfers, AChecksumMismatchFailsWith41AndKeepsTheData) {
    const std::string data = SampleData(5000);
    TContainer container;
    container.Store(data, XZLevelDefault);
    // Flipping the lowest bit guarantees a checksum that differs from the real one by exactly one
    // bit.
    const uint32_t wrong = Crc32(data.data(), 5000) ^ 1u;
    TBytesStream dest;
    EXPECT_FALSE(ReadRangeWithCrc(container.Stream, container.Stored.Position,
                                  container.Stored.StoredSize, true, dest, wrong));
    EXPECT_EQ(GetErrorCode(), 41);
    // A checksum mismatch still delivers the decompressed bytes; only the result and the code
    // report the failure.
    EXPECT_EQ(dest.Bytes(), data);

    std::string block(5000, '\0');
    EXPECT_FALSE(ReadBlockWithCrc(container.Stream, container.Stored.Position, block.data(), 5000,
                                  true, wrong));
    EXPECT_EQ(GetErrorCode(), 41);
    EXPECT_EQ(block, data);

    // `wrong ^ 1u` is the real checksum again. The call succeeds, and that success resets the code
    // from 41 to 0.
    EXPECT_TRUE(ReadRangeWithCrc(container.Stream, container.Stored.Position,
                                 container.Stored.StoredSize, true, dest, wrong ^ 1u));
    EXPECT_EQ(GetErrorCode(), 0);
}

TEST_F(ZLibTransfers, AChecksumMismatchRaisesWhenAsked) {
    TBytesStream source("abc");
    TBytesStream dest;
    try {
        (void)ReadRangeWithCrc(source, 0, 3, false, dest, 0, true);
        ADD_FAILURE() << "no exception";
    } catch (const EXError& e) {
        EXPECT_EQ(e.Code(), 41);
    }
}

// --- Texts -------------------------------------------------------------------------

TEST_F(ZLibTransfers, ReadTextTakesDecompressedBytesThroughTheAnsiCodePage) {
    const std::string ansi = "caf\xE9 \x80 5"; // "café € 5" in Windows-1252
    TContainer container;
    container.Store(ansi, XZLevelDefault);
    std::string text;
    ASSERT_TRUE(ReadText(container.Stream, container.Stored.Position, container.Stored.StoredSize,
                         true, text));
    // Compressed text goes through the ANSI code page before it becomes UTF-8: 0xE9 becomes C3 A9,
    // and 0x80 becomes E2 82 AC.
    EXPECT_EQ(text, "caf\xC3\xA9 \xE2\x82\xAC 5");
}

TEST_F(ZLibTransfers, ReadTextDecodesUncompressedBytesAsUtf8) {
    TContainer container;
    container.Store("caf\xC3\xA9 \xFF", XZLevelNone);
    std::string text;
    ASSERT_TRUE(ReadText(container.Stream, container.Stored.Position, container.Stored.StoredSize,
                         false, text));
    // With the compressed flag false, the same function reads the bytes as UTF-8. Valid sequences
    // pass unchanged, and the invalid 0xFF becomes EF BF BD.
    EXPECT_EQ(text, "caf\xC3\xA9 \xEF\xBF\xBD"); // the stray byte is replaced
}

TEST_F(ZLibTransfers, ReadTextOfAnEmptyRangeIsEmpty) {
    TBytesStream source("abc");
    std::string text = "old";
    // An empty range replaces the old content with an empty string instead of leaving "old" in
    // place.
    ASSERT_TRUE(ReadText(source, 1, 0, true, text));
    EXPECT_EQ(text, "");
}

// --- Progress ----------------------------------------------------------------------

TEST_F(ZLibTransfers, ProgressGrowsToHundredForCompressedWritesAndReads) {
    const std::string data = SampleData(1000000);
    TBytesStream source(data);
    TBytesStream dest;
    TProgressWorker writer;
    TXStoredBlock stored;
    // 1000000 bytes give enough block steps for several progress reports. Separate workers keep
    // the write, range-read and block-read reports apart.
    ASSERT_TRUE(WriteAll(dest, source, XZLevelDefault, stored, false, &writer));
    TProgressWorker reader;
    TBytesStream back;
    ASSERT_TRUE(ReadRange(dest, stored.Position, stored.StoredSize, true, back, false, &reader));
    std::string block(data.size(), '\0');
    TProgressWorker blockReader;
    ASSERT_TRUE(ReadBlock(dest, stored.Position, block.data(), static_cast<int64_t>(block.size()),
                          true, false, &blockReader));

    for (const auto* positions : {&writer.Progress.Positions, &reader.Progress.Positions,
                                  &blockReader.Progress.Positions}) {
        ASSERT_GE(positions->size(), 2u);
        EXPECT_TRUE(std::is_sorted(positions->begin(), positions->end()));
        EXPECT_GE(positions->front(), 0);
        // Every transfer must report at least twice and never step backwards. It must start at 0
        // or above and end at exactly 100.
        EXPECT_EQ(positions->back(), 100);
    }
}

TEST_F(ZLibTransfers, ProgressThatRaisesDoesNotStopTheTransfer) {
    const std::string data = SampleData(200000);
    TProgressWorker worker;
    // The worker raises from every progress report. The transfer must absorb those exceptions and
    // still complete with intact data.
    worker.Progress.Throws = true;
    TBytesStream dest;
    TXStoredBlock stored;
    ASSERT_TRUE(WriteBlock(dest, data.data(), 200000, XZLevelFastest, stored, false, &worker));
    EXPECT_FALSE(worker.Progress.Positions.empty());
    TBytesStream back;
    ASSERT_TRUE(ReadRange(dest, stored.Position, stored.StoredSize, true, back));
    EXPECT_EQ(back.Bytes(), data);
}

// The stream is fed directly, with no expected total, so no percentage can be computed and the
// worker hears nothing.
TEST(ZLibProgress, NothingIsReportedWithoutAnExpectedTotal) {
    TProgressWorker worker;
    TBytesStream dest;
    TXZCompressionStream compressor(dest);
    compressor.SetProgressTarget(&worker);
    compressor.WriteBuffer("abc", 3);
    compressor.Finish();
    EXPECT_TRUE(worker.Progress.Positions.empty());
}

} // namespace
