#pragma once
// Whether overwriting a file in place can reach the data it held.
//
// An overwrite writes over the file's blocks only where the storage puts new
// data where the old was. Where it does not, the old content may survive
// every pass, and the program must say so instead of claiming a clean
// shred. TXStorageClassifier sorts each file into one kind, with a one-line
// reason for the user:
// - Network: NFS, SMB/CIFS, 9p, Ceph, AFS, FUSE: the server or the program
//   behind the mount decides where data goes;
// - CopyOnWrite: btrfs (unless the file has the No_COW attribute), ZFS,
//   bcachefs, F2FS and NILFS2 write new data to new places; overlay file
//   systems copy a file up and leave the lower layer's copy;
// - SharedExtents: blocks shared with another file or a snapshot (reflinks,
//   FIEMAP_EXTENT_SHARED): an overwrite gives this file new blocks and the
//   shared ones stay;
// - Overlay: an overlay file system (containers, live systems) writes a file
//   into its upper layer; a lower layer keeps the original whole;
// - SolidState: the block device says it does not rotate; its wear levelling
//   may keep old copies where no write can reach them;
// - MemoryOnly: tmpfs and ramfs keep the file in memory; it is overwritten
//   in place (pages may have been swapped out before);
// - InPlace: none of the above.
// Network, CopyOnWrite, Overlay, SharedExtents and SolidState are at risk;
// the other kinds are not.
//
// The checks are the first that apply in the order above. The file system
// type and the device's rotation are looked up once per device and kept; the
// No_COW attribute and shared extents need the file open (read-only,
// without following links) and are asked only on file systems that have
// them. Nothing here writes.
//
// Tests may declare every block device rotating (SetSolidStateOverride), so
// that their expectations do not depend on the machine's disk.

#include "Platform.FileTree.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

enum class TXStorageKind : uint8_t {
    InPlace,
    CopyOnWrite,
    SharedExtents,
    Network,
    MemoryOnly,
    SolidState,
    Overlay,
};

struct TXStorageRisk {
    TXStorageKind Kind = TXStorageKind::InPlace;
    std::string Reason; // one line for the user

    // Whether earlier copies of the data may survive an overwrite.
    [[nodiscard]] bool AtRisk() const noexcept;
    // A short name for the kind ("copy-on-write file system", ...), used
    // inside status texts.
    [[nodiscard]] std::string ShortName() const;
};

// The reason texts of the kinds.
[[nodiscard]] std::string StorageReason(TXStorageKind kind);

// Process-wide, for tests: a value treats every block device as rotating
// (false) or solid-state (true); empty asks the kernel.
void SetSolidStateOverride(std::optional<bool> solidState) noexcept;

class TXStorageClassifier {
public:
    // An open regular file (any access mode).
    [[nodiscard]] TXStorageRisk Classify(int fd);
    // The regular file name in the folder dirFd, whose status the caller
    // has: opened read-only only where the file system needs it.
    [[nodiscard]] TXStorageRisk ClassifyAt(int dirFd, const std::string& name,
                                           const TFileStatus& status);

private:
    struct TDeviceFacts {
        int64_t FileSystem = 0; // statfs f_type
        bool SolidState = false;
    };
    const TDeviceFacts& FactsOf(int fd, uint64_t device);
    [[nodiscard]] TXStorageRisk ClassifyWith(const TDeviceFacts& facts, int fd);
    [[nodiscard]] static bool NeedsOpenFile(int64_t fileSystem) noexcept;

    std::map<uint64_t, TDeviceFacts> FDevices;
};
