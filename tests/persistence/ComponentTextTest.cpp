// The component-text reader: the value forms it understands, nested
// components, and its tolerance of single bad lines.
#include "IniTestClasses.h"
#include "Platform.MemoryStreams.h"
#include "XCore.ComponentText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reads one object block that uses every value form once, then checks each property; the header's
// own name and class are not applied, since Name stays "Mine" afterwards.
TEST(ComponentText, ReadsEveryValueForm) {
    TAllKindsIni ini;
    ini.SetName("Mine");
    // A component named Child under ini gives the nested "object Child" block a target; no
    // component is named Nobody, and reading still carries on to Short after that block.
    auto* child = new TAllKindsIni(&ini);
    child->SetName("Child");
    ReadComponentText(&ini, "object Settings: TAllKindsIni\r\n"
                            "  Count = -12\r\n"
                            "  Limit = $1F\r\n"
                            "  Mode = tmSecond\r\n"
                            "  Active = True\r\n"
                            "  Ratio = 1.5E-3\r\n"
                            "  Stamp = 41990.500000000000000000\r\n"
                            "  Title = 'It''s' + #13#10 +\r\n"
                            "    'done'#$263A\r\n"
                            "  Wide = 'w'#55357#56832\r\n"
                            "  Modes = [tmFirst, tmThird]\r\n"
                            "  Big = 9007199254740993\r\n"
                            "  Extra = 'text'\r\n"
                            "  Lines.Strings = (\r\n"
                            "    'first'\r\n"
                            "    'second')\r\n"
                            "  Font.Face = 'Courier New'\r\n"
                            "  Font.Size = 11\r\n"
                            "  Items = <\r\n"
                            "    item\r\n"
                            "      Value = 1\r\n"
                            "      Caption = 'one'\r\n"
                            "    end\r\n"
                            "    item\r\n"
                            "      Value = 2\r\n"
                            "    end>\r\n"
                            "  Data = {\r\n"
                            "    0A0B0C}\r\n"
                            "  OnChange = SettingsChange\r\n"
                            "  object Child: TAllKindsIni\r\n"
                            "    Count = 4\r\n"
                            "  end\r\n"
                            "  object Nobody: TAllKindsIni\r\n"
                            "    Count = 5\r\n"
                            "  end\r\n"
                            "  Short = 'last'\r\n"
                            "end\r\n");
    // The header says "Settings", yet the name set before reading survives.
    EXPECT_EQ(ini.Name(), "Mine");
    EXPECT_EQ(ini.Count, -12);
    // $ marks hexadecimal: $1F is 1*16 + 15 = 31.
    EXPECT_EQ(ini.Limit, 31);
    EXPECT_EQ(ini.Mode, TTestMode::tmSecond);
    EXPECT_TRUE(ini.Active);
    EXPECT_EQ(ini.Ratio, 1.5E-3);
    EXPECT_EQ(ini.Stamp, 41990.5);
    // Quoted pieces join with +, a doubled quote stands for one, and #13#10 adds CR and LF; the #$
    // code after 'done' ends up as the three UTF-8 bytes expected here.
    EXPECT_EQ(ini.Title, "It's\r\ndone\xE2\x98\xBA");
    // The two # codes after 'w' combine into the one character of the expected wide string.
    EXPECT_EQ(ini.Wide, u"w\U0001F600");
    EXPECT_EQ(ini.Modes, (TSet<TTestMode>{TTestMode::tmFirst, TTestMode::tmThird}));
    // 9007199254740993 is 2^53 + 1, which no double holds exactly, so equality shows the integer
    // is read without passing through floating point.
    EXPECT_EQ(ini.Big, 9007199254740993);
    // A quoted value given to a variant property is stored as a string variant.
    EXPECT_EQ(ini.Extra, TVariant("text"));
    EXPECT_EQ(ini.GetLines()->Text(), "first\r\nsecond\r\n");
    EXPECT_EQ(ini.GetFont()->Face, "Courier New");
    EXPECT_EQ(ini.GetFont()->Size, 11);
    // ASSERT, so the Items(0) and Items(1) lookups below never run on a shorter collection.
    ASSERT_EQ(ini.GetItems()->Count(), 2);
    EXPECT_EQ(ini.GetItems()->Items(0)->Caption, "one");
    EXPECT_EQ(ini.GetItems()->Items(1)->Value, 2);
    EXPECT_EQ(child->Count, 4);
    // Short comes after both nested blocks, so reading goes on past them, including the block
    // whose name matches no component.
    EXPECT_EQ(ini.Short, "last");
}

// Each malformed, unknown or nameless line is skipped alone: the property it names keeps its
// earlier value and every valid line after it still applies.
TEST(ComponentText, ABadLineCostsThatPropertyOnly) {
    TAllKindsIni ini;
    ini.Count = 3;
    ini.Title = "kept";
    ini.Mode = TTestMode::tmThird;
    ReadComponentText(&ini, "object X: TY\n"
                            "  Count = 'text'\n"
                            "  Title = 'unterminated\n"
                            "  Ratio = 2.5\n"
                            "  Mode = [bad\n"
                            "  Limit = 7\n"
                            "  NoSuch = 1\n"
                            "  Modes = [tmNope]\n"
                            "  = 4\n"
                            "  Short = 'ok'\n"
                            "end\n");
    // Count was given a string, so it keeps 3; the unterminated Title and the broken set syntax
    // given to Mode also leave their values alone.
    EXPECT_EQ(ini.Count, 3);
    EXPECT_EQ(ini.Title, "kept");
    EXPECT_EQ(ini.Ratio, 2.5);
    EXPECT_EQ(ini.Mode, TTestMode::tmThird);
    EXPECT_EQ(ini.Limit, 7);
    // Modes starts empty, and the set naming an unknown element adds nothing to it.
    EXPECT_TRUE(ini.Modes.Empty());
    EXPECT_EQ(ini.Short, "ok");
}

// A text that does not open with an object header is refused as a whole rather than skipped line
// by line.
TEST(ComponentText, TextWithoutAnObjectHeaderIsRefused) {
    TAllKindsIni ini;
    // The direct reader throws EXComponentTextError for such text.
    EXPECT_THROW(ReadComponentText(&ini, "Count = 1\nend\n"), EXComponentTextError);
    // Through a settings load: starts like component text, is none.
    TBytesStream stream(std::string("objects are not component text"));
    // LoadFromStream reports the same refusal as false instead of letting the exception out.
    EXPECT_FALSE(ini.LoadFromStream(stream));
    // AfterLoad still runs exactly once although the load failed.
    EXPECT_EQ(ini.AfterLoadCalls, 1);
}

} // namespace
