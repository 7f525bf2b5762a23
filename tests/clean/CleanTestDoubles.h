#pragma once
// Test doubles of the overwrite tests: a worker and a progress that write
// what the driver calls into one event log, and a stream without a file
// that logs seeks, writes and flushes into the same log and can be told to
// fail, so the order of everything the driver does can be checked.

#include "Platform.Streams.h"
#include "XCore.Clean.h"
#include "XCore.Engine.Worker.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Only the driver's thread writes to the log; other threads only terminate.
using TEventLog = std::vector<std::string>;

class TRecordingProgress : public TXEmptyProgress {
    X_CLASS(TRecordingProgress, TXEmptyProgress)
public:
    explicit TRecordingProgress(TEventLog& log) : FLog(log) {}
    void Start() override { FLog.push_back("Start"); }
    void SetPosition(int32_t value) override {
        FLog.push_back("SetPosition " + std::to_string(value));
        Positions.push_back(value);
    }
    std::vector<int32_t> Positions;

private:
    TEventLog& FLog;
};

// Uncounted: the test owns it on the stack; references never free it.
class TTestWorker : public TXManagedObject, public IXWorker {
    X_CLASS(TTestWorker, TXManagedObject)
public:
    explicit TTestWorker(TEventLog& log) : FLog(log), FProgress(log) {}

    void Attach(const std::string&, TClass, TXNotificationHandler) override {}
    void Attach(TClass, TXNotificationHandler) override {}
    void AttachAll(TXNotificationHandler) override {}
    void AttachKept(const std::string&, TClass, TIntf<IXObserverKeeper>&, TXDisconnectEvent,
                    TXNotificationHandler) override {}
    void AttachKept(TClass, TIntf<IXObserverKeeper>&, TXDisconnectEvent,
                    TXNotificationHandler) override {}
    void AttachKeptAll(TIntf<IXObserverKeeper>&, TXDisconnectEvent,
                       TXNotificationHandler) override {}
    void Detach(TClass, TXNotificationHandler) override {}
    void DetachHandler(TXNotificationHandler) override {}
    void DetachComponent(TComponent*) override {}
    void DetachObserver(IInterface*) override {}
    void DetachKeeper(IXObserverKeeper*) override {}
    void Notify(IXNotification*) override {}
    void Send(IXNotification*) override {}
    void Post(IXNotification*) override {}
    TObject* GetObject() override { return this; }

    std::string GetCaption() override { return {}; }
    void SetCaption(const std::string&) override {}
    bool GetTerminated() override {
        FLog.push_back("GetTerminated");
        return FTerminated.load();
    }
    bool GetCancelled() override { return FTerminated.load() && FCode == XErrorCancelled; }
    TXErrorData GetError() override { return TXErrorData::Build(FCode, 0, {}); }
    IXProgress* GetProgress() override {
        FLog.push_back("GetProgress");
        return &FProgress;
    }
    void Reset() override {
        FLog.push_back("Reset");
        FCode = XErrorNone;
        FTerminated = false;
    }
    // May be called from another thread while the driver polls.
    void Terminate(const TXErrorData& error) override {
        if (!FTerminated.load()) {
            FCode = error.Code;
            FTerminated = true;
        }
    }
    void Cancel() override {
        FCode = XErrorCancelled;
        FTerminated = true;
    }

    [[nodiscard]] const std::vector<int32_t>& Positions() const { return FProgress.Positions; }

private:
    TEventLog& FLog;
    TRecordingProgress FProgress;
    std::atomic<bool> FTerminated{false};
    std::atomic<int32_t> FCode{XErrorNone};
};

// A stream of a given size with no file behind it. A pass is counted at
// every seek to the beginning; writes keep their bytes and grow the size.
class TRecordingStream : public THandleStream {
public:
    struct TWrite {
        int Pass;
        int64_t Offset;
        const void* Source;
        std::vector<uint8_t> Bytes;
    };

    TRecordingStream(TEventLog& log, int64_t size) : THandleStream(-1), FLog(log), FSize(size) {}

    int64_t GetSize() override {
        FLog.push_back("GetSize");
        if (FailGetSize)
            throw EStreamError("size failed");
        return FSize;
    }
    void SetSize(int64_t newSize) override { FSize = newSize; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        if (origin == TSeekOrigin::soBeginning) {
            FLog.push_back("Seek " + std::to_string(offset));
            if (FailSeekInPass && *FailSeekInPass == Pass + 1)
                throw EStreamError("seek failed");
            if (offset == 0)
                ++Pass;
            FPosition = offset;
        }
        return FPosition;
    }
    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void* buffer, int32_t count) override {
        FLog.push_back("Write " + std::to_string(count) + "@" + std::to_string(FPosition));
        if (FailWriteInPass && *FailWriteInPass == Pass)
            throw EWriteError("write failed");
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        Writes.push_back({Pass, FPosition, buffer, std::vector<uint8_t>(bytes, bytes + count)});
        if (OnWrite)
            OnWrite(Pass, WritesInPass(Pass));
        FPosition += count;
        FSize = std::max(FSize, FPosition);
        return Reported ? Reported(count) : count;
    }

    // The flush the tests hand to the driver.
    [[nodiscard]] TXCleanFlush Flusher() {
        return [this](THandleStream&) {
            FLog.push_back("Flush");
            ++Flushes;
            if (OnFlush)
                OnFlush(Pass);
            return !(FailFlushInPass && *FailFlushInPass == Pass);
        };
    }

    [[nodiscard]] int WritesInPass(int pass) const {
        int n = 0;
        for (const TWrite& w : Writes)
            n += w.Pass == pass;
        return n;
    }
    [[nodiscard]] int64_t Size() const { return FSize; }

    int Pass = 0;
    int Flushes = 0;
    std::vector<TWrite> Writes;
    bool FailGetSize = false;
    std::optional<int> FailSeekInPass;
    std::optional<int> FailWriteInPass;
    std::optional<int> FailFlushInPass;
    std::function<int32_t(int32_t)> Reported;
    std::function<void(int pass, int writesInPass)> OnWrite;
    std::function<void(int pass)> OnFlush;

private:
    TEventLog& FLog;
    int64_t FSize;
    int64_t FPosition = 0;
};

[[nodiscard]] inline bool AllBytesAre(const std::vector<uint8_t>& bytes, uint8_t value) {
    for (const uint8_t b : bytes)
        if (b != value)
            return false;
    return true;
}
