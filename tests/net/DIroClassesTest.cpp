// Answers of the update servers (envelope, radix text), the server list and
// the request field writers, and the application's client ids.
#include "DIro.Classes.h"
#include "TestSupport.h"
#include "XCore.Errors.h"
#include "XNimbra.Clients.h"
#include "XNimbra.Lg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Unlike the catalogue tests' helper, this one sets the format as well as the code.
std::string Envelope(int code, int format, const std::string& data) {
    return "<cgi_status><code>" + std::to_string(code) + "</code><format>" +
           std::to_string(format) + "</format></cgi_status><cgi_data>" + data + "</cgi_data>";
}

// Pairs of digits (the digits include upper-case letters) each give one code point below 625,
// written out as UTF-8. Space, CR, LF and backspace pass through unchanged, and other characters
// are skipped. Each case below shows one of these rules.
TEST(RadixTextTest, DecodesGroupsAndKeepsSeparators) {
    struct Case {
        std::string Coded;
        std::string Plain;
    };
    const std::vector<Case> cases = {
        {"2M45", "Hi"},
        {"2M 45", "H i"},
        {"98", "\xC3\xA9"}, // 9*25+8 = 233, U+00E9
        {"2M\r\n45\b", "H\r\ni\b"},
        {"OO", "\xC9\xB0"}, // 624, the largest group
        {"2M4", "H"},       // a lone digit at the end is dropped
        {"2Mz45", "Hi"},    // a stray character is dropped
        {"2m45", "i"},      // only upper-case letters are digits
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeRadix25Text(c.Coded), c.Plain) << c.Coded;
}

// Data runs from the first opening tag to the last closing tag, so text between two blocks stays
// in it. Read consumes the answer string, leaving it empty, and a success sets no error.
TEST(NetDataFilerTest, DataRunsFromTheFirstOpeningToTheLastClosingTag) {
    std::string answer = "<cgi_status><code>1</code><format>0</format></cgi_status>"
                         "<cgi_data>one</cgi_data> between <cgi_data>two</cgi_data>";
    TXNetDataFiler filer;
    ClearError();
    EXPECT_TRUE(filer.Read(answer));
    EXPECT_EQ(filer.Data(), "one</cgi_data> between <cgi_data>two");
    EXPECT_EQ(GetErrorCode(), 0);
    EXPECT_TRUE(answer.empty());
}

// With format 1 the data is decoded as radix text ("2M45" becomes "Hi"). An answer with format 9
// is reported as format 2, and its data is kept undecoded.
TEST(NetDataFilerTest, FormatOneIsDecodedOtherFormatsAreNot) {
    TXNetDataFiler filer;
    std::string answer = Envelope(1, 1, "2M45");
    ASSERT_TRUE(filer.Read(answer));
    EXPECT_EQ(filer.Format(), 1);
    EXPECT_EQ(filer.Data(), "Hi");
    answer = Envelope(1, 9, "2M45");
    ASSERT_TRUE(filer.Read(answer));
    EXPECT_EQ(filer.Format(), 2);
    EXPECT_EQ(filer.Data(), "2M45");
}

// SetError(7) before each read shows which outcomes touch the error record. Code 1 is accepted and
// leaves 7. Code 2 is accepted and sets -1. Code 3 is refused with 1003. Code 4 and every
// malformed or empty answer are refused with 44 and Code 0.
TEST(NetDataFilerTest, OutcomeByCode) {
    struct Case {
        std::string Answer;
        bool Accepted;
        int32_t Error;
        int32_t Code;
    };
    const std::vector<Case> cases = {
        {Envelope(1, 0, "x"), true, 7, 1}, // the record stays as it was
        {Envelope(2, 0, "x"), true, -1, 2},
        {Envelope(3, 0, "x"), false, 1003, 3},
        {Envelope(0, 0, "x"), false, 44, 0},
        {Envelope(4, 0, "x"), false, 44, 0},
        {"<cgi_data>x</cgi_data>", false, 44, 0},
        {"<cgi_status><code>one</code></cgi_status>", false, 44, 0},
        {"<html>500 Internal error</html>", false, 44, 0},
        {"", false, 44, 0},
    };
    for (const Case& c : cases) {
        SetError(7);
        std::string answer = c.Answer;
        TXNetDataFiler filer;
        EXPECT_EQ(filer.Read(answer), c.Accepted) << c.Answer;
        EXPECT_EQ(GetErrorCode(), c.Error) << c.Answer;
        EXPECT_EQ(filer.Code(), c.Code) << c.Answer;
        // Only an accepted code 1 answer keeps its data. Every other outcome leaves Data empty.
        if (c.Code != 1) {
            EXPECT_EQ(filer.Data(), "") << c.Answer;
        }
    }
    // Clears the error this test left behind so it cannot reach later tests.
    ClearError();
}

TEST(ServerListTest, TextAndBaseAddress) {
    TXServerCollection servers;
    // SetText accepts LF or CR LF and drops blank lines. Text writes each domain back followed by
    // CR LF.
    servers.SetText("one.example\r\n\r\ntwo.example\nthree.example");
    EXPECT_EQ(servers.Text(), "one.example\r\ntwo.example\r\nthree.example\r\n");
    EXPECT_EQ(ServerBaseAddress("one.example"), "https://www.one.example");
    // After the reset, the process-wide list is a default of a single domain.
    ResetProcessServers();
    ASSERT_EQ(ProcessServers().Count(), 1);
    EXPECT_EQ(ProcessServers().Items(0)->Domain(), "tavrin.com");
}

// Collects the field names of a writer's lines.
std::vector<std::string> Names(const TStrings& lines) {
    // Names(i) gives the part of line i before the '=', so the result follows the writer's line
    // order.
    std::vector<std::string> names;
    for (int i = 0; i < lines.Count(); ++i)
        names.push_back(lines.Names(i));
    return names;
}

TEST(ParamsWriterTest, AppAndEnvironmentFieldsInOrder) {
    TStringList lines;
    TXPostParamsStringsWriter writer(lines);
    // The writer calls chain. AddApp writes app, release and cgi, followed by the language and
    // location fields. AddScreen writes scr and scrr, then AddVersion and the custom idw field
    // follow.
    writer.AddApp("vuravuz", "tv", "toc").AddScreen().AddVersion().AddParam("idw", "a b");
    EXPECT_EQ(Names(lines),
              (std::vector<std::string>{"app", "release", "cgi", "lg", "lgiso", "loc", "locp",
                                        "lociso", "scr", "scrr", "version", "idw"}));
    EXPECT_EQ(lines.Values("cgi"), "toc");
    EXPECT_EQ(lines.Values("lg"), GetLanguageCode());
    EXPECT_EQ(lines.Values("lgiso"), GetText(2));
    // loc is always four characters here, and locp starts with "00".
    EXPECT_EQ(lines.Values("loc").size(), 4u);
    EXPECT_EQ(lines.Values("locp").substr(0, 2), "00");
    EXPECT_EQ(lines.Values("idw"), "a b");
    // GetText joins the lines with CR LF, so the text opens with "app=vuravuz\r\nr".
    EXPECT_EQ(writer.GetText().substr(0, 14), "app=vuravuz\r\nr");
}

TEST(ParamsWriterTest, ScreenSizeComesFromTheHook) {
    struct Case {
        int32_t Width;
        int32_t Height;
        bool Known;
        const char* Scr;
        const char* Scrr;
    };
    // scr is width x height as the hook reports it. scrr is a single digit chosen from the ratio:
    // 1.777... gives 7, 1.25 gives 2, 800/600 gives 3, and a zero height gives 0. When the hook
    // reports no size, the result is 0x0 and 0.
    const std::vector<Case> cases = {
        {1920, 1080, true, "1920x1080", "7"}, // 1.777...
        {1280, 1024, true, "1280x1024", "2"}, // 1.25
        {800, 600, true, "800x600", "3"},
        {1024, 0, true, "1024x0", "0"}, // no division by zero
        {1, 1, false, "0x0", "0"},
    };
    for (const Case& c : cases) {
        SetScreenSizeHook([&](int32_t& width, int32_t& height) {
            width = c.Width;
            height = c.Height;
            return c.Known;
        });
        TXPostParamsWriter writer("first=1");
        writer.AddScreen();
        EXPECT_EQ(writer.Lines().Values("scr"), c.Scr);
        EXPECT_EQ(writer.Lines().Values("scrr"), c.Scrr);
        // The line given to the constructor stays first.
        EXPECT_EQ(writer.Lines().Strings(0), "first=1");
    }
    // Without a hook the size reads 0x0. AddEnvironment adds seven lines after the first, giving 8
    // in all.
    SetScreenSizeHook({});
    TXPostParamsWriter writer("first=1");
    writer.AddEnvironment();
    EXPECT_EQ(writer.Lines().Values("scr"), "0x0");
    EXPECT_EQ(writer.Lines().Count(), 8);
}

TEST(ClientIdsTest, NamesJoinedOrXx) {
    // A new service has release code "xx", and with no named clients ClientIds is "xx". A new
    // client starts named "xx", and a client with an empty name also leaves the result "xx". Named
    // clients join with ';', as in "a1;b2".
    std::unique_ptr<TXAppClientService> service(XCreate<TXAppClientService>());
    EXPECT_EQ(service->ReleaseCode, "xx");
    EXPECT_EQ(service->ClientIds(), "xx");
    TXClientItem* first = service->Clients()->Add();
    EXPECT_EQ(first->GetDisplayName(), "xx");
    first->SetDisplayName("");
    EXPECT_EQ(service->ClientIds(), "xx");
    service->Clients()->Add()->SetDisplayName("a1");
    service->Clients()->Add()->SetDisplayName("b2");
    EXPECT_EQ(service->ClientIds(), "a1;b2");
}

} // namespace
