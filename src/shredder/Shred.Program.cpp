#include "Shred.Program.h"

#include "Platform.Application.h"
#include "Shred.Dlgs.Log.h"
#include "Shred.Dlgs.Main.h"
#include "Shred.Dlgs.Mini.h"
#include "Shred.Dlgs.Options.h"
#include "Shred.Ini.h"
#include "Shred.UniQ.h"
#include "XAppW.h"
#include "XCore.Classes.h"
#include "XNimbra.App.h"
#include "XNimbra.System.h"

std::string ShredderDataRoot() {
    const std::string appData = ExpandPath("<appdata>");
    // Without a known application-data folder there is no data root; the
    // wizard then finds no folder and the settings are not saved.
    return appData.empty() ? std::string() : appData + "Tavrin/Shredder/";
}

void ReportSettingsTrouble(const TXAppWizard& wizard, std::ostream& out) {
    const std::string& kept = wizard.KeptCorruptFile();
    if (!kept.empty())
        out << "tavrin-shredder: the settings file could not be read; it was kept as \"" << kept
            << "\" and the default settings are used\n";
    const TXTVApp* app = TVApp();
    if (app != nullptr && app->DataFolder().empty())
        out << "tavrin-shredder: no data folder can be used; settings will not be saved\n";
}

TShredderProgram::~TShredderProgram() {
    delete LogFrm;
    delete OptionsFrm;
    delete MiniFrm;
    if (MainFrm)
        SetMainForm(nullptr);
    delete MainFrm;
    delete UniQ;
}

bool TShredderProgram::Start() {
    if (TApplication* application = Application())
        application->Title = ShredderTitle;
    TXTVApp* app = TVApp();
    if (app == nullptr || !app->IsFirstInstance(ShredderTitle))
        return false;

    UniQ = new TUniQ;
    MainFrm = XCreate<TMainFrm>();
    SetMainForm(MainFrm);
    MiniFrm = XCreate<TShredMiniFrm>();
    OptionsFrm = XCreate<TShredOptionsFrm>();
    LogFrm = XCreate<TShredLogFrm>();
    MainFrm->SetWindows(MiniFrm, OptionsFrm, LogFrm);

    SetDataRoot(ShredderDataRoot());
    TXShredIni* settings = ShredIni();
    MainFrm->AppWizard->AttachIni(settings);
    settings->SetFileName("<data>vuravuz.ini");
    (void)MainFrm->AppWizard->StartApp(); // a failed start leaves the defaults
    ReportSettingsTrouble(*MainFrm->AppWizard, *Messages);

    MainFrm->actShowMiniExecute();
    return true;
}
