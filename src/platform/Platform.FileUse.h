#pragma once
// Whether anybody else has an open file in use: the Linux stand-in for an
// exclusive open, which on the original platform failed while any other
// handle could read or write the file.
//
// LockFileExclusive takes a non-blocking flock(LOCK_EX) on the caller's own
// descriptor and keeps it until that descriptor is closed, so that another
// program that asks for a lock waits or fails.
//
// FileInUseByOthers then asks, for a descriptor the caller holds (read and
// write), whether any other open of the same file exists, in this process or
// another:
// 1. a flock, POSIX record lock or open-file-description lock held through
//    another descriptor (F_OFD_GETLK over the whole file finds both record
//    kinds; flock was taken above);
// 2. any other open descriptor: a write lease (F_SETLEASE F_WRLCK) is
//    granted only while no other descriptor of the file is open anywhere;
//    it is released at once. The lease's break signal is redirected to a
//    signal whose default is to be ignored, so an open that races the probe
//    cannot end this process.
// 3. where the kernel refuses a lease (another owner without CAP_LEASE, file
//    systems without leases, leases switched off), a scan of /proc: any
//    descriptor of another process, or another descriptor of this one, that
//    leads to the file counts, and so does a memory mapping of it (where the
//    process's map may be read). When a process's descriptors could not be
//    looked at (another user's, for anybody but root), the file counts as in
//    use: it cannot be shown to be free.
//
// Thread-safe; blocks only for the system calls (the /proc scan reads one
// directory per process).

#include <cstdint>

// Takes the exclusive flock; false when another open holds a lock.
[[nodiscard]] bool LockFileExclusive(int fd) noexcept;

enum class TFileUse : uint8_t {
    Free,  // no other open of the file was found
    InUse, // another descriptor or a lock exists
};

// How the answer was found; for tests and diagnostics.
enum class TFileUseProbe : uint8_t { Locks, Lease, ProcScan };

// fd: the caller's own descriptor, opened for writing.
[[nodiscard]] TFileUse FileInUseByOthers(int fd, TFileUseProbe* probe = nullptr);

// The /proc scan alone (what is used where no lease can be taken).
[[nodiscard]] TFileUse ScanProcessesForFile(int fd);
