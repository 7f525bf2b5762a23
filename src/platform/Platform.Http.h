#pragma once
// THttpClient: the HTTP client component the net engine uses, on libcurl.
//
// One client serves one thread at a time: the thread that runs a request
// owns the client for its duration. Only Disconnect and Cancel may be called
// from another thread (they abort the running request).
//
// Safety: only http:// and https:// addresses are accepted, for the request
// itself and for any redirect, whatever the server answers; TLS peers are
// verified (libcurl's default, never turned off here). A redirect is never
// followed by libcurl itself: the client follows it (HandleRedirects) or asks
// OnRedirect, after checking the new address's scheme.
//
// Limits: a request ends with EHttpSocketError when it runs longer than
// TotalTimeout, when it moves fewer than LowSpeedLimit bytes a second for
// LowSpeedTime seconds, and (EHttpTooLargeError) when its answer announces
// or delivers more than MaxResponseSize bytes; 0 turns a limit off.
//
// Errors raise: EHttpProtocolError for an answer with status >= 400 or a
// refused redirect (StatusCode tells which), EHttpSocketError for transport
// failures (no connection, time-out, aborted), EHttpSchemeError for an
// address that is neither http nor https. An exception raised by an event
// handler ends the request and reaches the caller unchanged.
//
// Work events (all on the requesting thread): WorkBegin(mode, expected
// bytes; 0 when the server does not say), Work(mode, bytes so far in this
// request), WorkEnd(mode). Reading events come only for the final answer's
// body (never for a redirect's or an error's body); a POST announces its
// upload with a writing Begin and End.

#include "Platform.Classes.h"
#include "Platform.Exceptions.h"
#include "Platform.Methods.h"
#include "Platform.StringList.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class TStream;

enum class TWorkMode : uint8_t { wmRead, wmWrite };

using TWorkBeginEvent = TMethod<void(TObject*, TWorkMode, int64_t)>;
using TWorkEvent = TMethod<void(TObject*, TWorkMode, int64_t)>;
using TWorkEndEvent = TMethod<void(TObject*, TWorkMode)>;
// Sender, the new address (absolute), the redirect's status and "follow":
// false on entry; setting it true follows the redirect, raising aborts.
using THttpRedirectEvent = TMethod<void(TObject*, const std::string&, int32_t, bool&)>;

// The base of the client's errors.
class EHttpError : public Exception {
public:
    using Exception::Exception;
};
// The server answered with status >= 400, or with a redirect that was not
// followed (300..399).
class EHttpProtocolError : public EHttpError {
public:
    EHttpProtocolError(int32_t status, const std::string& message)
        : EHttpError(message), FStatus(status) {}
    [[nodiscard]] int32_t StatusCode() const noexcept { return FStatus; }

private:
    int32_t FStatus;
};
// No answer: connection refused, name not found, time-out, abort.
class EHttpSocketError : public EHttpError {
public:
    EHttpSocketError(bool timedOut, const std::string& message)
        : EHttpError(message), FTimedOut(timedOut) {}
    [[nodiscard]] bool TimedOut() const noexcept { return FTimedOut; }

private:
    bool FTimedOut;
};
// An address (or a redirect's target) that is neither http nor https.
class EHttpSchemeError : public EHttpError {
public:
    using EHttpError::EHttpError;
};
// The answer is larger than MaxResponseSize.
class EHttpTooLargeError : public EHttpSocketError {
public:
    explicit EHttpTooLargeError(const std::string& message) : EHttpSocketError(false, message) {}
};

// application/x-www-form-urlencoded text of name=value lines: each line is
// split at its first '=', both halves are percent-encoded (space as '+'),
// lines are joined with '&'. A line without '=' is a name with an empty
// value.
[[nodiscard]] std::string EncodeFormFields(const TStrings& fields);
// True for an absolute http:// or https:// address (scheme without case).
[[nodiscard]] bool IsHttpUrl(const std::string& url);

class THttpClient : public TObject {
    X_CLASS(THttpClient, TObject)
public:
    THttpClient();
    ~THttpClient() override;
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    // The answer's announced length, -1 when the server does not say.
    [[nodiscard]] int64_t Head(const std::string& url);
    // The body of the answer is written to target at its position.
    void Get(const std::string& url, TStream& target);
    void Post(const std::string& url, const TStrings& fields, TStream& target);

    // Aborts the running request (any thread); later requests run normally.
    void Disconnect() noexcept;
    // Aborts the running request and refuses every later one until
    // ResetCancel (any thread).
    void Cancel() noexcept;
    void ResetCancel() noexcept;
    [[nodiscard]] bool Canceled() const noexcept { return FCanceled.load(); }
    // True while a request runs and has not been aborted.
    [[nodiscard]] bool Connected() const noexcept { return FConnected.load(); }

    // The last final answer: status and announced length (-1 unknown).
    [[nodiscard]] int32_t ResponseCode() const noexcept { return FResponseCode; }
    [[nodiscard]] int64_t ResponseContentLength() const noexcept { return FContentLength; }
    // The address the last final answer came from (after redirects).
    [[nodiscard]] const std::string& ResponseUrl() const noexcept { return FResponseUrl; }

    std::string Referer;
    std::string UserAgent;
    bool HandleRedirects = false;
    int32_t RedirectMaximum = 15;
    // Longest wait for a connection or for the next bytes, in ms.
    int32_t ReadTimeout = 30000;
    // Longest time of one request (redirects included), in ms; 0: none.
    int32_t TotalTimeout = 0;
    // Fewer than LowSpeedLimit bytes/s for LowSpeedTime s ends a request.
    int32_t LowSpeedLimit = 0;
    int32_t LowSpeedTime = 0;
    // The largest answer body taken, in bytes; 0: no limit.
    int64_t MaxResponseSize = 0;
    std::string ProxyServer;
    int32_t ProxyPort = 0;
    std::string ProxyUsername;
    std::string ProxyPassword;

    THttpRedirectEvent OnRedirect;
    TWorkBeginEvent OnWorkBegin;
    TWorkEvent OnWork;
    TWorkEndEvent OnWorkEnd;

private:
    friend struct THttpClientAccess;
    struct TRequest;
    void Run(TRequest& request);
    void PerformOnce(TRequest& request);

    void* FCurl = nullptr; // the easy handle, kept for connection reuse
    std::atomic<bool> FConnected{false};
    std::atomic<bool> FAbort{false};
    std::atomic<bool> FCanceled{false};
    int32_t FResponseCode = 0;
    int64_t FContentLength = -1;
    std::string FResponseUrl;
};
