/*
 * The main window: it builds its actions, menu, file list and status bar, then hands the list
 * view, progress bars, settings and three callbacks to a TXShredList, to which most commands
 * forward. SetWindows ties in the drop (mini), options and log windows and makes the list anew
 * each time it is called. While the list reports that it is shredding, a sleep inhibitor is held.
 * A close request from the window manager hides this window behind the drop window, and the drop
 * window's own close brings this window back.
 */
#include "Shred.Dlgs.Main.h"

#include "Platform.SleepInhibitor.h"
#include "Platform.StringList.h"
#include "Shred.Classes.h"
#include "Shred.Dlgs.Log.h"
#include "Shred.Dlgs.Mini.h"
#include "Shred.Dlgs.Options.h"
#include "Shred.Ini.h"
#include "XAppW.h"
#include "XCore.App.h"
#include "XCore.Engine.Aspects.h"
#include "XCore.Engine.Notifications.h"
#include "XNimbra.VCL.Indicators.h"
#include "XNimbra.VCL.Lists.h"
#include "XNimbra.VCL.Shell.h"

#include <QAction>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QScopeGuard>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

// ProgressBar is later placed at exactly StatusPanel1Width by StatusBarHeight, so these sizes keep
// it over the first panel.
constexpr int StatusBarHeight = 19;
constexpr int StatusPanel1Width = 160;
constexpr int StatusPanel2Width = 260;

// The application's title, the caption of this window.
std::string ApplicationTitle() {
    // Falls back to the fixed title both when there is no application object and when its title is
    // empty.
    TApplication* application = Application();
    return application && !application->Title.empty() ? application->Title
                                                      : std::string("Tavrin File Shredder");
}

} // namespace

// Order matters: the actions exist before the menu that lists them, and FilesView exists before
// the drop notifier targets it. FormCreate runs last because it places ProgressBar and builds the
// first shred list on FilesView.
TMainFrm::TMainFrm(TComponent* owner) : TXCustomForm(owner) {
    setObjectName("MainFrm");
    setFont(FormDesignFont());
    resize(DesignClientWidth, DesignClientHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    CreateActions();
    CreateMenu();
    layout->setMenuBar(MainMenu1);

    FilesView = new TXListView(this);
    FilesView->setObjectName("FilesView");
    TXShredList::SetUpFilesView(*FilesView);
    // Lets eventFilter see key releases on the list, so Esc there cancels the job.
    FilesView->installEventFilter(this);
    layout->addWidget(FilesView, 1);

    CreateStatusBar();
    layout->addWidget(StatusBar1);

    DropNotifier = new TXShellDropFilesNotifier(this);
    DropNotifier->SetName("DropNotifier");
    // The handler and target are set before the notifier is enabled, so no drop can arrive without
    // somewhere to go.
    DropNotifier->OnDropFiles = MethodOf<&TMainFrm::DropNotifierDropFiles>(this);
    DropNotifier->SetTarget(FilesView);
    DropNotifier->SetEnabled(true);

    AppWizard = new TXAppWizard(this);
    AppWizard->SetName("AppWizard");
    AppWizard->AllowReadOnly = false;
    AppWizard->OnDeactivate = MethodOf<&TMainFrm::AppWizardDeactivate>(this);
    AppWizard->OnTerminate = MethodOf<&TMainFrm::AppWizardTerminate>(this);
    AppWizard->OnIniProblem = MethodOf<&TMainFrm::AppWizardIniProblem>(this);
    AppWizard->OnWMCopyData = MethodOf<&TMainFrm::AppWizardCopyData>(this);

    OnCloseQuery = MethodOf<&TMainFrm::FormCloseQuery>(this);
    FormCreate();
}

// The handler is detached first, so the drop window cannot call MiniClosed on a window that is
// being destroyed.
TMainFrm::~TMainFrm() {
    if (FMini)
        FMini->Observable()->DetachHandler(MethodOf<&TMainFrm::MiniClosed>(this));
    // The list's rows belong to FilesView; the list goes while they exist.
    FShredList.reset();
    if (DropNotifier)
        DropNotifier->SetTarget(nullptr);
}

void TMainFrm::CreateActions() {
    // Each action is owned by the window, runs its member handler when triggered, and is added to
    // the window's actions as well as to any menu.
    const auto make = [this](QAction*& action, const char* name, const char* caption,
                             void (TMainFrm::*handler)()) {
        action = new QAction(QString::fromUtf8(caption), this);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        addAction(action);
    };
    make(actExit, "actExit", "Exit", &TMainFrm::actExitExecute);
    make(actHelp, "actHelp", "Help", &TMainFrm::actHelpExecute);
    make(actAbout, "actAbout", "About", &TMainFrm::actAboutExecute);
    make(actCheckUpdates, "actCheckUpdates", "Check for Updates",
         &TMainFrm::actCheckUpdatesExecute);
    make(actViewLog, "actViewLog", "View Log", &TMainFrm::actViewLogExecute);
    make(actOptions, "actOptions", "Options", &TMainFrm::actOptionsExecute);
    make(actAddFile, "actAddFile", "Add File to List", &TMainFrm::actAddFileExecute);
    make(actRemoveFile, "actRemoveFile", "Remove Selected Files from List",
         &TMainFrm::actRemoveFileExecute);
    make(actClearFiles, "actClearFiles", "Remove All Files from List",
         &TMainFrm::actClearFilesExecute);
    make(actShred, "actShred", "Shred Listed Files", &TMainFrm::actShredExecute);
    make(actCancel, "actCancel", "Cancel", &TMainFrm::actCancelExecute);
    make(actShowMini, "actShowMini", "Minimize", &TMainFrm::actShowMiniExecute);
    make(actHideMini, "actHideMini", "Open", &TMainFrm::actHideMiniExecute);
}

void TMainFrm::CreateMenu() {
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName("MainMenu1");
    // A menu bar of its own in the window, also where the desktop offers a
    // global menu: the window's commands are found where they are drawn.
    MainMenu1->setNativeMenuBar(false);

    QMenu* file = MainMenu1->addMenu(QStringLiteral("File"));
    file->addAction(actAddFile);
    file->addAction(actRemoveFile);
    file->addAction(actClearFiles);
    file->addSeparator();
    file->addAction(actViewLog);
    file->addSeparator();
    file->addAction(actShowMini);
    file->addSeparator();
    file->addAction(actExit);

    // Shred and Options are items on the menu bar itself, not entries inside a menu.
    MainMenu1->addAction(actShred);
    MainMenu1->addAction(actOptions);

    QMenu* about = MainMenu1->addMenu(QStringLiteral("About"));
    about->addAction(actHelp);
    about->addAction(actAbout);
    about->addSeparator();
    about->addAction(actCheckUpdates);
}

void TMainFrm::CreateStatusBar() {
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setFixedHeight(StatusBarHeight);
    StatusBar1->setSizeGripEnabled(true);
    StatusPanel1 = new QLabel(StatusBar1);
    StatusPanel1->setFixedWidth(StatusPanel1Width);
    StatusPanel2 = new QLabel(StatusBar1);
    StatusPanel2->setFixedWidth(StatusPanel2Width);
    StatusBar1->addWidget(StatusPanel1);
    StatusBar1->addWidget(StatusPanel2);
    // The rest of the bar: notices that outlast a job's texts.
    StatusNotice = new QLabel(StatusBar1);
    StatusNotice->setObjectName("StatusNotice");
    StatusBar1->addWidget(StatusNotice, 1);

    // The job's progress covers the first panel.
    ProgressBar = new TXProgressBar(StatusBar1);
    ProgressBar->setObjectName("ProgressBar");
}

// SetWindows(nullptr, ...) builds the first shred list, so commands that dereference FShredList
// work before any windows are handed over.
void TMainFrm::FormCreate() {
    setWindowTitle(QString::fromStdString(ApplicationTitle()));
    ProgressBar->hide();
    ProgressBar->setGeometry(0, 0, StatusPanel1Width, StatusBarHeight);
    SetWindows(nullptr, nullptr, nullptr);
    // Centred for its first show; after that it stays where the user put it.
    CenterOnScreen();
}

// Detaches MiniClosed from the previous drop window before replacing it, so only the current one
// can bring this window back.
void TMainFrm::SetWindows(TShredMiniFrm* mini, TShredOptionsFrm* options, TShredLogFrm* log) {
    if (FMini)
        FMini->Observable()->DetachHandler(MethodOf<&TMainFrm::MiniClosed>(this));
    FMini = mini;
    FOptions = options;
    FLog = log;
    if (FMini)
        FMini->SetMenuActions(actHideMini, actShred, actViewLog, actHelp, actAbout, actExit);

    // The list is made anew for the windows it reports to; it is empty
    // whenever the program hands the windows over (before the first show).
    TXShredListLinks links;
    links.FilesView = FilesView;
    links.ProgressBar = ProgressBar;
    links.MiniProgressBar = FMini ? FMini->ProgressBar() : nullptr;
    links.Settings = ShredIni();
    // Every status text also re-checks the job state, so the sleep inhibitor follows the job
    // without a separate signal.
    links.SetStatusText = [this](const std::string& text) {
        StatusPanel2->setText(QString::fromStdString(text));
        JobStateChanged();
    };
    links.UpdateBinImage = [this](int) { UpdateBinImage(); };
    // Shredded entries reach the log window only while one is set; with none, they are dropped.
    links.AddLogEntry = [this](TXShredStatusObject& entry) {
        if (FLog)
            FLog->AddLogEntry(entry);
    };
    // The old list goes before the new one is built, so two lists never share FilesView's rows at
    // once.
    FShredList.reset();
    FShredList = std::make_unique<TXShredList>(links);
    if (FMini) {
        FMini->Observable()->Attach(ClassOf<TXActionAspect>(),
                                    MethodOf<&TMainFrm::MiniClosed>(this));
        FMini->OnAddPaths = [this](const std::vector<std::string>& paths) { AddPaths(paths); };
        // Reports 0 while no list exists, so the drop window can ask at any time.
        FMini->RowCount = [this] { return FShredList ? FShredList->Count() : 0; };
    }
}

// Relies on FShredList existing, which FormCreate ensures from construction on.
void TMainFrm::AddPaths(const std::vector<std::string>& paths) {
    FShredList->AddPaths(paths);
}

// An empty list changes nothing. Otherwise the paths are added, and the main window is brought
// forward if shown, or opened in place of the drop window.
void TMainFrm::OpenPaths(const std::vector<std::string>& paths) {
    if (paths.empty())
        return;
    AddPaths(paths);
    if (isVisible()) {
        raise();
        activateWindow();
    } else {
        actHideMiniExecute();
    }
}

void TMainFrm::ShowNotice(const std::string& text) {
    StatusNotice->setText(QString::fromStdString(text));
    StatusNotice->setToolTip(StatusNotice->text());
}

// The given inhibitor replaces any one held, and JobStateChanged uses it instead of making its
// own.
void TMainFrm::SetSleepInhibitor(std::unique_ptr<TSleepInhibitor> inhibitor) {
    FSleepInhibitor = std::move(inhibitor);
}

// The inhibitor is made on first need and kept; after that, it is only acquired or released as
// Shredding() changes.
void TMainFrm::JobStateChanged() {
    if (FShredList && FShredList->Shredding()) {
        if (!FSleepInhibitor)
            FSleepInhibitor = std::make_unique<TSleepInhibitor>();
        FSleepInhibitor->Acquire(ApplicationTitle(), "Shredding files");
    } else if (FSleepInhibitor) {
        FSleepInhibitor->Release();
    }
}

void TMainFrm::UpdateBinImage() {
    if (FMini)
        FMini->UpdateBinImage();
}

// Only a Close action from the drop window counts. It is ignored while the program terminates or
// when this window is already shown.
void TMainFrm::MiniClosed(IXNotification* notification) {
    const auto* action = dynamic_cast<TXActionAspect*>(notification->GetAspect());
    if (action == nullptr || action->Action != XActionClose || Terminating() || isVisible())
        return;
    // The drop window stored its position when it closed.
    Show();
    raise();
    activateWindow();
}

// The action goes to the application engine as a posted notification with this window as sender;
// with no engine, nothing happens.
void TMainFrm::RaiseAction(int32_t code) {
    if (TXAppEngine* engine = GetAppEngine())
        engine->Post(XNotification(new TXActionAspect(code), this).Get());
}

void TMainFrm::actExitExecute() {
    Close();
}

void TMainFrm::actHelpExecute() {
    RaiseAction(XActionHelp);
}

void TMainFrm::actAboutExecute() {
    RaiseAction(XActionAbout);
}

void TMainFrm::actCheckUpdatesExecute() {
    RaiseAction(XActionCheckUpdates);
}

// Modal, and only when the log is not already showing, so a second request cannot open it twice.
void TMainFrm::actViewLogExecute() {
    if (FLog && !FLog->isVisible())
        (void)FLog->ShowModal();
}

// Without a settings object there is nothing to edit, so the dialog is not opened.
void TMainFrm::actOptionsExecute() {
    if (FOptions && !FOptions->isVisible() && ShredIni())
        (void)RunOptionsDialog(*FOptions, *ShredIni());
}

// Several existing files may be picked. Symbolic links are not resolved, so the picked link itself
// is listed, not its target.
void TMainFrm::CreateOpenDlg() {
    OpenDlg = new QFileDialog(this);
    OpenDlg->setObjectName("OpenDlg");
    OpenDlg->setFileMode(QFileDialog::ExistingFiles);
    OpenDlg->setOption(QFileDialog::ReadOnly, false);
    OpenDlg->setOption(QFileDialog::DontResolveSymlinks, true);
}

void TMainFrm::actAddFileExecute() {
    // Made at its first use: a file dialog costs the program's start more
    // than any other part of the window.
    if (OpenDlg == nullptr)
        CreateOpenDlg();
    if (OpenDlg->isVisible() || OpenDlg->exec() != QDialog::Accepted)
        return;
    std::vector<std::string> paths;
    for (const QString& file : OpenDlg->selectedFiles())
        paths.push_back(QFile::encodeName(file).toStdString());
    AddPaths(paths);
}

void TMainFrm::actRemoveFileExecute() {
    FShredList->actRemoveFileExecute();
}

void TMainFrm::actClearFilesExecute() {
    FShredList->actClearFilesExecute();
}

// The scope guard releases the inhibitor even when actShredExecute throws.
void TMainFrm::actShredExecute() {
    // However the job ends, the computer may sleep again afterwards.
    const auto release = qScopeGuard([this] {
        if (FSleepInhibitor)
            FSleepInhibitor->Release();
    });
    FShredList->actShredExecute();
}

void TMainFrm::actCancelExecute() {
    FShredList->actCancelExecute();
}

// The drop window appears at its stored position before this one hides, and the settings are saved
// so the switch outlasts a crash.
void TMainFrm::actShowMiniExecute() {
    if (FMini && ShredIni())
        FMini->ShowAtStoredPosition(*ShredIni());
    hide();
    if (TXAppWizard* wizard = ::AppWizard())
        wizard->SaveIni();
}

// The drop window's position is stored and saved before it hides, so its next show returns it to
// the same place.
void TMainFrm::actHideMiniExecute() {
    if (FMini && ShredIni()) {
        FMini->StorePosition(*ShredIni());
        if (TXAppWizard* wizard = ::AppWizard())
            wizard->SaveIni();
    }
    Show();
    raise();
    activateWindow();
    if (FMini)
        FMini->Hide();
}

// The system menu's close hides this window behind the drop window instead of closing. Exit goes
// through Close and FormCloseQuery.
void TMainFrm::WndProc(TMessage& message) {
    if (message.Msg == WM_SYSCOMMAND && message.WParam == SC_CLOSE) {
        actShowMiniExecute();
        return;
    }
    TXCustomForm::WndProc(message);
}

// Esc released anywhere in the window cancels; the base class still gets the event.
void TMainFrm::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        actCancelExecute();
    TXCustomForm::keyReleaseEvent(event);
}

bool TMainFrm::eventFilter(QObject* watched, QEvent* event) {
    // FilesViewKeyUp: Esc released on the list cancels the job.
    if (watched == FilesView && event->type() == QEvent::KeyRelease &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        actCancelExecute();
    return TXCustomForm::eventFilter(watched, event);
}

// The drop target is removed first, so no drop can add paths while the window closes. Listing is
// stopped before clearing, so no late entries refill the list.
void TMainFrm::FormCloseQuery(TObject* /*sender*/, bool& canClose) {
    DropNotifier->SetTarget(nullptr);
    // A running job stops after its current file; the list is then cleared
    // of what is left without shredding it.
    if (FShredList->Shredding())
        FShredList->actCancelExecute();
    FShredList->StopListing();
    FShredList->actClearFilesExecute();
    canClose = true;
}

// Dropped names are passed on in the order given.
void TMainFrm::DropNotifierDropFiles(TObject* /*sender*/, TStringList* files) {
    std::vector<std::string> paths;
    for (int i = 0; i < files->Count(); ++i)
        paths.push_back(files->Strings(i));
    AddPaths(paths);
}

// While the program is inactive, a visible drop window is kept above other windows.
void TMainFrm::AppWizardDeactivate(TObject* /*sender*/) {
    if (FMini && FMini->isVisible())
        FMini->StayOnTop();
}

void TMainFrm::AppWizardTerminate(TObject* /*sender*/) {
    actExitExecute();
}

// Told once per window. TXIniProblem::None returns before the flag is set, so a later real problem
// is still shown. Example: Unreadable, path P, kept copy K gives "Settings file P cannot be read;
// it was kept as K and the defaults are used".
void TMainFrm::AppWizardIniProblem(TObject* /*sender*/) {
    if (FSettingsProblemTold)
        return;
    const std::string& path = AppWizard->IniProblemPath();
    std::string text;
    switch (AppWizard->LastIniProblem()) {
    case TXIniProblem::NoDataFolder:
        text = path.empty() ? std::string("Settings are not saved: no data folder can be used")
                            : "Settings are not saved: cannot write to the folder " + path;
        break;
    case TXIniProblem::Unreadable:
        text = "Settings file " + path + " cannot be read; " +
               (AppWizard->KeptCorruptFile().empty()
                    ? std::string()
                    : "it was kept as " + AppWizard->KeptCorruptFile() + " and ") +
               "the defaults are used";
        break;
    case TXIniProblem::Unsaved:
        text = "Settings cannot be saved to " + path;
        break;
    case TXIniProblem::None:
        return;
    }
    FSettingsProblemTold = true;
    ShowNotice(text);
    if (OnSettingsProblem)
        OnSettingsProblem(text);
}

// Data of any other type is ignored. Accepted paths open as OpenPaths does, bringing the main
// window forward.
void TMainFrm::AppWizardCopyData(TObject* /*sender*/, HWND /*from*/, int32_t dataType,
                                 const std::string& data) {
    // The same reading as a drop: local files of a text/uri-list only.
    if (dataType == ShredderPathsDataType)
        OpenPaths(LocalPathsFromUriList(data));
}
