#pragma once
// The shred list's entries and the shred job, without any window: the one
// core that the main window and the command-line shredder both drive.
//
// TXShredStatusObject is one entry. TXShredRows is where the entries live
// (the main window's list view, the command line's vector); TXShredJob adds
// paths to it (expanding folders), runs the two phases over it (files in
// list order, then folders from the last row up), sets every entry's Status
// and status text, and hands shredded entries over to the log.
//
// What the job promises: it destroys only what was listed, and it reports
// only what it did.
// - A path the user lists directly is taken as it is, links followed.
// - What a listed folder brings in is reached only through that folder: the
//   listed folder is opened (and must still be the folder that was listed),
//   and every contained entry is resolved beneath its descriptor with no
//   symbolic link followed in any component and no mount point crossed, at
//   the moment of opening and again at the moment of deleting (the parent
//   folder is opened that way and the name removed with unlinkat). An entry
//   that can no longer be reached so fails and nothing is touched.
// - Expansion never descends into a mount point (bind mounts included): the
//   mount point gets a row of its own that fails and nothing below it is
//   listed. A symbolic link inside a listed folder is an entry that removes
//   only the link.
// - Only regular files are opened: a pipe, device or socket is refused from
//   its status before any open; the open does not block and the opened file
//   must be the one that was looked at.
// - A file is in use when another descriptor of it is open anywhere, or a
//   lock is held on it (Platform.FileUse); it is then left untouched.
// - A file with more names (hard links) than the listed rows name is not
//   touched: its data would stay reachable through a name nobody listed.
// - A file is Shredded only when every pass completed and its name was
//   removed; an overwritten file whose name could not be removed fails
//   (Status 1) and stays listed.
// - Where the storage cannot overwrite in place (Shred.Storage), a shredded
//   file's status text says that earlier copies may remain.
//
// Threads: the job runs on the calling thread. Between entries it calls the
// owner's Pause (the main window processes its messages there, which is how
// Esc reaches RequestCancel); during one file's overwrite it calls only
// OnFileProgress, so a running overwrite always completes. The listing also
// pauses every few thousand entries so that a window keeps answering.
//
// Ownership: the job owns its worker and its open folder descriptors (held
// only while a job runs); the rows and the owner's callbacks are borrowed
// and must outlive the job.

#include "Platform.DateTime.h"
#include "Platform.FileTree.h"
#include "Platform.Streams.h"
#include "Platform.TypInfo.h"
#include "Shred.Storage.h"
#include "XCore.Classes.h"
#include "XCore.Engine.Worker.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The Status codes of an entry.
inline constexpr uint8_t ShredStatusListed = 0;
inline constexpr uint8_t ShredStatusFailed = 1;
inline constexpr uint8_t ShredStatusShredded = 3;

// The status texts.
inline constexpr const char* SShredded = "Shredded";
inline constexpr const char* SUnableToShred = "Unable to shred (read only or currently in use)";
inline constexpr const char* SFolderNotEmpty = "Folder not empty";
inline constexpr const char* SNotRegularFile = "Unable to shred (not a regular file)";
inline constexpr const char* SOutsideListedFolder =
    "Unable to shred (the path no longer leads inside the listed folder)";
inline constexpr const char* SMountPoint = "Not shredded: another file system is mounted here";
inline constexpr const char* SNotDeleted = "Overwritten, but the file could not be deleted";
inline constexpr const char* SInterrupted = "Interrupted: partly overwritten and kept";
inline constexpr const char* SStopped = "Not shredded: stopped before its overwrite began";
inline constexpr const char* SReplaced = "Unable to shred (replaced since it was listed)";
inline constexpr const char* SOverwriteFailed =
    "Unable to shred (writing failed: partly overwritten and kept)";
inline constexpr const char* SNoRoom = "Unable to shred (not enough free space to overwrite it)";
inline constexpr const char* SVerifyMismatch =
    "Verification failed (the device does not hold zeros): the file was kept";
inline constexpr const char* SVerifyUnreadable =
    "Verification failed (the file could not be read back): the file was kept";
// "Unable to shred (hard link: N other name(s) not listed)"
[[nodiscard]] std::string HardLinkText(uint64_t otherNames);
// "Shredded" or "Shredded and verified"; where earlier copies may remain, a
// text that says so (a verification then proves only the new copy).
[[nodiscard]] std::string ShreddedText(const TXStorageRisk& risk, bool verified = false);

inline constexpr int32_t ShredBufferSize = 65536;

// An overwrite method of XCore.Clean: CleanBasic, CleanImproved or
// CleanThorough.
using TShredClean = bool (*)(THandleStream& stream, int32_t bufferSize, IXWorker* worker);
// The method a ShredLevel names: 1 Improved, 2 Thorough, any other Basic.
[[nodiscard]] TShredClean CleanMethodOf(int32_t shredLevel) noexcept;
// A method's name ("Basic", "Improved", "Thorough") and number of passes;
// an unknown method is "Custom" with 0 passes.
struct TXShredMethodInfo {
    const char* Name = "Custom";
    int32_t Passes = 0;
};
[[nodiscard]] TXShredMethodInfo MethodInfoOf(TShredClean method) noexcept;

// How an entry came into the list, which decides how it is reached.
enum class TXShredOrigin : uint8_t {
    Listed,        // named by the user; links followed
    Contained,     // found inside a listed folder; reached beneath it only
    ContainedLink, // a symbolic link inside a listed folder: only the link goes
    Refused,       // named by the user and refused when listed: never touched,
                   // fails with the status text it was given
};

// A folder the user listed: what every entry it brought in is reached
// through. Shared by those entries.
struct TXShredAnchor {
    std::string Path;       // as listed
    TFileIdentity Identity; // the folder that was listed
};

// Which directory entry names a file: the folder holding the name, and the
// name. Two rows with equal keys name the file through the same name.
struct TXShredNameKey {
    TFileIdentity Folder;
    std::string Name;
    friend auto operator<=>(const TXShredNameKey&, const TXShredNameKey&) = default;
};

// One entry of the shred list. The published properties are the entry's
// data; the rest is how the job reaches the entry and what it last said of
// it (not stored). Assign copies everything from another status object.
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
    // The listed folder a contained entry came through (null for Listed).
    [[nodiscard]] const std::shared_ptr<const TXShredAnchor>& Anchor() const noexcept {
        return FAnchor;
    }
    // The path beneath the anchor ("sub/x.txt").
    [[nodiscard]] const std::string& Relative() const noexcept { return FRelative; }
    void SetContainment(std::shared_ptr<const TXShredAnchor> anchor, std::string relative);
    // The file as it was when listed, and the name it was listed by.
    [[nodiscard]] const TFileIdentity& Identity() const noexcept { return FIdentity; }
    void SetIdentity(const TFileIdentity& value) noexcept { FIdentity = value; }
    [[nodiscard]] const TXShredNameKey& NameKey() const noexcept { return FNameKey; }
    void SetNameKey(TXShredNameKey value) { FNameKey = std::move(value); }
    // A folder on which another file system is mounted (never expanded,
    // never removed).
    [[nodiscard]] bool MountPoint() const noexcept { return FMountPoint; }
    void SetMountPoint(bool value) noexcept { FMountPoint = value; }
    // What the storage lets an overwrite reach (files).
    [[nodiscard]] const TXStorageRisk& Risk() const noexcept { return FRisk; }
    void SetRisk(TXStorageRisk value) { FRisk = std::move(value); }
    // The status text of the last job (empty before).
    [[nodiscard]] const std::string& StatusText() const noexcept { return FStatusText; }
    void SetStatusText(std::string value) { FStatusText = std::move(value); }
    // How the last job overwrote the file, and whether the device was read
    // back and held zeros everywhere.
    [[nodiscard]] const TXShredMethodInfo& Method() const noexcept { return FMethod; }
    void SetMethod(const TXShredMethodInfo& value) noexcept { FMethod = value; }
    [[nodiscard]] bool Verified() const noexcept { return FVerified; }
    void SetVerified(bool value) noexcept { FVerified = value; }

    bool AssignFrom(TPersistent* source) override;

private:
    bool FFolder = false;
    std::string FFileName;
    int64_t FSize = 0;
    TDateTime FFileTimeStamp = 0;
    TDateTime FShredTimeStamp = 0;
    uint8_t FStatus = ShredStatusListed;
    TXShredOrigin FOrigin = TXShredOrigin::Listed;
    std::shared_ptr<const TXShredAnchor> FAnchor;
    std::string FRelative;
    TFileIdentity FIdentity;
    TXShredNameKey FNameKey;
    bool FMountPoint = false;
    TXStorageRisk FRisk;
    std::string FStatusText;
    TXShredMethodInfo FMethod;
    bool FVerified = false;
};

// Where the entries live. Rows keep the order they were appended in; each
// row owns its entry.
class TXShredRows {
public:
    virtual ~TXShredRows() = default;
    [[nodiscard]] virtual int Count() const = 0;
    // The entry of a row; null out of range.
    [[nodiscard]] virtual TXShredStatusObject* Entry(int index) const = 0;
    // Appends the entries in order and takes them over.
    virtual void Append(std::vector<TXShredStatusObject*>& entries) = 0;
    // Deletes a row and frees its entry.
    virtual void Delete(int index) = 0;
    // Deletes rows (indexes ascending); from the last, which costs a list
    // the least.
    virtual void DeleteRows(const std::vector<int>& indexes) {
        for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
            Delete(*it);
    }
    // The entry's status text changed (its Status too).
    virtual void StatusChanged(int index) = 0;
};

// Rows in a vector that owns its entries: the command line's list.
class TXShredVectorRows : public TXShredRows {
public:
    TXShredVectorRows() = default;
    ~TXShredVectorRows() override;
    TXShredVectorRows(const TXShredVectorRows&) = delete;
    TXShredVectorRows& operator=(const TXShredVectorRows&) = delete;

    [[nodiscard]] int Count() const override { return static_cast<int>(FEntries.size()); }
    [[nodiscard]] TXShredStatusObject* Entry(int index) const override;
    void Append(std::vector<TXShredStatusObject*>& entries) override;
    void Delete(int index) override;
    void DeleteRows(const std::vector<int>& indexes) override;
    void StatusChanged(int) override {}

private:
    std::vector<TXShredStatusObject*> FEntries;
};

// What the owner of a job is told and asked. Every part may be left empty.
struct TXShredJobEvents {
    // Between entries, and every few thousand listed entries: the owner's
    // chance to answer its user. False stops the listing or the phase.
    std::function<bool()> Pause;
    // An entry is about to be processed.
    std::function<void(int index)> EntryStarting;
    // An entry's status was set (files in phase 1, folders in phase 2).
    std::function<void(int index)> EntryDone;
    // During one file's overwrite: percent of all its passes written. With
    // several threads it is called from each of them, possibly at once.
    std::function<void(int index, int32_t percent)> FileProgress;
};

// The worker of a job: a standard worker whose progress reports the
// percent of the current file to a callback, and which also counts as
// terminated while an outside stop flag is set (a signal handler may set
// it: it is only read here).
class TXShredWorker : public TXCustomWorker {
    X_CLASS(TXShredWorker, TXCustomWorker)
public:
    TXShredWorker();
    ~TXShredWorker() override;
    [[nodiscard]] IXProgress* GetProgress() override;
    [[nodiscard]] bool GetTerminated() override;
    void SetOnPosition(std::function<void(int32_t percent)> onPosition);
    // The flag outlives the worker's use of it; null: none.
    void SetStopFlag(const std::atomic<bool>* flag) noexcept { FStopFlag = flag; }
    [[nodiscard]] bool StopRequested() const noexcept;
    [[nodiscard]] const std::atomic<bool>* StopFlag() const noexcept { return FStopFlag; }

private:
    class TProgress;
    TProgress* FProgress = nullptr;
    const std::atomic<bool>* FStopFlag = nullptr;
};

class TXShredJob {
public:
    explicit TXShredJob(TXShredRows& rows);
    ~TXShredJob();
    TXShredJob(const TXShredJob&) = delete;
    TXShredJob& operator=(const TXShredJob&) = delete;

    [[nodiscard]] TXShredRows& Rows() const noexcept { return FRows; }
    void SetEvents(TXShredJobEvents events) { FEvents = std::move(events); }
    void SetMethod(TShredClean method) noexcept { FMethod = method; }
    // After the last pass, read every file back from the device and delete
    // it only when it holds zeros everywhere (off at first).
    void SetVerify(bool verify) noexcept { FVerify = verify; }
    [[nodiscard]] bool Verify() const noexcept { return FVerify; }
    // How many files phase 1 overwrites at once (1 at first: one after the
    // other, as the main window shows them). Entries are still reported in
    // list order; folders are removed only after every file is done.
    void SetThreads(int threads) noexcept { FThreads = threads < 1 ? 1 : threads; }
    [[nodiscard]] IXWorker* Worker() const noexcept { return FWorker; }

    // Appends an entry for every path that names an existing file or folder
    // (links followed), expanding folders depth first: a folder, its files
    // (and links, and anything else that is not a folder), then each
    // sub-folder with its content. False when Pause stopped the listing.
    bool AddPaths(const std::vector<std::string>& paths);
    [[nodiscard]] bool Listing() const noexcept { return FListing; }
    // Appends a row for a path that is refused as it is listed (the command
    // line's folders without -r, missing paths), so that it is reported in
    // its place; the job never touches it and it fails with text.
    void AddRefused(const std::string& path, const std::string& text);

    // The two phases over the first rowCount rows. Phase 2 is skipped when
    // a cancel was requested.
    void Run(int rowCount);
    [[nodiscard]] bool Running() const noexcept { return FRunning; }
    // Cancels the job after the current entry (and the overwrite that has
    // not begun). Harmless while idle; Run clears it when it starts.
    void RequestCancel();
    [[nodiscard]] bool CancelRequested() const noexcept { return FCancelRequested; }
    // Sets or clears the request without touching the worker.
    void SetCancelRequested(bool value) noexcept { FCancelRequested = value; }

    // Phase 1's work on one file row / phase 2's on one folder row: sets the
    // entry's Status, ShredTimeStamp and status text. True when done.
    bool ShredEntry(int index);
    bool RemoveFolderEntry(int index);
    // Shreds one path the user names, outside the rows, by the same rules
    // (refused while a cancel is pending). True when it was overwritten by
    // every pass and deleted.
    [[nodiscard]] bool ShredFile(const std::string& path);

    // Hands the shredded entries (from the first row on) to addLogEntry and
    // deletes their rows; the others stay.
    void MoveShredded(const std::function<void(TXShredStatusObject&)>& addLogEntry);

    // Whether any listed file is on storage where old copies may remain.
    [[nodiscard]] bool AnyAtRisk(int rowCount) const;

private:
    class TLister;
    struct TOutcome;
    // What one thread of phase 1 overwrites with.
    struct TLane {
        TXShredWorker* Worker;
        TXStorageClassifier* Classifier;
    };
    struct TPlace {
        TFileHandle Folder;
        TFileStatus FolderStatus;
        std::string Name;
    };

    [[nodiscard]] bool Pause() const;
    [[nodiscard]] bool GoOn() const;
    [[nodiscard]] TLane MainLane() noexcept { return {FWorker, &FClassifier}; }
    void RunFilePhase(int rowCount);
    void RunFilePhaseInParallel(const std::vector<int>& files);
    [[nodiscard]] TOutcome ShredOne(int index, TXShredStatusObject& entry, const TLane& lane);
    void Finish(int index, TXShredStatusObject& entry, bool done, std::string text);
    [[nodiscard]] TOutcome ShredListedFile(int index, TXShredStatusObject& entry,
                                           const TLane& lane);
    [[nodiscard]] TOutcome ShredContainedFile(int index, TXShredStatusObject& entry,
                                              const TLane& lane);
    [[nodiscard]] TOutcome RemoveContainedLink(TXShredStatusObject& entry);
    [[nodiscard]] std::optional<TPlace> PlaceOf(const TXShredStatusObject& entry);
    [[nodiscard]] uint64_t LiveListedNames(const TXShredStatusObject& entry,
                                           const TFileIdentity& file);
    [[nodiscard]] int64_t ReserveRoom(int fd, const TFileStatus& file);
    void ReleaseRoom(uint64_t device, int64_t bytes);
    [[nodiscard]] static TFileHandle OpenForOverwrite(int pathFd,
                                                      const std::function<TFileHandle()>& fallback);
    [[nodiscard]] static bool RemoveListedLink(const std::string& path);
    [[nodiscard]] std::string RemoveFolder(const TXShredStatusObject& entry);
    [[nodiscard]] TOutcome Overwrite(int index, TXShredStatusObject& entry, int fd,
                                     const TFileStatus& looked, const TLane& lane);
    // The listed folder of a contained entry, opened once per job; invalid
    // when it is no longer the folder that was listed.
    [[nodiscard]] int AnchorHandle(const TXShredAnchor& anchor);
    void CountListedNames(int rowCount);

    TXShredRows& FRows;
    TXShredJobEvents FEvents;
    TShredClean FMethod;
    bool FVerify = false;
    int FThreads = 1;
    TXShredWorker* FWorker; // owned, not counted, no engine
    TXStorageClassifier FClassifier;
    bool FListing = false;
    bool FRunning = false;
    std::atomic<bool> FCancelRequested{false}; // read by phase 1's threads

    // Held while a job runs. The listed folders stay open so that their
    // content is reached through the folders that were listed even if their
    // paths change meanwhile; every folder beneath them is resolved again
    // at each use.
    struct TAnchorHandle {
        TFileHandle Handle;
        int Error = 0; // why Handle is invalid
    };
    std::mutex FRoomLock; // room reserved on each device by files being overwritten
    std::map<uint64_t, int64_t> FReservedRoom;
    std::mutex FAnchorsLock; // phase 1's threads share the listed folders
    std::map<const TXShredAnchor*, TAnchorHandle> FAnchors;
    std::map<TFileIdentity, std::vector<const TXShredStatusObject*>> FListedNames;
};
