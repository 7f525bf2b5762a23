// The built-in English language: loaded into the engine at start-up, every
// identifier once, every framework text where later code looks for it; and
// the build tool that makes the data refusing faulty texts.
#include "TestSupport.h"
#include "XCore.Utils.Strings.h"
#include "XNimbra.Lg.Texts.h"
#include "XNimbra.Lg.YData.h"
#include "XNimbra.Lg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace {

// The process's engine is already loaded when the tests run: language id 9, code "0009" (the id as
// four hex digits), and no binary items.
TEST(LgBuiltIn, IsLoadedAtStartUp) {
    ASSERT_NE(Lg(), nullptr);
    EXPECT_EQ(GetText(SCmdOK), "OK");
    EXPECT_EQ(GetText(SCmdCancel), "Cancel");
    EXPECT_EQ(GetLanguageID(), 9);
    EXPECT_EQ(GetLanguageCode(), "0009");
    EXPECT_EQ(GetText(SLgLanguageISO), "en");
    EXPECT_EQ(GetDefaultLgID(), 9u);
    EXPECT_EQ(Lg()->Items()->Count(), 0);
}

TEST(LgBuiltIn, HoldsTheTextsTheDialogsQuote) {
    EXPECT_EQ(GetText(SUpdUpToDate), "Your program is up to date!");
    EXPECT_EQ(GetText(SCmdCheckNow), "Check Now");
    EXPECT_EQ(GetText(SCmdNoThanks), "No Thanks");
    EXPECT_EQ(GetText(SCmdOpenFolder), "Open Folder");
    EXPECT_EQ(GetText(SAboutVersion), "Version");
}

// Framework identifiers have bit 31 set, and the engine converts #13#10 marks only when bit 31 is
// clear, so these texts must already hold real CR LF.
TEST(LgBuiltIn, FrameworkTextsComeWithRealLineBreaks) {
    const std::string prompt = GetText(SUpdCheckPrompt);
    EXPECT_NE(prompt.find("\r\n"), std::string::npos);
    EXPECT_EQ(prompt.find("#13#10"), std::string::npos);
}

// Walks every loaded word. Keys must be unique, only 1 to 3 may lie below bit 31, and each value
// must be whole two-symbol groups of radix symbols that decode to a non-empty text. Ids 1 to 3 and
// more than 30 entries are required.
TEST(LgBuiltIn, EveryIdentifierOnceAndEveryTextReadable) {
    std::set<uint32_t> seen;
    for (const auto& pair : *Lg()->Words()) {
        EXPECT_TRUE(seen.insert(pair.Key).second) << std::hex << pair.Key;
        // Identifiers 1 to 3 describe the language; all others are the framework's.
        EXPECT_TRUE(pair.Key <= 3 || (pair.Key & 0x80000000u) != 0) << std::hex << pair.Key;
        // Each value is whole groups of the codec's symbols.
        EXPECT_EQ(pair.Value.size() % 2, 0u) << std::hex << pair.Key;
        EXPECT_EQ(pair.Value.find_first_not_of(XRadixAlphabet), std::string::npos);
        EXPECT_FALSE(GetText(pair.Key).empty()) << std::hex << pair.Key;
    }
    EXPECT_TRUE(seen.contains(1) && seen.contains(2) && seen.contains(3));
    EXPECT_GT(seen.size(), 30u);
}

// The module's lgStream holds the word stream uncompressed, as .txt. Its first 12 bytes are the
// byte-order mark (3 bytes), the eight-digit name 00000001 and '='.
TEST(LgBuiltIn, TheDataModuleCarriesAPlainTextWordStream) {
    const auto module = std::make_unique<TLgYData>();
    ASSERT_NE(module->lgStream(), nullptr);
    EXPECT_EQ(module->lgStream()->Name(), "lgStream");
    const TXStreamObject* data = module->lgStream()->Data();
    EXPECT_EQ(data->DataClass(), ".txt");
    EXPECT_FALSE(data->Compressed());
    ASSERT_GT(data->Size(), 3);
    const std::string head(static_cast<const char*>(data->DataStream()->Memory()), 12);
    EXPECT_EQ(head, "\xEF\xBB\xBF"
                    "00000001=");
}

// --- The build tool ---------------------------------------------------------------------

// Runs the tool on a source text; true when it accepted the source.
class LgDataTool : public ::testing::Test {
protected:
    // Writes the source to texts.txt and runs the generator on it, with the input and output paths
    // quoted and stderr discarded. Only exit status 0 counts as acceptance.
    bool Run(const std::string& source) {
        const std::string input = WriteFile(Dir.File("texts.txt"), source);
        const std::string command = std::string("\"") + TAVRIN_LGDATA_GEN + "\" \"" + input +
                                    "\" \"" + Dir.File("words.inc") + "\" \"" +
                                    Dir.File("names.h") + "\" 2>/dev/null";
        return std::system(command.c_str()) == 0;
    }

    TTempDir Dir;
    // The two required header lines, ids 1 and 2. Each test source starts with them unless it
    // tests their absence.
    const std::string Head = "00000001 SLgLanguageID 9\n00000002 SLgLanguageISO en\n";
};

// A comment line and a blank line are allowed. Each name becomes a constexpr constant holding its
// identifier in hex.
TEST_F(LgDataTool, WritesTheWordStreamAndTheNames) {
    ASSERT_TRUE(Run("# comment\n" + Head + "\n80000001 SCmdOK OK\n"));
    const std::string names = ReadFile(Dir.File("names.h"));
    EXPECT_NE(names.find("inline constexpr uint32_t SCmdOK = 0x80000001;"), std::string::npos);
    EXPECT_NE(ReadFile(Dir.File("words.inc")).find("LgYDataWordStream"), std::string::npos);
}

struct TFaultCase {
    const char* Name;
    const char* Lines; // appended after the two header lines
};

class LgDataToolFaults : public LgDataTool, public ::testing::WithParamInterface<TFaultCase> {};

// A rejected source must also leave no names.h behind, so a failed build keeps no partial header.
TEST_P(LgDataToolFaults, FailTheBuild) {
    EXPECT_FALSE(Run(Head + GetParam().Lines));
    EXPECT_FALSE(std::filesystem::exists(Dir.File("names.h")));
}

// Each case breaks one rule: unique identifiers and names, exactly eight upper-case hex digits, a
// nonzero id, bit 31 set after the header, a name that is an identifier, and UTF-8 text. The
// lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, LgDataToolFaults,
    ::testing::Values(TFaultCase{"DuplicateIdentifier",
                                 "80000001 SCmdOK OK\n80000001 SCmdYes Yes\n"},
                      TFaultCase{"DuplicateName", "80000001 SCmdOK OK\n80000002 SCmdOK Yes\n"},
                      TFaultCase{"DuplicateHeaderIdentifier", "00000001 SLgAgain 7\n"},
                      TFaultCase{"ShortIdentifier", "8000001 SCmdOK OK\n"},
                      TFaultCase{"LowerCaseIdentifier", "8000000a SCmdOK OK\n"},
                      TFaultCase{"IdentifierZero", "00000000 SZero zero\n"},
                      TFaultCase{"Bit31ClearBeyondTheHeader", "00000004 SFour four\n"},
                      TFaultCase{"NameThatIsNoIdentifier", "80000001 1OK OK\n"},
                      TFaultCase{"MissingName", "80000001\n"},
                      TFaultCase{"TextThatIsNotUtf8", "80000001 SCmdOK O\xFFK\n"}),
    [](const ::testing::TestParamInfo<TFaultCase>& info) { return std::string(info.param.Name); });

// Leaving out id 1, leaving out id 2, or giving id 1 a non-numeric text each fails.
TEST_F(LgDataTool, RequiresTheLanguageIdentifierAndCode) {
    EXPECT_FALSE(Run("00000002 SLgLanguageISO en\n80000001 SCmdOK OK\n"));
    EXPECT_FALSE(Run("00000001 SLgLanguageID 9\n80000001 SCmdOK OK\n"));
    EXPECT_FALSE(Run("00000001 SLgLanguageID nine\n00000002 SLgLanguageISO en\n"));
}

} // namespace
