/*
 * Drives the HTTP client against a local test server that serves a canned answer per path and
 * records every request it receives. The tests check that bodies land in the target stream, that
 * read-work events report the announced length and growing counts, and that posted fields are
 * form-encoded. They also cover error statuses, redirects with and without a handler, scheme
 * checks, time-outs, an abort from another thread, cancellation and exceptions thrown by handlers.
 * Each test gets a fresh server, client, memory stream and work log from the fixture.
 */
#include "Platform.Http.h"
#include "Platform.MemoryStreams.h"
#include "Platform.StringList.h"
#include "TestHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Records the client's work events.
class TWorkLog : public TObject {
public:
    // Only read-mode events are counted. Begin keeps the length the client announced, which starts
    // at -2 so that a missing begin event shows.
    void Begin(TObject*, TWorkMode mode, int64_t count) {
        if (mode == TWorkMode::wmRead) {
            ++Begins;
            Announced = count;
        }
    }
    // Last is atomic because the aborter thread in the disconnect test polls it while the client's
    // thread writes it.
    void Work(TObject*, TWorkMode mode, int64_t count) {
        if (mode == TWorkMode::wmRead) {
            EXPECT_GE(count, Last) << "counts only grow within a request";
            Last = count;
        }
    }
    void End(TObject*, TWorkMode mode) {
        if (mode == TWorkMode::wmRead)
            ++Ends;
    }
    // Each handler is bound to this object's address, so the log has to outlive the client's
    // requests.
    void Attach(THttpClient& client) {
        client.OnWorkBegin = MethodOf<&TWorkLog::Begin>(this);
        client.OnWork = MethodOf<&TWorkLog::Work>(this);
        client.OnWorkEnd = MethodOf<&TWorkLog::End>(this);
    }
    int Begins = 0;
    int Ends = 0;
    int64_t Announced = -2;
    std::atomic<int64_t> Last{0};
};

// Copies Size bytes from the stream's Memory into a string so the test can compare the result.
std::string Content(TMemoryStream& stream) {
    return std::string(static_cast<const char*>(stream.Memory()),
                       static_cast<size_t>(stream.Size()));
}

class HttpClientTest : public ::testing::Test {
protected:
    TTestHttpServer Server;
    THttpClient Client;
    TMemoryStream Target;
    TWorkLog Log;
};

// 5000 bytes go out in five 1000-byte pieces. The begin event announces 5000 and the last work
// count reaches 5000. After the request the client reports status 200 and length 5000, and it
// holds no open connection.
TEST_F(HttpClientTest, GetWritesTheBodyAndReportsWorkWithTheAnnouncedLength) {
    const std::string body(5000, 'x');
    Server.Answer("/file", {.Body = body, .PieceSize = 1000});
    Log.Attach(Client);
    Client.Get(Server.Url("/file"), Target);
    EXPECT_EQ(Content(Target), body);
    EXPECT_EQ(Log.Begins, 1);
    EXPECT_EQ(Log.Announced, 5000);
    EXPECT_EQ(Log.Last, 5000);
    EXPECT_EQ(Log.Ends, 1);
    EXPECT_EQ(Client.ResponseCode(), 200);
    EXPECT_EQ(Client.ResponseContentLength(), 5000);
    EXPECT_FALSE(Client.Connected());
}

// With chunked encoding no length is known in advance, so the begin event announces 0 and the
// response length reads -1, while the counts still reach all 19 bytes.
TEST_F(HttpClientTest, ChunkedBodyAnnouncesNoLength) {
    Server.Answer("/chunked", {.Body = "hello chunked world", .Chunked = true, .PieceSize = 5});
    Log.Attach(Client);
    Client.Get(Server.Url("/chunked"), Target);
    EXPECT_EQ(Content(Target), "hello chunked world");
    EXPECT_EQ(Log.Announced, 0);
    EXPECT_EQ(Log.Last, 19);
    EXPECT_EQ(Client.ResponseContentLength(), -1);
}

// Head returns the Content-Length, or -1 when the server leaves it out. Two requests are recorded,
// and the first is a HEAD.
TEST_F(HttpClientTest, HeadAnswersTheLengthOrMinusOne) {
    Server.Answer("/known", {.Body = std::string(1234, 'a')});
    Server.Answer("/unknown", {.Body = "abc", .SendLength = false});
    EXPECT_EQ(Client.Head(Server.Url("/known")), 1234);
    EXPECT_EQ(Client.Head(Server.Url("/unknown")), -1);
    ASSERT_EQ(Server.Requests().size(), 2u);
    EXPECT_EQ(Server.Requests()[0].Method, "HEAD");
}

// Each list entry is a name=value pair. The value is percent-encoded with spaces as '+', an entry
// with no '=' is sent with an empty value, and only the first '=' splits the pair, so "x=1=2"
// becomes x=1%3D2. Header names are looked up in lower case.
TEST_F(HttpClientTest, PostSendsFormEncodedFieldsRefererAndUserAgent) {
    Server.Answer("/script.cgi", {.Body = "ok"});
    TStringList fields;
    fields.Add("name=a b&c");
    fields.Add("empty=");
    fields.Add("bare");
    fields.Add("x=1=2");
    Client.Referer = "Some Referer";
    Client.UserAgent = "Some Agent";
    Client.Post(Server.Url("/script.cgi"), fields, Target);
    EXPECT_EQ(Content(Target), "ok");
    const auto requests = Server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, "POST");
    EXPECT_EQ(requests[0].Body, "name=a+b%26c&empty=&bare=&x=1%3D2");
    EXPECT_EQ(requests[0].Headers.at("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].Headers.at("referer"), "Some Referer");
    EXPECT_EQ(requests[0].Headers.at("user-agent"), "Some Agent");
}

// No answer is set for /missing, so the server replies 404. The exception carries that status, the
// target stays empty and no read-work begins.
TEST_F(HttpClientTest, ErrorStatusRaisesWithTheStatusAndWritesNothing) {
    Log.Attach(Client);
    try {
        Client.Get(Server.Url("/missing"), Target);
        FAIL() << "no error raised";
    } catch (const EHttpProtocolError& error) {
        EXPECT_EQ(error.StatusCode(), 404);
    }
    EXPECT_EQ(Target.Size(), 0);
    EXPECT_EQ(Log.Begins, 0);
}

// /moved answers 302 to /target with a body of its own, and /tofile redirects to a file: address.
class HttpRedirectTest : public HttpClientTest {
protected:
    void SetUp() override {
        Server.Answer("/moved", {.Status = 302,
                                 .Body = "redirect body",
                                 .Headers = {"Location: " + Server.Url("/target")}});
        Server.Answer("/target", {.Body = "arrived"});
        Server.Answer("/tofile", {.Status = 302, .Headers = {"Location: file:///etc/hostname"}});
    }
};

// The handler is a method of a TObject; the fixture is not one, so a small
// adapter carries the call.
class TRedirectAdapter : public TObject {
public:
    // follow is the answer this adapter gives. It also keeps the location and status it was shown.
    explicit TRedirectAdapter(bool follow) : Follow(follow) {}
    void Redirect(TObject*, const std::string& location, int32_t status, bool& follow) {
        Location = location;
        Status = status;
        follow = Follow;
    }
    bool Follow;
    std::string Location;
    int32_t Status = 0;
};

// With HandleRedirects off and no handler, the 302 raises, its body is not written, and /target is
// never requested.
TEST_F(HttpRedirectTest, RefusedWhenRedirectsAreOff) {
    EXPECT_THROW(Client.Get(Server.Url("/moved"), Target), EHttpProtocolError);
    EXPECT_EQ(Target.Size(), 0) << "a redirect's body is not the caller's data";
    EXPECT_EQ(Server.Requests().size(), 1u);
}

// A redirect is followed either when HandleRedirects is set or when a handler sets follow. The
// second client has only the handler, which sees the absolute Location and status 302.
TEST_F(HttpRedirectTest, FollowedWhenOnOrWhenTheHandlerSaysSo) {
    Client.HandleRedirects = true;
    Client.Get(Server.Url("/moved"), Target);
    EXPECT_EQ(Content(Target), "arrived");

    THttpClient asking;
    TRedirectAdapter adapter(true);
    asking.OnRedirect = MethodOf<&TRedirectAdapter::Redirect>(&adapter);
    TMemoryStream second;
    asking.Get(Server.Url("/moved"), second);
    EXPECT_EQ(Content(second), "arrived");
    EXPECT_EQ(adapter.Location, Server.Url("/target"));
    EXPECT_EQ(adapter.Status, 302);
}

// An exception from the redirect handler ends the request before /target is asked for, so the
// server sees one request.
TEST_F(HttpRedirectTest, HandlerThatRaisesAbortsTheRequest) {
    struct TAbortingHandler : TObject {
        void Redirect(TObject*, const std::string&, int32_t, bool&) {
            throw EHttpError("aborted by handler");
        }
    } handler;
    Client.OnRedirect = MethodOf<&TAbortingHandler::Redirect>(&handler);
    EXPECT_THROW(Client.Get(Server.Url("/moved"), Target), EHttpError);
    EXPECT_EQ(Server.Requests().size(), 1u);
}

// Following is on, yet a Location outside http raises a scheme error and writes nothing.
TEST_F(HttpRedirectTest, RedirectToAnotherSchemeIsRefusedEvenWhenFollowing) {
    Client.HandleRedirects = true;
    EXPECT_THROW(Client.Get(Server.Url("/tofile"), Target), EHttpSchemeError);
    EXPECT_EQ(Target.Size(), 0);
}

// A file, ftp, relative or malformed "http:/x" address raises a scheme error. The scheme's case
// does not matter, since upper-case HTTPS passes IsHttpUrl.
TEST_F(HttpClientTest, OnlyHttpAddressesAreAccepted) {
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "/relative", "http:/x"})
        EXPECT_THROW(Client.Get(url, Target), EHttpSchemeError) << url;
    EXPECT_TRUE(IsHttpUrl("HTTPS://example.com/"));
}

// The server holds its answer for 3000 ms, so a 300 ms read time-out raises a socket error marked
// as timed out.
TEST_F(HttpClientTest, SilentServerTimesOut) {
    Server.Answer("/hang", {.Body = "late", .HangMs = 3000});
    Client.ReadTimeout = 300;
    try {
        Client.Get(Server.Url("/hang"), Target);
        FAIL() << "no time-out";
    } catch (const EHttpSocketError& error) {
        EXPECT_TRUE(error.TimedOut());
    }
}

// The body trickles out 100 bytes every 20 ms. Once the first work count arrives, the second
// thread calls Disconnect, so Get raises a socket error that is not a time-out, with only part of
// the body written.
TEST_F(HttpClientTest, DisconnectFromAnotherThreadAbortsTheRunningRequest) {
    Server.Answer("/slow", {.Body = std::string(100000, 's'), .PieceSize = 100, .PauseMs = 20});
    Log.Attach(Client);
    std::thread aborter([&] {
        while (Log.Last == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Client.Disconnect();
    });
    try {
        Client.Get(Server.Url("/slow"), Target);
        ADD_FAILURE() << "not aborted";
    } catch (const EHttpSocketError& error) {
        EXPECT_FALSE(error.TimedOut());
    }
    aborter.join();
    EXPECT_LT(Target.Size(), 100000);
    // A disconnected client works again for the next request.
    Client.OnWork = {};
    // OnWork was cleared just before this because the new request's counts start again below Last
    // and would break the log's growing-count check.
    Server.Answer("/next", {.Body = "again"});
    TMemoryStream next;
    Client.Get(Server.Url("/next"), next);
    EXPECT_EQ(Content(next), "again");
}

// After Cancel, Get fails before the server gets any request. Once ResetCancel has run, the next
// Get goes through.
TEST_F(HttpClientTest, CancelRefusesLaterRequestsUntilReset) {
    Server.Answer("/file", {.Body = "data"});
    Client.Cancel();
    EXPECT_THROW(Client.Get(Server.Url("/file"), Target), EHttpSocketError);
    EXPECT_TRUE(Server.Requests().empty());
    Client.ResetCancel();
    Client.Get(Server.Url("/file"), Target);
    EXPECT_EQ(Content(Target), "data");
}

// An exception thrown by the work handler leaves Get with its own type rather than as an HTTP
// error.
TEST_F(HttpClientTest, HandlerExceptionReachesTheCallerUnchanged) {
    struct TThrowingLog : TObject {
        void Work(TObject*, TWorkMode, int64_t) { throw EInvalidOperation("stop here"); }
    } thrower;
    Server.Answer("/file", {.Body = std::string(3000, 'q'), .PieceSize = 1000, .PauseMs = 5});
    Client.OnWork = MethodOf<&TThrowingLog::Work>(&thrower);
    EXPECT_THROW(Client.Get(Server.Url("/file"), Target), EInvalidOperation);
}

// The inner server is destroyed at the end of the block, so nothing listens at its address and
// connecting fails with a socket error.
TEST_F(HttpClientTest, RefusedConnectionIsASocketError) {
    std::string url;
    {
        TTestHttpServer gone;
        url = gone.Url("/x");
    }
    EXPECT_THROW(Client.Get(url, Target), EHttpSocketError);
}

} // namespace
