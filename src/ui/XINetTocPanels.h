#pragma once
// The panel list of a catalogue with downloads: besides programs, mail and
// web addresses, an entry's download actions fetch a file (or data into
// memory) through the net engine.
//
// A download action (ControlType 0, Hit xhtDownload or xhtCgiDownload)
// carries its details as tagged elements in Args: "url", "file" (empty:
// download into memory), "param" (a first form field; when given, the
// environment fields follow it), "rename" and "open" (Booleans, see
// TocFlagValue). The download is named after the entry, with the entry's
// TocData as second text, and shows its progress dialog with the path
// (flags 1 + 8), asks for the file name with "rename" (+ 16), and offers to
// open the result with "open" (+ 32) or closes its dialog by itself
// otherwise (+ 4). xhtDownload swallows the errors of starting,
// xhtCgiDownload lets them reach the caller. xhtKeyDownload starts nothing
// here.
//
// Safety: the server names the file, so "file" is only a suggestion: it is
// reduced to a plain name in the user's download folder (DownloadTargetFor,
// no path macro expanded), and a download to a file always asks for the
// file name first (+ 16), the dialog showing that final path; the engine
// then replaces an existing file only after the question (and never a
// read-only one). Only http and https addresses are fetched; any other is
// refused with a message.
//
// Ownership: the net engine is a reference and must outlive the list (or be
// cleared with SetNetEngine(nullptr)). Main thread only.

#include "Platform.StringList.h"
#include "XITOCPanels.h"

#include <cstdint>
#include <string>
#include <string_view>

class TXNetEngine;

// A Boolean element of a download action: empty is false; a text starting
// with T or t is true, with F or f false; otherwise a non-zero integer is
// true (anything that is no number is false).
[[nodiscard]] bool TocFlagValue(std::string_view text);

// What one download action asks the net engine for.
struct TXTocDownloadRequest {
    std::string Name;
    std::string SecondText;
    std::string Url;
    std::string File; // in the download folder; empty: into memory
    std::string Param;
    uint32_t Flags = 0;
    bool InMemory = false;
    // xhtCgiDownload: errors of starting reach the caller.
    bool PassErrors = false;
};

// Reads the download of action (its Args already the current language's
// argument) for entry. POST fields are not part of it (TocDownloadFields).
[[nodiscard]] TXTocDownloadRequest ReadTocDownload(const TXTocItem& entry,
                                                   const TXTocActionItem& action);
// The form fields of a download: empty without "param", else that line and
// the environment fields.
void TocDownloadFields(const TXTocDownloadRequest& download, TStringList& fields);

class TXINetTocPanels : public TXITocPanels {
    X_CLASS(TXINetTocPanels, TXITocPanels)
    Q_OBJECT
public:
    using TXITocPanels::TXITocPanels;

    [[nodiscard]] TXNetEngine* NetEngine() const noexcept { return FNetEngine; }
    void SetNetEngine(TXNetEngine* engine) noexcept { FNetEngine = engine; }

protected:
    bool RunAction(TXITocPanel* panel, TXTocActionItem* action) override;

private:
    // NotMine when the action is no download for the engine; Ran when a
    // download was asked for (whether or not it could start); Refused when
    // its address or file was refused.
    TXTocHitResult RunDownload(TXITocPanel* panel, TXTocActionItem* action);

    TXNetEngine* FNetEngine = nullptr;
};
