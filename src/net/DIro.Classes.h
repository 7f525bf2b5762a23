#pragma once
// The update servers and their answers: the server list, the answer
// envelope reader TXNetDataFiler with the radix text decoding of its data,
// and the writers of the form fields that requests post.
//
// Answer envelope: a byte string with the elements "cgi_status" (holding
// "code" and "format", decimal integers) and "cgi_data" (the data). The data
// runs from the FIRST opening tag of cgi_data to the LAST closing tag, so
// payloads that themselves contain cgi_data tags arrive whole.
//
// Servers: the base address of a server is ServerAddressFormat with "%s"
// replaced by its Domain, "https://www.%s" unless a test changes it. The
// answers carry actions that open and run things, so the default demands an
// authenticated server (the HTTP client verifies TLS peers).
//
// Threads: the process-wide server list belongs to the main thread; a
// transfer reads it only while the main thread leaves it alone and copies
// a refreshed list back on the main thread.

#include "Platform.StringList.h"
#include "Platform.TypInfo.h"
#include "Platform.Units.h"
#include "XCore.Classes.h"
#include "XCore.Collections.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// --- Tags and radix text ------------------------------------------------------------

// The text from the first "<name>" to the last "</name>" of text, without
// those two tags; "" when either is missing or they are out of order.
[[nodiscard]] std::string OuterTagElementText(std::string_view text, std::string_view name);

// Decodes radix-25 text (digits "0"-"9", "A"-"O"): backspace, LF, CR and
// space are copied; any other character starts a two-digit group whose value
// (0..624) is a UTF-16 code unit, appended as UTF-8. A group with a
// character that is not a digit is dropped one character at a time, and a
// lone digit at the end is dropped, so damaged text never yields more than
// its valid groups.
[[nodiscard]] std::string DecodeRadix25Text(std::string_view text);

// --- The answer envelope ----------------------------------------------------------------

// Error codes of refused answers.
inline constexpr int32_t XNetErrRefused = 1003;
inline constexpr int32_t XNetErrBadAnswer = 44;

// Reads one answer: status code (0..3, anything else 0), format (0..3,
// anything else 2; read only for code 1) and the data (code 1 only; format
// 1 decoded with DecodeRadix25Text, any other format unchanged).
//
// Read leaves the outcome in the calling thread's error record: code 1
// leaves it alone, code 2 records -1 (nothing new), code 3 records 1003,
// anything else 44; each replaces what was recorded before. It answers
// whether the answer was accepted (codes 1 and 2), and empties the answer.
class TXNetDataFiler : public TObject {
    X_CLASS(TXNetDataFiler, TObject)
public:
    [[nodiscard]] bool Read(std::string& answer);
    void Clear();

    [[nodiscard]] int32_t Code() const noexcept { return FCode; }
    [[nodiscard]] int32_t Format() const noexcept { return FFormat; }
    [[nodiscard]] const std::string& StatusText() const noexcept { return FStatus; }
    [[nodiscard]] const std::string& Data() const noexcept { return FData; }
    // Code 1: the data may be used.
    [[nodiscard]] bool HasData() const noexcept { return FCode == 1; }

private:
    int32_t FCode = 0;
    int32_t FFormat = 0;
    std::string FStatus;
    std::string FData;
};

// --- Servers ----------------------------------------------------------------------------------

class TXServerItem : public TXManagedCollectionItem {
    X_CLASS(TXServerItem, TXManagedCollectionItem)
    X_PUBLISHED_BEGIN
    X_PROPERTY_FIELD(std::string, Domain, FDomain)
    X_PUBLISHED_END
public:
    using TXManagedCollectionItem::TXManagedCollectionItem;

    [[nodiscard]] const std::string& Domain() const noexcept { return FDomain; }
    void SetDomain(const std::string& value) { FDomain = value; }
    bool AssignFrom(TPersistent* source) override;

private:
    std::string FDomain;
};

class TXServerCollection : public TXCollection<TXServerItem> {
    X_CLASS(TXServerCollection, TXCollection<TXServerItem>)
public:
    explicit TXServerCollection(TPersistent* owner = nullptr) : TXCollection<TXServerItem>(owner) {}

    // The domains, each followed by CR LF.
    [[nodiscard]] std::string Text() const;
    // One item per non-empty line (CR LF, CR or LF).
    void SetText(std::string_view text);
    void AddDomain(const std::string& domain) { Add()->SetDomain(domain); }
};

// The settings of the servers. The built-in list and the script paths are
// plain settings; tests point ServerAddressFormat at a local server.
struct TXServerSettings {
    std::string ServerAddressFormat = "https://www.%s";
    std::string CatalogueScript = "/cgi-bin/toc.cgi";
    std::string ServerListScript = "/cgi-bin/servers.cgi";
    std::vector<std::string> BuiltInServers = {"tavrin.com"};
};
// The process-wide settings (main thread; read by transfers while they run).
[[nodiscard]] TXServerSettings& ServerSettings();

// ServerAddressFormat with its "%s" replaced by domain.
[[nodiscard]] std::string ServerBaseAddress(std::string_view domain);

// The process-wide server list, built from the built-in servers on first
// use; lives until the end of the process. Main thread.
[[nodiscard]] TXServerCollection& ProcessServers();
// Forgets the process-wide list, so the next use builds it again.
void ResetProcessServers();
// Frees the process-wide list at the end, before the units it uses go.
extern const TUnit DIroClassesUnit;

// --- Request fields -----------------------------------------------------------------------------

// The screen size for the "scr" fields: the user interface installs a
// provider, since this layer knows no toolkit. Without one, or when it
// answers false, the size is 0 x 0.
using TXScreenSizeHook = std::function<bool(int32_t& width, int32_t& height)>;
void SetScreenSizeHook(TXScreenSizeHook hook);

// The writer of a request's form fields: lines "name=value". Every add
// returns the writer, so adds chain.
class IXHTTPParamsWriter {
public:
    virtual ~IXHTTPParamsWriter() = default;
    virtual IXHTTPParamsWriter& AddParam(const std::string& name, const std::string& value) = 0;
    // lg, lgiso, loc, locp, lociso.
    virtual IXHTTPParamsWriter& AddLanguage() = 0;
    // scr, scrr.
    virtual IXHTTPParamsWriter& AddScreen() = 0;
    // version.
    virtual IXHTTPParamsWriter& AddVersion() = 0;
    // AddLanguage, then AddScreen.
    virtual IXHTTPParamsWriter& AddEnvironment() = 0;
    // app, release, cgi, then AddLanguage.
    virtual IXHTTPParamsWriter& AddApp(const std::string& app, const std::string& release,
                                       const std::string& cgi) = 0;
    // The lines, each ended by CR LF.
    [[nodiscard]] virtual std::string GetText() const = 0;
};

// The writer over a string list the caller owns (and keeps alive).
class TXPostParamsStringsWriter : public IXHTTPParamsWriter {
public:
    explicit TXPostParamsStringsWriter(TStrings& lines) : FLines(&lines) {}

    IXHTTPParamsWriter& AddParam(const std::string& name, const std::string& value) override;
    IXHTTPParamsWriter& AddLanguage() override;
    IXHTTPParamsWriter& AddScreen() override;
    IXHTTPParamsWriter& AddVersion() override;
    IXHTTPParamsWriter& AddEnvironment() override;
    IXHTTPParamsWriter& AddApp(const std::string& app, const std::string& release,
                               const std::string& cgi) override;
    [[nodiscard]] std::string GetText() const override;

    [[nodiscard]] TStrings& Lines() const noexcept { return *FLines; }

private:
    TStrings* FLines;
};

namespace DIroDetail {
// Gives TXPostParamsWriter its list before the writer base is built.
struct TXOwnedLines {
    TStringList OwnLines;
};
} // namespace DIroDetail

// The same writer over a list of its own, starting with one given line.
class TXPostParamsWriter : private DIroDetail::TXOwnedLines, public TXPostParamsStringsWriter {
public:
    explicit TXPostParamsWriter(const std::string& firstLine);
    TXPostParamsWriter(const TXPostParamsWriter&) = delete;
    TXPostParamsWriter& operator=(const TXPostParamsWriter&) = delete;
};

// Four lower-case hexadecimal digits of value's low 16 bits ("0407").
[[nodiscard]] std::string Hex4(uint32_t value);
