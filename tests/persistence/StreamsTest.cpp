// The stream wrapper's forwarding and ownership, and the sub-stream's window:
// its clamping, relative positions, and that nothing outside it is touched.
#include "PersistenceTestSupport.h"
#include "XCore.Streams.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A memory stream that tells when it is destroyed.
class TWatchedStream : public TBytesStream {
public:
    // The flag is held by reference, so the caller's bool must outlive this stream, because the
    // destructor writes through it.
    TWatchedStream(std::string bytes, bool& destroyed)
        : TBytesStream(std::move(bytes)), FDestroyed(destroyed) {}
    ~TWatchedStream() override { FDestroyed = true; }

private:
    bool& FDestroyed;
};

// Reads in 4-byte blocks until Read returns zero or less. Windows longer than one block therefore
// take several calls, so the sub-stream's position has to carry across reads.
std::string ReadAll(TStream& stream) {
    std::string bytes;
    char block[4];
    for (int32_t n; (n = stream.Read(block, sizeof block)) > 0;)
        bytes.append(block, static_cast<size_t>(n));
    return bytes;
}

// The kept stream is declared outside the inner block so that it outlives the borrowing wrapper.
// Only the wrapper built with true may destroy its stream.
TEST(StreamWrapper, FreesTheInnerStreamOnlyWhenItOwnsIt) {
    bool ownedGone = false;
    bool keptGone = false;
    TWatchedStream kept("abc", keptGone);
    {
        // The owning wrapper receives a heap stream. Leaving the block destroys both wrappers, and
        // only this one is expected to set its flag.
        TXStreamWrapper owning(new TWatchedStream("xyz", ownedGone), true);
        TXStreamWrapper borrowing(&kept, false);
    }
    EXPECT_TRUE(ownedGone);
    EXPECT_FALSE(keptGone);
}

TEST(StreamWrapper, ForwardsTransfersSeeksAndSize) {
    TBytesStream inner("0123456789");
    TXStreamWrapper wrapper(&inner, false);
    EXPECT_EQ(wrapper.GetSize(), 10);
    EXPECT_EQ(wrapper.Seek(4, TSeekOrigin::soBeginning), 4);
    char two[2];
    ASSERT_EQ(wrapper.Read(two, 2), 2);
    EXPECT_EQ(std::string(two, 2), "45");
    // The read of two bytes from 4 left the position at 6, so this write overwrites "67" with "ab"
    // and leaves the rest in place.
    EXPECT_EQ(wrapper.Write("ab", 2), 2);
    EXPECT_EQ(inner.Bytes(), "012345ab89");
    wrapper.SetSize(3);
    EXPECT_EQ(inner.Size(), 3);
}

// The faulty inner stream is made to fail its reads. The wrapper must turn that result into zero
// bytes, not pass on a negative count.
TEST(StreamWrapper, AnInnerTransferReportedAsMinusOneCountsAsNothing) {
    TFaultyStream inner;
    inner.ReadFails = true;
    TXStreamWrapper wrapper(&inner, false);
    char byte;
    EXPECT_EQ(wrapper.Read(&byte, 1), 0);
}

struct TWindowCase {
    int64_t Start;
    int64_t Size;
    int64_t Expected;
};

class SubStreamWindow : public ::testing::TestWithParam<TWindowCase> {};

// The window arguments are size, then start. The expected bytes are the matching slice of the
// inner text. The start is capped at 12 because std::string::substr throws when its position
// passes the end, and the case starting at 20 would otherwise raise instead of giving "".
TEST_P(SubStreamWindow, IsClampedToTheInnerStreamsEnd) {
    TBytesStream inner("abcdefghijkl"); // 12 bytes
    TXSubStream sub(&inner, GetParam().Size, GetParam().Start, false);
    EXPECT_EQ(sub.GetSize(), GetParam().Expected);
    sub.SetPosition(0);
    EXPECT_EQ(ReadAll(sub), std::string("abcdefghijkl")
                                .substr(std::min<size_t>(static_cast<size_t>(GetParam().Start), 12),
                                        static_cast<size_t>(GetParam().Expected)));
}

// Sizes are clamped to the bytes left after the start. Start 5 with size 10 gives 12 - 5 = 7. A
// negative size, or a start at or past byte 12, gives an empty window.
INSTANTIATE_TEST_SUITE_P(Windows, SubStreamWindow,
                         ::testing::Values(TWindowCase{5, 10, 7},  // past the end
                                           TWindowCase{2, 3, 3},   // inside
                                           TWindowCase{0, 12, 12}, // all of it
                                           TWindowCase{5, -3, 0},  // negative size
                                           TWindowCase{20, 4, 0},  // starts past the end
                                           TWindowCase{12, 1, 0}));

TEST(SubStream, ReadsNeverPassTheWindowsEnd) {
    TBytesStream inner("0123456789");
    // Size 3 from start 4 is the window "456". The 16-byte buffer asks for far more than the
    // window holds.
    TXSubStream sub(&inner, 3, 4, false);
    sub.SetPosition(0);
    char buffer[16];
    ASSERT_EQ(sub.Read(buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "456");
    // 4 + 3 = 7: the inner stream stops at the window's end, so it has read nothing beyond the
    // window.
    EXPECT_EQ(inner.GetPosition(), 7); // nothing after the window was consumed
    EXPECT_EQ(sub.Read(buffer, sizeof buffer), 0);
}

TEST(SubStream, AReadMovesAnInnerStreamThatStandsBeforeTheWindowToItsStart) {
    TBytesStream inner("0123456789");
    // The window covers "6789". The inner stream is put at 1, before the window, so the read has
    // to move it to 6 first.
    TXSubStream sub(&inner, 4, 6, false);
    inner.SetPosition(1);
    char buffer[2];
    ASSERT_EQ(sub.Read(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "67");
}

TEST(SubStream, PositionsAreRelativeToTheStart) {
    TBytesStream inner("0123456789");
    // Size 5 from start 3 is "34567", so the inner position is always the window position plus 3.
    // Seeking -1 from the end gives 5 - 1 = 4, which is inner position 7.
    TXSubStream sub(&inner, 5, 3, false);
    EXPECT_EQ(sub.Seek(2, TSeekOrigin::soBeginning), 2);
    EXPECT_EQ(inner.GetPosition(), 5);
    EXPECT_EQ(sub.Seek(1, TSeekOrigin::soCurrent), 3);
    EXPECT_EQ(inner.GetPosition(), 6);
    EXPECT_EQ(sub.Seek(-1, TSeekOrigin::soEnd), 4); // from the window's end
    EXPECT_EQ(inner.GetPosition(), 7);
    EXPECT_EQ(sub.GetPosition(), 4);
}

TEST(SubStream, WritesStayInsideTheWindow) {
    TBytesStream inner("0123456789");
    // The window is "234". Position 1 maps to inner byte 3, and only two of the six bytes fit
    // before the window ends, so "34" becomes "ab".
    TXSubStream sub(&inner, 3, 2, false);
    sub.SetPosition(1);
    EXPECT_EQ(sub.Write("abcdef", 6), 2);
    EXPECT_EQ(inner.Bytes(), "012ab56789");
}

TEST(SubStream, SettingTheSizeResizesTheWindowNotTheInnerStream) {
    TBytesStream inner("0123456789");
    TXSubStream sub(&inner, 3, 2, false);
    // From start 2, only 10 - 2 = 8 inner bytes remain, so a requested size of 100 is clamped to
    // 8. Shrinking to 1 changes only the window; the inner stream keeps its 10 bytes.
    sub.SetSize(100);
    EXPECT_EQ(sub.GetSize(), 8);
    sub.SetSize(1);
    EXPECT_EQ(sub.GetSize(), 1);
    EXPECT_EQ(inner.Size(), 10);
}

} // namespace
