/*
 * Runs one catalogue action. RunTocAction first puts the current language's argument text into
 * Args, then offers the action to OnAction, then to RunKnownKind (programs, mail, web pages,
 * downloads), and finally to OnHit for whatever RunKnownKind calls NotMine. The desktop is reached
 * through a copy of a lock-guarded global opener, so SetTocOpener may replace it from any thread.
 * An action is logged only when it ran.
 */
#include "XNimbra.Actions.Hit.h"

#include "XCore.Filer.Text.h"
#include "XNimbra.Lg.h"
#include "XNimbra.System.h"

#include <mutex>

namespace {

// Guards GOpener, which SetTocOpener replaces while CurrentOpener copies it.
std::mutex GOpenerLock;
TXTocOpener GOpener;

// Each function looks up the system object on every call and answers false when there is none.
TXTocOpener SystemOpener() {
    TXTocOpener opener;
    opener.ShellOpen = [](const std::string& target, const std::string& parameters) {
        const TXTVSystem* system = TVSystem();
        return system != nullptr && system->ShellOpen({}, target, {}, parameters);
    };
    opener.OpenMail = [](const std::string& address) {
        const TXTVSystem* system = TVSystem();
        return system != nullptr && system->OpenMail(address);
    };
    opener.OpenDocument = [](const std::string& target) {
        const TXTVSystem* system = TVSystem();
        return system != nullptr && system->OpenDocument(target);
    };
    return opener;
}

// Returns a copy, so the lock is held only while copying. A stored opener without ShellOpen counts
// as none, and the system opener, which has no ConfirmProgram or RefuseAddress, is used whole
// instead.
TXTocOpener CurrentOpener() {
    std::lock_guard guard(GOpenerLock);
    return GOpener.ShellOpen ? GOpener : SystemOpener();
}

// NotMine passes the action on to OnHit, while Failed and Ran end it here.
enum class TXRunResult { NotMine, Failed, Ran };

TXRunResult Outcome(bool ok) {
    return ok ? TXRunResult::Ran : TXRunResult::Failed;
}

// Informs the opener when it can, and always answers Failed so that a refused address never
// reaches OnHit.
TXRunResult Refuse(const TXTocOpener& opener, const std::string& address) {
    if (opener.RefuseAddress)
        opener.RefuseAddress(address);
    return TXRunResult::Failed;
}

// Runs the kinds this unit knows. NotMine for any other kind, or when the
// kind's text is missing; such actions go on to the hit handler.
TXRunResult RunKnownKind(TXTocItem& entry, TXTocActionItem& action,
                         const TXTocActionHandlers& handlers) {
    using namespace XEngine;
    // Copied once, so one action uses one opener even if another is installed meanwhile.
    const TXTocOpener opener = CurrentOpener();
    switch (action.Hit()) {
    case xhtExe: {
        if (action.Command().empty())
            return TXRunResult::NotMine;
        const std::string target = ExpandPath(action.Command());
        const std::string parameters = ExpandPath(action.Args());
        // No is the answer unless someone asked the user.
        if (!opener.ConfirmProgram || !opener.ConfirmProgram(TocCommandFor(target, parameters)))
            return TXRunResult::Failed;
        // A confirmed program with no ShellOpen counts as Failed, not NotMine.
        return Outcome(opener.ShellOpen && opener.ShellOpen(target, parameters));
    }
    case xhtMail:
        if (action.Args().empty())
            return TXRunResult::NotMine;
        return Outcome(opener.OpenMail && opener.OpenMail(ExpandPath(action.Args())));
    case xhtWeb: {
        if (action.Args().empty())
            return TXRunResult::NotMine;
        const std::string address = ExpandPath(action.Args());
        if (!IsTocWebAddress(address))
            return Refuse(opener, address);
        return Outcome(opener.OpenDocument && opener.OpenDocument(address));
    }
    case xhtDownload:
    case xhtCgiDownload: {
        // Without a download handler the hit handler gets them.
        if (!handlers.OnDownload)
            return TXRunResult::NotMine;
        // Only the url element is checked; file, param, rename and open reach the handler exactly
        // as parsed.
        const TXTocDownload download = ParseTocDownload(action.Args());
        if (!IsTocWebAddress(download.Url))
            return Refuse(opener, download.Url);
        return Outcome(handlers.OnDownload(entry, action, download));
    }
    default:
        return TXRunResult::NotMine;
    }
}

} // namespace

// Moving in an opener without ShellOpen restores the system one in effect, because CurrentOpener
// checks only that member.
void SetTocOpener(TXTocOpener opener) {
    std::lock_guard guard(GOpenerLock);
    GOpener = std::move(opener);
}

// Each field is the text of the like-named element of args, for example Url from the url element.
TXTocDownload ParseTocDownload(const std::string& args) {
    return {TagElementText(args, "url"), TagElementText(args, "file"),
            TagElementText(args, "param"), TagElementText(args, "rename"),
            TagElementText(args, "open")};
}

bool RunTocAction(TXTocCollection& catalogue, TXTocItem& entry, TXTocActionItem& action,
                  const TXTocActionHandlers& handlers) {
    // An entry without a text in any language keeps the Args it came with.
    const std::string argument =
        action.Argument()->GetTextFor(static_cast<uint32_t>(GetLanguageID()), true);
    if (!argument.empty())
        action.SetArgs(argument);
    // When OnAction takes the action, neither RunKnownKind nor OnHit is asked.
    bool ran = handlers.OnAction && handlers.OnAction(entry, action);
    if (!ran) {
        const TXRunResult result = RunKnownKind(entry, action, handlers);
        // Only NotMine falls through to OnHit; a refused address or a program the user declined is
        // a failure that OnHit never sees.
        if (result == TXRunResult::NotMine)
            ran = handlers.OnHit && handlers.OnHit(entry, action);
        else
            ran = result == TXRunResult::Ran;
    }
    // LogAction still checks the catalogue's and the action's log switches itself.
    if (ran)
        catalogue.LogAction(entry, action);
    return ran;
}
