#pragma once
// The panel list of a catalogue with downloads: besides programs, mail and
// web addresses, an entry's download actions fetch a file (or data into
// memory) through the net engine.
//
// A download action (ControlType 0, Hit xhtDownload or xhtCgiDownload)
// carries its details as tagged elements in Args: "url", "file" (a path,
// macros expanded; empty: download into memory), "param" (a first form
// field; when given, the environment fields follow it), "rename" and "open"
// (Booleans, see TocFlagValue). The download is named after the entry, with
// the entry's TocData as second text, and shows its progress dialog with the
// path (flags 1 + 8), asks for the file name with "rename" (+ 16), and
// offers to open the result with "open" (+ 32) or closes its dialog by itself
// otherwise (+ 4). xhtDownload swallows the errors of starting, xhtCgiDownload
// lets them reach the caller. xhtKeyDownload starts nothing here.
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
struct TXTocDownload {
    std::string Name;
    std::string SecondText;
    std::string Url;
    std::string File; // macros expanded; empty: into memory
    std::string Param;
    uint32_t Flags = 0;
    bool InMemory = false;
    // xhtCgiDownload: errors of starting reach the caller.
    bool PassErrors = false;
};

// Reads the download of action (its Args already the current language's
// argument) for entry. POST fields are not part of it (TocDownloadFields).
[[nodiscard]] TXTocDownload ReadTocDownload(const TXTocItem& entry, const TXTocActionItem& action);
// The form fields of a download: empty without "param", else that line and
// the environment fields.
void TocDownloadFields(const TXTocDownload& download, TStringList& fields);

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
    // True when a download was asked for (whether or not it could start).
    bool RunDownload(TXITocPanel* panel, TXTocActionItem* action);

    TXNetEngine* FNetEngine = nullptr;
};
