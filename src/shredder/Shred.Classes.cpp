#include "Shred.Classes.h"

#include "Platform.Files.h"
#include "Platform.Format.h"
#include "Shred.Ini.h"
#include "XCommandFr.h"
#include "XCore.Clean.h"
#include "XCore.Utils.Strings.h"
#include "XForms.h"

#include <QCoreApplication>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

namespace {

constexpr int32_t ResultYes = 6;
constexpr int32_t ResultNo = 7;

// What lstat says about a path, links not followed; empty when nothing is
// there.
std::optional<struct stat> LinkStat(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return st;
}

TDateTime ModifiedOf(const struct stat& st) {
    return UnixToDateTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

// The texts of a row: a folder shows its path only; a file its folder, name,
// size and date. The status text starts empty.
std::vector<std::string> RowTexts(const TXShredStatusObject& entry) {
    if (entry.Folder())
        return {entry.FileName(), "", "", "", ""};
    return {ExtractFilePath(entry.FileName()), ExtractFileName(entry.FileName()),
            FormatByteSize(entry.Size()), DateTimeToStr(entry.FileTimeStamp()), ""};
}

void ShowBar(TXProgressBar* bar, int32_t max) {
    if (bar == nullptr)
        return;
    bar->SetMin(0);
    bar->SetMax(max);
    bar->SetPosition(0);
    bar->show();
    bar->repaint();
}

void HideBar(TXProgressBar* bar) noexcept {
    if (bar == nullptr)
        return;
    bar->hide();
    bar->repaint();
}

} // namespace

// --- TXShredStatusObject

bool TXShredStatusObject::AssignFrom(TPersistent* source) {
    const auto* other = dynamic_cast<const TXShredStatusObject*>(source);
    if (other == nullptr)
        return TXPersistent::AssignFrom(source);
    FFolder = other->FFolder;
    FFileName = other->FFileName;
    FSize = other->FSize;
    FFileTimeStamp = other->FFileTimeStamp;
    FShredTimeStamp = other->FShredTimeStamp;
    FStatus = other->FStatus;
    FOrigin = other->FOrigin;
    return true;
}

// --- The job's display: status text and progress bars for the job's
// duration. Its destructor is the job's final block, so it also runs when an
// exception leaves the job.

class TXShredList::TJobDisplay {
public:
    explicit TJobDisplay(TXShredList& list) noexcept : FList(list) {
        FList.FShredding = true;
        FList.FCancelRequested = false;
    }
    // Shown once the final block is armed, so a failing sink still ends
    // the job cleanly.
    void Show(int32_t rows) {
        if (FList.FSetStatusText)
            FList.FSetStatusText(SShredWorking);
        ShowBar(FList.FProgressBar, rows);
        ShowBar(FList.FMiniProgressBar, rows);
    }
    TJobDisplay(const TJobDisplay&) = delete;
    TJobDisplay& operator=(const TJobDisplay&) = delete;
    ~TJobDisplay() {
        FList.FShredding = false;
        try {
            if (FList.FSetStatusText)
                FList.FSetStatusText(std::string());
        } catch (...) {
            // A failing sink must not hide the job's own exception.
        }
        HideBar(FList.FProgressBar);
        HideBar(FList.FMiniProgressBar);
    }

private:
    TXShredList& FList;
};

// --- TXShredList

TXShredList::TXShredList(const TXShredListLinks& links)
    : FFilesView(links.FilesView), FProgressBar(links.ProgressBar),
      FMiniProgressBar(links.MiniProgressBar), FSettings(links.Settings),
      FSetStatusText(links.SetStatusText), FUpdateBinImage(links.UpdateBinImage),
      FAddLogEntry(links.AddLogEntry), FWorker(XCreate<TXCustomWorker>()) {}

TXShredList::~TXShredList() {
    FWorker->Free();
}

void TXShredList::SetUpFilesView(TXListView& view) {
    view.SetColumnSort(false);
    view.SetMultiSelect(true);
    view.SetReadOnly(true);
    view.AddColumn("Path", 300);
    view.AddColumn("Name", 160);
    view.AddColumn("Size", 80);
    view.AddColumn("Date", 120);
    view.AddColumn("Status", 260);
}

TShredClean TXShredList::CleanMethodOf(int32_t shredLevel) noexcept {
    switch (shredLevel) {
    case static_cast<int32_t>(TShredMethod::Improved):
        return &CleanImproved;
    case static_cast<int32_t>(TShredMethod::Thorough):
        return &CleanThorough;
    default:
        return &CleanBasic;
    }
}

TShredClean TXShredList::CleanMethod() const noexcept {
    return CleanMethodOf(FSettings ? FSettings->ShredLevel() : 0);
}

int TXShredList::Count() const {
    return FFilesView ? FFilesView->ItemCount() : 0;
}

TXShredStatusObject* TXShredList::Entry(int index) const {
    if (!FFilesView || index < 0 || index >= FFilesView->ItemCount())
        return nullptr;
    return dynamic_cast<TXShredStatusObject*>(FFilesView->Item(index)->Data());
}

// --- Adding

void TXShredList::AddPaths(const std::vector<std::string>& paths) {
    for (const std::string& path : paths)
        AddPath(path, TXShredOrigin::Listed);
    UpdateBin();
}

void TXShredList::AddRow(TXShredStatusObject* entry) {
    if (!FFilesView) {
        entry->Free();
        return;
    }
    FFilesView->AddItem(RowTexts(*entry), entry, true);
}

void TXShredList::AddPath(const std::string& path, TXShredOrigin origin) {
    const bool folder = DirectoryExists(path);
    if (!folder && !FileExists(path))
        return;
    auto* entry = XCreate<TXShredStatusObject>();
    entry->SetFileName(path);
    entry->SetFolder(folder);
    entry->SetOrigin(origin);
    if (!folder) {
        if (const auto info = GetFileInfo(path)) {
            entry->SetSize(info->Size);
            entry->SetFileTimeStamp(info->LastWrite);
        }
    }
    AddRow(entry);
    if (folder)
        AddFolderContent(path);
}

// Lists what is physically inside folder: its files and links first, then
// its sub-folders, each followed by its own content. Links are looked at,
// never through.
void TXShredList::AddFolderContent(const std::string& folder) {
    namespace fs = std::filesystem;
    const std::string base = IncludeTrailingPathDelimiter(folder);
    std::vector<std::pair<std::string, TXShredOrigin>> filesInOrder; // files and links
    std::vector<std::string> folders;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string path = base + it->path().filename().string();
        std::error_code statError;
        const fs::file_status status = it->symlink_status(statError);
        if (statError)
            continue;
        if (fs::is_symlink(status))
            filesInOrder.emplace_back(path, TXShredOrigin::ContainedLink);
        else if (fs::is_directory(status))
            folders.push_back(path);
        else
            filesInOrder.emplace_back(path, TXShredOrigin::Contained);
    }
    for (const auto& [path, origin] : filesInOrder) {
        if (origin == TXShredOrigin::Contained) {
            AddPath(path, origin);
            continue;
        }
        const auto st = LinkStat(path);
        if (!st)
            continue; // gone since it was enumerated
        auto* entry = XCreate<TXShredStatusObject>();
        entry->SetFileName(path);
        entry->SetOrigin(origin);
        entry->SetSize(st->st_size);
        entry->SetFileTimeStamp(ModifiedOf(*st));
        AddRow(entry);
    }
    for (const std::string& path : folders)
        AddPath(path, TXShredOrigin::Contained);
}

// --- Shredding one entry

bool TXShredList::ShredFile(const std::string& path) {
    const auto notCancelled = [this](THandleStream&) { return !FCancelRequested; };
    return ShredOneFile(path, CleanMethod(), FWorker, notCancelled);
}

bool TXShredList::ShredEntry(const TXShredStatusObject& entry) {
    switch (entry.Origin()) {
    case TXShredOrigin::Contained:
        return ShredContainedFile(entry.FileName());
    case TXShredOrigin::ContainedLink:
        return RemoveContainedLink(entry.FileName());
    case TXShredOrigin::Listed:
        break;
    }
    return ShredFile(entry.FileName());
}

// A file found inside a listed folder is overwritten only if the path still
// names a regular file itself (no link) and the file opened is that file: a
// path swapped for a link after the check opens another file and is refused.
bool TXShredList::ShredContainedFile(const std::string& path) {
    const auto before = LinkStat(path);
    if (!before || !S_ISREG(before->st_mode))
        return false;
    const auto sameFileNotCancelled = [this, &before](THandleStream& stream) {
        struct stat opened {};
        if (::fstat(stream.Handle(), &opened) != 0)
            return false;
        return !FCancelRequested && opened.st_dev == before->st_dev &&
               opened.st_ino == before->st_ino;
    };
    return ShredOneFile(path, CleanMethod(), FWorker, sameFileNotCancelled);
}

// A link inside a listed folder: the link goes, its target stays as it is.
bool TXShredList::RemoveContainedLink(const std::string& path) {
    if (FCancelRequested)
        return false;
    const auto st = LinkStat(path);
    if (!st || !S_ISLNK(st->st_mode))
        return false; // no longer the link that was listed
    return DeleteFile(path);
}

// --- The job

void TXShredList::actShredExecute() {
    if (FShredding || Count() == 0)
        return;
    if (ShowMessageDialog(SShredConfirm, "", IDI_QUESTION, ClassOf<TXCmdYesNo>(), ResultNo) !=
        ResultYes)
        return;
    // The rows listed now are the job's; rows added while it runs wait.
    const int rowCount = Count();
    TJobDisplay display(*this);
    display.Show(rowCount);
    RunFilePhase(rowCount);
    if (!FCancelRequested)
        RunFolderPhase(rowCount);
    MoveShreddedToLog();
    UpdateBin();
}

void TXShredList::RunFilePhase(int rowCount) {
    for (int index = 0; index < rowCount && index < Count(); ++index) {
        TXShredStatusObject* entry = Entry(index);
        if (entry == nullptr || entry->Folder())
            continue;
        FFilesView->MakeVisible(index);
        Finish(index, *entry, ShredEntry(*entry), SUnableToShred);
        StepAndPump();
        if (FCancelRequested)
            return;
    }
}

// From the last row up, so that folders inside a listed folder (listed after
// it) go before it.
void TXShredList::RunFolderPhase(int rowCount) {
    for (int index = std::min(rowCount, Count()) - 1; index >= 0; --index) {
        TXShredStatusObject* entry = Entry(index);
        if (entry == nullptr || !entry->Folder())
            continue;
        Finish(index, *entry, RemoveDir(entry->FileName()), SFolderNotEmpty);
        StepAndPump();
        if (FCancelRequested)
            return;
    }
}

void TXShredList::Finish(int index, TXShredStatusObject& entry, bool done, const char* failText) {
    entry.SetStatus(done ? ShredStatusShredded : ShredStatusFailed);
    if (done)
        entry.SetShredTimeStamp(Now());
    FFilesView->SetCellText(index, ShredColumnStatus, done ? SShredded : failText);
}

// One step on both bars, then the window's pending messages: repainting,
// and the Esc key or a menu command reaching actCancelExecute.
void TXShredList::StepAndPump() {
    if (FProgressBar)
        FProgressBar->StepBy(1);
    if (FMiniProgressBar)
        FMiniProgressBar->StepBy(1);
    QCoreApplication::processEvents();
}

void TXShredList::actCancelExecute() {
    FCancelRequested = true;
    FWorker->Cancel();
}

// --- Removing and handing over

void TXShredList::actRemoveFileExecute() {
    if (FShredding || !FFilesView)
        return;
    for (int index = FFilesView->ItemCount() - 1; index >= 0; --index)
        if (FFilesView->IsSelected(index))
            FFilesView->DeleteItem(index);
    UpdateBin();
}

void TXShredList::actClearFilesExecute() {
    if (FShredding || !FFilesView)
        return;
    FFilesView->Clear();
    UpdateBin();
}

void TXShredList::MoveShreddedToLog() {
    int index = 0;
    while (index < Count()) {
        TXShredStatusObject* entry = Entry(index);
        if (entry == nullptr || entry->Status() != ShredStatusShredded) {
            ++index;
            continue;
        }
        if (FAddLogEntry)
            FAddLogEntry(*entry);
        FFilesView->DeleteItem(index); // frees the entry
    }
}

void TXShredList::UpdateBin() {
    if (FUpdateBinImage)
        FUpdateBinImage(Count());
}

// --- TXShredLogItem

bool TXShredLogItem::AssignFrom(TPersistent* source) {
    if (const auto* item = dynamic_cast<const TXShredLogItem*>(source)) {
        FFolder = item->FFolder;
        FFileName = item->FFileName;
        FSize = item->FSize;
        FFileTimeStamp = item->FFileTimeStamp;
        FShredTimeStamp = item->FShredTimeStamp;
    } else if (const auto* entry = dynamic_cast<const TXShredStatusObject*>(source)) {
        FFolder = entry->Folder();
        FFileName = entry->FileName();
        FSize = entry->Size();
        FFileTimeStamp = entry->FileTimeStamp();
        FShredTimeStamp = entry->ShredTimeStamp();
    }
    // The display name follows the base's rules; it answers true, so a
    // foreign source is never asked to assign itself.
    return TXCollectionItem::AssignFrom(source);
}

// --- The process's shred log

namespace {

TXShredLogCollection* GShredLog = nullptr;

} // namespace

TXShredLogCollection* ShredLog() noexcept {
    return GShredLog;
}

void SetShredLog(TXShredLogCollection* log) noexcept {
    GShredLog = log;
}

void ReleaseShredLog(const TXShredLogCollection* log) noexcept {
    if (GShredLog == log)
        GShredLog = nullptr;
}
