// Language projects: the language filer's files and the wizard's choice of a
// language among its headers.

#include "../locale/LgTestSupport.h"
#include "AppTestSupport.h"
#include "Platform.Application.h"
#include "Platform.ClassRegistry.h"
#include "XAppW.LgFiler.h"
#include "XAppW.h"
#include "XCore.App.h"
#include "XCore.Engine.Worker.h"
#include "XCore.Errors.h"
#include "XCore.Locale.h"
#include "XNimbra.App.h"
#include "XNimbra.Lg.h"
#include "XNimbra.System.h"

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t GermanID = 1031;
// The wizard's identity: a file saved with another application id or version is refused.
constexpr uint32_t AppID = 7;
constexpr uint32_t AppVersion = 2;

// Counts re-localizations, language changes and what displays were told.
class TLanguageLog : public TObject, public IXLanguageDisplay {
    X_CLASS(TLanguageLog, TObject)
public:
    // Counts calls from the localizer registered in SetUp, which marks each re-localization.
    void Localize() { ++Localized; }
    void Changed(TObject*) { ++Changes; }
    // Records each index the wizard reports to its language displays, in order.
    void SetLanguageIndex(int index) override { Shown.push_back(index); }
    int Localized = 0;
    int Changes = 0;
    std::vector<int> Shown;
};

// A German project for application id/version, with one binary item.
std::unique_ptr<TXLgProject> GermanProject(uint32_t appID, uint32_t appVersion) {
    std::unique_ptr<TXLgProject> project(XCreate<TXLgProject>());
    project->SetName("Deutsch");
    project->SetLgID(GermanID);
    project->SetAppID(appID);
    project->SetAppVer(appVersion);
    // Word 1 holds the language id as text; the tests read word 0x80000102 back through GetText.
    const std::string words = WordLine(1, std::to_string(GermanID)) + WordLine(2, "de") +
                              WordLine(0x80000102, "Schließen");
    TBytesStream source("\xEF\xBB\xBF" + words);
    project->Words()->CopyFrom(source, 0);
    TXBI* item = project->Items()->Add();
    item->SetDisplayName("Flag");
    TBytesStream picture("PNG bytes");
    (void)item->Data()->LoadFromStreamAs(".png", picture);
    return project;
}

// Writes the project with the language filer into fileName.
bool SaveProject(TXLgProject& project, const std::string& fileName) {
    TXLgFiler filer;
    // Whole mode writes the complete project; TheHeaderModeReadsTheHeaderAlone reads it back in
    // header mode.
    filer.Prepare(&project, XFilerModeWhole, {});
    return filer.SaveToFile(fileName);
}

class Language : public TAppEnvironment {
protected:
    void SetUp() override {
        TAppEnvironment::SetUp();
        Units = std::make_unique<TUnitSequence>(std::initializer_list<std::vector<TUnit>>{
            {PlatformApplicationUnit, PlatformClassRegistryUnit, XCoreErrorsUnit,
             XCoreEngineWorkerUnit, XCoreAppUnit, XCoreLocaleUnit, XNimbraLgUnit, XNimbraSystemUnit,
             XNimbraAppUnit, XNimbraAppParamsUnit, XAppWUnit}});
        Wizard = std::make_unique<TXAppWizard>();
        Wizard->SetLgAppID(AppID);
        Wizard->SetLgAppVersion(AppVersion);
        Wizard->OnLanguageChanged = MethodOf<&TLanguageLog::Changed>(&Log);
        Wizard->LanguageDisplays().push_back(&Log);
        // The starting words set language id 9 and "Close", which the tests expect whenever no
        // project is taken.
        Lg()->LoadWords(*std::make_unique<TBytesStream>("\xEF\xBB\xBF" + WordLine(1, "9") +
                                                        WordLine(0x80000102, "Close"))
                             .get(),
                        true);
        // The count is zeroed right after registration, so only re-localizations inside a test
        // body are counted.
        RegisterLocalizer(MethodOf<&TLanguageLog::Localize>(&Log));
        Log.Localized = 0;
    }
    void TearDown() override {
        // Unregistered before the wizard and units go, so no call reaches a log the test is done
        // with.
        UnregisterLocalizer(MethodOf<&TLanguageLog::Localize>(&Log));
        Wizard.reset();
        Units.reset();
        TAppEnvironment::TearDown();
    }
    // A header naming a file (owned by the wizard's list, shown in its order).
    TXLgHeader* AddFileHeader(const std::string& fileName, uint32_t lgID) {
        TXLgHeader* header = Wizard->Languages().AddNew();
        header->SetFileName(fileName);
        header->SetLgID(lgID);
        // SelectLanguage indices and the reported display indices follow this index list, in
        // insertion order.
        Wizard->LanguageIndex().push_back(header);
        return header;
    }

    std::unique_ptr<TUnitSequence> Units;
    std::unique_ptr<TXAppWizard> Wizard;
    TLanguageLog Log;
    TTempDir Files;
};

TEST_F(Language, WithoutHeadersNothingChanges) {
    Wizard->LoadLanguage();
    EXPECT_FALSE(Wizard->SelectLanguage(0));
    // Without headers no language change is begun, so nothing is re-localized or reported.
    EXPECT_EQ(Log.Localized, 0); // no language change was begun
    EXPECT_EQ(Log.Changes, 0);
    EXPECT_TRUE(Log.Shown.empty());
    EXPECT_EQ(GetText(0x80000102), "Close");
}

TEST_F(Language, AProjectFileBecomesTheLanguage) {
    const std::string file = Files.File("de.lng");
    ASSERT_TRUE(SaveProject(*GermanProject(AppID, AppVersion), file));
    AddFileHeader(Files.File("en.lng"), 9); // no such file: not chosen
    AddFileHeader(file, GermanID);
    // Index 1 is the German file; index 0 names a missing file.
    EXPECT_TRUE(Wizard->SelectLanguage(1));
    EXPECT_EQ(GetText(0x80000102), "Schließen");
    EXPECT_EQ(Wizard->LgID(), GermanID);
    EXPECT_EQ(Log.Changes, 1);
    EXPECT_EQ(Log.Localized, 1);
    EXPECT_EQ(Log.Shown, std::vector<int>{1});
    // The project's binary item is loaded with the words.
    ASSERT_EQ(Lg()->Items()->Count(), 1);
    EXPECT_EQ(Lg()->Items()->Items(0)->GetDisplayName(), "Flag");
    EXPECT_EQ(Lg()->Items()->Items(0)->Data()->DataClass(), ".png");
}

// A file written for another application (or version) is refused by the
// filer's identity; the built-in language is read in its place.
TEST_F(Language, AnotherApplicationsFileFallsBackToTheBuiltInLanguage) {
    const std::string foreign = Files.File("foreign.lng");
    ASSERT_TRUE(SaveProject(*GermanProject(AppID + 1, AppVersion), foreign));
    TMemoryStream builtIn;
    {
        const std::string own = Files.File("own.lng");
        auto project = GermanProject(AppID, AppVersion);
        ASSERT_TRUE(SaveProject(*project, own));
        TFileStream file(own, fmOpenRead);
        // The bytes of a correctly identified file serve as the built-in stream.
        builtIn.CopyFrom(file, 0);
    }
    AddFileHeader(foreign, GermanID);
    TXLgHeader* builtInHeader = AddFileHeader({}, 9);
    builtInHeader->SetBuiltInStream(&builtIn);
    builtIn.SetPosition(builtIn.Size()); // the reader rewinds it

    // Index 0 holds a file for another application, so the built-in header at index 1 is taken.
    EXPECT_TRUE(Wizard->SelectLanguage(0));
    EXPECT_EQ(GetText(0x80000102), "Schließen");
    EXPECT_EQ(Log.Shown, std::vector<int>{1}); // the built-in one was chosen
}

// The wizard's language (9) has no header here: the first one is chosen.
TEST_F(Language, LoadLanguageFallsBackToTheFirstHeader) {
    const std::string file = Files.File("de.lng");
    ASSERT_TRUE(SaveProject(*GermanProject(AppID, AppVersion), file));
    AddFileHeader(file, GermanID);
    // No header has language id 9, so index 0 is reported and German becomes current.
    Wizard->LoadLanguage();
    EXPECT_EQ(Wizard->LgID(), GermanID);
    EXPECT_EQ(Log.Shown, std::vector<int>{0});
}

TEST_F(Language, NothingReadableKeepsTheLanguageItHad) {
    WriteFile(Files.File("broken.lng"), "not a record stream");
    AddFileHeader(Files.File("broken.lng"), GermanID);

    // The file is no record stream: the words and id 9 stay, yet index 0 is reported and one
    // re-localization still runs.
    EXPECT_FALSE(Wizard->SelectLanguage(0));
    EXPECT_EQ(GetText(0x80000102), "Close");
    EXPECT_EQ(Wizard->LgID(), 9U);
    EXPECT_EQ(Log.Changes, 0);
    EXPECT_EQ(Log.Localized, 1); // the change ends with a re-localization all the same
    EXPECT_EQ(Log.Shown, std::vector<int>{0});
    // Index 5 is beyond the single header and fails.
    EXPECT_FALSE(Wizard->SelectLanguage(5));
}

TEST_F(Language, TheHeaderModeReadsTheHeaderAlone) {
    const std::string file = Files.File("de.lng");
    ASSERT_TRUE(SaveProject(*GermanProject(AppID, AppVersion), file));
    std::unique_ptr<TXLgProject> read(XCreate<TXLgProject>());
    // The reading project carries the same identity, so the filer's identity check accepts the
    // file.
    read->SetAppID(AppID);
    read->SetAppVer(AppVersion);
    ASSERT_TRUE(LoadObjectFromFile(file, XFilerClassOf<TXLgFiler>(), read.get(), false, nullptr, {},
                                   XFilerModeHeader));
    EXPECT_EQ(read->Name(), "Deutsch");
    EXPECT_EQ(read->LgID(), GermanID);
    // Header mode takes name and id but no words and no items.
    EXPECT_EQ(read->Words()->Size(), 0);
    EXPECT_EQ(read->Items()->Count(), 0);
}

} // namespace
