// The application wizard: where the data folder goes, how it is checked,
// the order of the start events and how the settings are loaded and saved.

#include "AppTestSupport.h"
#include "EventLoopSupport.h"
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
#include <filesystem>
#include <unistd.h>

namespace {

// Records, in call order, which wizard event handler ran; each handler ignores its sender.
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
        // The units start in this list order when the sequence is made and finish when Units is
        // reset.
        Units = std::make_unique<TUnitSequence>(std::initializer_list<std::vector<TUnit>>{
            {PlatformApplicationUnit, PlatformClassRegistryUnit, XCoreErrorsUnit,
             XCoreEngineWorkerUnit, XCoreAppUnit, XCoreLocaleUnit, XNimbraLgUnit, XNimbraSystemUnit,
             XNimbraAppUnit, XNimbraAppParamsUnit, XAppWUnit}});
        // Set after the units start, so each test's data folder comes from its own temporary Root.
        SetDataRoot(Root.Path());
        // <data> stands for the data folder, so the settings file lands wherever the wizard puts
        // that folder.
        Ini.SetFileName("<data>vuravuz.ini");
    }
    void TearDown() override {
        // Units finish while Root and Ini still exist, since members are destroyed only after
        // TearDown returns.
        Units.reset();
        TAppEnvironment::TearDown();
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

    // The data folder is the data root, DataExt and a slash.
    const std::string folder = Root.Path() + "App/";
    EXPECT_EQ(TVApp()->DataFolder(), folder);
    EXPECT_TRUE(DirectoryExists(folder));
    // The write probe is removed once the folder proves writable, and the settings file waits for
    // SaveIni.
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
    // With no DataExt the folder is Root itself, and marking the settings changed writes them at
    // once.
    Ini.Changed();
    EXPECT_TRUE(FileExists(Root.Path() + "vuravuz.ini"));
}

TEST_F(Wizard, ATakenProbeNameIsLeftAloneAndTheNextOneIsUsed) {
    // Someone's own "tmp.tmp" must survive the write test.
    WriteFile(Root.File("tmp.tmp"), "keep");
    TXAppWizard wizard;
    ASSERT_TRUE(wizard.OpenDataFolder());
    EXPECT_EQ(ReadFile(Root.File("tmp.tmp")), "keep");
    // The taken name is skipped, and the next probe, tmp1.tmp, is removed after use.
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
    // The first three events fire inside StartApp; loaddata comes only when the event loop runs,
    // which RunUntil does until it arrives.
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"start", "init", "loadini"}));
    ASSERT_TRUE(RunUntil([&] { return log.Lines.size() == 4; }));
    EXPECT_EQ(log.Lines.back(), "loaddata");
}

TEST_F(Wizard, ASettingsFileWithLanguageZeroKeepsEnglish) {
    // The file on disk holds language 0 while memory holds 7; loading brings back 0, and 0 leaves
    // the wizard on its default 9.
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
    // The argument matches in any case, and demonstration data goes under Root + "demo/" followed
    // by DataExt.
    TXTVParams params({"prog", "/DeMo"});
    params.Initialize();
    SetWizardParamsForTests(&params);
    TXAppWizard wizard;
    wizard.DataExt = "App";
    wizard.AttachIni(&Ini);
    ASSERT_TRUE(wizard.StartApp());
    EXPECT_TRUE(DemoModeFlag());
    EXPECT_EQ(TVApp()->DataFolder(), Root.Path() + "demo/App/");
    // Clears the parameters so later tests run in normal mode.
    SetWizardParamsForTests(nullptr);
}

TEST_F(Wizard, AFolderThatCannotBeMadeFailsTheStart) {
    // A file named blocker stands where a folder is needed, so the folder cannot be made, the
    // start fails before OnLoadIni and no data folder is set.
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
    // Without RegKey nothing is written under Software.
    EXPECT_FALSE(reg.KeyExists("Software\\"));

    wizard.RegKey = "Tavrin\\Test";
    ASSERT_TRUE(wizard.OpenDataFolder());
    wizard.SaveIni();
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Tavrin\\Test"));
    EXPECT_EQ(reg.ReadString("DataFolder"), Root.Path());
    EXPECT_EQ(reg.ReadInteger("LgID"), GetLanguageID());
}

TEST_F(Wizard, ARegistryFolderWinsOverTheDataRootWhenThereIsAKey) {
    TTempDir elsewhere;
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\Tavrin\\Test", true));
        reg.WriteString("DataFolder", elsewhere.Path());
    }
    TXAppWizard wizard;
    wizard.DataExt = "App";
    wizard.RegKey = "Tavrin\\Test";
    ASSERT_TRUE(wizard.OpenDataFolder());
    // A folder stored under the key is used as it is, without DataExt, and the root's App folder
    // is never made.
    EXPECT_EQ(TVApp()->DataFolder(), elsewhere.Path());
    EXPECT_FALSE(DirectoryExists(Root.Path() + "App/"));
}

TEST_F(Wizard, TheRegistryLanguageIsUsedUnlessTheSettingsFileHasOne) {
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\Tavrin\\Test", true));
        // A registry language is taken on a first run and copied into the settings; once the
        // settings file holds its own language, 5 here, that one wins.
        reg.WriteInteger("LgID", 7);
    }
    {
        TXAppWizard wizard;
        wizard.RegKey = "Tavrin\\Test";
        wizard.AttachIni(&Ini);
        ASSERT_TRUE(wizard.StartApp());
        EXPECT_TRUE(wizard.FirstRun());
        EXPECT_EQ(Ini.LgID(), 7u);
        EXPECT_EQ(wizard.LgID(), 7u);
    }
    Ini.SetLgID(5);
    ASSERT_TRUE(Ini.SaveToFile(Root.Path() + "vuravuz.ini", false));
    TXAppWizard wizard;
    wizard.RegKey = "Tavrin\\Test";
    wizard.AttachIni(&Ini);
    ASSERT_TRUE(wizard.StartApp());
    EXPECT_EQ(wizard.LgID(), 5u);
}

TEST_F(Wizard, DemoModeWritesNothingToTheRegistry) {
    TXTVParams params({"prog", "/demo"});
    params.Initialize();
    SetWizardParamsForTests(&params);
    {
        TXAppWizard wizard;
        wizard.RegKey = "Tavrin\\Test";
        wizard.AttachIni(&Ini);
        ASSERT_TRUE(wizard.StartApp());
        // In demonstration mode the settings go to Root + "demo/" and the key is never created,
        // even by SaveAll.
        wizard.SaveAll();
        EXPECT_TRUE(FileExists(Root.Path() + "demo/vuravuz.ini"));
    }
    SetWizardParamsForTests(nullptr);
    TRegistry reg;
    EXPECT_FALSE(reg.KeyExists("Software\\Tavrin\\Test"));
}

// A "card.ini" beside the program moves the data there, but only when its
// CardMode value is a whole number above zero.
TEST_F(Wizard, CardModeNeedsAPositiveNumberInCardIni) {
    struct Case {
        const char* Card; // nullptr: no card.ini at all
        bool IsCard;
    };
    // Spaces around the number and a section header are accepted; 0, -1, a word, trailing
    // characters, an empty value or another key keep normal mode.
    const Case cases[] = {
        {"CardMode=1\r\n", true},   {"[Card]\nCardMode= 2 \n", true}, {nullptr, false},
        {"CardMode=0\r\n", false},  {"CardMode=-1\r\n", false},       {"CardMode=yes\r\n", false},
        {"CardMode=1x\r\n", false}, {"CardMode=\r\n", false},         {"Other=1\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Card ? c.Card : "(no card.ini)");
        TTempDir program;
        // Each case gets its own program folder, so a card.ini from an earlier case cannot leak
        // in.
        TVApp()->SetAppFolderForTests(program.Path());
        if (c.Card)
            WriteFile(program.File("card.ini"), c.Card);
        {
            TXAppWizard wizard;
            wizard.DataExt = "App";
            wizard.RegKey = "Tavrin\\Card";
            ASSERT_TRUE(wizard.OpenDataFolder());
            wizard.SaveAll();
            EXPECT_EQ(CardModeFlag(), c.IsCard);
            EXPECT_EQ(TVApp()->DataFolder(),
                      c.IsCard ? program.Path() + "App/" : Root.Path() + "App/");
        }
        // The language is remembered in both modes; the folder never beside
        // the program, where the next start finds it by card.ini anyway.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Tavrin\\Card"));
        EXPECT_TRUE(reg.ValueExists("LgID"));
        EXPECT_EQ(reg.ValueExists("DataFolder"), !c.IsCard);
        if (!c.IsCard) {
            EXPECT_EQ(reg.ReadString("DataFolder"), Root.Path() + "App/");
        }
        reg.CloseKey();
        // The key is deleted so the next case starts without one.
        ASSERT_TRUE(reg.DeleteKey("Software\\Tavrin\\Card"));
    }
}

// A data folder nobody may write to: /proc refuses new files even to root;
// a folder without write permission does so for everyone else.
TEST_F(Wizard, AReadOnlyFolderIsAcceptedOnlyWhenAllowed) {
    TTempDir locked;
    // Read and execute only, so new files are refused there to anyone but root.
    ASSERT_EQ(::chmod(locked.Path().c_str(), 0555), 0);
    std::vector<std::string> folders{"/proc/"};
    // Root ignores the permission bits, so the locked folder is only tried for other users.
    if (::geteuid() != 0)
        folders.push_back(locked.Path());
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        SetDataRoot(folder);
        for (const bool allow : {false, true}) {
            TXAppWizard wizard;
            wizard.AllowReadOnly = allow;
            wizard.AttachIni(&Ini);
            // Refused by default; with AllowReadOnly the start succeeds, reports read-only and
            // keeps the folder.
            EXPECT_EQ(wizard.StartApp(), allow);
            EXPECT_EQ(wizard.ReadOnly(), allow);
            EXPECT_EQ(TVApp()->DataFolder(), allow ? folder : std::string());
        }
    }
    ::chmod(locked.Path().c_str(), 0755);
}

TEST_F(Wizard, AllowReadOnlyStillFailsWhenTheFolderCannotBeMade) {
    WriteFile(Root.File("blocker"), "x");
    SetDataRoot(Root.Path() + "blocker/");
    TXAppWizard wizard;
    wizard.AllowReadOnly = true;
    // AllowReadOnly covers a folder that exists but cannot be written, not one that cannot be
    // made.
    EXPECT_FALSE(wizard.OpenDataFolder());
    EXPECT_FALSE(wizard.ReadOnly());
}

// Without a data folder "<data>vuravuz.ini" would be a bare name in the
// current folder; a file of that name there must stay as it is.
TEST_F(Wizard, AFailedStartNeverSavesIntoTheCurrentFolder) {
    TTempDir current;
    WriteFile(current.File("vuravuz.ini"), "someone's file");
    // Holds the current folder so it can be restored before the file is checked.
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(current.Path().c_str()), 0);
    WriteFile(Root.File("blocker"), "x");
    SetDataRoot(Root.Path() + "blocker/");
    {
        TXAppWizard wizard;
        wizard.AttachIni(&Ini);
        EXPECT_FALSE(wizard.StartApp());
        // Both an explicit save and a change notice are tried after the failed start.
        wizard.SaveIni();
        Ini.Changed();
    }
    ASSERT_EQ(::chdir(previous), 0);
    EXPECT_EQ(ReadFile(current.File("vuravuz.ini")), "someone's file");
}

// Makes a folder the current one while it lives.
class TCurrentFolder {
public:
    explicit TCurrentFolder(const std::string& folder) {
        // Records the current folder before switching to the new one.
        EXPECT_NE(::getcwd(FPrevious, sizeof FPrevious), nullptr);
        EXPECT_EQ(::chdir(folder.c_str()), 0);
    }
    // Not copyable, so only one object returns to the saved folder.
    TCurrentFolder(const TCurrentFolder&) = delete;
    TCurrentFolder& operator=(const TCurrentFolder&) = delete;
    ~TCurrentFolder() { EXPECT_EQ(::chdir(FPrevious), 0); }

private:
    // Zeroed so the destructor has a terminated string even if getcwd failed.
    char FPrevious[4096] = {};
};

// No data root means no data folder: neither "/" (the root followed by the
// empty DataExt) nor, in demonstration mode, a "demo/" folder relative to
// wherever the program was started.
TEST_F(Wizard, AnEmptyDataRootGivesNoDataFolder) {
    for (const bool demo : {false, true}) {
        SCOPED_TRACE(demo ? "demonstration mode" : "normal mode");
        TXTVParams params({"prog", demo ? "/demo" : "--"});
        params.Initialize();
        SetWizardParamsForTests(&params);
        TTempDir current;
        {
            // Scoped so the previous folder is restored before the check that nothing was made
            // inside current.
            const TCurrentFolder inside(current.Path());
            SetDataRoot("");
            TEventLog log;
            TXAppWizard wizard;
            wizard.OnLoadIni = MethodOf<&TEventLog::LoadIni>(&log);
            wizard.AttachIni(&Ini);
            EXPECT_FALSE(wizard.StartApp());
            EXPECT_EQ(TVApp()->DataFolder(), "");
            EXPECT_TRUE(log.Lines.empty());
            wizard.SaveIni();
        }
        // Neither mode made a folder or settings file relative to the current folder.
        EXPECT_TRUE(std::filesystem::is_empty(current.Path()));
        SetWizardParamsForTests(nullptr);
    }
}

// The write test creates its probe new: a link planted at the probe's name
// does not make it create a file where the link points.
TEST_F(Wizard, TheWriteTestFollowsNoLinkAtTheProbeName) {
    TTempDir elsewhere;
    // The link points at a name that does not exist yet, so any file made through it would show up
    // as victim.
    std::filesystem::create_symlink(elsewhere.File("victim"), Root.File("tmp.tmp"));
    TXAppWizard wizard;
    ASSERT_TRUE(wizard.OpenDataFolder());
    EXPECT_FALSE(FileExists(elsewhere.File("victim")));
    // The link stays in place, nothing appears at its target, and no tmp1.tmp is left behind.
    EXPECT_TRUE(std::filesystem::is_symlink(Root.File("tmp.tmp")));
    EXPECT_FALSE(FileExists(Root.File("tmp1.tmp")));
}

// A settings file that cannot be read is kept aside before the defaults
// are saved over it; a readable one, or none, keeps nothing.
TEST_F(Wizard, AnUnreadableSettingsFileIsKeptAsCorrupt) {
    const std::string name = Root.File("vuravuz.ini");
    // Content the settings loader cannot read; the older .corrupt file gets replaced by it.
    WriteFile(name, "\x78\x9C this is no settings file");
    WriteFile(name + ".corrupt", "an older one");
    {
        TXAppWizard wizard;
        wizard.AttachIni(&Ini);
        ASSERT_TRUE(wizard.StartApp());
        // The unreadable file moves to name + ".corrupt", still counts as an earlier start so
        // FirstRun is false, and saving afterwards leaves the kept copy alone.
        EXPECT_EQ(wizard.KeptCorruptFile(), name + ".corrupt");
        EXPECT_FALSE(wizard.FirstRun());
        EXPECT_EQ(ReadFile(name + ".corrupt"), "\x78\x9C this is no settings file");
        EXPECT_FALSE(FileExists(name));
        wizard.SaveIni();
        EXPECT_EQ(ReadFile(name + ".corrupt"), "\x78\x9C this is no settings file");
    }
    TXIni loaded;
    // The settings saved over the moved file load again.
    EXPECT_TRUE(loaded.LoadFromFile(name));

    TXAppWizard again;
    again.AttachIni(&Ini);
    ASSERT_TRUE(again.StartApp());
    // A readable file keeps nothing and leaves the earlier .corrupt copy alone.
    EXPECT_EQ(again.KeptCorruptFile(), "");
    EXPECT_EQ(ReadFile(name + ".corrupt"), "\x78\x9C this is no settings file");
}

TEST_F(Wizard, TheFolderDialogIsForgottenWhenItGoes) {
    TXAppWizard wizard;
    auto* dialog = new TComponent;
    wizard.SetFolderDlg(dialog);
    EXPECT_EQ(wizard.FolderDlg(), dialog);
    delete dialog;
    // Deleting the dialog clears the wizard's pointer to it.
    EXPECT_EQ(wizard.FolderDlg(), nullptr);

    // Owned by the same form, the dialog may also go first at shut-down.
    TComponent form;
    auto* owned = new TComponent(&form);
    // Both belong to form; deleting the dialog first must still clear the wizard's pointer before
    // form deletes the wizard.
    auto* formWizard = new TXAppWizard(&form);
    formWizard->SetFolderDlg(owned);
    delete owned;
    EXPECT_EQ(formWizard->FolderDlg(), nullptr);
}

} // namespace
