#include "Shred.Job.h"

#include "Platform.FileUse.h"
#include "Platform.Files.h"
#include "Platform.ReadBack.h"
#include "XCore.Clean.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

namespace {

// How long the listing runs between two pauses, and how many entries it
// looks at between two looks at the clock.
constexpr auto ListingSlice = std::chrono::milliseconds(40);
constexpr int ListingClockEvery = 256;
// Entries looked up together, and how many of them make it worth more than
// one thread.
constexpr size_t StatBlock = 2048;
constexpr size_t StatThreadsFrom = 512;

// Looks up count entries of a folder from first on into looked (one per
// entry, empty where it is gone), on up to four threads.
void StatEntries(int dirFd, const std::vector<TFolderEntry>& names, size_t first, size_t count,
                 std::vector<std::optional<TFileStatus>>& looked) {
    looked.assign(count, std::nullopt);
    const auto range = [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            looked[i] = StatAt(dirFd, names[first + i].Name);
    };
    const size_t threads =
        count < StatThreadsFrom ? 1 : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    if (threads == 1) {
        range(0, count);
        return;
    }
    std::vector<std::thread> helpers;
    const size_t share = (count + threads - 1) / threads;
    for (size_t t = 1; t < threads; ++t)
        helpers.emplace_back(range, std::min(count, t * share), std::min(count, (t + 1) * share));
    range(0, std::min(count, share));
    for (std::thread& helper : helpers)
        helper.join();
}

TDateTime ModifiedOf(const TFileStatus& status) {
    return UnixToDateTime(status.Modified.tv_sec, status.Modified.tv_nsec);
}

// Whether a failed resolution means that something now stands in the way
// (a link or a mount), rather than that the entry is simply gone.
bool LeadsElsewhere(int error) noexcept {
    return error == ELOOP || error == EXDEV || error == ENOTDIR || error == EINVAL;
}

std::string FolderOfPath(const std::string& path) {
    const std::string folder = ExtractFilePath(path);
    return folder.empty() ? std::string(".") : folder;
}

TFileHandle OpenPathFolder(const std::string& folder) {
    return TFileHandle(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

} // namespace

// --- Listing

// One AddPaths call: walks the paths, collects the new entries and hands
// them to the rows in batches, pausing between slices.
class TXShredJob::TLister {
public:
    TLister(TXShredJob& job, TXShredRows& rows)
        : FJob(job), FRows(rows), FSliceStart(Clock::now()) {}

    [[nodiscard]] bool AddListed(const std::string& path);
    // Hands the collected entries to the rows, which take them over.
    void Flush() {
        if (!FPending.empty())
            FRows.Append(FPending);
        FPending.clear();
    }
    ~TLister() {
        for (TXShredStatusObject* entry : FPending)
            if (entry != nullptr)
                entry->Free();
    }
    TLister(const TLister&) = delete;
    TLister& operator=(const TLister&) = delete;

private:
    using Clock = std::chrono::steady_clock;
    struct TChild {
        std::string Name;
        TFileStatus Status;
    };

    [[nodiscard]] bool Add(TXShredStatusObject* entry);
    [[nodiscard]] bool ExpandFolder(const std::shared_ptr<const TXShredAnchor>& anchor,
                                    int anchorFd, const std::string& relative);
    [[nodiscard]] bool ListFiles(const std::shared_ptr<const TXShredAnchor>& anchor, int anchorFd,
                                 const std::string& relative, TFileStatus& status,
                                 std::vector<TChild>& folders);
    [[nodiscard]] bool AddChild(const std::shared_ptr<const TXShredAnchor>& anchor, int dirFd,
                                const TFileStatus& dirStatus, const std::string& relative,
                                const TChild& child);
    [[nodiscard]] TXShredStatusObject* NewEntry(const std::string& path, bool folder) const;

    TXShredJob& FJob;
    TXShredRows& FRows;
    std::vector<TXShredStatusObject*> FPending;
    Clock::time_point FSliceStart;
    int FSinceClock = 0;
};

TXShredStatusObject* TXShredJob::TLister::NewEntry(const std::string& path, bool folder) const {
    auto* entry = XCreate<TXShredStatusObject>();
    entry->SetFileName(path);
    entry->SetFolder(folder);
    return entry;
}

bool TXShredJob::TLister::Add(TXShredStatusObject* entry) {
    FPending.push_back(entry);
    if (++FSinceClock < ListingClockEvery)
        return true;
    FSinceClock = 0;
    if (Clock::now() - FSliceStart < ListingSlice)
        return true;
    Flush();
    const bool goOn = FJob.Pause();
    FSliceStart = Clock::now();
    return goOn;
}

bool TXShredJob::TLister::AddListed(const std::string& path) {
    const auto status = StatPath(path, true);
    if (!status)
        return true; // neither a file nor a folder: skipped
    TXShredStatusObject* entry = NewEntry(path, status->IsFolder());
    entry->SetOrigin(TXShredOrigin::Listed);
    entry->SetIdentity(status->Identity);
    if (!status->IsFolder()) {
        entry->SetSize(status->Size);
        entry->SetFileTimeStamp(ModifiedOf(*status));
        // The name that really holds the file: a listed link names its
        // target's entry, which is what the link count is compared with.
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            const std::string realPath(real);
            std::free(real);
            const TFileHandle folder = OpenPathFolder(FolderOfPath(realPath));
            const auto folderStatus = folder.Valid() ? StatHandle(folder.Get()) : std::nullopt;
            if (folderStatus) {
                const std::string name = ExtractFileName(realPath);
                entry->SetNameKey({folderStatus->Identity, name});
                if (const auto own = StatAt(folder.Get(), name))
                    entry->SetRisk(FJob.FClassifier.ClassifyAt(folder.Get(), name, *own));
            }
        }
        return Add(entry);
    }
    if (!Add(entry))
        return false;
    const TFileHandle folder = OpenFolder(path);
    const auto opened = folder.Valid() ? StatHandle(folder.Get()) : std::nullopt;
    if (!opened || opened->Identity != status->Identity)
        return true; // replaced since it was looked at: its content is not listed
    auto anchor = std::make_shared<const TXShredAnchor>(TXShredAnchor{path, status->Identity});
    return ExpandFolder(anchor, folder.Get(), std::string());
}

// Lists what is physically inside a listed folder, depth first: each
// folder's files, links and other non-folders in the order the file system
// gives them, then each sub-folder with its own content. The walk keeps its
// own stack, so no depth of tree can exhaust the program's, and holds one
// folder open at a time.
bool TXShredJob::TLister::ExpandFolder(const std::shared_ptr<const TXShredAnchor>& anchor,
                                       int anchorFd, const std::string& relative) {
    struct TLevel {
        std::string Relative;
        TFileStatus Status;
        std::vector<TChild> Folders;
        size_t Next = 0;
    };
    std::vector<TLevel> levels;
    TLevel top{relative, {}, {}, 0};
    if (!ListFiles(anchor, anchorFd, top.Relative, top.Status, top.Folders))
        return false;
    levels.push_back(std::move(top));
    while (!levels.empty()) {
        TLevel& level = levels.back();
        if (level.Next == level.Folders.size()) {
            levels.pop_back();
            continue;
        }
        const TChild child = std::move(level.Folders[level.Next++]);
        if (!AddChild(anchor, -1, level.Status, level.Relative, child))
            return false;
        if (child.Status.OnOtherMount(level.Status) || child.Status.MountRoot)
            continue; // the mount point's row fails; nothing below it is listed
        TLevel next{
            level.Relative.empty() ? child.Name : level.Relative + '/' + child.Name, {}, {}, 0};
        if (!ListFiles(anchor, anchorFd, next.Relative, next.Status, next.Folders))
            return false;
        levels.push_back(std::move(next)); // level is not used past this point
    }
    return true;
}

// Lists the files of one folder beneath the anchor as they are looked at
// (the listing pauses among them) and collects its sub-folders for later.
// An unreadable folder lists nothing and is not an error.
bool TXShredJob::TLister::ListFiles(const std::shared_ptr<const TXShredAnchor>& anchor,
                                    int anchorFd, const std::string& relative, TFileStatus& status,
                                    std::vector<TChild>& folders) {
    const TFileHandle dir = OpenBeneath(anchorFd, relative, O_RDONLY | O_DIRECTORY);
    const auto dirStatus = dir.Valid() ? StatHandle(dir.Get()) : std::nullopt;
    std::vector<TFolderEntry> names;
    if (!dirStatus || !ReadFolder(dir.Get(), names))
        return true; // the folder's row stays, with nothing under it
    status = *dirStatus;
    // Looking entries up is a system call each; a large folder's are made on
    // several threads at once, a block at a time, so the listing still
    // pauses among them.
    std::vector<std::optional<TFileStatus>> looked;
    for (size_t first = 0; first < names.size(); first += StatBlock) {
        const size_t count = std::min(StatBlock, names.size() - first);
        StatEntries(dir.Get(), names, first, count, looked);
        for (size_t i = 0; i < count; ++i) {
            TFolderEntry& name = names[first + i];
            if (!looked[i])
                continue; // gone since the folder was read
            if (looked[i]->IsFolder()) {
                folders.push_back({std::move(name.Name), *looked[i]});
                continue;
            }
            if (!AddChild(anchor, dir.Get(), status, relative, {std::move(name.Name), *looked[i]}))
                return false;
        }
    }
    return true;
}

bool TXShredJob::TLister::AddChild(const std::shared_ptr<const TXShredAnchor>& anchor, int dirFd,
                                   const TFileStatus& dirStatus, const std::string& relative,
                                   const TChild& child) {
    const TFileStatus& status = child.Status;
    const std::string childRelative = relative.empty() ? child.Name : relative + '/' + child.Name;
    TXShredStatusObject* entry =
        NewEntry(IncludeTrailingPathDelimiter(anchor->Path) + childRelative, status.IsFolder());
    entry->SetContainment(anchor, childRelative);
    entry->SetIdentity(status.Identity);
    entry->SetMountPoint(status.OnOtherMount(dirStatus) || status.MountRoot);
    if (status.IsLink()) {
        entry->SetOrigin(TXShredOrigin::ContainedLink);
        entry->SetSize(status.Size);
        entry->SetFileTimeStamp(ModifiedOf(status));
    } else {
        entry->SetOrigin(TXShredOrigin::Contained);
        if (!status.IsFolder()) {
            entry->SetSize(status.Size);
            entry->SetFileTimeStamp(ModifiedOf(status));
            entry->SetNameKey({dirStatus.Identity, child.Name});
            if (dirFd >= 0 && status.IsRegular() && !entry->MountPoint())
                entry->SetRisk(FJob.FClassifier.ClassifyAt(dirFd, child.Name, status));
        }
    }
    return Add(entry);
}

// --- TXShredJob

struct TXShredJob::TOutcome {
    bool Done = false;
    bool Overwritten = false;
    std::string Text = SUnableToShred;

    static TOutcome Fail(std::string text) { return {false, false, std::move(text)}; }
};

TXShredJob::TXShredJob(TXShredRows& rows)
    : FRows(rows), FMethod(&CleanBasic), FWorker(XCreate<TXShredWorker>()) {}

TXShredJob::~TXShredJob() {
    FWorker->Free();
}

bool TXShredJob::Pause() const {
    return !FEvents.Pause || FEvents.Pause();
}

bool TXShredJob::AddPaths(const std::vector<std::string>& paths) {
    const bool outer = !FListing;
    FListing = true;
    bool goOn = true;
    {
        TLister lister(*this, FRows);
        for (const std::string& path : paths)
            if (!(goOn = lister.AddListed(path)))
                break;
        lister.Flush();
    }
    if (outer)
        FListing = false;
    return goOn;
}

void TXShredJob::AddRefused(const std::string& path, const std::string& text) {
    auto* entry = XCreate<TXShredStatusObject>();
    entry->SetFileName(path);
    entry->SetOrigin(TXShredOrigin::Refused);
    entry->SetStatusText(text);
    std::vector<TXShredStatusObject*> entries{entry};
    FRows.Append(entries);
}

void TXShredJob::RequestCancel() {
    FCancelRequested = true;
    FWorker->Cancel();
}

// The rows that may name each file: files listed or found in a listed
// folder, not links, not mount points, not refused paths.
void TXShredJob::CountListedNames(int rowCount) {
    FListedNames.clear();
    for (int index = 0; index < rowCount && index < FRows.Count(); ++index) {
        const TXShredStatusObject* entry = FRows.Entry(index);
        if (entry == nullptr || entry->Folder() || entry->MountPoint())
            continue;
        if (entry->Origin() == TXShredOrigin::Listed || entry->Origin() == TXShredOrigin::Contained)
            FListedNames[entry->Identity()].push_back(entry);
    }
}

void TXShredJob::Run(int rowCount) {
    struct TRunning {
        TXShredJob& Job;
        explicit TRunning(TXShredJob& job) : Job(job) { Job.FRunning = true; }
        ~TRunning() {
            Job.FRunning = false;
            Job.FAnchors.clear();
            Job.FListedNames.clear();
            Job.FWorker->SetOnPosition({});
        }
        TRunning(const TRunning&) = delete;
        TRunning& operator=(const TRunning&) = delete;
    } running(*this);
    FCancelRequested = false;
    CountListedNames(rowCount);
    RunFilePhase(rowCount);
    if (!GoOn())
        return;
    for (int index = std::min(rowCount, FRows.Count()) - 1; index >= 0; --index) {
        const TXShredStatusObject* entry = FRows.Entry(index);
        if (entry == nullptr || !entry->Folder())
            continue;
        if (FEvents.EntryStarting)
            FEvents.EntryStarting(index);
        (void)RemoveFolderEntry(index);
        if (FEvents.EntryDone)
            FEvents.EntryDone(index);
        if (!Pause() || !GoOn())
            return;
    }
}

// Whether the job goes on after an entry: no cancel, no stop signal.
bool TXShredJob::GoOn() const {
    return !FCancelRequested && !FWorker->StopRequested();
}

void TXShredJob::RunFilePhase(int rowCount) {
    std::vector<int> files;
    for (int index = 0; index < rowCount && index < FRows.Count(); ++index)
        if (const TXShredStatusObject* entry = FRows.Entry(index); entry && !entry->Folder())
            files.push_back(index);
    if (FThreads > 1 && files.size() > 1) {
        RunFilePhaseInParallel(files);
        return;
    }
    for (int index = 0; index < rowCount && index < FRows.Count(); ++index) {
        const TXShredStatusObject* entry = FRows.Entry(index);
        if (entry == nullptr || entry->Folder())
            continue;
        if (FEvents.EntryStarting)
            FEvents.EntryStarting(index);
        (void)ShredEntry(index);
        if (FEvents.EntryDone)
            FEvents.EntryDone(index);
        if (!Pause() || !GoOn())
            return;
    }
}

// Up to FThreads files at once, each still pass by pass with its flushes.
// The threads only overwrite; statuses are set and reported on this thread,
// in list order, as soon as every earlier file is done. A stop lets the
// files being overwritten finish (or be interrupted by the stop flag) and
// starts no other; every file that was processed is reported.
void TXShredJob::RunFilePhaseInParallel(const std::vector<int>& files) {
    struct TLaneOwner {
        TXShredWorker* Worker;
        TXStorageClassifier Classifier;
    };
    // The rows are read here only: the threads get the entries themselves.
    std::vector<TXShredStatusObject*> entries;
    for (const int index : files)
        entries.push_back(FRows.Entry(index));
    // Rows that name one file (hard links, a path listed twice) run one
    // after the other on one thread, in list order: two opens of one file at
    // once would each find the other in use.
    std::vector<std::vector<size_t>> groups;
    std::map<TFileIdentity, size_t> groupOf;
    for (size_t k = 0; k < entries.size(); ++k) {
        const auto [found, added] = groupOf.try_emplace(entries[k]->Identity(), groups.size());
        if (added)
            groups.emplace_back();
        groups[found->second].push_back(k);
    }
    const size_t threads = std::min(static_cast<size_t>(FThreads), groups.size());
    std::vector<std::unique_ptr<TLaneOwner>> lanes;
    for (size_t i = 0; i < threads; ++i) {
        auto* worker = XCreate<TXShredWorker>();
        worker->SetStopFlag(FWorker->StopFlag());
        lanes.push_back(std::make_unique<TLaneOwner>(TLaneOwner{worker, {}}));
    }
    std::mutex lock;
    std::condition_variable done;
    std::vector<std::optional<TOutcome>> outcomes(files.size());
    size_t lanesRunning = lanes.size(); // guarded by lock
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> running;
    for (auto& owner : lanes) {
        running.emplace_back([&, lane = TLane{owner->Worker, &owner->Classifier}] {
            // No file starts once a stop, a cancel or a signal is seen.
            for (size_t g = next++; g < groups.size(); g = next++) {
                for (const size_t k : groups[g]) {
                    if (stop || !GoOn())
                        break;
                    TOutcome outcome = ShredOne(files[k], *entries[k], lane);
                    const std::lock_guard guard(lock);
                    outcomes[k] = std::move(outcome);
                    done.notify_all();
                }
            }
            const std::lock_guard guard(lock);
            --lanesRunning;
            done.notify_all();
        });
    }
    const auto report = [&](size_t k) {
        Finish(files[k], *entries[k], outcomes[k]->Done, std::move(outcomes[k]->Text));
        if (FEvents.EntryDone)
            FEvents.EntryDone(files[k]);
    };
    // Each row in list order, once its outcome is there; a row no thread
    // will take (after a stop) ends the waiting once every thread is done.
    for (size_t k = 0; k < files.size(); ++k) {
        {
            std::unique_lock wait(lock);
            done.wait(wait, [&] { return outcomes[k].has_value() || lanesRunning == 0; });
            if (!outcomes[k])
                continue;
        }
        report(k);
        if (!stop && (!Pause() || !GoOn()))
            stop = true; // the rows overwritten meanwhile are still reported
    }
    for (std::thread& thread : running)
        thread.join();
    for (auto& owner : lanes)
        owner->Worker->Free();
}

void TXShredJob::Finish(int index, TXShredStatusObject& entry, bool done, std::string text) {
    entry.SetStatus(done ? ShredStatusShredded : ShredStatusFailed);
    if (done)
        entry.SetShredTimeStamp(Now());
    entry.SetStatusText(std::move(text));
    FRows.StatusChanged(index);
}

bool TXShredJob::ShredEntry(int index) {
    TXShredStatusObject* entry = FRows.Entry(index);
    if (entry == nullptr || entry->Folder())
        return false;
    TOutcome outcome = ShredOne(index, *entry, MainLane());
    Finish(index, *entry, outcome.Done, std::move(outcome.Text));
    return outcome.Done;
}

TXShredJob::TOutcome TXShredJob::ShredOne(int index, TXShredStatusObject& entry,
                                          const TLane& lane) {
    entry.SetVerified(false);
    try {
        switch (entry.Origin()) {
        case TXShredOrigin::Listed:
            return ShredListedFile(index, entry, lane);
        case TXShredOrigin::Contained:
            return ShredContainedFile(index, entry, lane);
        case TXShredOrigin::ContainedLink:
            return RemoveContainedLink(entry);
        case TXShredOrigin::Refused:
            return TOutcome::Fail(entry.StatusText());
        }
    } catch (...) {
        // Nothing may escape one entry. Every step that can raise comes
        // before the overwrite's end, so nothing was deleted.
    }
    return TOutcome::Fail(SUnableToShred);
}

bool TXShredJob::ShredFile(const std::string& path) {
    TXShredVectorRows rows;
    {
        TLister lister(*this, rows);
        if (!lister.AddListed(path))
            return false;
        lister.Flush();
    }
    TXShredStatusObject* entry = rows.Entry(0);
    if (entry == nullptr || entry->Folder())
        return false;
    return ShredOne(-1, *entry, MainLane()).Done;
}

// Answers -1 with errno set (also on later calls) when the listed folder
// cannot be opened or is no longer the folder that was listed.
int TXShredJob::AnchorHandle(const TXShredAnchor& anchor) {
    const std::lock_guard guard(FAnchorsLock);
    auto found = FAnchors.find(&anchor);
    if (found == FAnchors.end()) {
        TFileHandle folder = OpenFolder(anchor.Path);
        int error = folder.Valid() ? 0 : errno;
        const auto status = folder.Valid() ? StatHandle(folder.Get()) : std::nullopt;
        if (folder.Valid() && (!status || status->Identity != anchor.Identity)) {
            folder = TFileHandle(); // another folder now has the listed path
            error = EXDEV;
        }
        found = FAnchors.emplace(&anchor, TAnchorHandle{std::move(folder), error}).first;
    }
    if (!found->second.Handle.Valid())
        errno = found->second.Error;
    return found->second.Handle.Get();
}

// Where an entry's name is now: the folder holding it (an O_PATH
// descriptor), that folder's status and the name. A contained entry's folder
// is reached beneath its listed folder; a listed entry's is the folder of
// its real path (links followed, as the user's own path is), so that a
// listed link names its target's entry. Empty with errno set when it cannot
// be reached.
std::optional<TXShredJob::TPlace> TXShredJob::PlaceOf(const TXShredStatusObject& entry) {
    TPlace place;
    std::string folderPart;
    if (entry.Origin() == TXShredOrigin::Listed) {
        char* real = ::realpath(entry.FileName().c_str(), nullptr);
        if (real == nullptr)
            return std::nullopt;
        const std::string realPath(real);
        std::free(real);
        place.Folder = OpenPathFolder(FolderOfPath(realPath));
        place.Name = ExtractFileName(realPath);
    } else {
        const int anchor = AnchorHandle(*entry.Anchor());
        if (anchor < 0)
            return std::nullopt;
        SplitRelative(entry.Relative(), folderPart, place.Name);
        place.Folder = OpenBeneath(anchor, folderPart, O_PATH | O_DIRECTORY);
    }
    if (!place.Folder.Valid())
        return std::nullopt;
    const auto status = StatHandle(place.Folder.Get());
    if (!status)
        return std::nullopt;
    place.FolderStatus = *status;
    return place;
}

// The names the listed rows give this file that still lead to it: a row
// whose name was removed or now leads elsewhere since it was listed no
// longer counts, and neither does a mount over a name (not a link of the
// file at all).
uint64_t TXShredJob::LiveListedNames(const TXShredStatusObject& entry, const TFileIdentity& file) {
    std::vector<const TXShredStatusObject*> rows{&entry};
    if (const auto found = FListedNames.find(file); found != FListedNames.end())
        rows.insert(rows.end(), found->second.begin(), found->second.end());
    std::set<TXShredNameKey> names;
    for (const TXShredStatusObject* row : rows) {
        const auto place = PlaceOf(*row);
        const auto named = place ? StatAt(place->Folder.Get(), place->Name) : std::nullopt;
        if (named && named->IsRegular() && named->Identity == file && !named->MountRoot &&
            !named->OnOtherMount(place->FolderStatus))
            names.insert({place->FolderStatus.Identity, place->Name});
    }
    return names.size();
}

// The overwrite of a file that is open (fd) and was just looked at
// (looked), with every refusal that needs the open file.
TXShredJob::TOutcome TXShredJob::Overwrite(int index, TXShredStatusObject& entry, int fd,
                                           const TFileStatus& looked, const TLane& lane) {
    // The read-only attribute holds for every user, root included.
    if (!(looked.Mode & S_IWUSR) || !LockFileExclusive(fd) ||
        FileInUseByOthers(fd) == TFileUse::InUse)
        return TOutcome::Fail(SUnableToShred);
    if (looked.Links > 1) {
        const uint64_t listed = LiveListedNames(entry, looked.Identity);
        if (looked.Links > listed)
            return TOutcome::Fail(HardLinkText(looked.Links - listed));
    }
    if (FCancelRequested)
        return TOutcome::Fail(SUnableToShred); // nothing written
    if (lane.Worker->StopRequested())
        return TOutcome::Fail(SStopped);
    const int64_t room = ReserveRoom(fd, looked);
    if (room < 0)
        return TOutcome::Fail(SNoRoom);
    struct TRoom {
        TXShredJob& Job;
        uint64_t Device;
        int64_t Bytes;
        ~TRoom() { Job.ReleaseRoom(Device, Bytes); }
    } const keep{*this, looked.Identity.Device, room};
    entry.SetRisk(lane.Classifier->Classify(fd));
    entry.SetMethod(MethodInfoOf(FMethod));
    bool written = false;
    lane.Worker->SetOnPosition([this, index, &written](int32_t percent) {
        written = true;
        if (FEvents.FileProgress)
            FEvents.FileProgress(index, percent);
    });
    THandleStream stream(fd);
    const bool overwritten = FMethod(stream, ShredBufferSize, lane.Worker);
    lane.Worker->SetOnPosition({});
    if (!overwritten) {
        if (!written)
            return TOutcome::Fail(lane.Worker->StopRequested() ? SStopped : SUnableToShred);
        return TOutcome::Fail(lane.Worker->StopRequested() ? SInterrupted : SOverwriteFailed);
    }
    if (FVerify) {
        // The last pass wrote zeros and was flushed; the device must now
        // hold zeros over the whole file, or the file stays.
        const auto size = StatHandle(fd);
        const TReadBack readBack = size ? ReadBackZeros(fd, size->Size) : TReadBack{};
        if (readBack.Result != TReadBackResult::AllZero)
            return TOutcome::Fail(readBack.Result == TReadBackResult::Mismatch ? SVerifyMismatch
                                                                               : SVerifyUnreadable);
        entry.SetVerified(true);
    }
    return {false, true, std::string()};
}

// Overwriting needs room where the file takes less than it will: a sparse
// file's holes are filled, and every file grows to whole buffers. Where the
// file system has not that room (counting what the files overwritten at the
// same time have reserved), the overwrite would fill it and fail halfway, so
// it is not begun. Answers the bytes reserved, or -1 when there is no room.
int64_t TXShredJob::ReserveRoom(int fd, const TFileStatus& file) {
    const int64_t written = (file.Size + ShredBufferSize - 1) / ShredBufferSize * ShredBufferSize;
    const int64_t need = written - file.AllocatedBytes;
    if (need <= 0)
        return 0;
    struct statvfs fs {};
    if (::fstatvfs(fd, &fs) != 0)
        return 0; // cannot tell: the overwrite reports what happens
    const auto available = static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
    const std::lock_guard guard(FRoomLock);
    int64_t& reserved = FReservedRoom[file.Identity.Device];
    if (available - reserved < need)
        return -1;
    reserved += need;
    return need;
}

void TXShredJob::ReleaseRoom(uint64_t device, int64_t bytes) {
    if (bytes <= 0)
        return;
    const std::lock_guard guard(FRoomLock);
    FReservedRoom[device] -= bytes;
}

// Opens the regular file that pathFd (O_PATH) refers to for the overwrite:
// only after its type and identity were checked on the O_PATH descriptor,
// which opens nothing, so a pipe or device put in its place is never opened.
// Without /proc, open stands in for the reopen and the result is checked.
TFileHandle TXShredJob::OpenForOverwrite(int pathFd, const std::function<TFileHandle()>& fallback) {
    constexpr int Flags = O_RDWR | O_NONBLOCK | O_NOCTTY;
    TFileHandle file = ReopenHandle(pathFd, Flags);
    if (!file.Valid() && errno == ENOENT && !std::filesystem::exists("/proc/self/fd"))
        file = fallback();
    const auto before = StatHandle(pathFd);
    const auto opened = file.Valid() ? StatHandle(file.Get()) : std::nullopt;
    if (!before || !opened || !opened->IsRegular() || opened->Identity != before->Identity)
        return TFileHandle();
    return file;
}

TXShredJob::TOutcome TXShredJob::ShredListedFile(int index, TXShredStatusObject& entry,
                                                 const TLane& lane) {
    if (FCancelRequested)
        return TOutcome::Fail(SUnableToShred);
    const std::string& path = entry.FileName();
    TFileIdentity overwrittenFile;
    bool wasLink = false;
    {
        const TFileHandle pathFd(::open(path.c_str(), O_PATH | O_CLOEXEC));
        const auto looked = pathFd.Valid() ? StatHandle(pathFd.Get()) : std::nullopt;
        if (!looked)
            return TOutcome::Fail(SUnableToShred);
        if (!looked->IsRegular())
            return TOutcome::Fail(SNotRegularFile);
        if (looked->Identity != entry.Identity())
            return TOutcome::Fail(SReplaced);
        const auto own = StatPath(path, false);
        wasLink = own && own->IsLink();
        TFileHandle file = OpenForOverwrite(pathFd.Get(), [&path] {
            return TFileHandle(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        });
        if (!file.Valid())
            return TOutcome::Fail(SUnableToShred);
        TOutcome outcome = Overwrite(index, entry, file.Get(), *looked, lane);
        if (!outcome.Overwritten)
            return outcome;
        // The file as it is open: an overlay copies a file up into a new
        // one when it is opened for writing, and that copy is the one named.
        const auto opened = StatHandle(file.Get());
        overwrittenFile = opened ? opened->Identity : looked->Identity;
    } // closed (and unlocked) before the name goes
    // The file's own name goes, provided it still leads to the file that
    // was overwritten; a listed link goes with it.
    const auto place = PlaceOf(entry);
    const auto named = place ? StatAt(place->Folder.Get(), place->Name) : std::nullopt;
    if (!named || !named->IsRegular() || named->Identity != overwrittenFile ||
        ::unlinkat(place->Folder.Get(), place->Name.c_str(), 0) != 0)
        return {false, true, SNotDeleted};
    if (wasLink && !RemoveListedLink(path))
        return {false, true, SNotDeleted};
    return {true, true, ShreddedText(entry.Risk(), entry.Verified())};
}

// The link the user listed, once what it led to is gone.
bool TXShredJob::RemoveListedLink(const std::string& path) {
    const TFileHandle folder = OpenPathFolder(FolderOfPath(path));
    const std::string name = ExtractFileName(path);
    const auto named = folder.Valid() ? StatAt(folder.Get(), name) : std::nullopt;
    if (!named)
        return true; // already gone
    return named->IsLink() && ::unlinkat(folder.Get(), name.c_str(), 0) == 0;
}

TXShredJob::TOutcome TXShredJob::ShredContainedFile(int index, TXShredStatusObject& entry,
                                                    const TLane& lane) {
    if (FCancelRequested)
        return TOutcome::Fail(SUnableToShred);
    if (entry.MountPoint())
        return TOutcome::Fail(SMountPoint);
    auto place = PlaceOf(entry);
    if (!place)
        return TOutcome::Fail(LeadsElsewhere(errno) ? SOutsideListedFolder : SUnableToShred);
    TFileIdentity overwrittenFile;
    {
        const int folder = place->Folder.Get();
        const auto looked = StatAt(folder, place->Name);
        if (!looked)
            return TOutcome::Fail(SUnableToShred);
        if (looked->IsLink())
            return TOutcome::Fail(SOutsideListedFolder);
        if (looked->OnOtherMount(place->FolderStatus) || looked->MountRoot)
            return TOutcome::Fail(SMountPoint);
        if (!looked->IsRegular())
            return TOutcome::Fail(SNotRegularFile);
        if (looked->Identity != entry.Identity())
            return TOutcome::Fail(SReplaced);
        const TFileHandle pathFd = OpenBeneath(folder, place->Name, O_PATH);
        const auto held = pathFd.Valid() ? StatHandle(pathFd.Get()) : std::nullopt;
        if (!held)
            return TOutcome::Fail(LeadsElsewhere(errno) ? SOutsideListedFolder : SUnableToShred);
        if (!held->IsRegular() || held->Identity != looked->Identity)
            return TOutcome::Fail(SReplaced); // swapped between the look and the open
        const std::string name = place->Name;
        TFileHandle file = OpenForOverwrite(pathFd.Get(), [folder, &name] {
            return OpenBeneath(folder, name, O_RDWR | O_NONBLOCK | O_NOCTTY);
        });
        if (!file.Valid())
            return TOutcome::Fail(SUnableToShred);
        TOutcome outcome = Overwrite(index, entry, file.Get(), *held, lane);
        if (!outcome.Overwritten)
            return outcome;
        const auto opened = StatHandle(file.Get()); // an overlay's copy-up, see above
        overwrittenFile = opened ? opened->Identity : held->Identity;
    }
    // Resolved again for the deletion: the name goes only from a folder
    // still reached beneath the listed one, and only if it still names the
    // file that was overwritten.
    place = PlaceOf(entry);
    const auto named = place ? StatAt(place->Folder.Get(), place->Name) : std::nullopt;
    if (!named || !named->IsRegular() || named->Identity != overwrittenFile ||
        ::unlinkat(place->Folder.Get(), place->Name.c_str(), 0) != 0)
        return {false, true, SNotDeleted};
    return {true, true, ShreddedText(entry.Risk(), entry.Verified())};
}

// A link inside a listed folder: the link goes, its target stays as it is.
TXShredJob::TOutcome TXShredJob::RemoveContainedLink(TXShredStatusObject& entry) {
    if (FCancelRequested)
        return TOutcome::Fail(SUnableToShred);
    const auto place = PlaceOf(entry);
    if (!place)
        return TOutcome::Fail(LeadsElsewhere(errno) ? SOutsideListedFolder : SUnableToShred);
    const auto looked = StatAt(place->Folder.Get(), place->Name);
    if (!looked || !looked->IsLink() ||
        ::unlinkat(place->Folder.Get(), place->Name.c_str(), 0) != 0)
        return TOutcome::Fail(SUnableToShred); // no longer the link that was listed
    return {true, false, SShredded};
}

// Phase 2's work on one folder: it goes only while its name still leads to
// the folder that was listed (for a listed link to a folder, the folder it
// led to, and then the link), with the text of why it could not go.
bool TXShredJob::RemoveFolderEntry(int index) {
    TXShredStatusObject* entry = FRows.Entry(index);
    if (entry == nullptr || !entry->Folder())
        return false;
    const std::string text = RemoveFolder(*entry);
    const bool removed = text == SShredded;
    Finish(index, *entry, removed, text);
    return removed;
}

std::string TXShredJob::RemoveFolder(const TXShredStatusObject& entry) {
    if (entry.MountPoint())
        return SMountPoint;
    const bool listed = entry.Origin() == TXShredOrigin::Listed;
    const auto own = listed ? StatPath(entry.FileName(), false) : std::nullopt;
    const auto place = PlaceOf(entry);
    if (!place)
        return !listed && LeadsElsewhere(errno) ? SOutsideListedFolder : SFolderNotEmpty;
    const auto named = StatAt(place->Folder.Get(), place->Name);
    if (!named)
        return SFolderNotEmpty; // gone
    if (named->IsLink())
        return SOutsideListedFolder;
    if (named->OnOtherMount(place->FolderStatus) || named->MountRoot)
        return SMountPoint;
    if (!named->IsFolder() || named->Identity != entry.Identity())
        return SReplaced;
    if (::unlinkat(place->Folder.Get(), place->Name.c_str(), AT_REMOVEDIR) != 0)
        return errno == EBUSY ? SMountPoint : SFolderNotEmpty;
    if (own && own->IsLink() && !RemoveListedLink(entry.FileName()))
        return SFolderNotEmpty;
    return SShredded;
}

void TXShredJob::MoveShredded(const std::function<void(TXShredStatusObject&)>& addLogEntry) {
    std::vector<int> shredded;
    for (int index = 0; index < FRows.Count(); ++index) {
        TXShredStatusObject* entry = FRows.Entry(index);
        if (entry == nullptr || entry->Status() != ShredStatusShredded)
            continue;
        if (addLogEntry)
            addLogEntry(*entry); // the log copies what it keeps
        shredded.push_back(index);
    }
    FRows.DeleteRows(shredded); // frees the entries
}

bool TXShredJob::AnyAtRisk(int rowCount) const {
    for (int index = 0; index < rowCount && index < FRows.Count(); ++index) {
        const TXShredStatusObject* entry = FRows.Entry(index);
        if (entry != nullptr && !entry->Folder() && entry->Risk().AtRisk())
            return true;
    }
    return false;
}
