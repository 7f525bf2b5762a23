#pragma once
// The command-line shredder: tavrin-shred [--method basic|improved|thorough]
// [--] FILE...
//
// Each file is shredded the way the shred job shreds one listed file: opened
// exclusively for reading and writing (a read-only file, one in use, a folder
// or anything that is not a regular file is refused and left as it is),
// overwritten by the chosen method through a 64 KiB buffer, closed, and only
// when every pass completed deleted. One line per file tells the outcome.
//
// RunShredCommand holds the whole logic so that tests can run it on real
// files; the program's main only starts the process-wide units around it.

#include "Platform.Streams.h"
#include "XCore.Engine.Worker.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>
#include <vector>

// A worker with nobody watching: it reports on the null progress, keeps no
// observers (attachments are accepted and forgotten) and stops only through
// Cancel or Terminate, which another thread may call while it is polled.
// Invariant: GetError().Code is 0 whenever GetTerminated() is false.
class TXPlainWorker : public TXManagedObject, public IXWorker {
    X_CLASS(TXPlainWorker, TXManagedObject)
public:
    TXPlainWorker() = default;
    explicit TXPlainWorker(uint8_t refMode) : TXManagedObject(refMode) {}

    void Attach(const std::string&, TClass, TXNotificationHandler) override {}
    void Attach(TClass, TXNotificationHandler) override {}
    void AttachAll(TXNotificationHandler) override {}
    void AttachKept(const std::string&, TClass, TIntf<IXObserverKeeper>& keeper, TXDisconnectEvent,
                    TXNotificationHandler) override {
        keeper.Reset();
    }
    void AttachKept(TClass, TIntf<IXObserverKeeper>& keeper, TXDisconnectEvent,
                    TXNotificationHandler) override {
        keeper.Reset();
    }
    void AttachKeptAll(TIntf<IXObserverKeeper>& keeper, TXDisconnectEvent,
                       TXNotificationHandler) override {
        keeper.Reset();
    }
    void Detach(TClass, TXNotificationHandler) override {}
    void DetachHandler(TXNotificationHandler) override {}
    void DetachComponent(TComponent*) override {}
    void DetachObserver(IInterface*) override {}
    void DetachKeeper(IXObserverKeeper*) override {}
    void Notify(IXNotification*) override {}
    void Send(IXNotification*) override {}
    void Post(IXNotification*) override {}
    [[nodiscard]] TObject* GetObject() override { return this; }

    [[nodiscard]] std::string GetCaption() override;
    void SetCaption(const std::string& text) override;
    [[nodiscard]] bool GetTerminated() override { return FTerminated.load(); }
    [[nodiscard]] bool GetCancelled() override;
    [[nodiscard]] TXErrorData GetError() override;
    [[nodiscard]] IXProgress* GetProgress() override { return EmptyProgress(); }
    void Reset() override;
    void Terminate(const TXErrorData& error) override;
    void Cancel() override;

private:
    std::atomic<bool> FTerminated{false};
    std::mutex FLock; // guards the caption and the error record
    std::string FCaption;
    TXErrorData FError;
};

// An overwrite method of XCore.Clean: CleanBasic, CleanImproved or
// CleanThorough.
using TShredClean = bool (*)(THandleStream& stream, int32_t bufferSize, IXWorker* worker);

// Asked with the file open (and locked) before it is overwritten; answering
// false leaves the file untouched and the shredding fails.
using TShredOpenCheck = std::function<bool(THandleStream& stream)>;

inline constexpr int32_t ShredBufferSize = 65536;
inline constexpr const char* SShredded = "Shredded";
inline constexpr const char* SUnableToShred = "Unable to shred (read only or currently in use)";

// Opens path exclusively, asks check (when given), overwrites the file with
// clean, closes it and, when the overwrite completed, deletes it. True when
// the overwrite completed (whether the deletion worked is not consulted).
// Never throws. The windowed shred job shreds its files through this too.
[[nodiscard]] bool ShredOneFile(const std::string& path, TShredClean clean, IXWorker* worker,
                                const TShredOpenCheck& check = {});

// Runs the command on args (the arguments after the program name). Prints one
// "<path>: <status>" line per file to out, usage errors to err. Returns 0 when
// every file was shredded, 1 when any was not, 2 for bad usage.
[[nodiscard]] int RunShredCommand(const std::vector<std::string>& args, std::ostream& out,
                                  std::ostream& err);
