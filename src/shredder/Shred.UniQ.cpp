#include "Shred.UniQ.h"

#include "DIroE.h"
#include "DIroTocFrD.Request.h"
#include "DIroTocFrD.h"
#include "Shred.Ini.h"
#include "XAppW.h"
#include "XCommandFr.h"
#include "XCore.App.Clock.h"
#include "XCore.App.h"
#include "XCore.Engine.Aspects.h"
#include "XCore.Engine.Notifications.h"
#include "XNimbra.Clients.h"
#include "XNimbra.Lg.Texts.h"
#include "XNimbra.Lg.h"
#include "XNimbra.System.h"
#include "XNimbra.VCL.Composer.h"
#include "XNimbra.VCL.Dlgs.About.h"
#include "XNimbra.VCL.Dlgs.Help.h"
#include "XNimbra.VCL.Timers.h"

#include <memory>
#include <utility>

namespace {

// The shredder's product text in the About dialog: the title, the version,
// then the notice with a link to the maker's web site.
class TShredProductComposer : public TXAboutProductComposer {
public:
    TShredProductComposer(std::string notice, std::string maker, std::string webSite)
        : FNotice(std::move(notice)), FMaker(std::move(maker)), FWebSite(std::move(webSite)) {}

    void Compose(TXComposer& composer) override {
        composer.AddLabel(QString::fromStdString(AboutApplicationTitle()), TXAboutFrm::TitleFont());
        composer.NewLine();
        composer.NewLine5();
        composer.AddLabel(
            QString::fromStdString(GetText(SAboutVersion) + ": " + AboutProgramVersion()),
            TXAboutFrm::VersionFont());
        composer.NewLine();
        composer.NewLine();
        // A blank between the notice and the link: items are placed edge to edge.
        composer.AddLabel(QString::fromStdString(FNotice + " "), MessageFont());
        composer.AddLink(QString::fromStdString(FMaker + " " + GetText(SAboutWebSite)), FWebSite,
                         MessageFont());
        composer.NewLine20();
        composer.NewLine();
        composer.Finish();
    }

private:
    std::string FNotice;
    std::string FMaker;
    std::string FWebSite;
};

} // namespace

TUniQ::TUniQ(TComponent* owner) : TComponent(owner) {
    AboutDlg = XCreate<TXAboutDialog>(this);
    AboutDlg->SetName("AboutDlg");
    LicenseDlg = XCreate<TXHelpDialog>(this);
    LicenseDlg->SetName("LicenseDlg");
    NetEngine = new TXNetEngine(this);
    NetEngine->SetName("NetEngine");
    TocDlg = XCreate<TXNetTocDialog>(this);
    TocDlg->SetName("TocDlg");
    TocDlg->SetoptShowGroups(true);
    TocDlg->SetoptSaveLog(false);
    TocDlg->SetoptShowEmpty(false);
    TocDlg->SetFreeDlg(false);
    AutoCheckUpdates = new TXTimedCheckUpdatesGear(this);
    AutoCheckUpdates->SetName("AutoCheckUpdates");
    DataModuleCreate();
}

TUniQ::~TUniQ() {
    // The net engine goes first, while this module is whole: a check still
    // under way ends now and its completion, delivered on this thread,
    // reaches a module that knows it is closing (owned components would go
    // only after this module's own part is gone).
    FClosing = true;
    delete std::exchange(NetEngine, nullptr);
    DataModuleDestroy();
}

void TUniQ::DataModuleCreate() {
    if (TXShredIni* settings = ShredIni())
        AutoCheckUpdates->LastCheckDateRef = &settings->LastUpdatesDateRef();
    AutoCheckUpdates->SetDayCount2(90);
    AutoCheckUpdates->SetDayCount3(90);
    RegisterLocalizer(MethodOf<&TUniQ::LanguageInit>(this));
    if (TXAppEngine* engine = GetAppEngine()) {
        FSubscribedEngine = engine;
        engine->Attach(ClassOf<TXActionAspect>(), MethodOf<&TUniQ::ActionExecute>(this));
    }
    (void)RegisterAppClientService(); // none without the application's services
}

void TUniQ::DataModuleDestroy() {
    if (FSubscribedEngine != nullptr)
        FSubscribedEngine->DetachHandler(MethodOf<&TUniQ::ActionExecute>(this));
    FSubscribedEngine = nullptr;
    UnregisterLocalizer(MethodOf<&TUniQ::LanguageInit>(this));
}

void TUniQ::LanguageInit() {
    TXAboutDialogOptions* options = AboutDlg->Options();
    options->SetProductComposer(
        std::make_unique<TShredProductComposer>(NoticeText, MakerName, WebSite));
    options->SetShowCheckForUpdates(true);
}

void TUniQ::ActionExecute(IXNotification* notification) {
    const auto* action = dynamic_cast<TXActionAspect*>(notification->GetAspect());
    if (action == nullptr)
        return;
    switch (action->Action) {
    case XActionHelp:
        OpenPage(ProductPage);
        break;
    case XActionAbout:
        (void)AboutDlg->ExecuteOK();
        break;
    case XActionCheckUpdates:
        CheckForUpdates();
        break;
    case XActionSupport:
        OpenPage(SupportPage);
        break;
    case XActionLicence:
        (void)LicenseDlg->ExecuteOK();
        break;
    default:
        break; // not a command for the application as a whole
    }
}

void TUniQ::CheckForUpdates() {
    TocDlg->SetEmptyText(GetText(SUpdUpToDate));
    TocDlg->SetoptShowEmpty(false);
    TocDlg->SetNetEngine(NetEngine);
    TXAppClientService* identity = AppClientService();
    if (identity != nullptr) {
        identity->ProductCode = "vuravuz";
        identity->ReleaseCode = "tv";
    }
    if (FChecking) {
        // One check at a time: a second would only stack its messages on
        // the first one's. Its progress window comes to the front.
        if (FCheck != nullptr)
            if (IXNetProgressDialog* dialog = FCheck->Dialog())
                dialog->Raise();
        return;
    }
    // A catalogue on screen is not replaced under the user's eyes.
    if (identity != nullptr && !TocDlg->IsVisible()) {
        FChecking = true;
        TXNetWrapper* check = RequestCatalogue(
            NetEngine, ProcessServers(), identity, XNetDlgShow | XNetDlgAutoClose, {},
            [this](TXNetWrapper* wrapper, int32_t error, TXTocCollection& received) {
                CatalogueDone(wrapper, error, received);
            });
        // The completion may in principle have run already.
        if (FChecking)
            FCheck = check;
    }
    // The date is the moment the user asked, whatever the check's outcome:
    // an offline machine must not be asked again at every start.
    if (TXShredIni* settings = ShredIni()) {
        TXTVCoreApp* core = ApplicationCore();
        settings->SetLastUpdatesDate(core != nullptr ? core->NowLocal() : ClockNowLocal());
    }
    if (TXAppWizard* wizard = AppWizard())
        wizard->SaveIni();
}

void TUniQ::CatalogueDone(TXNetWrapper*, int32_t error, TXTocCollection& received) {
    FChecking = false;
    FCheck = nullptr;
    // Cancelled, nothing new or failed: the progress dialog has said what
    // there was to say. A module that is closing shows nothing more.
    if (error != 0 || FClosing)
        return;
    (void)FillTocDialog(*TocDlg, received);
}

void TUniQ::OpenPage(const std::string& address) {
    if (TXTVSystem* system = TVSystem())
        (void)system->OpenDocument(address); // no browser: nothing to tell the user
}
