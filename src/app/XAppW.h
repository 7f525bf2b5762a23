#pragma once
// TXAppWizard: the application's start-up and persistence sequence. It
// decides where the data folder is (beside the program in card mode, under
// DataRoot + "demo/" in demonstration mode, otherwise the registry's value or
// DataRoot + DataExt), checks that the folder can be written, loads the
// attached settings component from it, and saves the settings again on
// every change. As a message window it re-publishes the application's
// events.
//
// Ownership: a component, freed by its owner. The settings component (Ini)
// is not owned; it must outlive the wizard or be detached first. There is at
// most one wizard per process: the constructor registers it (AppWizard())
// and the destructor clears the reference. Main thread only.
//
// Folders are kept with a trailing '/'. Registry values "LgID" and
// "DataFolder" live under "Software\\" + RegKey and are touched only when
// RegKey is not empty; registry errors are swallowed.

#include "Platform.Methods.h"
#include "Platform.Units.h"
#include "XCore.Engine.Interfaces.h"
#include "XCore.Ini.h"
#include "XEngine.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TXLgHeader;
class TXLgHeaderList;
class TXTVParams;

// A component that shows the language choice (a menu, a selector control):
// told the index of the language selected.
class IXLanguageDisplay {
public:
    virtual ~IXLanguageDisplay() = default;
    virtual void SetLanguageIndex(int index) = 0;
};

// The suffix of a kept unreadable settings file.
inline constexpr const char* SCorruptSuffix = ".corrupt";

// What went wrong with the settings last: no data folder could be opened
// (the settings are neither loaded nor saved), the settings file could not
// be read (the defaults stand; the file was kept aside, see
// KeptCorruptFile), or saving failed.
enum class TXIniProblem : uint8_t { None, NoDataFolder, Unreadable, Unsaved };

class TXAppWizard : public XEngine::TXMsgWindow {
    X_CLASS(TXAppWizard, XEngine::TXMsgWindow)
public:
    explicit TXAppWizard(TComponent* owner = nullptr);
    ~TXAppWizard() override;
    TXAppWizard(const TXAppWizard&) = delete;
    TXAppWizard& operator=(const TXAppWizard&) = delete;

    std::string RegKey;
    std::string DataExt;
    bool AllowReadOnly = false;

    TNotifyEvent OnInitApp;
    TNotifyEvent OnStartApp;
    TNotifyEvent OnLoadIni;
    TNotifyEvent OnSaveIni;
    TNotifyEvent OnLoadData;
    TNotifyEvent OnSaveData;
    TNotifyEvent OnLanguageChanged;
    // Fired each time the settings run into a problem (LastIniProblem says
    // which); the wizard itself tells nobody.
    TNotifyEvent OnIniProblem;

    // A folder dialog kept for the application (not owned); the reference
    // is dropped when that component is destroyed.
    [[nodiscard]] TComponent* FolderDlg() const noexcept { return FFolderDlg; }
    void SetFolderDlg(TComponent* dialog);

    [[nodiscard]] TXIni* Ini() const noexcept { return FIni; }
    [[nodiscard]] bool Compress() const noexcept { return FCompress; }
    [[nodiscard]] bool FirstRun() const noexcept { return FFirstRun; }
    // Where LoadIni kept a settings file that could not be read (its name
    // followed by ".corrupt"; an older copy of that name gives way) before
    // the defaults went on; empty when it kept none. The application may tell
    // the user.
    [[nodiscard]] const std::string& KeptCorruptFile() const noexcept { return FKeptCorruptFile; }
    [[nodiscard]] bool ReadOnly() const noexcept { return FReadOnly; }
    [[nodiscard]] uint32_t LgID() const noexcept { return FLgID; }
    // The last settings problem and the folder or file it concerns.
    [[nodiscard]] TXIniProblem LastIniProblem() const noexcept { return FIniProblem; }
    [[nodiscard]] const std::string& IniProblemPath() const noexcept { return FIniProblemPath; }

    // Fires OnLoadData.
    virtual void LoadData();
    // InitApp, OpenDataFolder, LoadIni, LoadLanguage, then OnLoadData 100 ms
    // later from the message loop. False when a step failed.
    virtual bool Prepare();
    // Fires OnInitApp; true.
    virtual bool InitApp();
    // Fires OnStartApp, then Prepare.
    virtual bool StartApp();
    // Resolves the data folder, creates it and checks that it can be
    // written; sets the application's DataFolder (empty on failure, which
    // is the settings problem NoDataFolder).
    virtual bool OpenDataFolder();
    // Fires OnSaveData, SaveIni, then stores the data folder in the registry
    // (not in card or demonstration mode).
    virtual void SaveAll();

    // Keeps ini (not owned) and saves it on each of its change
    // notifications; nullptr detaches.
    void AttachIni(TXIni* ini);
    // SetDefaults, the registry's language, then the settings file when it
    // exists (FirstRun otherwise). A file that exists but cannot be read is
    // renamed aside (KeptCorruptFile) and the defaults stay.
    void LoadIni();
    // Writes the language to the registry (not in demonstration mode), fires
    // OnSaveIni and saves the settings to their expanded FileName. A name
    // that does not expand to an absolute path (no data folder) is not
    // written at all (the problem NoDataFolder); a failed save is the
    // problem Unsaved, a settings file that cannot be read when loading the
    // problem Unreadable.
    void SaveIni();
    // Selects the language whose header in Languages has LgID (the first
    // one when none has): SelectLanguage of that index. Nothing happens
    // without language headers.
    void LoadLanguage();
    // Reads the language project of LanguageIndex()[index] (its built-in
    // stream, else its file) with the language filer, demanding LgAppID and
    // LgAppVersion; when that fails, the first header with a built-in stream
    // instead. The language engine then gets the project's items and words,
    // LgID becomes the loaded language's identifier, OnLanguageChanged
    // fires, and every registered re-localization runs (also when nothing
    // could be read). When no project could be read at all, the engine
    // keeps the language it had. The language displays are told the index
    // selected. False for an index outside LanguageIndex or when nothing was
    // read.
    bool SelectLanguage(int index);

    // The available language headers (owned), the same headers in the order
    // of the choice (not owned), and the components showing the choice (not
    // owned; remove one before it goes).
    [[nodiscard]] TXLgHeaderList& Languages() noexcept { return *FLanguages; }
    [[nodiscard]] std::vector<TXLgHeader*>& LanguageIndex() noexcept { return FLanguageIndex; }
    [[nodiscard]] std::vector<IXLanguageDisplay*>& LanguageDisplays() noexcept {
        return FLanguageDisplays;
    }
    // The application identity and version that language files must carry.
    [[nodiscard]] uint32_t LgAppID() const noexcept { return FLgAppID; }
    void SetLgAppID(uint32_t value) noexcept { FLgAppID = value; }
    [[nodiscard]] uint32_t LgAppVersion() const noexcept { return FLgAppVersion; }
    void SetLgAppVersion(uint32_t value) noexcept { FLgAppVersion = value; }

    // Both record their answer in a process-wide flag (CardModeFlag,
    // DemoModeFlag).
    [[nodiscard]] static bool IsCardMode();
    [[nodiscard]] static bool IsDemoMode();

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void IniChanged(IXNotification* notification);
    void LoadDataLater(TObject* sender);
    void Fire(const TNotifyEvent& event) {
        if (event)
            event(this);
    }
    // The data folder as the mode and DataRoot make it; empty when that is
    // no absolute folder (no data root), so that no folder is used.
    [[nodiscard]] std::string ResolveDataFolder();
    [[nodiscard]] std::string CandidateDataFolder();
    void KeepUnreadableSettings(const std::string& fileName);
    void IniProblem(TXIniProblem problem, const std::string& path);
    [[nodiscard]] static bool FolderIsWritable(const std::string& folder);

    TXIni* FIni = nullptr;
    TComponent* FFolderDlg = nullptr;
    bool FCompress = true;
    bool FFirstRun = false;
    std::string FKeptCorruptFile;
    bool FReadOnly = false;
    uint32_t FLgID = 9;
    uint32_t FLgAppID = 0;
    uint32_t FLgAppVersion = 0;
    std::unique_ptr<TXLgHeaderList> FLanguages;
    std::vector<TXLgHeader*> FLanguageIndex;
    std::vector<IXLanguageDisplay*> FLanguageDisplays;
    TOneShotId FLoadTimer = 0;
    TXIniProblem FIniProblem = TXIniProblem::None;
    std::string FIniProblemPath;
};

// The process's wizard; nullptr when there is none.
[[nodiscard]] TXAppWizard* AppWizard() noexcept;

// The root under which data folders are made; the application sets it
// before starting the wizard.
[[nodiscard]] const std::string& DataRoot();
void SetDataRoot(const std::string& root);

// The answers of the last IsCardMode / IsDemoMode.
[[nodiscard]] bool CardModeFlag() noexcept;
[[nodiscard]] bool DemoModeFlag() noexcept;

// Tests give the wizard their own argument list (nullptr: the process's,
// TVParams()); not owned.
void SetWizardParamsForTests(TXTVParams* params) noexcept;

// Clears DataRoot when finalized.
extern const TUnit XAppWUnit;
