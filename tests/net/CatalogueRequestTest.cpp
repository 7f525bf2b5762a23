// The catalogue request against local servers: the fields and headers it
// posts, the search over the servers, "nothing new", the refresh of the
// server list and the failure codes.
#include "DIroTocFrD.Request.h"
#include "EventLoopSupport.h"
#include "TestHttpServer.h"
#include "TestSupport.h"
#include "TocEntryBytes.h"
#include "XCore.XmlFiler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

// Wraps data in the status envelope the servers answer with: a code, format 0, then the data. In
// these tests code 1 carries a catalogue, code 2 means nothing new, and codes 0 and 3 are
// refusals.
std::string Envelope(int code, const std::string& data = {}) {
    return "<cgi_status><code>" + std::to_string(code) +
           "</code><format>0</format></cgi_status><cgi_data>" + data + "</cgi_data>";
}

// Catalogue data with one entry of that name, its record built by hand in
// the published layout.
std::string CatalogueOf(const std::string& name) {
    // The record's group is "news", and the first test reads that group back to show the record
    // itself was parsed. The display text carries the entry's name.
    const std::string record = TocEntryBytes::SimpleEntry("news", 9, "News of " + name);
    return "<toc><toc_item name=\"" + name + "\"><bin>" + record + "</bin></toc_item></toc>";
}

// The server-list script's data naming these domains.
std::string ServerListOf(const std::vector<std::string>& domains) {
    // Builds the data by saving a real server collection through the XML filer in whole mode, so
    // the refresh test feeds the client the form it accepts. A failed save fails the running test
    // but still returns whatever was written.
    TXServerCollection list;
    for (const std::string& domain : domains)
        list.AddDomain(domain);
    TXMLFiler writer;
    writer.Prepare(&list, XFilerModeWhole, {});
    std::string bytes;
    EXPECT_TRUE(writer.SaveToBytes(bytes));
    return bytes;
}

std::string Domain(const TTestHttpServer& server) {
    const std::string url = server.Url("");
    return url.substr(std::string("http://").size());
}

// A domain where nothing listens.
std::string DeadDomain() {
    // Starts a server only to learn a local address, then destroys it so that the address no
    // longer answers.
    auto server = std::make_unique<TTestHttpServer>();
    const std::string domain = Domain(*server);
    server.reset();
    return domain;
}

// Adds each comparison as 0 or 1 to count the requests for one path.
size_t CountPath(TTestHttpServer& server, const std::string& path) {
    size_t count = 0;
    for (const TTestRequest& request : server.Requests())
        count += request.Path == path;
    return count;
}

class CatalogueRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        // ServerSettings is process-wide. This format turns each listed domain into a plain http
        // address, so the local test servers can be reached.
        ServerSettings().ServerAddressFormat = "http://%s";
        Identity.reset(XCreate<TXAppClientService>());
        // These codes come back in the posted body as the app and release fields.
        Identity->ProductCode = "vuravuz";
        Identity->ReleaseCode = "tv";
        Engine = std::make_unique<TXNetEngine>();
    }
    void TearDown() override {
        // The engine is freed first, then the process-wide settings and server list go back to
        // their defaults, so each test starts from them.
        Engine.reset();
        ServerSettings() = TXServerSettings{};
        ResetProcessServers();
    }
    void UseProcessServers(const std::vector<std::string>& domains) {
        // The reset followed by Clear leaves only the given domains in the process-wide list,
        // tried in the given order.
        ResetProcessServers();
        ProcessServers().Clear();
        for (const std::string& domain : domains)
            ProcessServers().AddDomain(domain);
    }
    // Runs one check on the process-wide list; false when it never ended.
    bool Check() {
        // Done is cleared because one test may run several checks. The callback overwrites Error
        // and refills Names and Groups from each received entry, so the fields only ever hold the
        // latest check's outcome.
        Done = false;
        RequestCatalogue(Engine.get(), ProcessServers(), Identity.get(), 0, "",
                         [this](TXNetWrapper*, int32_t error, TXTocCollection& received) {
                             Done = true;
                             Error = error;
                             Names.clear();
                             Groups.clear();
                             for (int i = 0; i < received.Count(); ++i) {
                                 Names.push_back(received.Items(i)->Name());
                                 Groups.push_back(received.Items(i)->GroupName());
                             }
                         });
        // The wait gives up at the limit of 10000 passed to RunUntil. The caller asserts on the
        // result so that a hung check fails at once.
        return RunUntil([this] { return Done; }, 10000);
    }

    // Each server answers only the paths a test registers with Answer.
    TTestHttpServer First;
    TTestHttpServer Second;
    std::unique_ptr<TXAppClientService> Identity;
    std::unique_ptr<TXNetEngine> Engine;
    bool Done = false;
    // -99 is not a code any check is expected to report, so a callback that never ran would show.
    int32_t Error = -99;
    std::vector<std::string> Names;
    std::vector<std::string> Groups;
};

// The first server refuses with code 3, and the search moves on to the second server, whose
// catalogue is accepted with error 0.
TEST_F(CatalogueRequestTest, RefusedFirstServerThenAcceptedSecond) {
    First.Answer("/cgi-bin/toc.cgi", {.Body = Envelope(3)});
    Second.Answer("/cgi-bin/toc.cgi", {.Body = Envelope(1, CatalogueOf("news1"))});
    UseProcessServers({Domain(First), Domain(Second)});
    ASSERT_TRUE(Check());
    EXPECT_EQ(Error, 0);
    EXPECT_EQ(Names, (std::vector<std::string>{"news1"}));
    // The hand-built record was read, not only named by its tag.
    EXPECT_EQ(Groups, (std::vector<std::string>{"news"}));

    // Only the accepting server's single request is inspected. It must be a POST carrying the
    // fixed referer and user-agent headers.
    const std::vector<TTestRequest> requests = Second.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, "POST");
    EXPECT_EQ(requests[0].Headers.at("referer"), "DIro Client 1.0");
    EXPECT_EQ(requests[0].Headers.at("user-agent"), "Mozilla/3.0 (compatible; Indy Library; DIro)");
    const std::string& body = requests[0].Body;
    // The body must start with the identity's codes, then ids=xx (ClientIds with no clients gives
    // "xx"), then the screen field. The locale and version fields must follow somewhere in the
    // body, and no idw field may appear at all.
    EXPECT_EQ(body.rfind("app=vuravuz&release=tv&ids=xx&scr=", 0), 0u) << body;
    EXPECT_NE(body.find("&lociso="), std::string::npos);
    EXPECT_NE(body.find("&version="), std::string::npos);
    EXPECT_EQ(body.find("idw="), std::string::npos);
}

// A code 2 answer ends the search: the check reports XNetErrNothingNew, takes no entries even
// though data came, and never asks the second server.
TEST_F(CatalogueRequestTest, NothingNewEndsQuietlyWithoutAskingFurther) {
    First.Answer("/cgi-bin/toc.cgi", {.Body = Envelope(2, CatalogueOf("ignored"))});
    Second.Answer("/cgi-bin/toc.cgi", {.Body = Envelope(1, CatalogueOf("news1"))});
    UseProcessServers({Domain(First), Domain(Second)});
    ASSERT_TRUE(Check());
    EXPECT_EQ(Error, XNetErrNothingNew);
    EXPECT_TRUE(Names.empty());
    EXPECT_TRUE(Second.Requests().empty());
}

TEST_F(CatalogueRequestTest, RefreshedListIsUsedAndKeptForTheNextCheck) {
    // The dead domain heads the list, so a failed connection is also passed over before First is
    // asked.
    const std::string dead = DeadDomain();
    // The old server refuses the catalogue but knows the new list.
    First.Answer("/cgi-bin/toc.cgi", {.Body = Envelope(0)});
    // A code 0 refusal leads to a servers.cgi request. Here it returns a list that names only
    // Second.
    First.Answer("/cgi-bin/servers.cgi", {.Body = Envelope(1, ServerListOf({Domain(Second)}))});
    Second.Answer("/cgi-bin/toc.cgi", {.Body = Envelope(1, CatalogueOf("fresh"))});
    UseProcessServers({dead, Domain(First)});
    ASSERT_TRUE(Check());
    EXPECT_EQ(Error, 0);
    EXPECT_EQ(Names, (std::vector<std::string>{"fresh"}));
    // The refreshed list replaces the process-wide one, written as one domain per CR LF line.
    EXPECT_EQ(ProcessServers().Text(), Domain(Second) + "\r\n");
    const std::vector<TTestRequest> refresh = First.Requests();
    // First's two requests are the refused catalogue request and the refresh. The refresh body
    // starts with app, release, cgi=toc and lg.
    ASSERT_EQ(refresh.size(), 2u);
    EXPECT_EQ(refresh[1].Body.rfind("app=vuravuz&release=tv&cgi=toc&lg=", 0), 0u);

    // The second check starts from the kept list. First gets no further catalogue request, and
    // Second now has two.
    ASSERT_TRUE(Check());
    EXPECT_EQ(Error, 0);
    EXPECT_EQ(CountPath(First, "/cgi-bin/toc.cgi"), 1u);
    EXPECT_EQ(CountPath(Second, "/cgi-bin/toc.cgi"), 2u);
}

// Each case makes First fail, the second domain is dead, and servers.cgi refuses with code 3, so
// the refresh fails as well. The check then reports the catalogue's failure: 1003 for code 3, 44
// for a page without an envelope, and XNetErrFailed for status 500 or a redirect. 1003 and 44
// match the codes the data filer sets.
TEST_F(CatalogueRequestTest, FailureCodesWhenNoServerAnswers) {
    struct Case {
        TTestAnswer Catalogue;
        int32_t Error;
    };
    const std::vector<Case> cases = {
        {{.Body = Envelope(3)}, 1003},
        {{.Body = "<html>not an envelope</html>"}, 44},
        {{.Status = 500, .Body = Envelope(1)}, XNetErrFailed},
        {{.Status = 302, .Headers = {"Location: /elsewhere"}}, XNetErrFailed},
    };
    for (const Case& c : cases) {
        // Answer replaces the previous case's reply for the same path. The list is rebuilt for
        // each case in case a refresh changed it.
        First.Answer("/cgi-bin/toc.cgi", c.Catalogue);
        First.Answer("/cgi-bin/servers.cgi", {.Body = Envelope(3)});
        UseProcessServers({Domain(First), DeadDomain()});
        ASSERT_TRUE(Check());
        EXPECT_EQ(Error, c.Error) << c.Catalogue.Body;
        EXPECT_TRUE(Names.empty());
        // The failed refresh keeps the list.
        EXPECT_EQ(ProcessServers().Count(), 2);
    }
}

// A huge answer, or one that drips, counts as no answer: the check fails
// with the connection failure instead of reading it into memory.
TEST_F(CatalogueRequestTest, HugeOrDrippingAnswersAreRefused) {
    // NetLimits is process-wide, so the caps are saved here and restored at the end. Answers are
    // capped at 64 KiB against a 300 KiB body. The low-speed limit is 1000 bytes in 1 second.
    const TXNetLimits saved = NetLimits();
    NetLimits().MaxAnswerBytes = 64 * 1024;
    NetLimits().LowSpeedSeconds = 1;
    NetLimits().LowSpeedBytes = 1000;
    const std::string huge = Envelope(1, "<toc>" + std::string(300 * 1024, ' ') + "</toc>");
    // The cases are a plain answer with its length, a chunked one with no length known in advance,
    // and a drip of one byte every 300 ms (about 3 bytes a second).
    const std::vector<TTestAnswer> answers = {
        {.Body = huge},
        {.Body = huge, .Chunked = true, .PieceSize = 16 * 1024},
        {.Body = Envelope(1, CatalogueOf("slow")), .PieceSize = 1, .PauseMs = 300},
    };
    for (const TTestAnswer& answer : answers) {
        First.Answer("/cgi-bin/toc.cgi", answer);
        UseProcessServers({Domain(First)});
        ASSERT_TRUE(Check());
        EXPECT_EQ(Error, XNetErrFailed) << answer.Chunked << answer.PieceSize;
        EXPECT_TRUE(Names.empty());
    }
    NetLimits() = saved;
}

// What the progress dialog of a check was told.
struct TCheckDialogLog {
    // The exact flags Start received, so the test can compare them with those passed to
    // RequestCatalogue.
    uint32_t StartFlags = 0;
    bool Started = false;
    bool Finished = false;
    std::string Message;
};

// Only Start and Finish are recorded, and IsShowing is true between them. Every other call is
// ignored.
class TCheckDialog : public IXNetProgressDialog {
public:
    TCheckDialog(TXNetWrapper* wrapper, TCheckDialogLog* log) : Wrapper(wrapper), Log(log) {}
    void Start(uint32_t flags) override {
        Log->Started = true;
        Log->StartFlags = flags;
    }
    void Finish(bool, const std::string& message) override {
        Log->Finished = true;
        Log->Message = message;
    }
    void AddFinishedFile(const std::string&) override {}
    void SetCurrentFile(const std::string&) override {}
    void SetProgressText(const std::string&) override {}
    void SetSpeedText(const std::string&) override {}
    void SetPosition(int32_t) override {}
    void SetMarquee(bool) override {}
    [[nodiscard]] bool IsShowing() const override { return Log->Started && !Log->Finished; }
    void Close() override {}
    TXNetWrapper* Wrapper;
    TCheckDialogLog* Log;
};

// The progress window shows for the whole check, and its Cancel ends a
// check that waits for a silent server at once, reporting nothing.
TEST_F(CatalogueRequestTest, ProgressWindowShowsAndCancelEndsTheCheckQuietly) {
    TCheckDialogLog log;
    TXNetWrapper* made = nullptr;
    // The factory is given the wrapper the dialog is made for. The test keeps it to prove it is
    // the wrapper RequestCatalogue returns.
    SetNetProgressDialogFactory([&](TXNetWrapper* wrapper) {
        made = wrapper;
        return std::unique_ptr<IXNetProgressDialog>(std::make_unique<TCheckDialog>(wrapper, &log));
    });
    // HangMs 20000 keeps the server silent far longer than the 5000 waits below, so only Cancel
    // can end the check.
    First.Answer("/cgi-bin/toc.cgi", {.Body = Envelope(1, CatalogueOf("late")), .HangMs = 20000});
    UseProcessServers({Domain(First)});
    Done = false;
    TXNetWrapper* wrapper = RequestCatalogue(
        Engine.get(), ProcessServers(), Identity.get(), XNetDlgShow | XNetDlgAutoClose, "",
        [this](TXNetWrapper*, int32_t error, TXTocCollection&) {
            Done = true;
            Error = error;
        });
    EXPECT_EQ(made, wrapper);
    EXPECT_TRUE(log.Started);
    EXPECT_EQ(log.StartFlags, XNetDlgShow | XNetDlgAutoClose);
    // Waits until the request has reached the server, so the cancel hits a transfer that is under
    // way.
    ASSERT_TRUE(RunUntil([&] { return !First.Requests().empty(); }, 5000));
    const auto cancelled = std::chrono::steady_clock::now();
    // The cancel goes to the wrapper as a custom integer command. The check must then end within 3
    // seconds, far short of the hang.
    wrapper->SendIntCommand(nullptr, 0, XEngine::xhtCustom, "", XNetCmdCancel, "");
    ASSERT_TRUE(RunUntil([&] { return Done; }, 5000));
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(3));
    EXPECT_EQ(Error, XNetErrCancelled);
    EXPECT_TRUE(log.Finished);
    // A cancelled check finishes its dialog with an empty message.
    EXPECT_EQ(log.Message, "");
    // Clears the factory so that later tests never reach this log, which ends with the test.
    SetNetProgressDialogFactory({});
}

// XNetErrNothingNew returns false and leaves the target's "old" entry as it was. Error 0 replaces
// the target's entries with the received ones, dropping the one whose toc data gives version
// 0.0.0.0. So 2 received entries end as 1, named "news".
TEST(CatalogueCompletionTest, OnlySuccessReplacesTheEntriesAndFiltersUpdates) {
    TXTocCollection received;
    received.Add()->SetDisplayName("news");
    TXTocItem* stale = received.Add();
    stale->SetDisplayName("update");
    stale->SetTocData("<version>0.0.0.0</version>");
    TXTocCollection target;
    target.Add()->SetDisplayName("old");
    EXPECT_FALSE(TakeCatalogue(XNetErrNothingNew, received, target));
    ASSERT_EQ(target.Count(), 1);
    EXPECT_TRUE(TakeCatalogue(0, received, target));
    ASSERT_EQ(target.Count(), 1);
    EXPECT_EQ(target.Items(0)->Name(), "news");
}

} // namespace
