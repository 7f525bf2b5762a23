#pragma once
// The command-line shredder: tavrin-shred [OPTIONS] [--] PATH...
//
// The paths are listed and shredded by the same job as the main window's
// (Shred.Job), so every rule of what may be destroyed holds here too: a
// read-only file, one in use, one with unlisted hard links, anything that is
// not a regular file is refused and left as it is; with -r a folder is
// listed with its content exactly as a drop on the bin lists it, its files
// are shredded and then its folders removed, deepest first; without -r a
// folder is refused. One line per entry tells the outcome; a file on
// storage where earlier copies may remain also gets a warning line.
//
// RunShredCommand holds the whole logic so that tests can run it on real
// files; the program's main only starts the process-wide units around it.

#include "Platform.Streams.h"
#include "Shred.Job.h"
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

// Stops the command after the current write's flush when SIGINT, SIGTERM,
// SIGHUP or SIGPIPE arrives, while the object lives: the file being
// overwritten is kept and reported, nothing after it is touched, and the
// command exits with 128 plus the signal's number. The previous handlers
// come back, and the request is forgotten, when it goes. One at a time per
// process.
class TShredStopSignals {
public:
    TShredStopSignals();
    ~TShredStopSignals();
    TShredStopSignals(const TShredStopSignals&) = delete;
    TShredStopSignals& operator=(const TShredStopSignals&) = delete;
};

// The signal that asked the command to stop (0: none). Cleared by
// TShredStopSignals when it is made.
[[nodiscard]] int ShredStopSignal() noexcept;

// A name as it may be printed on one line: unchanged when it holds only
// characters that need no quoting, else in single quotes with every control
// byte, invalid UTF-8 byte and quote written as a shell would read it back
// ($'\n', $'\377', \'), so that no name can split or forge an output line.
[[nodiscard]] std::string QuoteName(const std::string& name);

// Runs the command on args (the arguments after the program name). Prints one
// "<path>: <status>" line per entry to out, usage errors, warnings and
// progress to err. Returns 0 when every entry was shredded, 1 when any was
// not, 2 for bad usage, 128 + the signal when a stop signal ended it.
[[nodiscard]] int RunShredCommand(const std::vector<std::string>& args, std::ostream& out,
                                  std::ostream& err);
