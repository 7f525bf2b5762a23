#pragma once
// Running a catalogue entry's action: programs, mail, web pages, downloads
// and everything else offered to the catalogue's handlers.
//
// The desktop is reached through an opener (TXTocOpener), by default the
// system object's ShellOpen, OpenMail and OpenDocument, which start
// programs from argument vectors and never through a shell. Tests and
// embedders may install another opener.
//
// Safety: the actions come from the update server, so none of them may do
// anything the user did not see. The request insists on an authenticated
// server (DIro.Classes.h) and nothing here passes a text to a shell; web
// actions and downloads take http and https addresses only (any other is
// refused through the opener's RefuseAddress); a program starts only when
// the opener's ConfirmProgram, shown the exact program and arguments (the
// TXTocCommand that then runs), answers yes; without one nothing starts.

#include "XNimbra.Actions.Command.h"
#include "XNimbra.Toc.h"

#include <functional>
#include <string>
#include <vector>

// What the desktop is asked to do; each answers whether it worked.
struct TXTocOpener {
    // (target, parameters): a program or document, no verb, no folder.
    std::function<bool(const std::string&, const std::string&)> ShellOpen;
    std::function<bool(const std::string&)> OpenMail;
    std::function<bool(const std::string&)> OpenDocument;
    // Asked before a program starts; only true starts it.
    std::function<bool(const TXTocCommand&)> ConfirmProgram;
    // Told about an address that is not opened or fetched.
    std::function<void(const std::string&)> RefuseAddress;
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
