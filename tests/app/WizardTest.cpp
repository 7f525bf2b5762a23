// The application wizard: where the data folder goes, how it is checked,
// the order of the start events and how the settings are loaded and saved.

#include "AppTestSupport.h"
#include "Platform.Application.h"
#include "Platform.ClassRegistry.h"
#include "XAppW.h"
#include "XCore.App.h"
#include "XCore.Engine.Worker.h"
#include "XCore.Errors.h"
#include "XCore.Locale.h"
#include "XNimbra.App.h"
#include "XNimbra.Lg.h"
#include "XNimbra.System.h"

#include <chrono>

namespace {

class TEventLog : public TObject {
    X_CLASS(TEventLog, TObject)
public:
    void StartApp(TObject*) { Lines.push_back("start"); }
    void InitApp(TObject*) { Lines.push_back("init"); }
    void LoadIni(TObject*) { Lines.push_back("loadini"); }
    void LoadData(TObject*) { Lines.push_back("loaddata"); }
    std::vector<std::string> Lines;
};

class Wizard : public TAppEnvironment {
protected:
    void SetUp() override {
        TAppEnvironment::SetUp();
        Units = std::make_unique<TUnitSequence>(std::initializer_list<std::vector<TUnit>>{
            {PlatformApplicationUnit, PlatformClassRegistryUnit, XCoreErrorsUnit,
             XCoreEngineWorkerUnit, XCoreAppUnit, XCoreLocaleUnit, XNimbraLgUnit, XNimbraSystemUnit,
             XNimbraAppUnit, XNimbraAppParamsUnit, XAppWUnit}});
        SetDataRoot(Root.Path());
        Ini.SetFileName("<data>vuravuz.ini");
    }
    void TearDown() override {
        Units.reset();
        TAppEnvironment::TearDown();
    }
    // Turns the main loop until done() or a few seconds passed.
    static bool RunUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    std::unique_ptr<TUnitSequence> Units;
    TTempDir Root;
    TXIni Ini;
};

TEST_F(Wizard, FirstStartMakesAWritableFolderAndTheFirstSaveWritesTheSettings) {
    TXAppWizard wizard;
    EXPECT_EQ(AppWizard(), &wizard);
    EXPECT_TRUE(wizard.Compress());
    EXPECT_EQ(wizard.LgID(), 9u);
    wizard.DataExt = "App";
    wizard.AttachIni(&Ini);
    ASSERT_TRUE(wizard.StartApp());

    const std::string folder = Root.Path() + "App/";
    EXPECT_EQ(TVApp()->DataFolder(), folder);
    EXPECT_TRUE(DirectoryExists(folder));
    EXPECT_FALSE(FileExists(folder + "tmp.tmp"));
    EXPECT_TRUE(wizard.FirstRun());
    EXPECT_FALSE(wizard.ReadOnly());
    EXPECT_FALSE(FileExists(folder + "vuravuz.ini"));

    wizard.SaveIni();
    EXPECT_TRUE(FileExists(folder + "vuravuz.ini"));
}

TEST_F(Wizard, AChangedSettingIsSavedAtOnce) {
    TXAppWizard wizard;
    wizard.AttachIni(&Ini);
    ASSERT_TRUE(wizard.StartApp());
    Ini.Changed();
    EXPECT_TRUE(FileExists(Root.Path() + "vuravuz.ini"));
}

TEST_F(Wizard, ATakenProbeNameIsLeftAloneAndTheNextOneIsUsed) {
    // Someone's own "tmp.tmp" must survive the write test.
    WriteFile(Root.File("tmp.tmp"), "keep");
    TXAppWizard wizard;
    ASSERT_TRUE(wizard.OpenDataFolder());
    EXPECT_EQ(ReadFile(Root.File("tmp.tmp")), "keep");
    EXPECT_FALSE(FileExists(Root.File("tmp1.tmp")));
}

TEST_F(Wizard, EventsComeInStartOrderAndLoadDataOnlyFromTheLoop) {
    TEventLog log;
    TXAppWizard wizard;
    wizard.OnStartApp = MethodOf<&TEventLog::StartApp>(&log);
    wizard.OnInitApp = MethodOf<&TEventLog::InitApp>(&log);
    wizard.OnLoadIni = MethodOf<&TEventLog::LoadIni>(&log);
    wizard.OnLoadData = MethodOf<&TEventLog::LoadData>(&log);
    wizard.AttachIni(&Ini);
    ASSERT_TRUE(wizard.StartApp());
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"start", "init", "loadini"}));
    ASSERT_TRUE(RunUntil([&] { return log.Lines.size() == 4; }));
    EXPECT_EQ(log.Lines.back(), "loaddata");
}

TEST_F(Wizard, ASettingsFileWithLanguageZeroKeepsEnglish) {
    Ini.SetLgID(0);
    ASSERT_TRUE(Ini.SaveToFile(Root.Path() + "vuravuz.ini", false));
    Ini.SetLgID(7);
    TXAppWizard wizard;
    wizard.AttachIni(&Ini);
    ASSERT_TRUE(wizard.StartApp());
    EXPECT_FALSE(wizard.FirstRun());
    EXPECT_EQ(Ini.LgID(), 0u);
    EXPECT_EQ(wizard.LgID(), 9u);
}

TEST_F(Wizard, TheDemoArgumentInAnyCaseUsesTheDemoFolder) {
    TXTVParams params({"prog", "/DeMo"});
    params.Initialize();
    SetWizardParamsForTests(&params);
    TXAppWizard wizard;
    wizard.DataExt = "App";
    wizard.AttachIni(&Ini);
    ASSERT_TRUE(wizard.StartApp());
    EXPECT_TRUE(DemoModeFlag());
    EXPECT_EQ(TVApp()->DataFolder(), Root.Path() + "demo/App/");
    SetWizardParamsForTests(nullptr);
}

TEST_F(Wizard, AFolderThatCannotBeMadeFailsTheStart) {
    WriteFile(Root.File("blocker"), "x");
    SetDataRoot(Root.Path() + "blocker/");
    TEventLog log;
    TXAppWizard wizard;
    wizard.OnLoadIni = MethodOf<&TEventLog::LoadIni>(&log);
    wizard.AttachIni(&Ini);
    EXPECT_FALSE(wizard.StartApp());
    EXPECT_EQ(TVApp()->DataFolder(), "");
    EXPECT_TRUE(log.Lines.empty());
}

TEST_F(Wizard, TheRegistryKeepsTheFolderAndTheLanguageOnlyWithAKey) {
    TXAppWizard wizard;
    wizard.AttachIni(&Ini);
    ASSERT_TRUE(wizard.StartApp());
    wizard.SaveIni();
    TRegistry reg;
    EXPECT_FALSE(reg.KeyExists("Software\\"));

    wizard.RegKey = "Tavrin\\Test";
    ASSERT_TRUE(wizard.OpenDataFolder());
    wizard.SaveIni();
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Tavrin\\Test"));
    EXPECT_EQ(reg.ReadString("DataFolder"), Root.Path());
    EXPECT_EQ(reg.ReadInteger("LgID"), GetLanguageID());
}

} // namespace
