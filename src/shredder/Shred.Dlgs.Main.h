#pragma once
// TMainFrm: the shredder's main window and the application's main form. It
// shows the shred list (FilesView) under a menu with every command of the
// program and above a status bar whose first panel the job's progress bar
// covers; files come in through the open dialog and by dropping them on the
// list. The list and the job themselves are TXShredList's (Shred.Classes);
// this window owns one and binds its commands to it.
//
// The close box and Alt+F4 do not close the window: they switch to the drop
// window (actShowMini). Closing the drop window itself brings this window
// back, so the program always shows one of the two. Only actExit closes it, and closing the main
// form ends the program: the close query detaches the drop notifier and empties the list without
// shredding (a running job is asked to stop first), then the form base sets the terminating flag
// and ends the message loop.
//
// Besides the Parts' window, what the desktop expects of it:
// - it is centred on the screen when it is made (so at its first show);
// - a third status-bar panel shows notices, such as the first problem with
//   the settings (see AppWizard's OnIniProblem), which OnSettingsProblem
//   also receives once;
// - paths that another start of the program forwards (a copy-data block of
//   ShredderPathsDataType holding a text/uri-list) are read like a drop and
//   listed, and the window is shown with them (OpenPaths); nothing is
//   shredded without the user's question;
// - while a job runs, a sleep inhibitor keeps the computer from suspending
//   (asked for when the job starts, let go when it ends).
//
// The other windows (drop window, Options, Log) are made by the program and
// handed over with SetWindows; they are not owned and must outlive this
// window's use of them. The application wizard (AppWizard) is a component
// of this window. Build it with XCreate<TMainFrm>(). Main thread only.

#include "XForms.Form.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QFileDialog;
class QLabel;
class QMenuBar;
class QStatusBar;
class TShredLogFrm;
class TShredMiniFrm;
class TShredOptionsFrm;
class TStringList;
class TXAppWizard;
class TXListView;
class TXProgressBar;
class TXShellDropFilesNotifier;
class TXShredList;

class TSleepInhibitor;

// The copy-data type of a path list forwarded by a second start: a
// text/uri-list of the paths, as UTF-16 text.
inline constexpr int32_t ShredderPathsDataType = 0x5450; // "PT"

class TMainFrm : public TXCustomForm {
    X_CLASS(TMainFrm, TXCustomForm)
public:
    static constexpr int DesignClientWidth = 784;
    static constexpr int DesignClientHeight = 422;

    explicit TMainFrm(TComponent* owner = nullptr);
    ~TMainFrm() override;

    // The windows the commands lead to (any may be null while testing).
    void SetWindows(TShredMiniFrm* mini, TShredOptionsFrm* options, TShredLogFrm* log);

    // Adds files and folders to the shred list (folders with their content).
    void AddPaths(const std::vector<std::string>& paths);
    // Lists paths as a drop does and shows this window with them (from the
    // drop window, too); nothing for an empty list.
    void OpenPaths(const std::vector<std::string>& paths);
    // Shows text in the status bar's notice panel.
    void ShowNotice(const std::string& text);

    // Told once, with the text of the first settings problem.
    std::function<void(const std::string& text)> OnSettingsProblem;

    // The job's sleep inhibitor (made on the system bus at the first job
    // unless one is given; tests give one on a bus of their own).
    void SetSleepInhibitor(std::unique_ptr<TSleepInhibitor> inhibitor);
    [[nodiscard]] TSleepInhibitor* SleepInhibitor() const noexcept { return FSleepInhibitor.get(); }

    // The action handlers.
    void actExitExecute();
    void actHelpExecute();
    void actAboutExecute();
    void actCheckUpdatesExecute();
    void actViewLogExecute();
    void actOptionsExecute();
    void actAddFileExecute();
    void actRemoveFileExecute();
    void actClearFilesExecute();
    void actShredExecute();
    void actCancelExecute();
    void actShowMiniExecute();
    void actHideMiniExecute();

    // Components, in the form's order.
    QStatusBar* StatusBar1;
    QLabel* StatusPanel1;
    QLabel* StatusPanel2;
    QLabel* StatusNotice;
    TXListView* FilesView;
    TXProgressBar* ProgressBar;
    QMenuBar* MainMenu1;
    QAction* actExit;
    QAction* actHelp;
    QAction* actAbout;
    QAction* actCheckUpdates;
    QAction* actViewLog;
    QAction* actOptions;
    QAction* actAddFile;
    QAction* actRemoveFile;
    QAction* actClearFiles;
    QAction* actShred;
    QAction* actCancel;
    QAction* actShowMini;
    QAction* actHideMini;
    TXShellDropFilesNotifier* DropNotifier;
    // The open dialog, made when Add File to List first needs it.
    QFileDialog* OpenDlg = nullptr;
    TXAppWizard* AppWizard;

    [[nodiscard]] TXShredList& ShredList() const noexcept { return *FShredList; }

protected:
    // The close command shows the drop window instead of closing.
    void WndProc(TMessage& message) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void CreateMenu();
    void CreateStatusBar();
    void CreateOpenDlg();
    void FormCreate();
    void FormCloseQuery(TObject* sender, bool& canClose);
    void DropNotifierDropFiles(TObject* sender, TStringList* files);
    void AppWizardDeactivate(TObject* sender);
    void AppWizardTerminate(TObject* sender);
    void AppWizardIniProblem(TObject* sender);
    void AppWizardCopyData(TObject* sender, HWND from, int32_t dataType, const std::string& data);
    // The job started or ended (the job's status text changes with both).
    void JobStateChanged();
    void UpdateBinImage();
    // The drop window was closed by its own close command (Alt+F4 while it
    // has the focus): the main window comes up, so the program is never left
    // running without a window.
    void MiniClosed(IXNotification* notification);
    // Posts an action code to the application engine's observers.
    void RaiseAction(int32_t code);

    std::unique_ptr<TXShredList> FShredList;
    QPointer<TShredMiniFrm> FMini; // not owned; may go first at the end
    TShredOptionsFrm* FOptions = nullptr;
    TShredLogFrm* FLog = nullptr;
    std::unique_ptr<TSleepInhibitor> FSleepInhibitor;
    bool FSettingsProblemTold = false;
};
