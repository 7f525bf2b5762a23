#pragma once
// TUniQ: the shredder's application data module. It holds the components
// that serve the program as a whole (the About dialog, the licence text
// viewer, the automatic update-check gear) and acts on the application-wide
// commands that windows post to the application engine as TXActionAspect:
//
//   -100 Help                the product's web page in the browser
//   -200 About               the About dialog
//   -210 Check for Updates   asks the update servers for the catalogue in
//                            the background (progress dialog with Cancel)
//                            and shows it in TocDlg, or "Your program is up
//                            to date!"; records the check's date
//                            (LastUpdatesDate) and saves the settings at
//                            once, whatever the outcome. While a check runs
//                            (or its catalogue is on screen) the command
//                            starts no second one; a running check's
//                            progress window comes to the front instead
//   -220 Support             the maker's support page in the browser
//   -230 Licence text        the licence text viewer
//
// Any other code is ignored. The addresses and the maker's line are fields
// of the module with the program's defaults, so a build for another maker
// changes them in one place.
//
// Creation wires the update gear to the settings' LastUpdatesDate, registers
// the module's localizer (which fills the About dialog's product text, now
// and on every language change) and subscribes to the application engine;
// destruction undoes both. One per program, made before the windows, freed
// after them. Main thread only.

#include "Platform.Components.h"
#include "XCore.Engine.Interfaces.h"

#include <cstdint>
#include <string>

class TXAboutDialog;
class TXHelpDialog;
class TXNetEngine;
class TXNetTocDialog;
class TXNetWrapper;
class TXTocCollection;
class TXTimedCheckUpdatesGear;

class TUniQ : public TComponent {
    X_CLASS(TUniQ, TComponent)
public:
    explicit TUniQ(TComponent* owner = nullptr);
    ~TUniQ() override;

    // Owned as components of the module.
    TXAboutDialog* AboutDlg = nullptr;
    TXHelpDialog* LicenseDlg = nullptr;
    TXNetEngine* NetEngine = nullptr;
    TXNetTocDialog* TocDlg = nullptr;
    TXTimedCheckUpdatesGear* AutoCheckUpdates = nullptr;

    // The maker's web site (ends with '/'); the product and support pages lie
    // under it.
    std::string WebSite = "https://www.tavrin.com/";
    std::string ProductPage = "https://www.tavrin.com/vuravuz.htm";
    std::string SupportPage = "https://www.tavrin.com/support";
    // The About dialog's notice line and the maker's name in its link.
    std::string NoticeText = "Copyright \u00A9 2026";
    std::string MakerName = "Tavrin";

    // The action handler (subscribed to the application engine).
    void ActionExecute(IXNotification* notification);
    // Whether an update check is under way.
    [[nodiscard]] bool CheckRunning() const noexcept { return FChecking; }

private:
    void DataModuleCreate();
    void DataModuleDestroy();
    void LanguageInit();
    void CheckForUpdates();

    void CatalogueDone(TXNetWrapper* wrapper, int32_t error, TXTocCollection& received);
    void OpenPage(const std::string& address);

    IXObservable* FSubscribedEngine = nullptr;
    // A check is under way (until its completion ran), and its transfer.
    bool FChecking = false;
    TXNetWrapper* FCheck = nullptr;
    bool FClosing = false; // set when the destructor starts
};
