#pragma once
// Transfer data of the net engine: the file items of a download and the
// request data that a transfer thread takes while it runs.
//
// Ownership: the file collection owns its items, an item owns its content
// stream, the transfer data owns its lists. The caller's server list is a
// reference the caller keeps alive for the transfer's lifetime.

#include "Platform.MemoryStreams.h"
#include "Platform.StringList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One file of a download.
class TXNetFileItem : public TObject {
    X_CLASS(TXNetFileItem, TObject)
public:
    std::string URL;
    std::string FileName;
    // POST fields as name=value lines; empty means GET.
    TStringList Fields;
    bool PostFields = false;
    // The downloaded bytes of an in-memory download.
    TMemoryStream Content;
    // -1: the server did not report it.
    int64_t Size = -1;
    // The dialog is told about this file when it is finished.
    bool AnnounceFinished = true;
    bool Done = false;
    // The target may replace an existing file (the user was asked).
    bool MayReplace = false;
    // The finished download came over https all the way.
    bool Secure = false;

    [[nodiscard]] bool SameRequest(const std::string& url, const std::string& fileName,
                                   const TStrings& fields) const;
};

class TXNetFileCollection {
public:
    [[nodiscard]] int Count() const noexcept { return static_cast<int>(FItems.size()); }
    [[nodiscard]] TXNetFileItem& Items(int index) const { return *FItems.at(index); }
    // The item for the request: an existing one with the same URL, file and
    // fields is reused, otherwise one is added.
    TXNetFileItem& AddFile(const std::string& url, const std::string& fileName,
                           const TStrings& fields);
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TXNetFileItem>> FItems;
};

// True for an https:// address (scheme without case).
[[nodiscard]] bool IsSecureUrl(const std::string& url);

// A file name taken from an update server's answer reduced to a plain name
// that stays where it is put: the text after the last '/' or '\\', without
// control characters and the characters < > : " | ? * (so no path macro
// survives), without leading dots and blanks and trailing dots and blanks,
// cut to at most XNetMaxFileNameBytes bytes (at a character boundary,
// keeping a short extension). "download" when nothing is left.
inline constexpr size_t XNetMaxFileNameBytes = 120;
[[nodiscard]] std::string SafeDownloadName(const std::string& suggested);
// The user's download folder (XDG) followed by SafeDownloadName(suggested);
// empty when the folder is unknown.
[[nodiscard]] std::string DownloadTargetFor(const std::string& suggested);

// Mode bits of a transfer.
inline constexpr uint32_t XNetModeInMemory = 1;
inline constexpr uint32_t XNetModeServerList = 2;
inline constexpr uint32_t XNetModeDateCheck = 4;
inline constexpr uint32_t XNetModeFileList = 8;

class TXInternetDataFiler : public TObject {
    X_CLASS(TXInternetDataFiler, TObject)
public:
    // The caller's list of server domains (not owned; may be null) and the
    // transfer's own copy of it.
    TStringList* CallerServers = nullptr;
    TStringList Servers;
    bool ServersRefreshed = false;
    // Field lines of the catalogue requests.
    TStringList RefreshFields;
    TStringList DateCheckFields;
    TStringList CatalogueFields;
    std::string ScriptPath;
    std::string BaseAddress;
    double CheckDate = 0;
    TXNetFileCollection Files;
    // The received catalogue, as lines, for the catalogue request.
    TStringList Catalogue;
    // 1: every size known; 2: one file without a size; 3: several files,
    // not all with a size.
    uint8_t State = 0;
    uint32_t Mode = 0;
};
