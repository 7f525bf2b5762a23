// The shred job's entries, texts, worker and vector rows (Shred.Job.h).
#include "Shred.Job.h"

#include "XCore.Clean.h"

std::string HardLinkText(uint64_t otherNames) {
    // One other name gives "1 other name is not listed)", and 3 gives "3 other names are not
    // listed)".
    return "Unable to shred (hard link: " + std::to_string(otherNames) +
           (otherNames == 1 ? " other name is not listed)" : " other names are not listed)");
}

std::string ShreddedText(const TXStorageRisk& risk, bool verified) {
    // A file that is not at risk gets one of the two plain texts; one at risk gets the risk's
    // short name appended in brackets.
    if (!risk.AtRisk())
        return verified ? "Shredded and verified" : SShredded;
    // A read-back sees the blocks the file has now, not the ones it had.
    return std::string(verified ? "Shredded and verified in place" : "Shredded") +
           ", but earlier copies may remain (" + risk.ShortName() + ")";
}

TXShredMethodInfo MethodInfoOf(TShredClean method) noexcept {
    // The method is recognised by comparing it with the addresses of the three cleaning functions,
    // and its pass count is the size of that method's pass table. Any other pointer gives a
    // default-constructed info.
    if (method == &CleanBasic)
        return {"Basic", static_cast<int32_t>(CleanBasicPasses.size())};
    if (method == &CleanImproved)
        return {"Improved", static_cast<int32_t>(CleanImprovedPasses.size())};
    if (method == &CleanThorough)
        return {"Thorough", static_cast<int32_t>(CleanThoroughPasses.size())};
    return {};
}

// Uses the same mapping as TXShredIni::Method, so a level outside 1 and 2 shreds like Basic.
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
    // Another kind of object goes to the base class's assignment. For this kind, every field is
    // copied, and the anchor afterwards shares one object between both entries.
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
    FMethod = other->FMethod;
    FVerified = other->FVerified;
    return true;
}

// --- TXShredWorker

class TXShredWorker::TProgress : public TXEmptyProgress {
    X_CLASS(TProgress, TXEmptyProgress)
public:
    void SetPosition(int32_t value) override {
        // Without a callback, positions are dropped.
        if (OnPosition)
            OnPosition(value);
    }
    std::function<void(int32_t)> OnPosition;
};

TXShredWorker::TXShredWorker() : FProgress(XCreate<TProgress>()) {}

TXShredWorker::~TXShredWorker() {
    // The progress object was made with XCreate and is freed here, together with its callback.
    FProgress->Free();
}

IXProgress* TXShredWorker::GetProgress() {
    return FProgress;
}

bool TXShredWorker::GetTerminated() {
    // The worker counts as stopped on its own terminate request or on the shared stop flag.
    return TXCustomWorker::GetTerminated() || StopRequested();
}

bool TXShredWorker::StopRequested() const noexcept {
    // Without a flag there is never a stop; the flag is read with a relaxed load.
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
    // An index out of range answers nullptr rather than reading past the vector.
    return index >= 0 && index < Count() ? FEntries[static_cast<size_t>(index)] : nullptr;
}

// The rows take ownership of the entries and empty the caller's vector, so the caller does not
// free them again.
void TXShredVectorRows::Append(std::vector<TXShredStatusObject*>& entries) {
    FEntries.reserve(FEntries.size() + entries.size());
    FEntries.insert(FEntries.end(), entries.begin(), entries.end());
    entries.clear();
}

void TXShredVectorRows::Delete(int index) {
    // The entry is freed before its pointer is erased; the index must be valid.
    FEntries[static_cast<size_t>(index)]->Free();
    FEntries.erase(FEntries.begin() + index);
}

void TXShredVectorRows::DeleteRows(const std::vector<int>& indexes) {
    // Marks the doomed rows and frees their entries, then moves the kept pointers down in their
    // order. For example, deleting {1, 3} from five rows keeps 0, 2 and 4, and the vector ends
    // with 3 rows.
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
