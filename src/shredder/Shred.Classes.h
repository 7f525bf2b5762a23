#pragma once
// The shred list as the main window shows it, and the shred log's items.
//
// TXShredList binds the shred job (Shred.Job: entries, expansion, the two
// phases, the rules of what may be destroyed and the statuses) to the main
// window: its rows are the rows of a list view (one status object per row,
// owned by the row), it asks the user before a job, shows the job on the
// status bar and the two progress bars, and hands shredded entries over to
// the log.
//
// The job runs on the calling (user-interface) thread and processes pending
// window messages after every entry, which is how the Cancel command (Esc)
// gets through; during a large file's overwrite only the bars are repainted
// (no messages are processed, so a running overwrite always completes).
// While a job runs:
// - a second start does nothing;
// - removing and clearing rows do nothing (the job holds the rows it walks);
// - adding paths appends rows, which wait for the next job: both phases walk
//   only the rows that were listed when the user confirmed;
// - if the list view itself goes away, the job stops at the next entry.
// A large folder is listed in slices with the window's messages processed
// between them; while it is listed, a job cannot start, rows cannot be
// removed, and paths dropped meanwhile are listed after it.
//
// Ownership: the list owns its job (and so the worker); the list view, the
// progress bars and the settings belong to the window and must outlive the
// list (the view and the bars are watched and may go first). Main thread
// only.

#include "Platform.Classes.h"
#include "Platform.DateTime.h"
#include "Shred.Job.h"
#include "XCore.Classes.h"
#include "XCore.Collections.h"
#include "XCore.Engine.Worker.h"
#include "XNimbra.VCL.Indicators.h"
#include "XNimbra.VCL.Lists.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TXShredIni;

// The texts of the list and the job.
inline constexpr const char* SShredWorking = "Working... Press Esc to cancel";
inline constexpr const char* SShredConfirm = "Are you sure you want to shred listed files?";
// Added to the question when a listed file lies on storage where earlier
// copies may remain.
inline constexpr const char* SShredRiskNote =
    "Some listed files are on storage where earlier copies of their data may remain after "
    "shredding (see the warning sign in the list).";

// The columns of the shred list.
inline constexpr int ShredColumnPath = 0;
inline constexpr int ShredColumnName = 1;
inline constexpr int ShredColumnSize = 2;
inline constexpr int ShredColumnDate = 3;
inline constexpr int ShredColumnStatus = 4;

// A file at least this large shows its overwrite on the progress bars.
inline constexpr int64_t ShredProgressFileSize = 4 * 1024 * 1024;

// What the shred list works on and reports to; every part may be left empty.
struct TXShredListLinks {
    TXListView* FilesView = nullptr;
    TXProgressBar* ProgressBar = nullptr;     // the main window's
    TXProgressBar* MiniProgressBar = nullptr; // the mini window's
    TXShredIni* Settings = nullptr;           // ShredLevel; none means Basic
    // The second status-bar panel's text.
    std::function<void(const std::string& text)> SetStatusText;
    // The mini window's bin picture, told how many rows are left.
    std::function<void(int rowsLeft)> UpdateBinImage;
    // The log's AddLogEntry: it copies what it needs; the entry is freed after.
    std::function<void(TXShredStatusObject& entry)> AddLogEntry;
};

class TXShredList : public TObject {
    X_CLASS(TXShredList, TObject)
public:
    explicit TXShredList(const TXShredListLinks& links);
    ~TXShredList() override;
    TXShredList(const TXShredList&) = delete;
    TXShredList& operator=(const TXShredList&) = delete;

    // Gives a list view the shred list's columns (Path 300, Name 160, Size
    // 80, Date 120, Status 260), several rows selectable, captions read-only,
    // no header sorting.
    static void SetUpFilesView(TXListView& view);

    // Appends an entry for every path that names an existing file or folder
    // (links followed), expanding folders (see Shred.Job), then updates the
    // bin image. No duplicate check.
    void AddPaths(const std::vector<std::string>& paths);

    // The shred job, after the user's confirmation.
    void actShredExecute();
    // Requests cancellation; harmless while idle.
    void actCancelExecute();
    // Ends a listing in progress (the rows listed so far stay) and stops a
    // running job after its current entry: the window is closing.
    void StopListing() noexcept { FStopped = true; }
    // Deletes the selected rows / all rows (nothing while a job runs).
    void actRemoveFileExecute();
    void actClearFilesExecute();
    // Shreds one file the user names by the job's rules, outside the list
    // (refused while a cancel is pending). True when it was overwritten and
    // deleted.
    [[nodiscard]] bool ShredFile(const std::string& path);
    // Hands the shredded entries to the log and deletes their rows.
    void MoveShreddedToLog();

    [[nodiscard]] bool Shredding() const noexcept { return FShredding; }
    [[nodiscard]] bool Listing() const noexcept { return FJob->Listing(); }
    [[nodiscard]] bool CancelRequested() const noexcept { return FJob->CancelRequested(); }
    [[nodiscard]] IXWorker* Worker() const noexcept { return FJob->Worker(); }
    [[nodiscard]] TXShredJob& Job() const noexcept { return *FJob; }
    [[nodiscard]] int Count() const;
    // The entry of a row; null for a row index out of range.
    [[nodiscard]] TXShredStatusObject* Entry(int index) const;

private:
    class TJobDisplay;
    class TViewRows;

    // The method the settings' ShredLevel names (Basic without settings).
    [[nodiscard]] TShredClean CleanMethod() const noexcept;
    // Between entries and listing slices: the window's messages.
    [[nodiscard]] bool Pump();
    void StepBars();
    void ShowFileProgress(int index, int32_t percent);
    void UpdateBin();

    QPointer<TXListView> FFilesView;
    QPointer<TXProgressBar> FProgressBar;
    QPointer<TXProgressBar> FMiniProgressBar;
    TXShredIni* FSettings;
    std::function<void(const std::string&)> FSetStatusText;
    std::function<void(int)> FUpdateBinImage;
    std::function<void(TXShredStatusObject&)> FAddLogEntry;

    std::unique_ptr<TViewRows> FRows;
    std::unique_ptr<TXShredJob> FJob;
    bool FShredding = false;
    bool FStopped = false;
    // Paths that arrived while a folder was being listed, listed after it.
    std::vector<std::string> FWaitingPaths;
};

// One entry of the shred log: a file or folder that a shred job shredded or
// removed. The published properties are the entry's data (nothing streams
// them). Beside them the item keeps what the job said of the entry: its
// status text (which tells when earlier copies may remain) and the storage
// risk, the method and its passes, whether the file was read back, and
// whether only a link went. Assigning copies everything from another log
// item, or the fields of
// the same names from a TXShredStatusObject; the display name then follows
// the collection item's own rules, and every source counts as handled.
class TXShredLogItem : public TXCollectionItem {
    X_CLASS(TXShredLogItem, TXCollectionItem)
    X_PUBLISHED_BEGIN
    X_PROPERTY_FIELD(bool, Folder, FFolder)
    X_PROPERTY_FIELD(std::string, FileName, FFileName)
    X_PROPERTY_FIELD(int64_t, Size, FSize)
    X_PROPERTY_FIELD(TDateTime, FileTimeStamp, FFileTimeStamp)
    X_PROPERTY_FIELD(TDateTime, ShredTimeStamp, FShredTimeStamp)
    X_PUBLISHED_END
public:
    using TXCollectionItem::TXCollectionItem;

    [[nodiscard]] bool Folder() const noexcept { return FFolder; }
    void SetFolder(bool value) noexcept { FFolder = value; }
    [[nodiscard]] const std::string& FileName() const noexcept { return FFileName; }
    void SetFileName(const std::string& value) { FFileName = value; }
    [[nodiscard]] int64_t Size() const noexcept { return FSize; }
    void SetSize(int64_t value) noexcept { FSize = value; }
    [[nodiscard]] TDateTime FileTimeStamp() const noexcept { return FFileTimeStamp; }
    void SetFileTimeStamp(TDateTime value) noexcept { FFileTimeStamp = value; }
    [[nodiscard]] TDateTime ShredTimeStamp() const noexcept { return FShredTimeStamp; }
    void SetShredTimeStamp(TDateTime value) noexcept { FShredTimeStamp = value; }
    [[nodiscard]] const std::string& StatusText() const noexcept { return FStatusText; }
    void SetStatusText(const std::string& value) { FStatusText = value; }
    [[nodiscard]] const TXStorageRisk& Risk() const noexcept { return FRisk; }
    void SetRisk(const TXStorageRisk& value) { FRisk = value; }
    [[nodiscard]] const TXShredMethodInfo& Method() const noexcept { return FMethod; }
    void SetMethod(const TXShredMethodInfo& value) noexcept { FMethod = value; }
    [[nodiscard]] bool Verified() const noexcept { return FVerified; }
    void SetVerified(bool value) noexcept { FVerified = value; }
    [[nodiscard]] bool Link() const noexcept { return FLink; }
    void SetLink(bool value) noexcept { FLink = value; }

    bool AssignFrom(TPersistent* source) override;

private:
    bool FFolder = false;
    std::string FFileName;
    int64_t FSize = 0;
    TDateTime FFileTimeStamp = 0;
    TDateTime FShredTimeStamp = 0;
    std::string FStatusText;
    TXStorageRisk FRisk;
    TXShredMethodInfo FMethod;
    bool FVerified = false;
    bool FLink = false;
};

// The shred log's items, in the order they were handed over. The log lives
// in memory only. Its owner (the Log window) is only named.
class TXShredLogCollection : public TXCollection<TXShredLogItem> {
    X_CLASS(TXShredLogCollection, TXCollection<TXShredLogItem>)
public:
    explicit TXShredLogCollection(TPersistent* owner = nullptr)
        : TXCollection<TXShredLogItem>(owner) {}
};

// The process's one shred log: the Log window's collection while that window
// lives, nullptr otherwise. Main thread only.
[[nodiscard]] TXShredLogCollection* ShredLog() noexcept;
// Names log as the process's shred log (the Log window, on creation).
void SetShredLog(TXShredLogCollection* log) noexcept;
// Forgets log if it is the process's shred log (the Log window, when it
// goes); another log named meanwhile stays.
void ReleaseShredLog(const TXShredLogCollection* log) noexcept;
