#pragma once
// The shred list and the shred job: the logic behind the main window's list
// of files and folders, which the window owns and delegates its commands to.
//
// TXShredStatusObject is one list entry. TXShredList keeps the entries as the
// rows of a list view it is given (one status object per row, owned by the
// row), adds paths (expanding folders depth first), removes rows, runs the
// shred job (files first, then folders from the last row up) and hands
// shredded entries over to the log.
//
// Safety: nothing may be destroyed that the user did not list. A path the
// user lists directly is taken as it is, symbolic links followed (dropping a
// link to a file or folder lists what it points at). What folder expansion
// finds is held to what is physically inside the listed folder:
// - a symbolic link inside a listed folder (to a file, to a folder, or
//   dangling) becomes an entry of its own that removes only the link; its
//   target is never opened, overwritten or expanded;
// - a file found inside a listed folder is overwritten only when, at the
//   moment of shredding, it is still that same regular file and not a link
//   (the path is checked without following links, and the open file is
//   compared with it, so a file swapped for a link after listing is refused).
// Only regular files are ever overwritten (the file stream refuses devices,
// pipes and sockets).
//
// The job runs on the calling (user-interface) thread and processes pending
// window messages after every entry, which is how the Cancel command (Esc)
// gets through. While it runs:
// - a second start does nothing;
// - removing and clearing rows do nothing (the job holds the rows it walks);
// - adding paths appends rows, which wait for the next job: both phases walk
//   only the rows that were listed when the user confirmed;
// - if the list view itself goes away, the job stops at the next entry.
//
// Ownership: the list owns its worker; the list view, the progress bars and
// the settings belong to the window and must outlive the list (the view and
// the bars are watched and may go first). Main thread only.

#include "Platform.Classes.h"
#include "Platform.DateTime.h"
#include "Shred.Cli.h"
#include "XCore.Classes.h"
#include "XCore.Collections.h"
#include "XCore.Engine.Worker.h"
#include "XNimbra.VCL.Indicators.h"
#include "XNimbra.VCL.Lists.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TXShredIni;

// The Status codes of an entry.
inline constexpr uint8_t ShredStatusListed = 0;
inline constexpr uint8_t ShredStatusFailed = 1;
inline constexpr uint8_t ShredStatusShredded = 3;

// The texts of the list and the job (SShredded and SUnableToShred are the
// command-line shredder's, the same words).
inline constexpr const char* SFolderNotEmpty = "Folder not empty";
inline constexpr const char* SShredWorking = "Working... Press Esc to cancel";
inline constexpr const char* SShredConfirm = "Are you sure you want to shred listed files?";

// The columns of the shred list.
inline constexpr int ShredColumnPath = 0;
inline constexpr int ShredColumnName = 1;
inline constexpr int ShredColumnSize = 2;
inline constexpr int ShredColumnDate = 3;
inline constexpr int ShredColumnStatus = 4;

// How an entry came into the list, which decides how it may be shredded.
enum class TXShredOrigin : uint8_t {
    Listed,        // named by the user; links followed
    Contained,     // found inside a listed folder; never through a link
    ContainedLink, // a symbolic link inside a listed folder: only the link goes
};

// One entry of the shred list. The published properties are the entry's
// data; Origin is kept beside them (not stored). Assign copies everything
// from another status object.
class TXShredStatusObject : public TXPersistent {
    X_CLASS(TXShredStatusObject, TXPersistent)
    X_PUBLISHED_BEGIN
    X_PROPERTY_FIELD(bool, Folder, FFolder)
    X_PROPERTY_FIELD(std::string, FileName, FFileName)
    X_PROPERTY_FIELD(int64_t, Size, FSize)
    X_PROPERTY_FIELD(TDateTime, FileTimeStamp, FFileTimeStamp)
    X_PROPERTY_FIELD(TDateTime, ShredTimeStamp, FShredTimeStamp)
    X_PROPERTY_FIELD(uint8_t, Status, FStatus)
    X_PUBLISHED_END
public:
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
    [[nodiscard]] uint8_t Status() const noexcept { return FStatus; }
    void SetStatus(uint8_t value) noexcept { FStatus = value; }
    [[nodiscard]] TXShredOrigin Origin() const noexcept { return FOrigin; }
    void SetOrigin(TXShredOrigin value) noexcept { FOrigin = value; }

    bool AssignFrom(TPersistent* source) override;

private:
    bool FFolder = false;
    std::string FFileName;
    int64_t FSize = 0;
    TDateTime FFileTimeStamp = 0;
    TDateTime FShredTimeStamp = 0;
    uint8_t FStatus = ShredStatusListed;
    TXShredOrigin FOrigin = TXShredOrigin::Listed;
};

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
    // The overwrite method ShredLevel names: 1 Improved, 2 Thorough, any
    // other value Basic.
    [[nodiscard]] static TShredClean CleanMethodOf(int32_t shredLevel) noexcept;

    // Appends an entry for every path that names an existing file or folder
    // (links followed), expanding folders (see the safety rules above), then
    // updates the bin image. No duplicate check.
    void AddPaths(const std::vector<std::string>& paths);
    // Shreds one file the user listed: exclusive open, refused when a cancel
    // is pending, overwrite by ShredLevel, close, delete. True when the
    // overwrite completed.
    [[nodiscard]] bool ShredFile(const std::string& path);

    // The shred job, after the user's confirmation.
    void actShredExecute();
    // Requests cancellation; harmless while idle.
    void actCancelExecute();
    // Deletes the selected rows / all rows (nothing while a job runs).
    void actRemoveFileExecute();
    void actClearFilesExecute();
    // Hands the shredded entries to the log and deletes their rows.
    void MoveShreddedToLog();

    [[nodiscard]] bool Shredding() const noexcept { return FShredding; }
    [[nodiscard]] bool CancelRequested() const noexcept { return FCancelRequested; }
    [[nodiscard]] IXWorker* Worker() const noexcept { return FWorker; }
    [[nodiscard]] int Count() const;
    // The entry of a row; null for a row index out of range.
    [[nodiscard]] TXShredStatusObject* Entry(int index) const;

private:
    class TJobDisplay;

    // The method the settings' ShredLevel names (Basic without settings).
    [[nodiscard]] TShredClean CleanMethod() const noexcept;
    void AddPath(const std::string& path, TXShredOrigin origin);
    void AddFolderContent(const std::string& folder);
    void AddRow(TXShredStatusObject* entry);
    // Shreds one file entry the way its origin allows.
    [[nodiscard]] bool ShredEntry(const TXShredStatusObject& entry);
    [[nodiscard]] bool ShredContainedFile(const std::string& path);
    [[nodiscard]] bool RemoveContainedLink(const std::string& path);
    void RunFilePhase(int rowCount);
    void RunFolderPhase(int rowCount);
    void Finish(int index, TXShredStatusObject& entry, bool done, const char* failText);
    void StepAndPump();
    void UpdateBin();

    QPointer<TXListView> FFilesView;
    QPointer<TXProgressBar> FProgressBar;
    QPointer<TXProgressBar> FMiniProgressBar;
    TXShredIni* FSettings;
    std::function<void(const std::string&)> FSetStatusText;
    std::function<void(int)> FUpdateBinImage;
    std::function<void(TXShredStatusObject&)> FAddLogEntry;

    TXCustomWorker* FWorker = nullptr; // owned, not counted, no engine
    bool FShredding = false;
    bool FCancelRequested = false;
};

// One entry of the shred log: a file or folder that a shred job shredded or
// removed. The published properties are the entry's data (nothing streams
// them). Assigning copies all five from another log item, or the fields of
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

    bool AssignFrom(TPersistent* source) override;

private:
    bool FFolder = false;
    std::string FFileName;
    int64_t FSize = 0;
    TDateTime FFileTimeStamp = 0;
    TDateTime FShredTimeStamp = 0;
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
