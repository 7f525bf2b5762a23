#include "Shred.Job.h"

#include "Platform.FileUse.h"
#include "Platform.Files.h"
#include "XCore.Clean.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {

// How long the listing runs between two pauses, and how many entries it
// looks at between two looks at the clock.
constexpr auto ListingSlice = std::chrono::milliseconds(40);
constexpr int ListingClockEvery = 256;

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

std::string HardLinkText(uint64_t otherNames) {
    return "Unable to shred (hard link: " + std::to_string(otherNames) +
           (otherNames == 1 ? " other name is not listed)" : " other names are not listed)");
}

std::string ShreddedText(const TXStorageRisk& risk) {
    if (!risk.AtRisk())
        return SShredded;
    return "Shredded, but earlier copies may remain (" + risk.ShortName() + ")";
}

TShredClean CleanMethodOf(int32_t shredLevel) noexcept {
    switch (shredLevel) {
    case 1:
        return &CleanImproved;
    case 2:
        return &CleanThorough;
    default:
        return &CleanBasic;
    }
}

// --- TXShredStatusObject

void TXShredStatusObject::SetContainment(std::shared_ptr<const TXShredAnchor> anchor,
                                         std::string relative) {
    FAnchor = std::move(anchor);
    FRelative = std::move(relative);
}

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
    FAnchor = other->FAnchor;
    FRelative = other->FRelative;
    FIdentity = other->FIdentity;
    FNameKey = other->FNameKey;
    FMountPoint = other->FMountPoint;
    FRisk = other->FRisk;
    FStatusText = other->FStatusText;
    return true;
}

// --- TXShredWorker

class TXShredWorker::TProgress : public TXEmptyProgress {
    X_CLASS(TProgress, TXEmptyProgress)
public:
    void SetPosition(int32_t value) override {
        if (OnPosition)
            OnPosition(value);
    }
    std::function<void(int32_t)> OnPosition;
};

TXShredWorker::TXShredWorker() : FProgress(XCreate<TProgress>()) {}

TXShredWorker::~TXShredWorker() {
    FProgress->Free();
}

IXProgress* TXShredWorker::GetProgress() {
    return FProgress;
}

bool TXShredWorker::GetTerminated() {
    return TXCustomWorker::GetTerminated() || StopRequested();
}

bool TXShredWorker::StopRequested() const noexcept {
    return FStopFlag != nullptr && FStopFlag->load(std::memory_order_relaxed);
}

void TXShredWorker::SetOnPosition(std::function<void(int32_t percent)> onPosition) {
    FProgress->OnPosition = std::move(onPosition);
}

// --- TXShredVectorRows

TXShredVectorRows::~TXShredVectorRows() {
    for (TXShredStatusObject* entry : FEntries)
        entry->Free();
}

TXShredStatusObject* TXShredVectorRows::Entry(int index) const {
    return index >= 0 && index < Count() ? FEntries[static_cast<size_t>(index)] : nullptr;
}

void TXShredVectorRows::Append(std::vector<TXShredStatusObject*>& entries) {
    FEntries.reserve(FEntries.size() + entries.size());
    FEntries.insert(FEntries.end(), entries.begin(), entries.end());
    entries.clear();
}

void TXShredVectorRows::Delete(int index) {
    FEntries[static_cast<size_t>(index)]->Free();
    FEntries.erase(FEntries.begin() + index);
}

void TXShredVectorRows::DeleteRows(const std::vector<int>& indexes) {
    std::vector<bool> gone(FEntries.size(), false);
    for (const int index : indexes) {
        gone[static_cast<size_t>(index)] = true;
        FEntries[static_cast<size_t>(index)]->Free();
    }
    size_t kept = 0;
    for (size_t i = 0; i < FEntries.size(); ++i)
        if (!gone[i])
            FEntries[kept++] = FEntries[i];
    FEntries.resize(kept);
}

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

// Lists what is physically inside the folder at relative beneath the
// anchor: its files, links and other non-folders first, in the order the
// file system gives them, then each sub-folder with its own content.
bool TXShredJob::TLister::ExpandFolder(const std::shared_ptr<const TXShredAnchor>& anchor,
                                       int anchorFd, const std::string& relative) {
    std::vector<TChild> folders;
    TFileStatus dirStatus;
    {
        const TFileHandle dir = OpenBeneath(anchorFd, relative, O_RDONLY | O_DIRECTORY);
        const auto status = dir.Valid() ? StatHandle(dir.Get()) : std::nullopt;
        std::vector<TFolderEntry> names;
        if (!status || !ReadFolder(dir.Get(), names))
            return true; // unreadable: the folder's row stays, with nothing under it
        dirStatus = *status;
        // Files are listed as they are looked at (the listing pauses among
        // them); folders wait until every file of this folder is listed.
        for (TFolderEntry& name : names) {
            auto child = StatAt(dir.Get(), name.Name);
            if (!child)
                continue; // gone since the folder was read
            if (child->IsFolder()) {
                folders.push_back({std::move(name.Name), *child});
                continue;
            }
            if (!AddChild(anchor, dir.Get(), dirStatus, relative, {std::move(name.Name), *child}))
                return false;
        }
    } // closed before descending, so depth costs no descriptors
    for (const TChild& child : folders) {
        if (!AddChild(anchor, -1, dirStatus, relative, child))
            return false;
        if (child.Status.OnOtherMount(dirStatus) || child.Status.MountRoot)
            continue; // the mount point's row fails; nothing below it is listed
        const std::string childRelative =
            relative.empty() ? child.Name : relative + '/' + child.Name;
        if (!ExpandFolder(anchor, anchorFd, childRelative))
            return false;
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

void TXShredJob::CountListedNames(int rowCount) {
    FListedNames.clear();
    for (int index = 0; index < rowCount && index < FRows.Count(); ++index) {
        const TXShredStatusObject* entry = FRows.Entry(index);
        if (entry != nullptr && !entry->Folder() && entry->Origin() != TXShredOrigin::ContainedLink)
            FListedNames[entry->Identity()].insert(entry->NameKey());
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
    bool goOn = true;
    for (int index = 0; goOn && index < rowCount && index < FRows.Count(); ++index) {
        const TXShredStatusObject* entry = FRows.Entry(index);
        if (entry == nullptr || entry->Folder())
            continue;
        if (FEvents.EntryStarting)
            FEvents.EntryStarting(index);
        (void)ShredEntry(index);
        if (FEvents.EntryDone)
            FEvents.EntryDone(index);
        goOn = Pause() && !FCancelRequested && !FWorker->StopRequested();
    }
    if (!goOn || FCancelRequested)
        return;
    for (int index = std::min(rowCount, FRows.Count()) - 1; goOn && index >= 0; --index) {
        const TXShredStatusObject* entry = FRows.Entry(index);
        if (entry == nullptr || !entry->Folder())
            continue;
        if (FEvents.EntryStarting)
            FEvents.EntryStarting(index);
        (void)RemoveFolderEntry(index);
        if (FEvents.EntryDone)
            FEvents.EntryDone(index);
        goOn = Pause() && !FCancelRequested && !FWorker->StopRequested();
    }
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
    TOutcome outcome = ShredOne(index, *entry);
    Finish(index, *entry, outcome.Done, std::move(outcome.Text));
    return outcome.Done;
}

TXShredJob::TOutcome TXShredJob::ShredOne(int index, TXShredStatusObject& entry) {
    try {
        switch (entry.Origin()) {
        case TXShredOrigin::Listed:
            return ShredListedFile(index, entry);
        case TXShredOrigin::Contained:
            return ShredContainedFile(index, entry);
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
    return ShredOne(-1, *entry).Done;
}

// Answers -1 with errno set (also on later calls) when the listed folder
// cannot be opened or is no longer the folder that was listed.
int TXShredJob::AnchorHandle(const TXShredAnchor& anchor) {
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

// The overwrite of a file that is open (fd) and was just looked at
// (looked), with every refusal that needs the open file.
TXShredJob::TOutcome TXShredJob::Overwrite(int index, TXShredStatusObject& entry, int fd,
                                           const TFileStatus& looked) {
    // The read-only attribute holds for every user, root included.
    if (!(looked.Mode & S_IWUSR) || !LockFileExclusive(fd) ||
        FileInUseByOthers(fd) == TFileUse::InUse)
        return TOutcome::Fail(SUnableToShred);
    std::set<TXShredNameKey> names;
    if (const auto found = FListedNames.find(looked.Identity); found != FListedNames.end())
        names = found->second;
    names.insert(entry.NameKey());
    if (looked.Links > names.size())
        return TOutcome::Fail(HardLinkText(looked.Links - names.size()));
    if (FCancelRequested)
        return TOutcome::Fail(SUnableToShred); // nothing written
    entry.SetRisk(FClassifier.Classify(fd));
    FWorker->SetOnPosition([this, index](int32_t percent) {
        if (FEvents.FileProgress)
            FEvents.FileProgress(index, percent);
    });
    THandleStream stream(fd);
    const bool overwritten = FMethod(stream, ShredBufferSize, FWorker);
    FWorker->SetOnPosition({});
    if (!overwritten)
        return TOutcome::Fail(FWorker->StopRequested() ? SInterrupted : SUnableToShred);
    return {false, true, std::string()};
}

TXShredJob::TOutcome TXShredJob::ShredListedFile(int index, TXShredStatusObject& entry) {
    if (FCancelRequested)
        return TOutcome::Fail(SUnableToShred);
    const std::string& path = entry.FileName();
    const auto looked = StatPath(path, true);
    if (!looked)
        return TOutcome::Fail(SUnableToShred);
    if (!looked->IsRegular())
        return TOutcome::Fail(SNotRegularFile);
    TFileIdentity overwrittenFile;
    {
        TFileHandle file(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        const auto opened = file.Valid() ? StatHandle(file.Get()) : std::nullopt;
        if (!opened || opened->Identity != looked->Identity || !opened->IsRegular())
            return TOutcome::Fail(SUnableToShred);
        TOutcome outcome = Overwrite(index, entry, file.Get(), *opened);
        if (!outcome.Overwritten)
            return outcome;
        overwrittenFile = opened->Identity;
    } // closed (and unlocked) before the name goes
    // The listed name goes: the file itself, or the link that was listed,
    // provided it still leads to the file that was overwritten.
    const TFileHandle folder = OpenPathFolder(FolderOfPath(path));
    const std::string name = ExtractFileName(path);
    const auto named = folder.Valid() ? StatAt(folder.Get(), name) : std::nullopt;
    const auto followed = StatPath(path, true);
    const bool same = named && followed && followed->Identity == overwrittenFile &&
                      (named->IsRegular() || named->IsLink());
    if (!same || ::unlinkat(folder.Get(), name.c_str(), 0) != 0)
        return {false, true, SNotDeleted};
    return {true, true, ShreddedText(entry.Risk())};
}

TXShredJob::TOutcome TXShredJob::ShredContainedFile(int index, TXShredStatusObject& entry) {
    if (FCancelRequested)
        return TOutcome::Fail(SUnableToShred);
    if (entry.MountPoint())
        return TOutcome::Fail(SMountPoint);
    const int anchor = AnchorHandle(*entry.Anchor());
    if (anchor < 0)
        return TOutcome::Fail(LeadsElsewhere(errno) ? SOutsideListedFolder : SUnableToShred);
    std::string folderPart;
    std::string name;
    SplitRelative(entry.Relative(), folderPart, name);
    TFileIdentity overwrittenFile;
    {
        const TFileHandle folder = OpenBeneath(anchor, folderPart, O_PATH | O_DIRECTORY);
        if (!folder.Valid())
            return TOutcome::Fail(LeadsElsewhere(errno) ? SOutsideListedFolder : SUnableToShred);
        const auto folderStatus = StatHandle(folder.Get());
        const auto looked = StatAt(folder.Get(), name);
        if (!folderStatus || !looked)
            return TOutcome::Fail(SUnableToShred);
        if (looked->IsLink())
            return TOutcome::Fail(SOutsideListedFolder);
        if (looked->OnOtherMount(*folderStatus) || looked->MountRoot)
            return TOutcome::Fail(SMountPoint);
        if (!looked->IsRegular())
            return TOutcome::Fail(SNotRegularFile);
        TFileHandle file = OpenBeneath(folder.Get(), name, O_RDWR | O_NONBLOCK | O_NOCTTY);
        if (!file.Valid())
            return TOutcome::Fail(LeadsElsewhere(errno) ? SOutsideListedFolder : SUnableToShred);
        const auto opened = StatHandle(file.Get());
        if (!opened || opened->Identity != looked->Identity)
            return TOutcome::Fail(SUnableToShred);
        TOutcome outcome = Overwrite(index, entry, file.Get(), *opened);
        if (!outcome.Overwritten)
            return outcome;
        overwrittenFile = opened->Identity;
    }
    // Resolved again for the deletion: the name goes only from a folder
    // still reached beneath the listed one, and only if it still names the
    // file that was overwritten.
    const TFileHandle folder = OpenBeneath(anchor, folderPart, O_PATH | O_DIRECTORY);
    const auto named = folder.Valid() ? StatAt(folder.Get(), name) : std::nullopt;
    if (!named || !named->IsRegular() || named->Identity != overwrittenFile ||
        ::unlinkat(folder.Get(), name.c_str(), 0) != 0)
        return {false, true, SNotDeleted};
    return {true, true, ShreddedText(entry.Risk())};
}

// A link inside a listed folder: the link goes, its target stays as it is.
TXShredJob::TOutcome TXShredJob::RemoveContainedLink(TXShredStatusObject& entry) {
    if (FCancelRequested)
        return TOutcome::Fail(SUnableToShred);
    const int anchor = AnchorHandle(*entry.Anchor());
    if (anchor < 0)
        return TOutcome::Fail(LeadsElsewhere(errno) ? SOutsideListedFolder : SUnableToShred);
    std::string folderPart;
    std::string name;
    SplitRelative(entry.Relative(), folderPart, name);
    const TFileHandle folder = OpenBeneath(anchor, folderPart, O_PATH | O_DIRECTORY);
    if (!folder.Valid())
        return TOutcome::Fail(LeadsElsewhere(errno) ? SOutsideListedFolder : SUnableToShred);
    const auto looked = StatAt(folder.Get(), name);
    if (!looked || !looked->IsLink() || ::unlinkat(folder.Get(), name.c_str(), 0) != 0)
        return TOutcome::Fail(SUnableToShred); // no longer the link that was listed
    return {true, false, SShredded};
}

bool TXShredJob::RemoveFolderEntry(int index) {
    TXShredStatusObject* entry = FRows.Entry(index);
    if (entry == nullptr || !entry->Folder())
        return false;
    bool removed = false;
    std::string failText = SFolderNotEmpty;
    if (entry->MountPoint()) {
        failText = SMountPoint;
    } else if (entry->Origin() == TXShredOrigin::Listed) {
        removed = RemoveDir(entry->FileName());
    } else if (const int anchor = AnchorHandle(*entry->Anchor()); anchor >= 0) {
        std::string folderPart;
        std::string name;
        SplitRelative(entry->Relative(), folderPart, name);
        const TFileHandle parent = OpenBeneath(anchor, folderPart, O_PATH | O_DIRECTORY);
        // AT_REMOVEDIR refuses a link (ENOTDIR) and a mount point (EBUSY).
        removed = parent.Valid() && ::unlinkat(parent.Get(), name.c_str(), AT_REMOVEDIR) == 0;
    }
    Finish(index, *entry, removed, removed ? std::string(SShredded) : failText);
    return removed;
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
