#pragma once
// Test doubles of the persistence tests: a worker whose progress records the
// positions it is given, a stream that can be told to refuse transfers, and
// a filer that records the binary properties an object declares.

#include "Platform.Filer.h"
#include "Platform.MemoryStreams.h"
#include "XCore.Engine.Worker.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

class TRecordingProgress : public TXEmptyProgress {
    X_CLASS(TRecordingProgress, TXEmptyProgress)
public:
    void SetPosition(int32_t value) override {
        Positions.push_back(value);
        if (Throws)
            throw Exception("progress display failed");
    }
    std::vector<int32_t> Positions;
    bool Throws = false;
};

// Uncounted: the test owns it; references never free it.
class TProgressWorker : public TXObservable, public IXWorker {
    X_CLASS(TProgressWorker, TXObservable)
public:
    std::string GetCaption() override { return {}; }
    void SetCaption(const std::string&) override {}
    bool GetTerminated() override { return false; }
    bool GetCancelled() override { return false; }
    TXErrorData GetError() override { return {}; }
    IXProgress* GetProgress() override { return &Progress; }
    void Reset() override {}
    void Terminate(const TXErrorData&) override {}
    void Cancel() override {}

    TRecordingProgress Progress;
};

// A memory stream that takes at most WriteLimit bytes in all and reports
// -1 for reads once ReadFails is set.
class TFaultyStream : public TMemoryStream {
    X_CLASS(TFaultyStream, TMemoryStream)
public:
    int32_t Write(const void* buffer, int32_t count) override {
        const int64_t room = WriteLimit - Written;
        const auto n = static_cast<int32_t>(std::min<int64_t>(count, std::max<int64_t>(room, 0)));
        Written += n;
        return n == 0 ? 0 : TMemoryStream::Write(buffer, n);
    }
    int32_t Read(void* buffer, int32_t count) override {
        return ReadFails ? -1 : TMemoryStream::Read(buffer, count);
    }
    int64_t WriteLimit = INT64_MAX;
    int64_t Written = 0;
    bool ReadFails = false;
};

// Records DefineBinaryProperty calls and plays the writer or the reader.
class TRecordingFiler : public TFiler {
public:
    struct TDefined {
        std::string Name;
        TStreamProc ReadData;
        TStreamProc WriteData;
        bool HasData;
    };

    void DefineBinaryProperty(const std::string& name, TStreamProc readData, TStreamProc writeData,
                              bool hasData) override {
        Defined.push_back({name, readData, writeData, hasData});
    }
    // The names a writer would store, in order.
    [[nodiscard]] std::vector<std::string> Stored() const {
        std::vector<std::string> names;
        for (const TDefined& d : Defined)
            if (d.HasData)
                names.push_back(d.Name);
        return names;
    }
    // The content the writer stores for that property.
    [[nodiscard]] std::string Write(const std::string& name) const {
        TBytesStream content;
        Find(name).WriteData(content);
        return std::string(content.Bytes());
    }
    // Hands the reader's content of that property to the object.
    void Read(const std::string& name, const std::string& bytes) const {
        TBytesStream content(bytes);
        Find(name).ReadData(content);
    }

    std::vector<TDefined> Defined;

private:
    [[nodiscard]] const TDefined& Find(const std::string& name) const {
        for (const TDefined& d : Defined)
            if (d.Name == name)
                return d;
        throw Exception("no binary property " + name);
    }
};
