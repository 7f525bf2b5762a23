// The language engine on objects of its own (not the process's engine):
// reading word streams, looking texts up, the language identifier, binary
// items, clearing and assigning.
#include "LgTestSupport.h"
#include "XCore.Utils.Strings.h"
#include "XNimbra.Lg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Bit 31, which marks framework identifiers. For example, Framework | 5 is 0x80000005.
constexpr uint32_t Framework = 0x80000000u;

class LgEngine : public ::testing::Test {
protected:
    // Passing true reads from the stream's start (see WithoutRewind below). LoadWords appends to
    // what Lang already holds.
    void Load(const std::string& lines) {
        TBytesStream words = Utf8Words(lines);
        Lang->LoadWords(words, true);
    }

    // Each test gets its own engine, freed at the end, so the process's engine is never touched.
    std::unique_ptr<TXLg> Lang{XCreate<TXLg>()};
};

TEST_F(LgEngine, StartsEmptyAndBroadcastingOnLoad) {
    EXPECT_EQ(Lang->Words()->Count(), 0);
    EXPECT_EQ(Lang->Items()->Count(), 0);
    EXPECT_TRUE(Lang->BroadcastOnLoad());
    EXPECT_EQ(Lang->GetText(1), "");
    EXPECT_EQ(Lang->GetLanguageID(), 0);
    EXPECT_EQ(Lang->GetLanguageCode(), "0000");
}

TEST_F(LgEngine, GivesTheDecodedTextOfAnIdentifier) {
    Load(WordLine(Framework | 5, "Open Folder") + WordLine(7, "Grüße, 世界"));
    EXPECT_EQ(Lang->GetText(Framework | 5), "Open Folder");
    EXPECT_EQ(Lang->GetText(7), "Grüße, 世界");
    EXPECT_EQ(Lang->GetText(8), "");
}

TEST_F(LgEngine, AnEmptyValueIsAnEmptyText) {
    Load("80000001=\r\n" + WordLine(Framework | 2, "x"));
    ASSERT_EQ(Lang->Words()->Count(), 2);
    EXPECT_TRUE(Lang->Words()->ContainsKey(Framework | 1));
    EXPECT_EQ(Lang->GetText(Framework | 1), "");
}

// Of the nine lines only 1a and FFFFFFFF are kept. A name must start the line, be one to eight hex
// digits in either case, and not be zero.
TEST_F(LgEngine, SkipsLinesWithoutAHexadecimalNameOrWithIdentifierZero) {
    const std::string value = EncodeRadix("kept", 36);
    Load("XYZ=" + value + "\r\n" +       // not hexadecimal
         "=" + value + "\r\n" +          // no name
         "123456789=" + value + "\r\n" + // nine digits
         " 1A=" + value + "\r\n" +       // blank before the name
         "0=" + value + "\r\n" +         // identifier 0
         "00000000=" + value + "\r\n" +  // identifier 0, eight digits
         "no equals sign here\r\n" +     // no name at all
         "1a=" + value + "\r\n" +        // lower case counts
         "FFFFFFFF=" + value + "\r\n");  // the largest identifier
    ASSERT_EQ(Lang->Words()->Count(), 2);
    EXPECT_EQ(Lang->GetText(0x1A), "kept");
    EXPECT_EQ(Lang->GetText(0xFFFFFFFF), "kept");
    EXPECT_EQ(Lang->GetText(0), "");
}

// Both lines are stored, so Count is 2, but GetText returns the first match.
TEST_F(LgEngine, TheFirstOfTwoLinesWithTheSameIdentifierWins) {
    Load(WordLine(Framework | 9, "first") + WordLine(Framework | 9, "second"));
    EXPECT_EQ(Lang->Words()->Count(), 2); // duplicates are not looked for
    EXPECT_EQ(Lang->GetText(Framework | 9), "first");
}

// Only ids with bit 31 clear get #13#10 turned into CR LF. So 0x10 gets two line breaks, while
// Framework | 0x10 keeps its marks as written.
TEST_F(LgEngine, LineBreakMarksBecomeLineBreaksOnlyWithBit31Clear) {
    Load(WordLine(0x10, "one#13#10two#13#10") + WordLine(Framework | 0x10, "one#13#10two"));
    EXPECT_EQ(Lang->GetText(0x10), "one\r\ntwo\r\n");
    EXPECT_EQ(Lang->GetText(Framework | 0x10), "one#13#10two");
}

// The stray Q after the whole symbol groups is dropped, and the rest decodes to "ab".
TEST_F(LgEngine, AValueWithAnOddNumberOfSymbolsLosesItsLastSymbol) {
    Load("80000003=" + EncodeRadix("ab", 36) + "Q\r\n");
    EXPECT_EQ(Lang->GetText(Framework | 3), "ab");
}

// The invalid byte becomes one replacement character, three bytes in UTF-8, while the bytes around
// it stay as they were.
TEST_F(LgEngine, BytesThatAreNotUtf8ComeBackAsReplacementCharacters) {
    Load(WordLine(Framework | 4, "a\xFF"
                                 "b"));
    EXPECT_EQ(Lang->GetText(Framework | 4), "a\xEF\xBF\xBD"
                                            "b");
}

// The text of id 1, with the id and code it must give. The code is the id as four lower-case hex
// digits; for example, 3082 is 0xC0A, giving "0c0a".
struct TLanguageCase {
    const char* Text; // identifier 1
    int32_t Id;
    const char* Code;
};

class LgLanguageID : public ::testing::TestWithParam<TLanguageCase> {};

TEST_P(LgLanguageID, ComesFromText1) {
    const TLanguageCase& c = GetParam();
    std::unique_ptr<TXLg> lang(XCreate<TXLg>());
    TBytesStream words = Utf8Words(WordLine(1, c.Text));
    lang->LoadWords(words, true);
    EXPECT_EQ(lang->GetLanguageID(), c.Id);
    EXPECT_EQ(lang->GetLanguageCode(), c.Code);
}

// An empty text, a word, a trailing letter and a number too large for int32_t all give id 0 and
// code "0000".
INSTANTIATE_TEST_SUITE_P(
    Cases, LgLanguageID,
    ::testing::Values(TLanguageCase{"1031", 1031, "0407"}, TLanguageCase{"9", 9, "0009"},
                      TLanguageCase{"3082", 3082, "0c0a"}, TLanguageCase{"", 0, "0000"},
                      TLanguageCase{"German", 0, "0000"}, TLanguageCase{"10x", 0, "0000"},
                      TLanguageCase{"99999999999", 0, "0000"}));

// --- Reading word streams ----------------------------------------------------------

TEST_F(LgEngine, LinesEndWithCrLfCrOrLf) {
    const std::string a = EncodeRadix("a", 36);
    // The fourth line has no line end and is still read.
    Load("1=" + a + "\r\n2=" + a + "\r3=" + a + "\n4=" + a);
    EXPECT_EQ(Lang->Words()->Count(), 4);
    EXPECT_EQ(Lang->GetText(4), "a");
}

TEST_F(LgEngine, AStreamWithoutByteOrderMarkIsReadInTheAnsiCodePage) {
    // A name with a Windows-1252 character is no hexadecimal number; the
    // lines around it are read all the same.
    TBytesStream words(WordLine(1, "9") +
                       "\xC4"
                       "1=QQ\r\n" +
                       WordLine(2, "en"));
    Lang->LoadWords(words, true);
    EXPECT_EQ(Lang->Words()->Count(), 2);
    EXPECT_EQ(Lang->GetText(2), "en");
}

// UTF-16 bytes of an ASCII text, with the byte order mark.
std::string Utf16(const std::string& ascii, bool bigEndian) {
    // FF FE starts little-endian text and FE FF big-endian. Each ASCII byte then gets a zero byte
    // on the matching side.
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : ascii) {
        if (bigEndian)
            bytes += std::string(1, '\0') + c;
        else
            bytes += std::string(1, c) + '\0';
    }
    return bytes;
}

TEST_F(LgEngine, TheByteOrderMarkDecidesTheEncoding) {
    // The same words in both byte orders must read back alike, each into a new engine.
    for (const bool bigEndian : {false, true}) {
        std::unique_ptr<TXLg> lang(XCreate<TXLg>());
        TBytesStream words(Utf16(WordLine(Framework | 1, "Yes") + WordLine(2, "en"), bigEndian));
        lang->LoadWords(words, true);
        EXPECT_EQ(lang->GetText(Framework | 1), "Yes") << bigEndian;
        EXPECT_EQ(lang->GetText(2), "en") << bigEndian;
    }
}

// With false, reading starts at the current position, so id 1 is skipped. ReplaceWords with true
// rewinds and reads it.
TEST_F(LgEngine, WithoutRewindReadsFromTheStreamsPosition) {
    const std::string skipped = WordLine(1, "skipped");
    TBytesStream words(skipped + WordLine(2, "read"));
    words.SetPosition(static_cast<int64_t>(skipped.size()));
    Lang->LoadWords(words, false);
    EXPECT_EQ(Lang->GetText(1), "");
    EXPECT_EQ(Lang->GetText(2), "read");
    words.SetPosition(static_cast<int64_t>(skipped.size()));
    Lang->ReplaceWords(words, true);
    EXPECT_EQ(Lang->GetText(1), "skipped");
}

// LoadWords keeps earlier words. ReplaceWords clears them first, leaving only id 1 and language
// 1031.
TEST_F(LgEngine, LoadAppendsAndReplaceStartsAfresh) {
    Load(WordLine(1, "9"));
    Load(WordLine(2, "en"));
    EXPECT_EQ(Lang->Words()->Count(), 2);
    TBytesStream german = Utf8Words(WordLine(1, "1031"));
    Lang->ReplaceWords(german, true);
    EXPECT_EQ(Lang->Words()->Count(), 1);
    EXPECT_EQ(Lang->GetLanguageID(), 1031);
}

// A failing stream raises nothing and leaves both the words and the language id as they were.
TEST_F(LgEngine, AStreamThatCannotBeReadLeavesTheWordsAsTheyWere) {
    Load(WordLine(1, "9"));
    TUnreadableStream broken;
    EXPECT_NO_THROW(Lang->LoadWords(broken, true));
    EXPECT_EQ(Lang->Words()->Count(), 1);
    EXPECT_EQ(Lang->GetLanguageID(), 9);
}

// --- Binary items, clearing, assigning -------------------------------------------------

TEST_F(LgEngine, AddItemStoresTheDataUnderItsClassAndName) {
    TBytesStream data("\x89PNG-bytes");
    data.SetPosition(4); // the whole stream is taken, from its beginning
    TXBI* item = Lang->AddItem(".png", data, "Flag");
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(Lang->Items()->Count(), 1);
    EXPECT_EQ(Lang->Items()->Items(0), item);
    EXPECT_EQ(item->GetDisplayName(), "Flag");
    EXPECT_EQ(item->Data()->DataClass(), ".png");
    // Size 10 is the full stream, not the 6 bytes after position 4.
    EXPECT_EQ(item->Data()->Size(), 10);
}

// An unreadable stream makes AddItem return null, and no item is added.
TEST_F(LgEngine, AddItemOfAnUnreadableStreamAddsNothing) {
    TUnreadableStream broken;
    EXPECT_EQ(Lang->AddItem(".png", broken, "Flag"), nullptr);
    EXPECT_EQ(Lang->Items()->Count(), 0);
}

TEST_F(LgEngine, ClearEmptiesWordsAndItems) {
    Load(WordLine(1, "9"));
    TBytesStream data("x");
    ASSERT_NE(Lang->AddItem(".txt", data, "x"), nullptr);
    Lang->Clear();
    EXPECT_EQ(Lang->Words()->Count(), 0);
    EXPECT_EQ(Lang->Items()->Count(), 0);
}

// Assign replaces the target's earlier words, so its id 2 is gone. It also copies the item and the
// broadcast flag, and the copy keeps language 1031 after the source is cleared.
TEST_F(LgEngine, AssignCopiesWordsItemsAndTheBroadcastFlag) {
    Load(WordLine(1, "1031") + WordLine(Framework | 1, "Ja"));
    TBytesStream data("abc");
    ASSERT_NE(Lang->AddItem(".txt", data, "Readme"), nullptr);
    Lang->SetBroadcastOnLoad(false);

    std::unique_ptr<TXLg> copy(XCreate<TXLg>());
    TBytesStream old = Utf8Words(WordLine(2, "en"));
    copy->LoadWords(old, true);
    copy->Assign(Lang.get());
    EXPECT_EQ(copy->Words()->Count(), 2);
    EXPECT_EQ(copy->GetText(2), "");
    EXPECT_EQ(copy->GetText(Framework | 1), "Ja");
    ASSERT_EQ(copy->Items()->Count(), 1);
    EXPECT_EQ(copy->Items()->Items(0)->GetDisplayName(), "Readme");
    EXPECT_EQ(copy->Items()->Items(0)->Data()->Size(), 3);
    EXPECT_FALSE(copy->BroadcastOnLoad());
    // The copy is independent of its source.
    Lang->Clear();
    EXPECT_EQ(copy->GetLanguageID(), 1031);
}

} // namespace
