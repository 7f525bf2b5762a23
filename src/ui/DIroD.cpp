/*
 * Builds the net engine's transfer progress dialog in 96-dpi design units scaled to the screen,
 * and drives it through the IXNetProgressDialog calls the wrapper makes. Start resets and shows
 * it, the Set calls feed the labels and the bar, and Finish either closes it or turns it into a
 * completion view that offers to open what arrived. Every close goes through CloseWith, which
 * tells the wrapper only when the dialog was on screen. The file also holds the save-target
 * question and the primary-screen size hook, and the unit installs all three into the engine at
 * start-up and clears them at finalization.
 */
#include "DIroD.h"

#include "DIro.Classes.h"
#include "Platform.Files.h"
#include "XCommandFr.h"
#include "XForms.h"
#include "XNimbra.Lg.Texts.h"
#include "XNimbra.Lg.h"
#include "XNimbra.System.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The extension is compared without regard to case, so a file ending in .EXE is offered as a
// program to run too.
bool IsExe(const std::string& path) {
    return QString::fromStdString(ExtractFileExt(path)).compare(".exe", Qt::CaseInsensitive) == 0;
}

// Answers from ShowMessageDialog with the three-button open frames that OfferFinishedFiles acts
// on; any other answer, such as Cancel, does nothing.
constexpr int32_t ResultOpen = 1;
constexpr int32_t ResultOpenFolder = 6;

// Uses the "open" verb with the file's own folder as the working folder; without a system object
// it does nothing.
void OpenFile(const std::string& path) {
    if (TXTVSystem* system = TVSystem())
        (void)system->ShellOpen("open", path, ExtractFilePath(path), "");
}

// Opens the folder that holds the file, not the file itself.
void OpenFolder(const std::string& path) {
    if (TXTVSystem* system = TVSystem())
        (void)system->OpenDocument(ExtractFilePath(path));
}

} // namespace

TXNetDownloadDialog::TXNetDownloadDialog(TXNetWrapper* wrapper) : FWrapper(wrapper) {
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    // Design sizes assume 96 dots per inch, so at 144 dpi the scale is 1.5 and the 448 by 129
    // window becomes 672 by 193.
    const double scale = logicalDpiY() / 96.0;
    auto s = [scale](int value) { return static_cast<int>(value * scale); };
    setFixedSize(s(448), s(129));
    FileLabel = new QLabel(this);
    FileLabel->setGeometry(s(8), s(8), s(432), s(20));
    ProgressBar = new QProgressBar(this);
    // Positions reported through SetPosition run from 0 to 1000, so 500 fills half the bar.
    ProgressBar->setRange(0, 1000);
    ProgressBar->setTextVisible(false);
    ProgressBar->setGeometry(s(8), s(34), s(432), s(18));
    ProgressLabel = new QLabel(this);
    ProgressLabel->setGeometry(s(8), s(59), s(432), s(18));
    SpeedLabel = new QLabel(this);
    SpeedLabel->setGeometry(s(8), s(80), s(432), s(18));
    CloseCheck = new QCheckBox(Q(GetText(SNetCloseWhenDone)), this);
    CloseCheck->setGeometry(s(8), s(101), s(310), s(20));
    OpenBtn = new QPushButton(Q(GetText(SCmdOpen)), this);
    OpenBtn->setGeometry(s(176), s(98), s(75), s(25));
    FolderBtn = new QPushButton(Q(GetText(SCmdOpenFolder)), this);
    FolderBtn->setGeometry(s(258), s(98), s(100), s(25));
    CancelBtn = new QPushButton(Q(GetText(SCmdCancel)), this);
    CancelBtn->setGeometry(s(365), s(98), s(75), s(25));
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelClick(); });
    connect(OpenBtn, &QPushButton::clicked, this, [this] { OpenClick(); });
    connect(FolderBtn, &QPushButton::clicked, this, [this] { FolderClick(); });
    // The check box edits FFlags directly, so Finish honours what the user ticked during the
    // transfer.
    connect(CloseCheck, &QCheckBox::clicked, this, [this](bool on) { CloseCheckClick(on); });
    setWindowTitle(Q(GetText(SNetDownloadTitle)));
    // Centred on the primary screen's free area; without a screen the dialog keeps its default
    // place.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TXNetDownloadDialog::~TXNetDownloadDialog() = default;

// Resets all per-run state so one dialog can serve several transfers in turn.
void TXNetDownloadDialog::Start(uint32_t flags) {
    FFlags = flags;
    FDone = false;
    FFinished = false;
    FCanceled = false;
    FFinishedFiles.clear();
    // With the auto-close flag set, the box is ticked and hidden; without it, the box shows
    // unticked and the user may choose.
    CloseCheck->setChecked((flags & XNetDlgAutoClose) != 0);
    CloseCheck->setVisible((flags & XNetDlgAutoClose) == 0);
    OpenBtn->hide();
    FolderBtn->hide();
    ProgressBar->setValue(0);
    ProgressLabel->setText(Q(GetText(SNetConnecting) + "..."));
    SpeedLabel->clear();
    FileLabel->clear();
    CancelBtn->setText(Q(GetText(SCmdCancel)));
    SetMarquee(true);
    // A modal start blocks in exec until the dialog closes; a modeless start returns at once and
    // the transfer drives the dialog afterwards.
    if (flags & XNetDlgModal) {
        exec();
    } else {
        show();
    }
}

// A non-empty message is shown first, even on success, and before the dialog changes.
void TXNetDownloadDialog::Finish(bool success, const std::string& message) {
    if (!message.empty())
        (void)ShowMessageDialog(message, "", TXDialogIcon(IDI_WARNING), ClassOf<TXCmdOK>(), 1);
    FDone = success;
    FFinished = true;
    // After Cancel the dialog has already closed and told the wrapper, so nothing more is done.
    if (FCanceled)
        return;
    if (!success) {
        CloseWith(QDialog::Rejected);
        return;
    }
    if (FFlags & XNetDlgAutoClose) {
        CloseWith(QDialog::Accepted);
        return;
    }
    // Reaching here means success without auto-close: the dialog stays open as a completion view
    // whose Cancel button now reads Close.
    CloseCheck->hide();
    SetMarquee(false);
    ProgressBar->setValue(ProgressBar->maximum());
    setWindowTitle(Q(GetText(SNetComplete)));
    CancelBtn->setText(Q(GetText(SCmdClose)));
    if (FFlags & XNetDlgOfferOpen) {
        if (!FFinishedFiles.empty()) {
            OfferFinishedFiles();
        } else if (!FCurrentFile.empty()) {
            // Without a list of finished files, the single current file gets the Open or Run
            // button.
            OpenBtn->setText(Q(GetText(IsExe(FCurrentFile) ? SCmdRun : SCmdOpen)));
            // A file that came over plain http may have been changed on its
            // way: it is never offered to run or open, only its folder.
            OpenBtn->setVisible(FWrapper->FileCameSecurely(FCurrentFile));
            FolderBtn->show();
        }
    }
}

// Asks about each finished file in turn; every file that did not come securely is skipped and
// leaves only the folder button.
void TXNetDownloadDialog::OfferFinishedFiles() {
    bool folderOnly = false;
    for (const std::string& file : FFinishedFiles) {
        if (!FWrapper->FileCameSecurely(file)) {
            folderOnly = true; // never offered to open: see Finish
            continue;
        }
        const bool exe = IsExe(file);
        const std::string question =
            NetFormat(GetText(exe ? SNetAskRun : SNetAskOpen), {ExtractFileName(file)});
        const int32_t answer = ShowMessageDialog(question, "", TXDialogIcon(IDI_QUESTION),
                                                 exe ? ClassOf<TXCmdRunOpenFolderCancel>()
                                                     : ClassOf<TXCmdOpenOpenFolderCancel>(),
                                                 ResultOpen);
        if (answer == ResultOpen)
            OpenFile(file);
        else if (answer == ResultOpenFolder)
            OpenFolder(file);
    }
    // The folder button then opens the folder of the last finished file.
    if (folderOnly) {
        FCurrentFile = FFinishedFiles.back();
        FolderBtn->show();
    }
}

// A hidden dialog is not brought back; only a visible one is raised and activated.
void TXNetDownloadDialog::Raise() {
    if (!isVisible())
        return;
    raise();
    activateWindow();
}

void TXNetDownloadDialog::AddFinishedFile(const std::string& path) {
    FFinishedFiles.push_back(path);
}

void TXNetDownloadDialog::SetCurrentFile(const std::string& path) {
    FCurrentFile = path;
    // The path is shortened in the middle to fit the label, so both the folder start and the file
    // name stay readable.
    if (FFlags & XNetDlgShowPath)
        FileLabel->setText(
            FileLabel->fontMetrics().elidedText(Q(path), Qt::ElideMiddle, FileLabel->width()));
}

void TXNetDownloadDialog::SetProgressText(const std::string& text) {
    ProgressLabel->setText(Q(text));
}

void TXNetDownloadDialog::SetSpeedText(const std::string& text) {
    SpeedLabel->setText(Q(text));
}

// While the bar shows the busy indicator (range 0..0), positions are ignored until
// SetMarquee(false) restores 0..1000.
void TXNetDownloadDialog::SetPosition(int32_t position) {
    if (ProgressBar->maximum() != 0)
        ProgressBar->setValue(position);
}

void TXNetDownloadDialog::SetMarquee(bool marquee) {
    // A range of 0..0 is Qt's busy indicator.
    ProgressBar->setRange(0, marquee ? 0 : 1000);
}

// Once Finish has run, this button is Close and only closes with result 1; before that it cancels
// the transfer.
void TXNetDownloadDialog::CancelClick() {
    if (FFinished) {
        CloseWith(QDialog::Accepted);
        return;
    }
    FCanceled = true;
    // Sent rather than posted, so the wrapper gets the cancel before the dialog closes and posts
    // its closed command. CloseWith bypasses the overridden done, so Cancel closes even when
    // CanCancel is false.
    FWrapper->SendIntCommand(nullptr, 0, XEngine::xhtCustom, "", XNetCmdCancel, "");
    CloseWith(QDialog::Rejected);
}

// The secure-transfer check is repeated here, so a file that came insecurely is never opened even
// if the button shows.
void TXNetDownloadDialog::OpenClick() {
    if (FWrapper->FileCameSecurely(FCurrentFile))
        OpenFile(FCurrentFile);
    CloseWith(QDialog::Accepted);
}

void TXNetDownloadDialog::FolderClick() {
    OpenFolder(FCurrentFile);
    CloseWith(QDialog::Accepted);
}

void TXNetDownloadDialog::CloseCheckClick(bool checked) {
    FFlags = checked ? (FFlags | XNetDlgAutoClose) : (FFlags & ~XNetDlgAutoClose);
}

// Without CanCancel, the title bar's close is refused while the transfer runs; after Finish it
// always closes.
void TXNetDownloadDialog::closeEvent(QCloseEvent* event) {
    if (!FFinished && !CanCancel) {
        event->ignore();
        return;
    }
    event->accept();
    QDialog::closeEvent(event);
}

void TXNetDownloadDialog::done(int result) {
    if (!FFinished && !CanCancel) {
        // Esc while the transfer runs acts like the title bar's close.
        return;
    }
    CloseWith(result);
}

// Visibility is taken before QDialog::done hides the dialog, so a second close of an already
// hidden dialog posts no second closed command.
void TXNetDownloadDialog::CloseWith(int result) {
    const bool wasShowing = isVisible();
    QDialog::done(result);
    // Posted, so the wrapper acts on the close only after this call has returned.
    if (wasShowing)
        FWrapper->PostIntCommand(nullptr, 0, XEngine::xhtCustom, "", XNetCmdDialogClosed, "");
}

namespace {

// The save-file question of a download that asks for its target first.
// The dialog opens on the exact path the download would take; a chosen file
// that exists is replaced only after a question whose default is No, and a
// read-only one never (the user picks another name).
} // namespace

// Loops until the user picks a usable file or gives up; fileName changes only on success.
bool AskNetTargetFile(std::string& fileName) {
    QString path = QString::fromStdString(fileName);
    for (;;) {
        // Qt's own overwrite question is turned off because the loop below asks its own, with No
        // as default.
        const QString chosen =
            QFileDialog::getSaveFileName(QApplication::activeWindow(), QString(), path, QString(),
                                         nullptr, QFileDialog::DontConfirmOverwrite);
        if (chosen.isEmpty())
            return false;
        const std::string target = chosen.toStdString();
        // The next round of the file dialog opens on the name the user chose last, not on the
        // original one.
        path = chosen;
        if (!FileExists(target) && !DirectoryExists(target)) {
            fileName = target;
            return true;
        }
        // A folder or a read-only file is never taken: a warning shows and the file dialog opens
        // again.
        if (DirectoryExists(target) || FileIsReadOnly(target)) {
            (void)ShowMessageDialog(NetFormat(GetText(SNetReadOnlyTarget), {target}), {},
                                    TXDialogIcon(IDI_WARNING), ClassOf<TXCmdOK>(), mrOk);
            continue;
        }
        if (ShowMessageDialog(NetFormat(GetText(SNetAskReplace), {target}), {},
                              TXDialogIcon(IDI_QUESTION), ClassOf<TXCmdYesNo>(), mrNo) == mrYes) {
            fileName = target;
            return true;
        }
    }
}

namespace {

// The screen size that update requests report.
bool PrimaryScreenSize(int32_t& width, int32_t& height) {
    // With no primary screen, the size is not reported and width and height stay unchanged.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return false;
    width = screen->size().width();
    height = screen->size().height();
    return true;
}

} // namespace

// Initialization installs the dialog factory, the save-file question and the screen-size hook;
// finalization clears them in reverse order by passing empty values.
const TUnit XNimbraDIroDUnit{"DIroD",
                             [] {
                                 SetNetProgressDialogFactory([](TXNetWrapper* wrapper) {
                                     return std::unique_ptr<IXNetProgressDialog>(
                                         std::make_unique<TXNetDownloadDialog>(wrapper));
                                 });
                                 SetNetSaveFileHook(&AskNetTargetFile);
                                 SetScreenSizeHook(&PrimaryScreenSize);
                             },
                             [] {
                                 SetScreenSizeHook({});
                                 SetNetSaveFileHook({});
                                 SetNetProgressDialogFactory({});
                             }};
