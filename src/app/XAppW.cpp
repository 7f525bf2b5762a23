#include "XAppW.h"

#include "XAppW.LgFiler.h"

#include "Platform.Files.h"
#include "Platform.StringList.h"
#include "XCore.Engine.Aspects.h"
#include "XCore.Filer.h"
#include "XCore.Registry.h"
#include "XNimbra.App.h"
#include "XNimbra.Lg.h"
#include "XNimbra.System.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>

namespace {

TXAppWizard* GWizard = nullptr;
std::string GDataRoot;
bool GCardMode = false;
bool GDemoMode = false;
TXTVParams* GTestParams = nullptr;

constexpr const char* RegLgID = "LgID";
constexpr const char* RegDataFolder = "DataFolder";

std::string RegPath(const std::string& regKey) {
    return "Software\\" + regKey;
}

// 0 when the key or value is missing or unreadable.
int32_t ReadRegInteger(const std::string& regKey, const char* name) {
    if (regKey.empty())
        return 0;
    try {
        TXRegistry reg;
        return reg.OpenKeyReadOnly(RegPath(regKey)) ? reg.ReadIntegerDef(name, 0) : 0;
    } catch (...) {
        return 0;
    }
}

std::string ReadRegString(const std::string& regKey, const char* name) {
    if (regKey.empty())
        return {};
    try {
        TXRegistry reg;
        return reg.OpenKeyReadOnly(RegPath(regKey)) ? reg.ReadStringDef(name, {}) : std::string();
    } catch (...) {
        return {};
    }
}

template <class W> void WriteReg(const std::string& regKey, W write) {
    if (regKey.empty())
        return;
    try {
        TXRegistry reg;
        if (reg.OpenKey(RegPath(regKey), true))
            write(reg);
    } catch (...) {
        // A registry that cannot be written only costs the remembered value.
    }
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

TXAppWizard* AppWizard() noexcept {
    return GWizard;
}
const std::string& DataRoot() {
    return GDataRoot;
}
void SetWizardParamsForTests(TXTVParams* params) noexcept {
    GTestParams = params;
}
void SetDataRoot(const std::string& root) {
    GDataRoot = root;
}
bool CardModeFlag() noexcept {
    return GCardMode;
}
bool DemoModeFlag() noexcept {
    return GDemoMode;
}

const TUnit XAppWUnit{"XAppW", [] {}, [] { GDataRoot.clear(); }};

TXAppWizard::TXAppWizard(TComponent* owner)
    : TXMsgWindow(owner), FLanguages(std::make_unique<TXLgHeaderList>()) {
    GWizard = this;
}

TXAppWizard::~TXAppWizard() {
    // The delayed OnLoadData must not reach a wizard that is gone.
    if (FLoadTimer != 0)
        XEngine::CancelTimer(FLoadTimer);
    AttachIni(nullptr);
    if (GWizard == this)
        GWizard = nullptr;
}

void TXAppWizard::SetFolderDlg(TComponent* dialog) {
    if (dialog == FFolderDlg)
        return;
    if (FFolderDlg)
        FFolderDlg->RemoveFreeNotification(this);
    FFolderDlg = dialog;
    if (FFolderDlg)
        FFolderDlg->FreeNotification(this);
}

void TXAppWizard::Notification(TComponent* component, TOperation operation) {
    TXMsgWindow::Notification(component, operation);
    if (operation == TOperation::opRemove && component == FFolderDlg)
        FFolderDlg = nullptr;
}

void TXAppWizard::AttachIni(TXIni* ini) {
    const auto handler = MethodOf<&TXAppWizard::IniChanged>(this);
    if (FIni)
        FIni->GetObservable()->Detach(ClassOf<TXChangedAspect>(), handler);
    FIni = ini;
    if (FIni)
        FIni->GetObservable()->Attach(ClassOf<TXChangedAspect>(), handler);
}

void TXAppWizard::IniChanged(IXNotification* /*notification*/) {
    SaveIni();
}

void TXAppWizard::LoadData() {
    Fire(OnLoadData);
}

void TXAppWizard::LoadDataLater(TObject* /*sender*/) {
    FLoadTimer = 0;
    LoadData();
}

bool TXAppWizard::InitApp() {
    Fire(OnInitApp);
    return true;
}

bool TXAppWizard::StartApp() {
    Fire(OnStartApp);
    return Prepare();
}

bool TXAppWizard::Prepare() {
    if (!InitApp() || !OpenDataFolder())
        return false;
    LoadIni();
    LoadLanguage();
    if (FLoadTimer != 0)
        XEngine::CancelTimer(FLoadTimer);
    FLoadTimer = XEngine::RunLater(100, MethodOf<&TXAppWizard::LoadDataLater>(this));
    return true;
}

std::string TXAppWizard::ResolveDataFolder() {
    std::string folder = CandidateDataFolder();
    // Only an absolute folder is one: an empty data root would otherwise
    // make "/" the data folder, and demonstration mode a folder relative to
    // wherever the program was started.
    if (folder.empty() || folder.front() != '/')
        return {};
    return folder;
}

std::string TXAppWizard::CandidateDataFolder() {
    if (IsCardMode())
        return IncludeTrailingPathDelimiter(TVApp()->AppFolder() + DataExt);
    if (IsDemoMode()) {
        if (GDataRoot.empty())
            return {};
        return IncludeTrailingPathDelimiter(IncludeTrailingPathDelimiter(GDataRoot + "demo") +
                                            DataExt);
    }
    std::string folder = ReadRegString(RegKey, RegDataFolder);
    if (folder.empty()) {
        if (GDataRoot.empty())
            return {};
        folder = IncludeTrailingPathDelimiter(IncludeTrailingPathDelimiter(GDataRoot) + DataExt);
        WriteReg(RegKey, [&](TXRegistry& reg) { reg.WriteString(RegDataFolder, folder); });
    }
    return folder;
}

bool TXAppWizard::FolderIsWritable(const std::string& folder) {
    // Made new under a free name, never through a link planted at it.
    std::string probe;
    if (!CreateUniqueTempFile(folder + "tmp.tmp", probe))
        return false;
    return DeleteFile(probe);
}

bool TXAppWizard::OpenDataFolder() {
    TVApp()->SetDataFolder({});
    std::string folder;
    try {
        folder = ResolveDataFolder();
        if (folder.empty()) {
            IniProblem(TXIniProblem::NoDataFolder, folder);
            return false;
        }
        (void)ForceDirectories(folder); // a failure shows in the write test
        if (FolderIsWritable(folder))
            FReadOnly = false;
        else if (AllowReadOnly && DirectoryExists(folder))
            FReadOnly = true;
        else {
            IniProblem(TXIniProblem::NoDataFolder, folder);
            return false;
        }
        TVApp()->SetDataFolder(folder);
        return true;
    } catch (...) {
        TVApp()->SetDataFolder({});
        IniProblem(TXIniProblem::NoDataFolder, folder);
        return false;
    }
}

void TXAppWizard::IniProblem(TXIniProblem problem, const std::string& path) {
    FIniProblem = problem;
    FIniProblemPath = path;
    Fire(OnIniProblem);
}

void TXAppWizard::LoadIni() {
    FKeptCorruptFile.clear();
    if (FIni && !FIni->FileName().empty()) {
        FIni->SetDefaults();
        const int32_t regLgID = ReadRegInteger(RegKey, RegLgID);
        if (regLgID != 0)
            FIni->SetLgID(static_cast<uint32_t>(regLgID));
        const std::string fileName = ExpandPath(FIni->FileName());
        if (!FileExists(fileName)) {
            FFirstRun = true;
        } else if (!FIni->LoadFromFile(fileName)) {
            // A file that cannot be read keeps the defaults, and is kept
            // aside before they are saved over it.
            FIni->SetDefaults();
            if (regLgID != 0)
                FIni->SetLgID(static_cast<uint32_t>(regLgID));
            KeepUnreadableSettings(fileName);
            IniProblem(TXIniProblem::Unreadable, fileName);
        }
        if (FIni->LgID() != 0)
            FLgID = FIni->LgID();
    } else if (IsDemoMode()) {
        FFirstRun = true;
    }
    Fire(OnLoadIni);
}

void TXAppWizard::KeepUnreadableSettings(const std::string& fileName) {
    // The defaults go on from here, and the next save writes them over the
    // file: what it held is kept aside first, for the user (or a support
    // person) to look at. An older copy of the same name gives way.
    const std::string kept = fileName + SCorruptSuffix;
    (void)DeleteFile(kept);
    if (RenameFile(fileName, kept))
        FKeptCorruptFile = kept;
}

void TXAppWizard::SaveIni() {
    const int32_t lgID = GetLanguageID();
    if (!IsDemoMode())
        WriteReg(RegKey, [&](TXRegistry& reg) { reg.WriteInteger(RegLgID, lgID); });
    Fire(OnSaveIni);
    if (FIni && !FIni->FileName().empty()) {
        FIni->SetLgID(static_cast<uint32_t>(lgID));
        const std::string fileName = ExpandPath(FIni->FileName());
        // Without a data folder "<data>" expands to nothing; a bare name would
        // land in whatever folder the program was started from and replace a
        // file of that name there.
        if (fileName.empty() || fileName.front() != '/') {
            IniProblem(TXIniProblem::NoDataFolder, fileName);
            return;
        }
        if (!FIni->SaveToFile(fileName, FCompress))
            IniProblem(TXIniProblem::Unsaved, fileName);
    }
}

void TXAppWizard::SaveAll() {
    Fire(OnSaveData);
    SaveIni();
    if (IsCardMode() || IsDemoMode())
        return;
    const std::string folder = TVApp()->DataFolder();
    WriteReg(RegKey, [&](TXRegistry& reg) { reg.WriteString(RegDataFolder, folder); });
}

void TXAppWizard::LoadLanguage() {
    const int32_t index = FLanguages->IndexOfLgID(FLgID);
    (void)SelectLanguage(index >= 0 ? index : 0);
}

namespace {

// Reads project from the header's built-in stream, else from its file.
bool ReadLanguageProject(TXLgProject& project, const TXLgHeader& header) {
    if (TStream* builtIn = header.BuiltInStream()) {
        builtIn->SetPosition(0);
        return LoadObjectFromStream(*builtIn, XFilerClassOf<TXLgFiler>(), &project);
    }
    return !header.FileName().empty() &&
           LoadObjectFromFile(header.FileName(), XFilerClassOf<TXLgFiler>(), &project);
}

} // namespace

bool TXAppWizard::SelectLanguage(int index) {
    if (index < 0 || index >= static_cast<int>(FLanguageIndex.size()))
        return false;
    bool read = false;
    int selected = index;
    BeginLanguageChange();
    try {
        std::unique_ptr<TXLgProject> project(XCreate<TXLgProject>());
        project->SetAppID(FLgAppID);
        project->SetAppVer(FLgAppVersion);
        read = ReadLanguageProject(*project, *FLanguageIndex[index]);
        if (!read) {
            project->Words()->Clear();
            project->Items()->Clear();
            const auto builtIn =
                std::find_if(FLanguageIndex.begin(), FLanguageIndex.end(),
                             [](const TXLgHeader* header) { return header->BuiltInStream(); });
            if (builtIn != FLanguageIndex.end()) {
                selected = static_cast<int>(builtIn - FLanguageIndex.begin());
                read = ReadLanguageProject(*project, **builtIn);
            }
        }
        // Emptying the engine when no language could be read would leave
        // the program without any text: it keeps the language it had.
        if (read && Lg() != nullptr) {
            Lg()->Clear();
            for (int i = 0; i < project->Items()->Count(); ++i) {
                TXBI* item = project->Items()->Items(i);
                (void)Lg()->AddItem(item->Data()->DataClass(), *item->Data()->DataStream(),
                                    item->GetDisplayName());
                item->Data()->Clear();
            }
            Lg()->LoadWords(*project->Words(), true);
            // The language's own identifier, known once its words are in.
            FLgID = static_cast<uint32_t>(Lg()->GetLanguageID());
            Fire(OnLanguageChanged);
        }
    } catch (...) {
        // A language that cannot be read leaves the program as it was.
    }
    EndLanguageChange(true);
    try {
        for (IXLanguageDisplay* display : FLanguageDisplays)
            display->SetLanguageIndex(selected);
    } catch (...) {
        // One display failing ends the round; the language is chosen.
    }
    return read;
}

bool TXAppWizard::IsCardMode() {
    GCardMode = false;
    try {
        const std::string card = TVApp()->AppFolder() + "card.ini";
        if (FileExists(card)) {
            TStringList lines;
            std::ifstream in(card, std::ios::binary);
            lines.SetText(std::string(std::istreambuf_iterator<char>(in), {}));
            const std::string value = Trim(lines.Values("CardMode"));
            int number = 0;
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), number);
            GCardMode = error == std::errc() && end == value.data() + value.size() && number > 0;
        }
    } catch (...) {
        GCardMode = false;
    }
    return GCardMode;
}

bool TXAppWizard::IsDemoMode() {
    const TXTVParams* params = GTestParams ? GTestParams : TVParams();
    GDemoMode = params != nullptr && params->HasParam("/demo");
    return GDemoMode;
}
