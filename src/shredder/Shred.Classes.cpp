#include "Shred.Classes.h"

#include "Platform.Files.h"
#include "Platform.Format.h"
#include "Shred.Ini.h"
#include "XCommandFr.h"
#include "XCore.Utils.Strings.h"
#include "XForms.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStyle>

#include <algorithm>

namespace {

constexpr int32_t ResultYes = 6;
constexpr int32_t ResultNo = 7;

// The texts of a row: a folder shows its path only; a file its folder, name,
// size and date. The status text starts empty.
std::vector<std::string> RowTexts(const TXShredStatusObject& entry) {
    if (entry.Folder())
        return {entry.FileName(), "", "", "", ""};
    return {ExtractFilePath(entry.FileName()), ExtractFileName(entry.FileName()),
            FormatByteSize(entry.Size()), DateTimeToStr(entry.FileTimeStamp()), ""};
}

// A file on storage where earlier copies may remain carries a warning sign
// in its Path cell, with the reason as the row's tooltip.
void ShowRisk(TXListItem& row, const TXShredStatusObject& entry) {
    const bool atRisk = !entry.Folder() && entry.Risk().AtRisk();
    const QString reason = atRisk ? QString::fromStdString(entry.Risk().Reason) : QString();
    if (atRisk || !row.icon(ShredColumnPath).isNull())
        row.setIcon(ShredColumnPath,
                    atRisk ? QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning)
                           : QIcon());
    for (const int column : {ShredColumnPath, ShredColumnName})
        row.setToolTip(column, reason);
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

// --- The rows of the list view

class TXShredList::TViewRows : public TXShredRows {
public:
    explicit TViewRows(TXShredList& list) : FList(list) {}

    int Count() const override { return FList.FFilesView ? FList.FFilesView->ItemCount() : 0; }
    TXShredStatusObject* Entry(int index) const override {
        if (!FList.FFilesView || index < 0 || index >= FList.FFilesView->ItemCount())
            return nullptr;
        return dynamic_cast<TXShredStatusObject*>(FList.FFilesView->Item(index)->Data());
    }
    void Append(std::vector<TXShredStatusObject*>& entries) override {
        if (!FList.FFilesView) {
            for (TXShredStatusObject* entry : entries)
                entry->Free();
            entries.clear();
            return;
        }
        TXListView& view = *FList.FFilesView;
        const int first = view.ItemCount();
        std::vector<TXListView::TXNewRow> rows;
        rows.reserve(entries.size());
        for (TXShredStatusObject* entry : entries)
            rows.push_back({RowTexts(*entry), entry, true});
        entries.clear();
        view.AddItems(rows);
        for (int index = first; index < view.ItemCount(); ++index)
            if (const auto* entry = Entry(index); entry != nullptr && entry->Risk().AtRisk())
                ShowRisk(*view.Item(index), *entry);
    }
    void Delete(int index) override {
        if (FList.FFilesView)
            FList.FFilesView->DeleteItem(index);
    }
    void StatusChanged(int index) override {
        const TXShredStatusObject* entry = Entry(index);
        if (entry == nullptr)
            return;
        TXListItem& row = *FList.FFilesView->Item(index);
        row.SetText(ShredColumnStatus, entry->StatusText());
        ShowRisk(row, *entry);
    }

private:
    TXShredList& FList;
};

// --- The job's display: status text and progress bars for the job's
// duration. Its destructor is the job's final block, so it also runs when an
// exception leaves the job.

class TXShredList::TJobDisplay {
public:
    explicit TJobDisplay(TXShredList& list) noexcept : FList(list) { FList.FShredding = true; }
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
      FAddLogEntry(links.AddLogEntry), FRows(std::make_unique<TViewRows>(*this)),
      FJob(std::make_unique<TXShredJob>(*FRows)) {
    TXShredJobEvents events;
    events.Pause = [this] { return Pump(); };
    events.EntryStarting = [this](int index) {
        if (FFilesView)
            FFilesView->MakeVisible(index);
    };
    events.EntryDone = [this](int) { StepBars(); };
    events.FileProgress = [this](int index, int32_t percent) { ShowFileProgress(index, percent); };
    FJob->SetEvents(std::move(events));
}

TXShredList::~TXShredList() = default;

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

TShredClean TXShredList::CleanMethod() const noexcept {
    return CleanMethodOf(FSettings ? FSettings->ShredLevel() : 0);
}

int TXShredList::Count() const {
    return FRows->Count();
}

TXShredStatusObject* TXShredList::Entry(int index) const {
    return FRows->Entry(index);
}

// --- Adding

void TXShredList::AddPaths(const std::vector<std::string>& paths) {
    if (FJob->Listing()) {
        // A drop while a large folder is listed: its paths follow that folder.
        FWaitingPaths.insert(FWaitingPaths.end(), paths.begin(), paths.end());
        return;
    }
    FStopped = false;
    bool goOn = FJob->AddPaths(paths);
    while (goOn && !FWaitingPaths.empty()) {
        const std::vector<std::string> waiting = std::move(FWaitingPaths);
        FWaitingPaths.clear();
        goOn = FJob->AddPaths(waiting);
    }
    FWaitingPaths.clear();
    UpdateBin();
}

// --- The job

void TXShredList::actShredExecute() {
    if (FShredding || FJob->Listing() || Count() == 0)
        return;
    // The rows listed now are the job's; rows added while it runs wait.
    const int rowCount = Count();
    std::string question = SShredConfirm;
    if (FJob->AnyAtRisk(rowCount))
        question += std::string("\n\n") + SShredRiskNote;
    if (ShowMessageDialog(question, "", IDI_QUESTION, ClassOf<TXCmdYesNo>(), ResultNo) != ResultYes)
        return;
    FStopped = false;
    TJobDisplay display(*this);
    display.Show(Count());
    FJob->SetMethod(CleanMethod());
    FJob->SetVerify(FSettings != nullptr && FSettings->Verify());
    FJob->Run(Count());
    MoveShreddedToLog();
    UpdateBin();
}

// Between entries: the window's pending messages (repainting, and the Esc
// key or a menu command reaching actCancelExecute). The job stops when the
// list view went meanwhile.
bool TXShredList::Pump() {
    QCoreApplication::processEvents();
    return !FFilesView.isNull() && !FStopped;
}

void TXShredList::StepBars() {
    for (TXProgressBar* bar : {FProgressBar.data(), FMiniProgressBar.data()})
        if (bar != nullptr)
            bar->StepBy(1);
}

// A large file's overwrite shows as part of its step, repainted at once:
// no message is processed while a file is overwritten.
void TXShredList::ShowFileProgress(int index, int32_t percent) {
    const TXShredStatusObject* entry = Entry(index);
    if (entry == nullptr || entry->Size() < ShredProgressFileSize)
        return;
    for (TXProgressBar* bar : {FProgressBar.data(), FMiniProgressBar.data()}) {
        if (bar == nullptr || bar->Partial() == std::min(percent, 100))
            continue;
        bar->SetPartial(percent);
        bar->repaint();
    }
}

bool TXShredList::ShredFile(const std::string& path) {
    FJob->SetMethod(CleanMethod());
    FJob->SetVerify(FSettings != nullptr && FSettings->Verify());
    return FJob->ShredFile(path);
}

void TXShredList::actCancelExecute() {
    FJob->RequestCancel();
}

// --- Removing and handing over

void TXShredList::actRemoveFileExecute() {
    if (FShredding || FJob->Listing() || !FFilesView)
        return;
    for (int index = FFilesView->ItemCount() - 1; index >= 0; --index)
        if (FFilesView->IsSelected(index))
            FFilesView->DeleteItem(index);
    UpdateBin();
}

void TXShredList::actClearFilesExecute() {
    if (FShredding || FJob->Listing() || !FFilesView)
        return;
    FFilesView->Clear();
    UpdateBin();
}

void TXShredList::MoveShreddedToLog() {
    FJob->MoveShredded(FAddLogEntry);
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
        FStatusText = item->FStatusText;
        FRisk = item->FRisk;
        FMethod = item->FMethod;
        FVerified = item->FVerified;
        FLink = item->FLink;
    } else if (const auto* entry = dynamic_cast<const TXShredStatusObject*>(source)) {
        FFolder = entry->Folder();
        FFileName = entry->FileName();
        FSize = entry->Size();
        FFileTimeStamp = entry->FileTimeStamp();
        FShredTimeStamp = entry->ShredTimeStamp();
        FStatusText = entry->StatusText();
        FRisk = entry->Risk();
        FMethod = entry->Method();
        FVerified = entry->Verified();
        FLink = entry->Origin() == TXShredOrigin::ContainedLink;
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
