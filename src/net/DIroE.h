#pragma once
// The net engine: background HTTP transfers, each with a transfer thread, a
// wrapper that connects the thread to the main thread, and an optional
// progress dialog.
//
// Threads: everything here runs on the main thread except the thread's
// Execute and its work events; the thread reaches the wrapper, the engine,
// the dialog and the callbacks only through synchronized calls, bracketed by
// ActOnBehalf/EndOnBehalf so that the main thread works on the thread's
// error record meanwhile.
//
// Ownership: the engine owns its wrappers; a wrapper owns its thread, its
// dialog and (while the thread does not run) its transfer data; the thread
// owns the transfer data while it runs. A wrapper freed while its thread
// still runs terminates it and waits up to NetLimits().ThreadEndWait; a
// thread that is still running then is handed to a keeper on the main
// thread, which frees it there once it has finished. A thread object is
// never freed on its own thread: its progress gear is a sender whose
// notifications may still wait in the application engine's queue, and
// senders die on the engine's thread. Finished wrappers are freed by the
// engine on the message XNetFreeWrappersMessage, once their dialog is no
// longer on screen.
//
// Limits (NetLimits): every request ends when it moves fewer than
// LowSpeedBytes a second for LowSpeedSeconds; a catalogue or server-list
// request ends after AnswerTimeoutMs and its answer may hold at most
// MaxAnswerBytes; a download into memory may hold at most MaxAnswerBytes,
// one into a file at most MaxFileBytes (and never more than its announced
// length) and ends after DownloadTimeoutMs. Files are written as they
// arrive, never gathered in memory.
//
// Downloads only ever fetch http and https addresses. A downloaded file
// never replaces an existing file unless its item allows it (MayReplace,
// set only when the save-file question answered for that very path), and
// never one that is read-only: the attribute is never cleared for it.
//
// The progress dialog lives in the user interface layer, which installs a
// factory (SetNetProgressDialogFactory); without one, transfers run without
// a dialog. The save-file question of flag 16 goes through an installable
// hook the same way.

#include "DIro.h"
#include "DIroClasses.h"
#include "Platform.Http.h"
#include "XCore.Progress.h"
#include "XEngine.h"
#include "XThread.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TXNetEngine;
class TXNetWrapper;
class TXCustomNetThread;

// Integer commands between dialog, wrapper and engine.
inline constexpr int32_t XNetCmdCancel = 102;
inline constexpr int32_t XNetCmdDialogClosed = -3;
inline constexpr int32_t XNetCmdStart = 107;
inline constexpr int32_t XNetCmdStop = 108;
// Posted to the engine's window to free finished wrappers later.
inline constexpr uint32_t XNetFreeWrappersMessage = 45089;

// Progress dialog flags.
inline constexpr uint32_t XNetDlgShow = 1;
inline constexpr uint32_t XNetDlgModal = 2;
inline constexpr uint32_t XNetDlgAutoClose = 4;
inline constexpr uint32_t XNetDlgShowPath = 8;
inline constexpr uint32_t XNetDlgAskFileName = 16;
inline constexpr uint32_t XNetDlgOfferOpen = 32;

// The limits of every transfer; process-wide settings (main thread; read by
// transfers when they start). Tests lower them.
struct TXNetLimits {
    int64_t MaxAnswerBytes = int64_t{4} << 20;
    int64_t MaxFileBytes = int64_t{1} << 30;
    int32_t LowSpeedBytes = 64;
    int32_t LowSpeedSeconds = 30;
    int32_t AnswerTimeoutMs = 60000;
    int32_t DownloadTimeoutMs = 60 * 60 * 1000;
    // How long freeing a wrapper waits for its terminated thread.
    std::chrono::milliseconds ThreadEndWait{3000};
};
[[nodiscard]] TXNetLimits& NetLimits();

// Transfer threads that outlived their wrapper's wait and are not freed
// yet (they are, on the main thread, once they have finished).
[[nodiscard]] int PendingNetThreads();

// Error codes of a transfer.
inline constexpr int32_t XNetErrCancelled = 1;
inline constexpr int32_t XNetErrNothingNew = -1;
inline constexpr int32_t XNetErrFile = 30;
inline constexpr int32_t XNetErrFailed = 1000;

using TXNetWrapperEvent = TMethod<void(TObject*, TXNetWrapper*)>;

// What the net engine needs of a progress dialog. Main thread only. The
// wrapper owns its dialog; the dialog sends XNetCmdCancel to the wrapper
// when the user cancels and posts XNetCmdDialogClosed when it closes.
class IXNetProgressDialog {
public:
    virtual ~IXNetProgressDialog() = default;
    virtual void Start(uint32_t flags) = 0;
    virtual void Finish(bool success, const std::string& message) = 0;
    virtual void AddFinishedFile(const std::string& path) = 0;
    virtual void SetCurrentFile(const std::string& path) = 0;
    virtual void SetProgressText(const std::string& text) = 0;
    virtual void SetSpeedText(const std::string& text) = 0;
    // 0..1000.
    virtual void SetPosition(int32_t position) = 0;
    virtual void SetMarquee(bool marquee) = 0;
    [[nodiscard]] virtual bool IsShowing() const = 0;
    virtual void Close() = 0;
    // Brings the window to the front (a second check asked for it).
    virtual void Raise() {}
};

using TXNetProgressDialogFactory =
    std::function<std::unique_ptr<IXNetProgressDialog>(TXNetWrapper*)>;
void SetNetProgressDialogFactory(TXNetProgressDialogFactory factory);
// Asks for the target file (initial folder and name from fileName); false
// when the user gives up.
using TXNetSaveFileHook = std::function<bool(std::string& fileName)>;
void SetNetSaveFileHook(TXNetSaveFileHook hook);

// --- Progress arithmetic (pure; the thread's work events use it) -----------

// The seven localized texts of the progress display.
struct TXNetTexts {
    std::string Progress;        // time left, done, total, percent
    std::string ProgressNoTotal; // bytes received
    std::string Speed;           // KB/s
    std::string Summary;         // bytes received, time
    std::string Hours;
    std::string Minutes;
    std::string Seconds;
    // From the language tables.
    [[nodiscard]] static TXNetTexts Load();
};

// "%0.2f" with '.' whatever the user's locale.
[[nodiscard]] std::string NetFixed2(double value);
// Below 900 KB "<n> KB", else "<n> MB", two decimals.
[[nodiscard]] std::string NetSizeText(int64_t bytes);
// "h hours m minutes" (both 0 beyond 24 hours) or "m minutes s seconds".
[[nodiscard]] std::string NetTimeText(int64_t seconds, const TXNetTexts& texts);
// Replaces each "%s" in turn with the next argument.
[[nodiscard]] std::string NetFormat(const std::string& format,
                                    const std::vector<std::string>& args);

// The 64-bit counters of a download.
struct TXNetCounters {
    int64_t Total = 0;         // all files
    int64_t Finished = 0;      // finished files
    int64_t Current = 0;       // bytes of the current file
    int64_t All = 0;           // bytes transferred in all
    int64_t CurrentLength = 0; // the current file's announced length
    int64_t LastCount = 0;     // the client's count at the last report
    bool SizesKnown = true;
};

struct TXNetProgressReport {
    bool Changed = false;
    int32_t Percent = 0;
    std::string ProgressText;
    std::string SpeedText;
};

// One progress event: count is the client's byte count in this request,
// elapsedMs the time since the last report (0: nothing happens).
[[nodiscard]] TXNetProgressReport NetProgressStep(TXNetCounters& counters, int64_t count,
                                                  int64_t elapsedMs, const TXNetTexts& texts);

// --- Threads -----------------------------------------------------------------

// The transfer thread base. Created suspended by CreateTransfer; the wrapper
// hands it the transfer data (StartTransfer). Its destructor terminates and
// waits for a running thread before its members go.
class TXCustomNetThread : public TXThread {
    X_CLASS(TXCustomNetThread, TXThread)
public:
    TXCustomNetThread();
    ~TXCustomNetThread() override;

    [[nodiscard]] THttpClient& Http() noexcept { return FHttp; }
    [[nodiscard]] TXProxySettings& Proxy() noexcept { return FProxy; }
    [[nodiscard]] int32_t FinalError() const noexcept { return FFinalError; }
    [[nodiscard]] bool Success() const noexcept { return FSuccess; }
    [[nodiscard]] const TXNetCounters& Counters() const noexcept { return FCounters; }
    [[nodiscard]] TXInternetDataFiler* Data() const noexcept { return FData.get(); }

    // Main thread, before Start.
    void Attach(TXNetWrapper* wrapper, std::unique_ptr<TXInternetDataFiler> data);
    // Main thread: the wrapper is going away.
    void DetachWrapper() noexcept { FWrapper = nullptr; }

protected:
    void Execute() override;
    void TerminatedSet() override;

    virtual void Prepare() = 0;
    virtual void Transfer() = 0;
    virtual void Summary();
    // Main thread: hands the data back, reports, calls the callback.
    virtual void FinishOnMain();

    // Runs call on the main thread on behalf of this thread's error record.
    void SyncCall(const std::function<void()>& call);
    // Updates the dialog from the progress and speed texts (synchronized).
    void UpdateDialog();
    [[nodiscard]] IXNetProgressDialog* Dialog() const;

    void WorkBegin(TObject* sender, TWorkMode mode, int64_t count);
    void Work(TObject* sender, TWorkMode mode, int64_t count);
    void WorkEnd(TObject* sender, TWorkMode mode);
    void ConnectWorkEvents();
    // Sets error 1 (once), disconnects and raises when terminated.
    void CheckTerminated();

    THttpClient FHttp;
    std::unique_ptr<TXProgressGear> FProgressGear;
    TXProgress* FProgress = nullptr; // the node the work events report to
    TXProxySettings FProxy;
    TXNetTexts FTexts;
    TXNetCounters FCounters;
    std::chrono::steady_clock::time_point FStartTime;
    std::chrono::steady_clock::time_point FLastReport;
    int64_t FCurrentItemSize = -1; // prepare's size of the file in progress
    std::string FCurrentFile;
    std::string FFinishedFile;
    std::string FProgressText;
    std::string FSpeedText;
    int32_t FPercent = 0;
    int32_t FFinalError = 0;
    std::string FFinalMessage;
    bool FSuccess = false;
    std::unique_ptr<TXInternetDataFiler> FData;
    TXNetWrapper* FWrapper = nullptr; // main thread only
};

// File downloads.
class TXSimpleNetFilerThread : public TXCustomNetThread {
    X_CLASS(TXSimpleNetFilerThread, TXCustomNetThread)
public:
    static constexpr const char* Referer = "DIro Client 1.0";
    static constexpr const char* UserAgent = "Mozilla/3.0 (compatible; Indy Library; DIro)";

protected:
    void Prepare() override;
    void Transfer() override;

private:
    void TransferInMemory();
    void TransferFiles();
    // False (error recorded) when the file failed.
    [[nodiscard]] bool DownloadFile(TXNetFileItem& item);
    // Moves the finished temporary file to the item's target by the rules
    // of the unit comment; false when it may not or could not.
    [[nodiscard]] bool PlaceFile(const TXNetFileItem& item, const std::string& temporary);
};

// The tagged script request of the catalogue; the server search fills
// PrepareRequest.
class TXSimpleTagCgiNetFilerThread : public TXSimpleNetFilerThread {
    X_CLASS(TXSimpleTagCgiNetFilerThread, TXSimpleNetFilerThread)
protected:
    void Prepare() override { PrepareRequest(); }
    virtual void PrepareRequest() {}
};

using TXNetThreadClass = std::function<std::unique_ptr<TXCustomNetThread>()>;
template <class T> [[nodiscard]] TXNetThreadClass NetThreadClass() {
    return [] { return std::unique_ptr<TXCustomNetThread>(std::make_unique<T>()); };
}

// --- Wrapper and engine -------------------------------------------------------

class TXNetWrapper : public XEngine::TXGear {
    X_CLASS(TXNetWrapper, XEngine::TXGear)
public:
    explicit TXNetWrapper(TXNetEngine* engine);
    ~TXNetWrapper() override;

    [[nodiscard]] TXNetEngine* Engine() const noexcept { return FEngine; }
    void ClearEngine() noexcept { FEngine = nullptr; }
    [[nodiscard]] IXNetProgressDialog* Dialog() const noexcept { return FDialog.get(); }
    void SetDialog(std::unique_ptr<IXNetProgressDialog> dialog) { FDialog = std::move(dialog); }
    [[nodiscard]] TXCustomNetThread* Thread() const noexcept { return FThread.get(); }
    // Null while the thread runs.
    [[nodiscard]] TXInternetDataFiler* Data() const noexcept { return FData.get(); }
    [[nodiscard]] bool Finished() const noexcept { return FFinished; }
    [[nodiscard]] int32_t FinalError() const noexcept { return FFinalError; }
    [[nodiscard]] bool Success() const noexcept { return FSuccess; }
    // Whether the finished file at path came over https all the way (false
    // for plain http, and for a path that is not one of the transfer's).
    [[nodiscard]] bool FileCameSecurely(const std::string& path) const;

    std::string WrapperName;
    std::string SecondText;
    uint32_t DialogFlags = 0;
    TXNetWrapperEvent OnComplete;
    TXNetWrapperEvent OnFileList;

    void DoIntCommand(TObject* sender, int32_t monitor, XEngine::TXHitType hit,
                      const std::string& hitName, int32_t command,
                      const std::string& args) override;

    // Copies the caller's server list, hands the data to the thread, starts.
    void StartTransfer();
    // Terminates the running thread (any time, main thread).
    void TerminateThread();

private:
    friend class TXCustomNetThread;
    friend TXNetWrapper* CreateTransfer(TXNetEngine*, const TXNetThreadClass&, bool, uint32_t,
                                        uint32_t, const std::string&, const std::string&,
                                        TXNetWrapperEvent);
    void ThreadTerminated(TObject* sender);
    void TakeBack(std::unique_ptr<TXInternetDataFiler> data, int32_t code, bool success);
    void AskToFree();

    TXNetEngine* FEngine;
    std::unique_ptr<IXNetProgressDialog> FDialog;
    std::unique_ptr<TXCustomNetThread> FThread;
    std::unique_ptr<TXInternetDataFiler> FData;
    bool FFinished = false;
    int32_t FFinalError = 0;
    bool FSuccess = false;
};

class TXNetEngine : public XEngine::TXEngineBox {
    X_CLASS(TXNetEngine, XEngine::TXEngineBox)
public:
    explicit TXNetEngine(TComponent* owner = nullptr);
    // Each wrapper loses its engine and its thread is terminated; then the
    // wrappers go.
    ~TXNetEngine() override;

    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TXNetWrapperEvent OnCheckFileUpdates;
    TXNetWrapperEvent OnDownloadComplete;

    [[nodiscard]] int32_t RunningCount() const noexcept { return FRunning; }
    [[nodiscard]] int WrapperCount() const noexcept { return static_cast<int>(FWrappers.size()); }
    [[nodiscard]] TXNetWrapper* Wrappers(int index) const { return FWrappers.at(index).get(); }

    void DoIntCommand(TObject* sender, int32_t monitor, XEngine::TXHitType hit,
                      const std::string& hitName, int32_t command,
                      const std::string& args) override;
    void WndProc(TMessage& message) override;

    // Downloads url into memory (inMemory or no target) or into targetFile.
    // Raises what its steps raise; null when the user gave up the file name
    // or url is neither http nor https. With flag 16 the file may replace an
    // existing one only because the save-file question allowed it.
    TXNetWrapper* DownloadFiles(const std::string& name, const std::string& secondText,
                                uint32_t flags, bool inMemory, const TStrings& fields,
                                const std::string& targetFile, const std::string& url,
                                TXNetWrapperEvent callback);
    // The same, but every error ends it quietly (null).
    TXNetWrapper* TryDownloadFiles(const std::string& name, const std::string& secondText,
                                   uint32_t flags, bool inMemory, const TStrings& fields,
                                   const std::string& targetFile, const std::string& url,
                                   TXNetWrapperEvent callback) noexcept;

private:
    friend TXNetWrapper* CreateTransfer(TXNetEngine*, const TXNetThreadClass&, bool, uint32_t,
                                        uint32_t, const std::string&, const std::string&,
                                        TXNetWrapperEvent);
    void FreeFinishedWrappers();

    int32_t FRunning = 0;
    std::vector<std::unique_ptr<TXNetWrapper>> FWrappers;
};

// Creates a wrapper owned by engine with a suspended thread of threadClass
// (a copy of the process-wide proxy settings, mode bits, texts, callback)
// and, when withDialog and a factory is installed, its progress dialog.
TXNetWrapper* CreateTransfer(TXNetEngine* engine, const TXNetThreadClass& threadClass,
                             bool withDialog, uint32_t dialogFlags, uint32_t mode,
                             const std::string& secondText, const std::string& name,
                             TXNetWrapperEvent callback);
