/*
 * Runs HTTP HEAD, GET and form POST requests through libcurl, which is opened with dlopen on first
 * use and reached through a table of function pointers. Head, Get and Post each fill a TRequest
 * and hand it to Run. Run repeats PerformOnce once per hop and checks and follows redirects
 * itself, because libcurl is told never to follow them. PerformOnce resets the client's one easy
 * handle, sets its options and installs the Write and Progress callbacks, which reach the client
 * and the request through a TCallbackContext on its stack. Those callbacks read the atomic abort
 * and cancel flags that Disconnect and Cancel may set from other threads, and every failure comes
 * back as an EHttp exception.
 */
#include "Platform.Http.h"

#include "Platform.Streams.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <cctype>
#include <chrono>
#include <exception>

namespace {

// Passed as both the allowed and the allowed-redirect protocol lists; a request to any other
// scheme then fails inside libcurl with CURLE_UNSUPPORTED_PROTOCOL, which PerformOnce turns into
// EHttpSchemeError.
constexpr const char* AllowedProtocols = "http,https";

// libcurl, loaded when the first client is made rather than when the
// program starts: it brings two dozen libraries of its own (TLS, LDAP, SSH,
// Kerberos, ...) that every start would otherwise load, map and relocate,
// although most runs never make a request. Null when it cannot be loaded;
// clients then fail every request with a transport error.
struct TCurl {
    CURL* (*EasyInit)();
    void (*EasyCleanup)(CURL*);
    void (*EasyReset)(CURL*);
    CURLcode (*EasyPerform)(CURL*);
    const char* (*EasyStrerror)(CURLcode);
    // Variadic like curl_easy_setopt itself, so each value must be passed with the type libcurl
    // expects for that option, long for numeric options and curl_off_t for the _LARGE ones; the
    // casts in PerformOnce keep to that.
    CURLcode (*EasySetopt)(CURL*, CURLoption, ...);
    CURLcode (*EasyGetinfo)(CURL*, CURLINFO, ...);
};

// Looks the symbol up by name and stores it with the pointer type of the given field, returning
// false when the library lacks it so that LoadCurl can give up.
template <class F> bool Bind(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(::dlsym(library, name));
    return function != nullptr;
}

const TCurl* LoadCurl() {
    void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return nullptr;
    // Static so the pointer returned below stays valid for the rest of the program; Curl calls
    // LoadCurl only once, so the table is filled once.
    static TCurl curl{};
    CURLcode (*globalInit)(long) = nullptr;
    // The || chain stops at the first missing symbol, so curl_global_init runs only once every
    // pointer is bound; a failure at any step makes LoadCurl return null.
    if (!Bind(library, "curl_global_init", globalInit) ||
        !Bind(library, "curl_easy_init", curl.EasyInit) ||
        !Bind(library, "curl_easy_cleanup", curl.EasyCleanup) ||
        !Bind(library, "curl_easy_reset", curl.EasyReset) ||
        !Bind(library, "curl_easy_perform", curl.EasyPerform) ||
        !Bind(library, "curl_easy_strerror", curl.EasyStrerror) ||
        !Bind(library, "curl_easy_setopt", curl.EasySetopt) ||
        !Bind(library, "curl_easy_getinfo", curl.EasyGetinfo) ||
        globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return nullptr; // the library stays loaded; it is not used
    return &curl;
}

const TCurl* Curl() {
    // The function-local static is initialised on the first call only, so dlopen and
    // curl_global_init happen at most once even when clients are made on several threads; a null
    // result is kept as well and loading is not tried again.
    static const TCurl* const curl = LoadCurl(); // once, thread-safe
    return curl;
}

// Encodes one half of a form field: letters, digits and - _ . * stay, a space becomes '+', and
// every other byte becomes %XX in upper-case hex, so "a b&" gives "a+b%26".
std::string PercentEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '*') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            // High nibble first, then low nibble: the byte 0xC3 gives "%C3".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

using TClock = std::chrono::steady_clock;

} // namespace

std::string EncodeFormFields(const TStrings& fields) {
    std::string out;
    for (int i = 0; i < fields.Count(); ++i) {
        const std::string line = fields.Strings(i);
        // npos when the line has no '='; substr(0, npos) then takes the whole line as the name and
        // the value stays empty, so "flag" encodes as "flag=".
        const size_t eq = line.find('=');
        // The separator goes before every field but the first, and an empty list gives an empty
        // string.
        if (!out.empty())
            out += '&';
        out += PercentEncode(line.substr(0, eq));
        out += '=';
        if (eq != std::string::npos)
            out += PercentEncode(line.substr(eq + 1));
    }
    return out;
}

bool IsHttpUrl(const std::string& url) {
    auto startsWith = [&](const char* prefix) {
        const std::string p(prefix);
        if (url.size() <= p.size())
            return false;
        for (size_t i = 0; i < p.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != p[i])
                return false;
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

enum class TMethodKind { mkHead, mkGet, mkPost };

struct THttpClient::TRequest {
    TMethodKind Method = TMethodKind::mkGet;
    std::string Url;
    std::string Body;
    TStream* Target = nullptr;
    // Per attempt:
    bool Began = false;
    bool TimedOut = false;
    // Bytes of the final answer's body handed on so far in this hop; compared with MaxResponseSize
    // and reported through OnWork.
    int64_t Count = 0;
    // Time of the last sign of progress; Progress measures idle time against ReadTimeout from it.
    TClock::time_point LastActivity;
    // Download and upload totals seen at the previous Progress call; any change in either counts
    // as activity.
    curl_off_t LastDown = 0;
    curl_off_t LastUp = 0;
    // An exception thrown by the target stream or an event handler inside Write; PerformOnce
    // rethrows it after curl_easy_perform returns.
    std::exception_ptr Error;
    int32_t Status = 0;
    std::string Location;
    // Set when the announced or delivered size passed MaxResponseSize, so that the resulting write
    // error is reported as EHttpTooLargeError.
    bool TooLarge = false;
    // The end of the whole request, redirects included (max: none).
    TClock::time_point Deadline = TClock::time_point::max();
};

namespace {

// Handed to both callbacks as their user pointer; it lives on PerformOnce's stack and is valid
// only while curl_easy_perform runs.
struct TCallbackContext {
    THttpClient* Client;
    void* Request;
};

} // namespace

// When libcurl cannot be loaded, or no handle can be made, FCurl stays null and PerformOnce fails
// every request with EHttpSocketError.
THttpClient::THttpClient() {
    if (const TCurl* curl = Curl())
        FCurl = curl->EasyInit();
}

// FCurl can only have been set when Curl() returned a table, so the cleanup call below has one to
// go through.
THttpClient::~THttpClient() {
    if (FCurl)
        Curl()->EasyCleanup(static_cast<CURL*>(FCurl));
}

void THttpClient::Disconnect() noexcept {
    // Sets flags only: Write and Progress see FAbort at their next call and stop the transfer, and
    // Run clears it when the next request starts.
    FAbort = true;
    FConnected = false;
}

void THttpClient::Cancel() noexcept {
    // Unlike FAbort, FCanceled stays set, so Run refuses every later request until ResetCancel.
    FCanceled = true;
    Disconnect();
}

void THttpClient::ResetCancel() noexcept {
    FCanceled = false;
}

int64_t THttpClient::Head(const std::string& url) {
    TRequest request;
    request.Method = TMethodKind::mkHead;
    request.Url = url;
    Run(request);
    // Set by PerformOnce from the final answer; -1 when the server gives no length.
    return FContentLength;
}

void THttpClient::Get(const std::string& url, TStream& target) {
    TRequest request;
    request.Url = url;
    request.Target = &target;
    Run(request);
}

void THttpClient::Post(const std::string& url, const TStrings& fields, TStream& target) {
    TRequest request;
    request.Method = TMethodKind::mkPost;
    request.Url = url;
    request.Body = EncodeFormFields(fields);
    request.Target = &target;
    Run(request);
}

void THttpClient::Run(TRequest& request) {
    // Checked before the cancel flag, so a bad address gives EHttpSchemeError even on a cancelled
    // client.
    if (!IsHttpUrl(request.Url))
        throw EHttpSchemeError("Unsupported address: " + request.Url);
    if (FCanceled)
        throw EHttpSocketError(false, "Request cancelled");
    // Clears an abort left over from a Disconnect during an earlier request, so that it does not
    // stop this one.
    FAbort = false;
    if (TotalTimeout > 0)
        request.Deadline = TClock::now() + std::chrono::milliseconds(TotalTimeout);
    int32_t redirects = 0;
    for (;;) {
        PerformOnce(request);
        const int32_t status = request.Status;
        // A 3xx without a Location header counts as a final answer and is returned without error.
        if (status >= 300 && status < 400 && !request.Location.empty()) {
            if (!IsHttpUrl(request.Location))
                throw EHttpSchemeError("Redirect to an unsupported address refused");
            bool follow = HandleRedirects;
            // OnRedirect is consulted only when HandleRedirects is off; follow starts false, and
            // the handler must set it to true to go on.
            if (!follow && OnRedirect)
                OnRedirect(this, request.Location, status, follow);
            if (!follow)
                throw EHttpProtocolError(status, "Redirect refused: " + std::to_string(status));
            // Counts the hops followed: with RedirectMaximum 15 the sixteenth redirect throws, and
            // with 0 the first one does.
            if (++redirects > RedirectMaximum)
                throw EHttpProtocolError(status, "Too many redirects");
            // The next hop goes to the redirect's address; below, 303 turns any method (HEAD
            // included) into GET, 301 and 302 do so only for POST, and 307 and 308 keep the method
            // and a POST's body.
            request.Url = request.Location;
            // Browsers turn a POST into a GET on these answers; so do we.
            if (status == 303 ||
                ((status == 301 || status == 302) && request.Method == TMethodKind::mkPost))
                request.Method = TMethodKind::mkGet;
            continue;
        }
        if (status >= 400)
            throw EHttpProtocolError(status, "HTTP error " + std::to_string(status));
        return;
    }
}

namespace {

// Reads the status of the answer that is arriving now; Write uses it to keep redirect and error
// bodies away from the target.
bool IsFinalSuccess(CURL* curl) {
    long status = 0;
    Curl()->EasyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status >= 200 && status < 300;
}

} // namespace

// libcurl's callbacks must not let exceptions through: a handler's exception
// is kept in the request and raised again once curl_easy_perform returns.
struct THttpClientAccess {
    // Returning anything other than bytes makes libcurl stop with a write error, which PerformOnce
    // then explains from TooLarge, Error and the abort flags.
    static size_t Write(char* data, size_t size, size_t count, void* user) {
        auto* context = static_cast<TCallbackContext*>(user);
        THttpClient& client = *context->Client;
        auto& request = *static_cast<THttpClient::TRequest*>(context->Request);
        const size_t bytes = size * count;
        if (client.FAbort || client.FCanceled)
            return 0;
        CURL* curl = static_cast<CURL*>(client.FCurl);
        // Bodies of redirects and errors are not the caller's data.
        if (!IsFinalSuccess(curl))
            return bytes;
        // Only data of a final answer moves LastActivity here; Progress also moves it whenever the
        // transfer totals change.
        request.LastActivity = TClock::now();
        // Checked on every chunk, for bodies with no announced length or a wrong one: with a limit
        // of 1000, 800 bytes already taken and a 300-byte chunk, 1100 > 1000 stops the transfer.
        if (client.MaxResponseSize > 0 &&
            request.Count + static_cast<int64_t>(bytes) > client.MaxResponseSize) {
            request.TooLarge = true;
            return 0;
        }
        try {
            // On the first chunk of the body, the announced length is checked against the limit
            // before anything is written, and OnWorkBegin receives it, or 0 when it is unknown
            // (-1).
            if (!request.Began) {
                request.Began = true;
                curl_off_t length = -1;
                Curl()->EasyGetinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
                if (client.MaxResponseSize > 0 && length > client.MaxResponseSize) {
                    request.TooLarge = true;
                    return 0;
                }
                if (client.OnWorkBegin)
                    client.OnWorkBegin(&client, TWorkMode::wmRead, length < 0 ? 0 : length);
            }
            if (request.Target)
                request.Target->WriteBuffer(data, static_cast<int32_t>(bytes));
            request.Count += static_cast<int64_t>(bytes);
            if (client.OnWork)
                client.OnWork(&client, TWorkMode::wmRead, request.Count);
        } catch (...) {
            request.Error = std::current_exception();
            return 0;
        }
        return bytes;
    }

    // libcurl's transfer-info callback, which is also called periodically while nothing moves; a
    // non-zero return aborts the transfer.
    static int Progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
        auto* context = static_cast<TCallbackContext*>(user);
        THttpClient& client = *context->Client;
        auto& request = *static_cast<THttpClient::TRequest*>(context->Request);
        if (client.FAbort || client.FCanceled)
            return 1;
        const auto now = TClock::now();
        // Any change in either total resets the idle clock, so idle time grows only while both
        // stay unchanged.
        if (dlnow != request.LastDown || ulnow != request.LastUp) {
            request.LastDown = dlnow;
            request.LastUp = ulnow;
            request.LastActivity = now;
            return 0;
        }
        const auto idle =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - request.LastActivity);
        // With ReadTimeout 30000, thirty seconds without new bytes in either direction ends the
        // hop with TimedOut set.
        if (client.ReadTimeout > 0 && idle.count() > client.ReadTimeout) {
            request.TimedOut = true;
            return 1;
        }
        return 0;
    }
};

void THttpClient::PerformOnce(TRequest& request) {
    CURL* curl = static_cast<CURL*>(FCurl);
    if (!curl)
        throw EHttpSocketError(false, "HTTP client unavailable");
    // The reset clears every option left from the previous hop or request, while the handle keeps
    // its open connections for reuse.
    Curl()->EasyReset(curl);
    // The per-attempt fields start afresh for each hop, so Count and Began describe only the
    // current answer.
    request.Began = false;
    request.TimedOut = false;
    request.Count = 0;
    request.LastDown = request.LastUp = 0;
    request.LastActivity = TClock::now();
    request.Error = nullptr;
    request.Status = 0;
    request.Location.clear();
    request.TooLarge = false;
    TCallbackContext context{this, &request};

    Curl()->EasySetopt(curl, CURLOPT_URL, request.Url.c_str());
    Curl()->EasySetopt(curl, CURLOPT_PROTOCOLS_STR, AllowedProtocols);
    Curl()->EasySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, AllowedProtocols);
    // libcurl must not follow redirects itself; Run follows them after checking the scheme and
    // asking OnRedirect.
    Curl()->EasySetopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which a multithreaded program needs.
    Curl()->EasySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (ReadTimeout > 0)
        Curl()->EasySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ReadTimeout));
    if (request.Deadline != TClock::time_point::max()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(request.Deadline - TClock::now())
                .count();
        // When no time is left before the hop starts, it fails at once, because passing 0 to
        // CURLOPT_TIMEOUT_MS would mean no timeout at all.
        if (left <= 0)
            throw EHttpSocketError(true, "Request took too long");
        Curl()->EasySetopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
    }
    if (LowSpeedLimit > 0 && LowSpeedTime > 0) {
        Curl()->EasySetopt(curl, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(LowSpeedLimit));
        Curl()->EasySetopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(LowSpeedTime));
    }
    if (!UserAgent.empty())
        Curl()->EasySetopt(curl, CURLOPT_USERAGENT, UserAgent.c_str());
    if (!Referer.empty())
        Curl()->EasySetopt(curl, CURLOPT_REFERER, Referer.c_str());
    if (!ProxyServer.empty()) {
        Curl()->EasySetopt(curl, CURLOPT_PROXY, ProxyServer.c_str());
        if (ProxyPort > 0)
            Curl()->EasySetopt(curl, CURLOPT_PROXYPORT, static_cast<long>(ProxyPort));
        if (!ProxyUsername.empty()) {
            Curl()->EasySetopt(curl, CURLOPT_PROXYUSERNAME, ProxyUsername.c_str());
            Curl()->EasySetopt(curl, CURLOPT_PROXYPASSWORD, ProxyPassword.c_str());
        }
    }
    switch (request.Method) {
    case TMethodKind::mkHead:
        Curl()->EasySetopt(curl, CURLOPT_NOBODY, 1L);
        break;
    case TMethodKind::mkGet:
        Curl()->EasySetopt(curl, CURLOPT_HTTPGET, 1L);
        break;
    case TMethodKind::mkPost:
        Curl()->EasySetopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                           static_cast<curl_off_t>(request.Body.size()));
        // COPYPOSTFIELDS makes libcurl copy the body, and the size set just before makes it copy
        // exactly Body.size() bytes.
        Curl()->EasySetopt(curl, CURLOPT_COPYPOSTFIELDS, request.Body.c_str());
        break;
    }
    Curl()->EasySetopt(curl, CURLOPT_WRITEFUNCTION, &THttpClientAccess::Write);
    Curl()->EasySetopt(curl, CURLOPT_WRITEDATA, &context);
    // Progress is called only while NOPROGRESS is off.
    Curl()->EasySetopt(curl, CURLOPT_NOPROGRESS, 0L);
    Curl()->EasySetopt(curl, CURLOPT_XFERINFOFUNCTION, &THttpClientAccess::Progress);
    Curl()->EasySetopt(curl, CURLOPT_XFERINFODATA, &context);

    const bool posting = request.Method == TMethodKind::mkPost;
    if (posting && OnWorkBegin)
        OnWorkBegin(this, TWorkMode::wmWrite, static_cast<int64_t>(request.Body.size()));
    // FConnected is true only while curl_easy_perform runs; Disconnect may clear it earlier from
    // another thread.
    FConnected = true;
    const CURLcode rc = Curl()->EasyPerform(curl);
    FConnected = false;
    // A handler's exception takes precedence over libcurl's code, which in that case is only the
    // write error that the abort caused.
    if (request.Error)
        std::rethrow_exception(request.Error);
    // An abort by a callback yields a generic libcurl code, so the flags set by the callbacks are
    // checked first to tell which limit or abort caused it.
    if (rc != CURLE_OK) {
        if (request.TooLarge)
            throw EHttpTooLargeError("Answer too large");
        if (request.TimedOut || rc == CURLE_OPERATION_TIMEDOUT)
            throw EHttpSocketError(true, "Read timed out");
        if (FAbort || FCanceled)
            throw EHttpSocketError(false, "Connection closed");
        if (rc == CURLE_UNSUPPORTED_PROTOCOL)
            throw EHttpSchemeError(Curl()->EasyStrerror(rc));
        throw EHttpSocketError(false, Curl()->EasyStrerror(rc));
    }
    // The upload's OnWorkEnd is reached only after a successful transfer; a failure leaves the
    // writing Begin without an End.
    if (posting && OnWorkEnd)
        OnWorkEnd(this, TWorkMode::wmWrite);

    long status = 0;
    Curl()->EasyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    request.Status = static_cast<int32_t>(status);
    char* location = nullptr;
    if (Curl()->EasyGetinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
        request.Location = location;
    // A 3xx with a redirect address, or any status of 400 and above, leaves the response fields of
    // the last final answer unchanged; Run decides what to do next.
    const bool finalAnswer = !(status >= 300 && status < 400 && !request.Location.empty());
    if (!finalAnswer || status >= 400)
        return;
    FResponseCode = request.Status;
    FResponseUrl = request.Url;
    curl_off_t length = -1;
    Curl()->EasyGetinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    FContentLength = length;
    if (request.Method == TMethodKind::mkHead)
        return;
    // An empty body never reaches Write, so OnWorkBegin is raised here to keep every reading End
    // paired with a Begin.
    if (!request.Began) {
        request.Began = true;
        if (OnWorkBegin)
            OnWorkBegin(this, TWorkMode::wmRead, length < 0 ? 0 : length);
    }
    if (OnWorkEnd)
        OnWorkEnd(this, TWorkMode::wmRead);
}
