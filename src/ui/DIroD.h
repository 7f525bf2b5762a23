#pragma once
// The progress dialog of the net engine's transfers (TXNetDownloadDialog)
// and the unit that installs it as the engine's dialog factory.
//
// The wrapper owns the dialog. While the transfer runs, Cancel sends the
// cancel command to the wrapper and closes the dialog (result 2); the title
// bar's close is ignored unless CanCancel is set. Once Finish has run, the
// same button (now Close) closes with result 1. Every close posts the
// "dialog closed" command to the wrapper, which frees itself later through
// its engine. Main thread only.
//
// Opening finished files (flag 32): a file that did not come over https all
// the way is never offered to open or run; only its folder is shown.
//
// The unit also installs the engine's save-file question: the file dialog
// opens on the download's final path; an existing file is replaced only
// after a Yes/No question (default No), a read-only one never.

#include "DIroE.h"
#include "Platform.Units.h"

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

class TXNetDownloadDialog : public QDialog, public IXNetProgressDialog {
    Q_OBJECT
public:
    explicit TXNetDownloadDialog(TXNetWrapper* wrapper);
    ~TXNetDownloadDialog() override;

    void Start(uint32_t flags) override;
    void Finish(bool success, const std::string& message) override;
    void AddFinishedFile(const std::string& path) override;
    void SetCurrentFile(const std::string& path) override;
    void SetProgressText(const std::string& text) override;
    void SetSpeedText(const std::string& text) override;
    void SetPosition(int32_t position) override;
    void SetMarquee(bool marquee) override;
    [[nodiscard]] bool IsShowing() const override { return isVisible(); }
    void Close() override { CloseWith(QDialog::Accepted); }
    void Raise() override;

    [[nodiscard]] uint32_t Flags() const noexcept { return FFlags; }
    [[nodiscard]] bool Done() const noexcept { return FDone; }
    [[nodiscard]] bool Canceled() const noexcept { return FCanceled; }
    bool CanCancel = false;

    QLabel* FileLabel;
    QProgressBar* ProgressBar;
    QLabel* ProgressLabel;
    QLabel* SpeedLabel;
    QCheckBox* CloseCheck;
    QPushButton* OpenBtn;
    QPushButton* FolderBtn;
    QPushButton* CancelBtn;

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void CancelClick();
    void OpenClick();
    void FolderClick();
    void CloseCheckClick(bool checked);
    void CloseWith(int result);
    void OfferFinishedFiles();

    TXNetWrapper* FWrapper; // the owner
    uint32_t FFlags = 0;
    bool FDone = false;
    bool FFinished = false;
    bool FCanceled = false;
    std::vector<std::string> FFinishedFiles;
    std::string FCurrentFile;
};

// The save-file question the unit installs (see the unit comment): false
// when the user gave up; fileName is then unchanged.
bool AskNetTargetFile(std::string& fileName);

// Installs the dialog as the net engine's progress dialog.
extern const TUnit XNimbraDIroDUnit;
