/*
 * Decides which TXStorageKind describes how the storage behind a file treats an overwrite, and
 * pairs that kind with a one-line reason for the user. FactsOf works out the facts for each device
 * once and caches them in FDevices, keyed by device number: the statfs type and whether the block
 * device rotates. ClassifyWith then applies the ordered checks and uses an open descriptor only
 * for the No_COW and shared-extent questions, which are per file. Classify takes a file that is
 * already open. ClassifyAt opens the named file only where NeedsOpenFile says it matters, and only
 * after confirming it is the file the caller listed. When GSolidStateOverride is set, it replaces
 * the sysfs lookup for the whole process.
 */
#include "Shred.Storage.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

// statfs f_type values. Some file systems are not in every kernel's headers,
// so all are spelled out here.
constexpr int64_t FsBtrfs = 0x9123683E;
constexpr int64_t FsZfs = 0x2FC12FC1;
constexpr int64_t FsBcachefs = 0xCA451A4E;
constexpr int64_t FsF2fs = 0xF2F52010;
constexpr int64_t FsNilfs = 0x3434;
constexpr int64_t FsOverlay = 0x794C7630;
constexpr int64_t FsXfs = 0x58465342;
constexpr int64_t FsOcfs2 = 0x7461636F;
constexpr int64_t FsTmpfs = 0x01021994;
constexpr int64_t FsRamfs = 0x858458F6;

// A type in this list is classed Network before any other check.
constexpr std::array<int64_t, 12> NetworkFileSystems{
    0x6969,     // NFS
    0x517B,     // SMB
    0xFF534D42, // CIFS
    0xFE534D42, // SMB2
    0x01021997, // 9p
    0x00C36400, // Ceph
    0x5346414F, // AFS
    0x6B414653, // kAFS
    0x65735546, // FUSE (sshfs, rclone, ...): the program behind it decides
    0x0BD00BD0, // Lustre
    0x01161970, // GFS2
    0x47504653, // GPFS
};

// Btrfs is kept out of this list because its per-file No_COW attribute can exempt a file.
constexpr std::array<int64_t, 4> CopyOnWriteFileSystems{FsZfs, FsBcachefs, FsF2fs, FsNilfs};

template <size_t N> bool Contains(const std::array<int64_t, N>& values, int64_t value) {
    for (const int64_t v : values)
        if (v == value)
            return true;
    return false;
}

// Empty: ask the kernel; a value: what tests declare.
std::atomic<int> GSolidStateOverride{-1};

// Reads the first integer in the file, and any nonzero value counts as true. A missing or
// unparsable file returns false and leaves value unchanged; the "e" mode opens it close-on-exec.
bool ReadFlag(const std::string& path, bool& value) {
    FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr)
        return false;
    int number = 0;
    const bool read = std::fscanf(file, "%d", &number) == 1;
    std::fclose(file);
    if (read)
        value = number != 0;
    return read;
}

// A forced value of 1 means solid-state and 0 means rotating. Otherwise the device number is split
// into major:minor to build the sysfs path, as in /sys/dev/block/8:1.
bool DeviceIsSolidState(uint64_t device) {
    const int forced = GSolidStateOverride.load();
    if (forced >= 0)
        return forced == 1;
    const std::string base =
        "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    bool rotational = true;
    // A partition has no queue of its own; its disk's is one folder up.
    if (!ReadFlag(base + "/queue/rotational", rotational) &&
        !ReadFlag(base + "/../queue/rotational", rotational))
        return false; // no block device behind it (tmpfs, btrfs, network)
    // A device that reports rotational 0 counts as solid-state.
    return !rotational;
}

// A failed ioctl counts as no attribute, so on btrfs such a file is classed CopyOnWrite.
bool HasNoCowAttribute(int fd) {
    int flags = 0;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_NOCOW_FL) != 0;
}

// Whether any extent of the file is marked shared with another file or a
// snapshot. A file system that cannot answer is taken as not sharing.
bool HasSharedExtents(int fd) {
    // The buffer holds the header plus room for 64 extents. After 4096 batches, that is 262144
    // extents, the answer is "not shared".
    constexpr uint32_t Batch = 64;
    constexpr int MaxBatches = 4096; // a bound for pathological fragmentation
    std::vector<uint8_t> buffer(sizeof(fiemap) + Batch * sizeof(fiemap_extent));
    auto* map = reinterpret_cast<fiemap*>(buffer.data());
    uint64_t start = 0;
    for (int batch = 0; batch < MaxBatches; ++batch) {
        // The buffer is zeroed for every batch, because the kernel fills in the mapped count and
        // the extent flags each time.
        std::fill(buffer.begin(), buffer.end(), 0);
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_extent_count = Batch;
        // A failed ioctl, or no extents at all (an empty or fully sparse file), counts as not
        // shared.
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0)
            return false;
        for (uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& extent = map->fm_extents[i];
            if (extent.fe_flags & FIEMAP_EXTENT_SHARED)
                return true;
            if (extent.fe_flags & FIEMAP_EXTENT_LAST)
                return false;
            // The next batch starts where the last extent seen ended: an extent at 0 with length
            // 4096 makes the next query start at 4096.
            start = extent.fe_logical + extent.fe_length;
        }
    }
    return false;
}

} // namespace

// MemoryOnly is not at risk, even though its reason mentions swapping.
bool TXStorageRisk::AtRisk() const noexcept {
    switch (Kind) {
    case TXStorageKind::CopyOnWrite:
    case TXStorageKind::SharedExtents:
    case TXStorageKind::Network:
    case TXStorageKind::SolidState:
    case TXStorageKind::Overlay:
        return true;
    case TXStorageKind::InPlace:
    case TXStorageKind::MemoryOnly:
        break;
    }
    return false;
}

std::string TXStorageRisk::ShortName() const {
    switch (Kind) {
    case TXStorageKind::CopyOnWrite:
        return "copy-on-write file system";
    case TXStorageKind::SharedExtents:
        return "data shared with another file or snapshot";
    case TXStorageKind::Network:
        return "network file system";
    case TXStorageKind::SolidState:
        return "solid-state disk";
    case TXStorageKind::MemoryOnly:
        return "memory file system";
    case TXStorageKind::Overlay:
        return "overlay file system: a lower layer may hold the original";
    case TXStorageKind::InPlace:
        break;
    }
    return "overwritten in place";
}

std::string StorageReason(TXStorageKind kind) {
    switch (kind) {
    case TXStorageKind::CopyOnWrite:
        return "Copy-on-write file system: overwriting writes new blocks, the old ones may remain";
    case TXStorageKind::SharedExtents:
        return "Shares its data with another file or a snapshot: that copy remains";
    case TXStorageKind::Network:
        return "Network or user-space file system: the server decides where the data goes";
    case TXStorageKind::SolidState:
        return "Solid-state disk: wear levelling may keep old copies of the data";
    case TXStorageKind::MemoryOnly:
        return "Kept in memory only: overwritten in place (it may have been swapped out)";
    case TXStorageKind::Overlay:
        return "Overlay file system: the file is written in the upper layer, and a lower "
               "layer keeps the original whole if it came from there";
    case TXStorageKind::InPlace:
        break;
    }
    return "Overwritten in place";
}

void SetSolidStateOverride(std::optional<bool> solidState) noexcept {
    // The optional is stored as -1 (ask the kernel), 0 (rotating) or 1 (solid-state).
    GSolidStateOverride = solidState ? (*solidState ? 1 : 0) : -1;
}

// On btrfs the open file is needed for the No_COW attribute, and on XFS and OCFS2 for shared
// extents. A btrfs file with No_COW is also checked for shared extents.
bool TXStorageClassifier::NeedsOpenFile(int64_t fileSystem) noexcept {
    return fileSystem == FsBtrfs || fileSystem == FsXfs || fileSystem == FsOcfs2;
}

// The first descriptor seen for a device decides its facts, and later calls for that device reuse
// them. If fstatfs fails, FileSystem stays 0, which matches no known type. The returned reference
// stays valid after later inserts because std::map does not move its nodes.
const TXStorageClassifier::TDeviceFacts& TXStorageClassifier::FactsOf(int fd, uint64_t device) {
    if (const auto found = FDevices.find(device); found != FDevices.end())
        return found->second;
    TDeviceFacts facts;
    struct statfs fs {};
    if (::fstatfs(fd, &fs) == 0)
        facts.FileSystem = static_cast<int64_t>(static_cast<uint32_t>(fs.f_type));
    facts.SolidState = DeviceIsSolidState(device);
    return FDevices.emplace(device, facts).first->second;
}

// The first matching check decides the kind. For example, a No_COW btrfs file on a solid-state
// disk with no shared extents comes out as SolidState.
TXStorageRisk TXStorageClassifier::ClassifyWith(const TDeviceFacts& facts, int fd) {
    const auto risk = [](TXStorageKind kind) { return TXStorageRisk{kind, StorageReason(kind)}; };
    const int64_t type = facts.FileSystem;
    if (Contains(NetworkFileSystems, type))
        return risk(TXStorageKind::Network);
    if (type == FsOverlay)
        return risk(TXStorageKind::Overlay);
    if (Contains(CopyOnWriteFileSystems, type))
        return risk(TXStorageKind::CopyOnWrite);
    // Without an open file, the No_COW attribute cannot be read, so a btrfs file is taken as
    // copy-on-write.
    if (type == FsBtrfs && (fd < 0 || !HasNoCowAttribute(fd)))
        return risk(TXStorageKind::CopyOnWrite);
    if (fd >= 0 && NeedsOpenFile(type) && HasSharedExtents(fd))
        return risk(TXStorageKind::SharedExtents);
    // The disk is checked only after the file-system checks, so ZFS on a solid-state disk reports
    // CopyOnWrite.
    if (facts.SolidState)
        return risk(TXStorageKind::SolidState);
    // tmpfs and ramfs have no block device behind them, so DeviceIsSolidState returns false for
    // them and this check is reached.
    if (type == FsTmpfs || type == FsRamfs)
        return risk(TXStorageKind::MemoryOnly);
    return risk(TXStorageKind::InPlace);
}

// A descriptor that cannot be stat'ed is reported as InPlace.
TXStorageRisk TXStorageClassifier::Classify(int fd) {
    const auto status = StatHandle(fd);
    if (!status)
        return {TXStorageKind::InPlace, StorageReason(TXStorageKind::InPlace)};
    return ClassifyWith(FactsOf(fd, status->Identity.Device), fd);
}

TXStorageRisk TXStorageClassifier::ClassifyAt(int dirFd, const std::string& name,
                                              const TFileStatus& status) {
    const TDeviceFacts& facts = FactsOf(dirFd, status.Identity.Device);
    if (!NeedsOpenFile(facts.FileSystem) || !status.IsRegular())
        return ClassifyWith(facts, -1);
    // Looked at through O_PATH first, which opens nothing: only the regular
    // file that was listed is then opened, read-only, without writing its
    // access time.
    const TFileHandle pathFd(::openat(dirFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    const auto held = pathFd.Valid() ? StatHandle(pathFd.Get()) : std::nullopt;
    // The identity check makes sure the handle held is the file the caller listed. If the name now
    // points elsewhere, only the device facts are used.
    if (!held || !held->IsRegular() || held->Identity != status.Identity)
        return ClassifyWith(facts, -1); // swapped: what the device says
    // The file is reopened read-only from the O_PATH handle. O_NONBLOCK and O_NOCTTY keep the open
    // from blocking or taking a controlling terminal.
    TFileHandle file = ReopenHandle(pathFd.Get(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOATIME);
    if (!file.Valid() && errno == EPERM) // O_NOATIME is for the owner only
        file = ReopenHandle(pathFd.Get(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    // If the file cannot be opened, the per-file checks are skipped and ClassifyWith gets -1, as
    // if no file were open.
    if (!file.Valid())
        return ClassifyWith(facts, -1);
    return ClassifyWith(facts, file.Get());
}
