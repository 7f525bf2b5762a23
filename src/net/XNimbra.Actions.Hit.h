#pragma once
// Running a catalogue entry's action: programs, mail, web pages, downloads
// and everything else offered to the catalogue's handlers.
//
// The desktop is reached through an opener (TXTocOpener), by default the
// system object's ShellOpen, OpenMail and OpenDocument, which start
// programs from argument vectors and never through a shell. Tests and
// embedders may install another opener.
//
// Safety: the actions come from the update server; the request insists on
// an authenticated server (DIro.Classes.h), and nothing here passes a text
// to a shell.

#include "XNimbra.Toc.h"

#include <functional>
#include <string>

// What the desktop is asked to do; each answers whether it worked.
struct TXTocOpener {
    // (target, parameters): a program or document, no verb, no folder.
    std::function<bool(const std::string&, const std::string&)> ShellOpen;
    std::function<bool(const std::string&)> OpenMail;
    std::function<bool(const std::string&)> OpenDocument;
};
// Installs opener; an empty one restores the system object's.
void SetTocOpener(TXTocOpener opener);

// The elements of a download action's Args.
struct TXTocDownload {
    std::string Url;
    std::string File;
    std::string Param;
    std::string Rename;
    std::string Open;
};
[[nodiscard]] TXTocDownload ParseTocDownload(const std::string& args);

// The catalogue's hooks; each answers whether it took the action.
using TXTocActionEvent = std::function<bool(TXTocItem&, TXTocActionItem&)>;
struct TXTocActionHandlers {
    // Asked first; may take over any action.
    TXTocActionEvent OnAction;
    // Downloads (xhtDownload, xhtCgiDownload) with their parsed Args.
    std::function<bool(TXTocItem&, TXTocActionItem&, const TXTocDownload&)> OnDownload;
    // Everything not handled here.
    TXTocActionEvent OnHit;
};

// Runs action of entry: Args first becomes the current language's text of
// Argument (when there is one), then the handlers and the kind decide. A
// run action is recorded in catalogue's logs (TXTocCollection::LogAction).
// Answers whether the action ran.
bool RunTocAction(TXTocCollection& catalogue, TXTocItem& entry, TXTocActionItem& action,
                  const TXTocActionHandlers& handlers);
