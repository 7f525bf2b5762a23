/*
 * Runs downloads on worker threads and reports their progress to the main thread. A TXNetEngine
 * owns TXNetWrapper objects; CreateTransfer builds a wrapper with its thread, a copy of the proxy
 * settings and an optional dialog, and StartTransfer moves the wrapper's data to the thread. The
 * thread's Execute runs Prepare, Transfer and Summary, turning the HTTP client's work events into
 * dialog updates through NetProgressStep and Synchronize. FinishOnMain then gives the data back on
 * the main thread. A finished wrapper posts a message to the engine's window, and the engine frees
 * it once its dialog is closed; threads whose wrapper went away are freed by a timer-driven
 * keeper.
 */
#include "DIroE.h"

#include "Platform.Files.h"
#include "Platform.Streams.h"
#include "Platform.Threads.h"
#include "Platform.Timers.h"
#include "XCore.App.h"
#include "XCore.Errors.h"
#include "XNimbra.Lg.Texts.h"
#include "XNimbra.Lg.h"
#include "XNimbra.System.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <thread>

using XEngine::TXHitType;

namespace {

// Function-local statics are created on first use; the two setters below replace their contents.
TXNetProgressDialogFactory& DialogFactory() {
    static TXNetProgressDialogFactory factory;
    return factory;
}
TXNetSaveFileHook& SaveFileHook() {
    static TXNetSaveFileHook hook;
    return hook;
}

int64_t MillisecondsBetween(std::chrono::steady_clock::time_point from,
                            std::chrono::steady_clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// Appended to the target name to form the file that a download is written to before it is moved
// into place.
constexpr const char* TempSuffix = ".~tmp";

// Transfer threads whose wrapper stopped waiting for them. The keeper lives
// on the main thread and frees each one there once it has finished; a
// timer looks while any is left. It is never destroyed: a thread still
// running at the program's end is left to the process's exit rather than
// waited for.
class TLateNetThreads : public TObject {
public:
    // The timer is made once, owned by this keeper, and is enabled again on each adoption, because
    // Reap switches it off when the list empties.
    void Adopt(std::unique_ptr<TXCustomNetThread> thread) {
        FThreads.push_back(std::move(thread));
        if (!FTimer) {
            FTimer = std::make_unique<TTimer>(this);
            FTimer->SetInterval(20);
            FTimer->OnTimer = MethodOf<&TLateNetThreads::Reap>(this);
        }
        FTimer->SetEnabled(true);
    }
    [[nodiscard]] int Count() const noexcept { return static_cast<int>(FThreads.size()); }

private:
    // Erasing an entry frees a finished thread here, on the main thread; threads that are still
    // running stay for the next tick, 20 ms later.
    void Reap(TObject*) {
        std::erase_if(FThreads, [](const std::unique_ptr<TXCustomNetThread>& thread) {
            return thread->Finished();
        });
        if (FThreads.empty())
            FTimer->SetEnabled(false);
    }

    std::vector<std::unique_ptr<TXCustomNetThread>> FThreads;
    std::unique_ptr<TTimer> FTimer;
};

TLateNetThreads& LateThreads() {
    // Allocated and never deleted, so the keeper and its timer are not destroyed at static
    // teardown while a thread may still be running.
    static auto* keeper = new TLateNetThreads;
    return *keeper;
}

} // namespace

TXNetLimits& NetLimits() {
    static TXNetLimits limits;
    return limits;
}

// Counts only the threads handed to the keeper, not transfers still owned by their wrappers.
int PendingNetThreads() {
    return LateThreads().Count();
}

void SetNetProgressDialogFactory(TXNetProgressDialogFactory factory) {
    DialogFactory() = std::move(factory);
}

void SetNetSaveFileHook(TXNetSaveFileHook hook) {
    SaveFileHook() = std::move(hook);
}

// --- Progress arithmetic --------------------------------------------------------

TXNetTexts TXNetTexts::Load() {
    // The brace list fills the fields of TXNetTexts in declaration order, so this order must
    // follow that declaration.
    return {GetText(SNetProgress), GetText(SNetProgressNoTotal), GetText(SNetSpeed),
            GetText(SNetSummary),  GetText(SNetHours),           GetText(SNetMinutes),
            GetText(SNetSeconds)};
}

// Fixed notation with precision 2 always writes two decimals regardless of locale, e.g. 1.5 gives
// "1.50".
std::string NetFixed2(double value) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return std::string(buffer, result.ptr);
}

// Below 900 KB the size is given in KB, from there on in MB: 512000 bytes give "500.00 KB", and
// 1048576 bytes give "1.00 MB".
std::string NetSizeText(int64_t bytes) {
    if (bytes < 900 * 1024)
        return NetFixed2(static_cast<double>(bytes) / 1024.0) + " KB";
    return NetFixed2(static_cast<double>(bytes) / 1048576.0) + " MB";
}

// From one hour up the text is hours and minutes, e.g. 3725 s gives 1 and 2 with the hour and
// minute words; under an hour it is minutes and seconds, e.g. 125 s gives 2 and 5.
std::string NetTimeText(int64_t seconds, const TXNetTexts& texts) {
    int64_t hours = seconds / 3600;
    if (hours > 0) {
        int64_t minutes = (seconds % 3600) / 60;
        // A guess of more than a day is worthless; it shows as zero.
        if (hours > 24)
            hours = minutes = 0;
        return std::to_string(hours) + " " + texts.Hours + " " + std::to_string(minutes) + " " +
               texts.Minutes;
    }
    return std::to_string(seconds / 60) + " " + texts.Minutes + " " + std::to_string(seconds % 60) +
           " " + texts.Seconds;
}

// Replaces each "%s" in turn with the next argument: a "%s" with no argument left vanishes, spare
// arguments are ignored, and any other '%' is copied. Example: "%s of %s" with {"1", "2"} gives "1
// of 2".
std::string NetFormat(const std::string& format, const std::vector<std::string>& args) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            if (next < args.size())
                out += args[next++];
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

// count is the running byte total of the current response, and only the bytes new since the last
// call are added. When no time has passed (elapsedMs 0 or less) the report is returned unchanged
// and the counters are left alone, so those bytes go into the next call.
TXNetProgressReport NetProgressStep(TXNetCounters& c, int64_t count, int64_t elapsedMs,
                                    const TXNetTexts& texts) {
    TXNetProgressReport report;
    if (elapsedMs <= 0)
        return report;
    report.Changed = true;
    const int64_t fresh = count - c.LastCount;
    c.LastCount = count;
    c.Current += fresh;
    c.All += fresh;
    // Speed is in bytes per millisecond, that is thousands of bytes per second; e.g. 20480 new
    // bytes in 1000 ms give 20.48.
    double speed = static_cast<double>(fresh) / static_cast<double>(elapsedMs);
    // Without new bytes the division below would be by zero, so the speed is set to a fixed value
    // instead.
    if (speed == 0)
        speed = 7;
    // Bytes left divided by 1024 and by bytes/ms gives roughly seconds: 1048576 bytes left at 1024
    // bytes/ms gives 1. The percent is done over total, e.g. 512 KB of 1 MB gives 50.
    if (c.SizesKnown && c.Total > 0) {
        const int64_t done = c.Finished + c.Current;
        const int64_t left = std::max<int64_t>(c.Total - done, 0);
        const auto secondsLeft =
            static_cast<int64_t>(std::llround(static_cast<double>(left) / 1024.0 / speed));
        report.Percent = static_cast<int32_t>(
            std::llround(static_cast<double>(done) / static_cast<double>(c.Total) * 100.0));
        report.ProgressText =
            NetFormat(texts.Progress, {NetTimeText(secondsLeft, texts), NetSizeText(done),
                                       NetSizeText(c.Total), std::to_string(report.Percent) + "%"});
    } else if (c.CurrentLength <= 0) {
        // No total and no announced length for this response: only the bytes so far are shown,
        // with the percent left at 0.
        report.ProgressText = NetFormat(texts.ProgressNoTotal, {NetSizeText(c.All)});
    } else {
        // No total, but the response announced its length: the percent is that of the current
        // response alone.
        report.Percent = static_cast<int32_t>(std::llround(
            static_cast<double>(c.Current) / static_cast<double>(c.CurrentLength) * 100.0));
        report.ProgressText = NetFormat(texts.ProgressNoTotal, {NetSizeText(c.All)});
    }
    // The counted bytes are not bounded by the announced sizes, so the percent is kept within
    // 0..100.
    report.Percent = std::clamp(report.Percent, 0, 100);
    report.SpeedText = NetFormat(texts.Speed, {NetFixed2(speed)});
    return report;
}

// --- TXCustomNetThread -------------------------------------------------------------

TXCustomNetThread::TXCustomNetThread() {
    FHttp.ReadTimeout = 30000;
    // A drip of a few bytes a second never ends a request by itself.
    FHttp.LowSpeedLimit = NetLimits().LowSpeedBytes;
    FHttp.LowSpeedTime = NetLimits().LowSpeedSeconds;
    // The progress gear is created for the application engine and owned by this thread object.
    FProgressGear.reset(XCreate<TXProgressGear>(GetAppEngine()));
    // The texts are loaded once in the constructor, so the progress steps on the worker only
    // format them.
    FTexts = TXNetTexts::Load();
}

TXCustomNetThread::~TXCustomNetThread() {
    // Execute uses the members below: it must be over before they go.
    if (Started() && !Finished()) {
        Terminate();
        WaitFor();
    }
}

// The thread holds the data for the whole run; FinishOnMain hands it back to the wrapper through
// TakeBack.
void TXCustomNetThread::Attach(TXNetWrapper* wrapper, std::unique_ptr<TXInternetDataFiler> data) {
    FWrapper = wrapper;
    FData = std::move(data);
}

void TXCustomNetThread::TerminatedSet() {
    // Also ends a request that waits for a silent server.
    FHttp.Cancel();
}

// ActOnBehalf and EndOnBehalf bracket the call on the main thread with this worker's ID; the end
// also runs when call throws, and the exception then goes on to the caller of Synchronize.
void TXCustomNetThread::SyncCall(const std::function<void()>& call) {
    const uint32_t id = ThreadID();
    Synchronize([&] {
        ActOnBehalf(id);
        try {
            call();
        } catch (...) {
            EndOnBehalf();
            throw;
        }
        EndOnBehalf();
    });
}

IXNetProgressDialog* TXCustomNetThread::Dialog() const {
    return FWrapper ? FWrapper->Dialog() : nullptr;
}

void TXCustomNetThread::UpdateDialog() {
    const bool marquee = !FCounters.SizesKnown;
    const std::string progress = FProgressText;
    const std::string speed = FSpeedText;
    // The dialog position is in tenths of a percent: 42% gives 420. The values are copied to
    // locals, and the main-thread call reads only those copies.
    const int32_t position = FPercent * 10;
    SyncCall([&] {
        if (IXNetProgressDialog* dialog = Dialog()) {
            dialog->SetMarquee(marquee);
            dialog->SetProgressText(progress);
            dialog->SetSpeedText(speed);
            dialog->SetPosition(position);
        }
    });
}

// Every work event calls this, so a cancel is noticed at the next chunk of any request; the cancel
// code is recorded with SetErrorOnce, the connection is dropped and RaiseError is called.
void TXCustomNetThread::CheckTerminated() {
    if (!Terminated())
        return;
    SetErrorOnce(XNetErrCancelled);
    FHttp.Disconnect();
    RaiseError();
}

// Hooked up only in Transfer, so the HEAD requests of Prepare report no progress.
void TXCustomNetThread::ConnectWorkEvents() {
    FHttp.OnWorkBegin = MethodOf<&TXCustomNetThread::WorkBegin>(this);
    FHttp.OnWork = MethodOf<&TXCustomNetThread::Work>(this);
    FHttp.OnWorkEnd = MethodOf<&TXCustomNetThread::WorkEnd>(this);
}

// Each response that is read resets the per-response counters.
void TXCustomNetThread::WorkBegin(TObject*, TWorkMode mode, int64_t count) {
    CheckTerminated();
    if (mode != TWorkMode::wmRead)
        return;
    // An item whose size Prepare did not learn adds the length announced now to the total; a total
    // that is still 0 switches to unknown sizes, which shows a marquee.
    if (FCurrentItemSize < 0)
        FCounters.Total += count;
    FCounters.CurrentLength = count;
    FCounters.Current = 0;
    FCounters.LastCount = 0;
    if (FCounters.Total == 0)
        FCounters.SizesKnown = false;
}

void TXCustomNetThread::Work(TObject*, TWorkMode mode, int64_t count) {
    CheckTerminated();
    if (mode != TWorkMode::wmRead)
        return;
    const auto now = std::chrono::steady_clock::now();
    const TXNetProgressReport report =
        NetProgressStep(FCounters, count, MillisecondsBetween(FLastReport, now), FTexts);
    // With no change, FLastReport is not moved, so the next report measures the time since the
    // last real report.
    if (!report.Changed)
        return;
    FLastReport = now;
    FPercent = report.Percent;
    FProgressText = report.ProgressText;
    FSpeedText = report.SpeedText;
    if (FProgress)
        FProgress->SetPercent(static_cast<uint8_t>(report.Percent));
    if (FHttp.Connected())
        UpdateDialog();
}

void TXCustomNetThread::WorkEnd(TObject*, TWorkMode mode) {
    CheckTerminated();
    if (mode != TWorkMode::wmRead)
        return;
    FCounters.LastCount = 0;
    // Without an announced length the bytes counted are the file's size.
    const int64_t length = FHttp.ResponseContentLength();
    // Example: a response announced as 5000 bytes adds 5000 to Finished even if fewer were
    // counted; one with no length adds the 3000 bytes actually counted.
    FCounters.Finished += length >= 0 ? length : FCounters.Current;
    FCounters.Current = 0;
}

// Registers this thread's record first, so the synchronized "start" command and the error calls
// below have a record to use.
void TXCustomNetThread::Execute() {
    AddThreadRecord(ThreadID());
    SyncCall([&] {
        if (FWrapper)
            FWrapper->SendIntCommand(FWrapper, 0, XEngine::xhtClient, "start", XNetCmdStart, "");
    });
    ClearError();
    TXProgress* root = FProgressGear->Manager()->Start(GetText(SNetConnecting));
    try {
        if (!Terminated())
            Prepare();
        if (!Terminated()) {
            // The root progress is split 98 to 2 between the download and the summary; each phase
            // runs only while the thread is not terminated.
            FProgress = root->BeginSection(98);
            Transfer();
        }
        if (!Terminated()) {
            FProgress = root->BeginSection(2);
            Summary();
        }
    } catch (...) {
        // A cancelled request fails too; it must not look like a failure.
        SetErrorOnce(Terminated() ? XNetErrCancelled : XNetErrFailed);
    }
    FProgress = nullptr;
    if (Terminated())
        SetErrorOnce(XNetErrCancelled);
    // Copied before the synchronized call, and FinishOnMain works only from these copies.
    FFinalError = GetErrorCode();
    FFinalMessage = GetErrorMessage();
    try {
        SyncCall([&] { FinishOnMain(); });
    } catch (...) {
        // A failing callback must not keep the thread's record alive.
    }
    // Removed only after the last synchronized call, which still acts on behalf of this thread's
    // ID.
    RemoveThreadRecord(ThreadID());
}

void TXCustomNetThread::Summary() {
    FSuccess = true;
    const auto now = std::chrono::steady_clock::now();
    // Both times are at least 1, so the average speed never divides by zero and the summary shows
    // at least one second; e.g. 2097152 bytes in 4000 ms give 524.29.
    const int64_t ms = std::max<int64_t>(MillisecondsBetween(FStartTime, now), 1);
    const int64_t seconds = std::max<int64_t>(ms / 1000, 1);
    FProgressText =
        NetFormat(FTexts.Summary, {NetSizeText(FCounters.All), NetTimeText(seconds, FTexts)});
    FSpeedText = NetFormat(
        FTexts.Speed, {NetFixed2(static_cast<double>(FCounters.All) / static_cast<double>(ms))});
    FPercent = 100;
    // Known sizes switch the marquee off for the final 100%.
    FCounters.SizesKnown = true;
    UpdateDialog();
}

// A file error names the file; cancel and nothing-new show no message; any other nonzero code
// shows the general failure text.
void TXCustomNetThread::FinishOnMain() {
    std::string message;
    if (FFinalError == XNetErrFile)
        message = NetFormat(GetText(SNetFileError), {FFinalMessage});
    else if (FFinalError != 0 && FFinalError != XNetErrCancelled &&
             FFinalError != XNetErrNothingNew)
        message = GetText(SNetFailed);
    // Success depends only on the final error code and overrides the FSuccess that Summary set.
    if (FFinalError == 0)
        FSuccess = true;
    else
        FSuccess = false;
    if (!FWrapper)
        return; // the wrapper is gone: the data dies with the thread
    TXNetWrapper* wrapper = FWrapper;
    // The data is returned before "stop", the dialog's finish and OnComplete, so the callback
    // already sees it on the wrapper.
    wrapper->TakeBack(std::move(FData), FFinalError, FSuccess);
    wrapper->SendIntCommand(wrapper, 0, XEngine::xhtClient, "stop", XNetCmdStop, "");
    if (IXNetProgressDialog* dialog = wrapper->Dialog())
        dialog->Finish(FSuccess, message);
    if (wrapper->OnComplete)
        wrapper->OnComplete(wrapper, wrapper);
}

// --- TXSimpleNetFilerThread ----------------------------------------------------------

void TXSimpleNetFilerThread::Prepare() {
    // Referer, user agent and the overall download timeout are set before any request, so the HEAD
    // requests below use them as well.
    FHttp.Referer = Referer;
    FHttp.UserAgent = UserAgent;
    FHttp.TotalTimeout = NetLimits().DownloadTimeoutMs;
    TXNetFileCollection& files = FData->Files;
    int withUrl = 0;
    bool allKnown = true;
    for (int i = 0; i < files.Count(); ++i) {
        TXNetFileItem& item = files.Items(i);
        if (item.URL.empty())
            continue;
        // Script URLs (".cgi") are not asked for their size and keep the size they have.
        if (item.URL.find(".cgi") == std::string::npos) {
            try {
                // A socket error fails the whole transfer; any other failure drops only this item,
                // by clearing its URL, unless the thread was terminated.
                item.Size = FHttp.Head(item.URL);
                if (item.Size >= 0)
                    FCounters.Total += item.Size;
            } catch (const EHttpSocketError&) {
                SetErrorOnce(Terminated() ? XNetErrCancelled : XNetErrFailed);
                RaiseError();
            } catch (const std::exception&) {
                if (Terminated())
                    throw;
                item.URL.clear();
                continue;
            }
        }
        ++withUrl;
        allKnown = allKnown && item.Size >= 0;
    }
    // With not one usable URL the transfer fails.
    if (withUrl == 0) {
        SetError(XNetErrFailed);
        RaiseError();
    }
    // 1 when every kept item's size is known, otherwise 2 for a single file and 3 for several;
    // e.g. two files with one size unknown give 3.
    FData->State = allKnown ? 1 : (files.Count() == 1 ? 2 : 3);
    // Set after the HEAD requests, for the transfers that follow.
    FHttp.HandleRedirects = true;
}

// Returns at once if FSuccess is already set.
void TXSimpleNetFilerThread::Transfer() {
    if (FSuccess)
        return;
    // Only state 3 starts with unknown sizes; in state 2 WorkBegin still adds the length announced
    // by the response.
    FCounters.SizesKnown = FData->State != 3;
    // Both set to now, so the first progress report measures from the start of the transfer.
    FStartTime = FLastReport = std::chrono::steady_clock::now();
    ConnectWorkEvents();
    if (FData->Mode & XNetModeInMemory)
        TransferInMemory();
    else
        TransferFiles();
}

// In state 3 the section is given one step per item, counting skipped items too, and each
// downloaded item begins its own step.
void TXSimpleNetFilerThread::TransferInMemory() {
    TXProgress* section = FProgress;
    TXNetFileCollection& files = FData->Files;
    if (FData->State == 3)
        section->SetCount(static_cast<uint32_t>(files.Count()));
    for (int i = 0; i < files.Count() && !Terminated(); ++i) {
        TXNetFileItem& item = files.Items(i);
        if (item.URL.empty())
            continue;
        if (FData->State == 3)
            FProgress = section->BeginStep();
        FCurrentItemSize = item.Size;
        // Emptied first, so a reused item holds only the new answer.
        item.Content.Clear();
        // Memory holds no more than a catalogue answer may.
        FHttp.MaxResponseSize = NetLimits().MaxAnswerBytes;
        if (item.Fields.Count() > 0)
            FHttp.Post(item.URL, item.Fields, item.Content);
        else
            FHttp.Get(item.URL, item.Content);
        // Security is judged from the response address, not from the requested one.
        item.Secure = IsSecureUrl(FHttp.ResponseUrl());
        item.Done = true;
    }
}

void TXSimpleNetFilerThread::TransferFiles() {
    TXProgress* section = FProgress;
    TXNetFileCollection& files = FData->Files;
    if (FData->State == 3)
        section->SetCount(static_cast<uint32_t>(files.Count()));
    for (int i = 0; i < files.Count() && !Terminated(); ++i) {
        TXNetFileItem& item = files.Items(i);
        if (item.URL.empty() || item.FileName.empty())
            continue;
        if (FData->State == 3)
            FProgress = section->BeginStep();
        // The first download that does not succeed ends the loop.
        if (!DownloadFile(item))
            return;
        // In state 3 the dialog is told each finished file; FFinishedFile is a member so that the
        // main-thread call can read it.
        if (item.AnnounceFinished && FData->State == 3) {
            FFinishedFile = item.FileName;
            SyncCall([&] {
                if (IXNetProgressDialog* dialog = Dialog())
                    dialog->AddFinishedFile(FFinishedFile);
            });
        }
    }
}

// Downloads to target + ".~tmp" and only then places the file, so an interrupted download never
// sits under the target name. On failure the temporary file is removed, and either a cancel or a
// file error naming the target is recorded.
bool TXSimpleNetFilerThread::DownloadFile(TXNetFileItem& item) {
    const std::string target = item.FileName;
    const std::string temporary = target + TempSuffix;
    const std::string folder = ExtractFilePath(target);
    // The result is ignored: if the folder cannot be made, opening the stream below fails and is
    // handled by the catch.
    if (!folder.empty())
        (void)ForceDirectories(folder);
    FCurrentFile = target;
    SyncCall([&] {
        if (IXNetProgressDialog* dialog = Dialog())
            dialog->SetCurrentFile(FCurrentFile);
    });
    FCurrentItemSize = item.Size;
    // Never more than the announced size, nor than a download may be.
    const int64_t cap = NetLimits().MaxFileBytes;
    // Example: a file announced as 10 MB may not exceed 10 MB even when the cap is higher; an
    // unknown size gets only the cap.
    FHttp.MaxResponseSize = item.Size >= 0 ? std::min(item.Size, cap) : cap;
    bool written = false;
    try {
        {
            // The inner braces close the stream before the file is placed or deleted.
            TFileStream stream(temporary, fmCreate | fmShareExclusive);
            if (item.Fields.Count() > 0)
                FHttp.Post(item.URL, item.Fields, stream);
            else
                FHttp.Get(item.URL, stream);
        }
        item.Secure = IsSecureUrl(FHttp.ResponseUrl());
        // A cancel that did not throw still counts as not written.
        written = !Terminated() && PlaceFile(item, temporary);
    } catch (...) {
        written = false;
    }
    if (written) {
        item.Done = true;
        return true;
    }
    if (FileExists(temporary))
        (void)DeleteFile(temporary);
    if (Terminated())
        SetErrorOnce(XNetErrCancelled);
    else
        SetError(XNetErrFile, 0, target);
    RaiseError();
}

bool TXSimpleNetFilerThread::PlaceFile(const TXNetFileItem& item, const std::string& temporary) {
    namespace fs = std::filesystem;
    const std::string& target = item.FileName;
    std::error_code error;
    // symlink_status also sees a dangling link, so any entry with this name counts as existing.
    if (fs::symlink_status(target, error).type() != fs::file_type::not_found) {
        // Only a file the user agreed to replace, and never a read-only one.
        if (!item.MayReplace || FileIsReadOnly(target) || DirectoryExists(target))
            return false;
        return RenameFile(temporary, target);
    }
    // A link fails when the name appeared meanwhile, so nothing that is
    // there is ever replaced unasked.
    fs::create_hard_link(temporary, target, error);
    // The link worked: the target now holds the data and the temporary name is removed.
    if (!error) {
        (void)DeleteFile(temporary);
        return true;
    }
    // The name was created meanwhile, and it is left alone.
    if (error == std::errc::file_exists)
        return false;
    // A file system without hard links: the plain rename, checked just
    // before.
    return !FileExists(target) && RenameFile(temporary, target);
}

// --- TXNetWrapper --------------------------------------------------------------------

TXNetWrapper::TXNetWrapper(TXNetEngine* engine) : FEngine(engine) {
    // Each wrapper starts with its own empty data, which StartTransfer moves to the thread.
    FData = std::make_unique<TXInternetDataFiler>();
}

TXNetWrapper::~TXNetWrapper() {
    FDialog.reset();
    if (!FThread)
        return;
    try {
        if (FThread->Started() && !FFinished) {
            // The thread no longer reports here. Terminating cancels its
            // request, so it normally ends at once: wait a little for it, so
            // that no transfer thread outlives its engine (at the program's
            // end it would run on while the framework is taken down). One
            // that does not end in time lives on and frees itself.
            FThread->DetachWrapper();
            // Cleared so that a late end of the thread never calls ThreadTerminated on this
            // wrapper after it is freed.
            FThread->OnTerminate = {};
            FThread->Terminate();
            // Waits only on the main thread, where the keeper and its timer live; otherwise, or on
            // timeout, the thread goes to the keeper.
            if (IsMainThread() && FThread->WaitFor(NetLimits().ThreadEndWait))
                FThread.reset();
            else
                LateThreads().Adopt(std::move(FThread));
        } else {
            FThread.reset();
        }
    } catch (...) {
        // Freeing the thread must not fail the wrapper's destruction.
    }
}

// Without an engine (cleared when the engine goes away) every command is ignored.
void TXNetWrapper::DoIntCommand(TObject* sender, int32_t monitor, TXHitType hit,
                                const std::string& hitName, int32_t command,
                                const std::string& args) {
    if (!FEngine)
        return;
    switch (command) {
    case XNetCmdCancel:
        TerminateThread();
        break;
    // Closing the dialog frees the wrapper only once its thread has ended; before that,
    // ThreadTerminated does it.
    case XNetCmdDialogClosed:
        if (FFinished)
            AskToFree();
        break;
    case XNetCmdStart:
    case XNetCmdStop:
        FEngine->SendIntCommand(sender, monitor, hit, hitName, command, args);
        break;
    default:
        break;
    }
}

// The first item with this file name decides; an unknown path, or data still held by the thread,
// gives false.
bool TXNetWrapper::FileCameSecurely(const std::string& path) const {
    if (!FData)
        return false;
    for (int i = 0; i < FData->Files.Count(); ++i) {
        const TXNetFileItem& item = FData->Files.Items(i);
        if (item.FileName == path)
            return item.Done && item.Secure;
    }
    return false;
}

// The caller's server list is copied before the data leaves, so the thread works on its own copy;
// ServersRefreshed is reset so that TakeBack copies back only a list this run refreshed. FData
// stays empty until TakeBack.
void TXNetWrapper::StartTransfer() {
    if (FData->CallerServers) {
        FData->Servers.Clear();
        FData->Servers.AddStrings(*FData->CallerServers);
    }
    FData->ServersRefreshed = false;
    FThread->Attach(this, std::move(FData));
    FThread->Start();
}

// Only asks the thread to stop; its end arrives later through ThreadTerminated.
void TXNetWrapper::TerminateThread() {
    if (FThread && FThread->Started() && !FFinished)
        FThread->Terminate();
}

// Runs on the main thread from FinishOnMain, so the caller's server list is written there.
void TXNetWrapper::TakeBack(std::unique_ptr<TXInternetDataFiler> data, int32_t code, bool success) {
    FData = std::move(data);
    if (FData && FData->ServersRefreshed && FData->CallerServers) {
        FData->CallerServers->Clear();
        FData->CallerServers->AddStrings(FData->Servers);
    }
    FFinalError = code;
    FSuccess = success;
}

// A dialog still on screen keeps the wrapper until XNetCmdDialogClosed arrives.
void TXNetWrapper::ThreadTerminated(TObject*) {
    FFinished = true;
    if (!FDialog || !FDialog->IsShowing())
        AskToFree();
}

// Freeing is posted rather than done here: this is called from the wrapper's own methods, and
// erasing it at once would destroy the object whose method is running.
void TXNetWrapper::AskToFree() {
    if (FEngine)
        PostMessage(FEngine->WindowHandle(), XNetFreeWrappersMessage, 0, 0);
}

// --- TXNetEngine -----------------------------------------------------------------------

TXNetEngine::TXNetEngine(TComponent* owner) : TXEngineBox(owner) {}

// Each wrapper forgets the engine first, so its commands and free requests stop reaching this
// engine; then its thread is asked to stop, and clearing the list destroys the wrappers.
TXNetEngine::~TXNetEngine() {
    for (auto& wrapper : FWrappers) {
        wrapper->ClearEngine();
        wrapper->TerminateThread();
    }
    FWrappers.clear();
}

void TXNetEngine::DoIntCommand(TObject* sender, int32_t monitor, TXHitType hit,
                               const std::string& hitName, int32_t command,
                               const std::string& args) {
    // Counts running transfers: OnActivate fires on the first start, OnDeactivate when the last
    // stop brings the count to zero; a stop at zero is ignored.
    TXEngineBox::DoIntCommand(sender, monitor, hit, hitName, command, args);
    if (command == XNetCmdStart) {
        if (++FRunning == 1 && OnActivate)
            OnActivate(this);
    } else if (command == XNetCmdStop && FRunning > 0) {
        if (--FRunning == 0 && OnDeactivate)
            OnDeactivate(this);
    }
}

void TXNetEngine::WndProc(TMessage& message) {
    if (message.Msg == XNetFreeWrappersMessage) {
        FreeFinishedWrappers();
        return;
    }
    TXEngineBox::WndProc(message);
}

void TXNetEngine::FreeFinishedWrappers() {
    // Walks backwards so that erasing does not shift the indexes still to visit.
    for (int i = static_cast<int>(FWrappers.size()) - 1; i >= 0; --i) {
        TXNetWrapper* wrapper = FWrappers[i].get();
        if (!wrapper->Finished())
            continue;
        IXNetProgressDialog* dialog = wrapper->Dialog();
        // A finished wrapper whose dialog is still showing stays, unless the engine is
        // terminating.
        if (!Terminating() && dialog && dialog->IsShowing())
            continue;
        FWrappers.erase(FWrappers.begin() + i);
    }
}

TXNetWrapper* CreateTransfer(TXNetEngine* engine, const TXNetThreadClass& threadClass,
                             bool withDialog, uint32_t dialogFlags, uint32_t mode,
                             const std::string& secondText, const std::string& name,
                             TXNetWrapperEvent callback) {
    auto wrapper = std::make_unique<TXNetWrapper>(engine);
    wrapper->FThread = threadClass();
    // The wrapper owns the thread, so it is not freed on its end, and its end is reported to the
    // wrapper.
    wrapper->FThread->FreeOnTerminate = false;
    wrapper->FThread->OnTerminate = MethodOf<&TXNetWrapper::ThreadTerminated>(wrapper.get());
    // The proxy is copied now, so later changes to ProxySettings do not affect this transfer.
    wrapper->FThread->Proxy().AssignFrom(ProxySettings());
    wrapper->FData->Mode = mode;
    wrapper->SecondText = secondText;
    wrapper->WrapperName = name;
    wrapper->DialogFlags = dialogFlags;
    wrapper->OnComplete = callback;
    // A dialog is made only when one is asked for and a factory is installed.
    if (withDialog && DialogFactory())
        wrapper->FDialog = DialogFactory()(wrapper.get());
    TXNetWrapper* result = wrapper.get();
    engine->FWrappers.push_back(std::move(wrapper));
    return result;
}

// Non-web URLs are refused. The target is expanded, and the file name is asked for when
// XNetDlgAskFileName is set; a missing or refused question also gives nullptr. Then the transfer
// is created, its single file is added and it is started.
TXNetWrapper* TXNetEngine::DownloadFiles(const std::string& name, const std::string& secondText,
                                         uint32_t flags, bool inMemory, const TStrings& fields,
                                         const std::string& targetFile, const std::string& url,
                                         TXNetWrapperEvent callback) {
    if (!IsHttpUrl(url))
        return nullptr; // only the web's own schemes are ever fetched
    std::string target = ExpandPath(targetFile);
    bool mayReplace = false;
    if (flags & XNetDlgAskFileName) {
        if (!SaveFileHook() || !SaveFileHook()(target))
            return nullptr;
        // The question showed this path and asked before replacing it.
        mayReplace = true;
    }
    // An empty target forces memory mode, and the item's file name is then left empty.
    const bool memory = inMemory || target.empty();
    TXNetWrapper* wrapper =
        CreateTransfer(this, NetThreadClass<TXSimpleNetFilerThread>(), (flags & XNetDlgShow) != 0,
                       flags, memory ? XNetModeInMemory : 0, secondText, name, callback);
    // The data of a new wrapper is empty, so AddFile always adds a new item here.
    wrapper->Data()->Files.AddFile(url, memory ? std::string() : target, fields).MayReplace =
        mayReplace;
    wrapper->StartTransfer();
    // The dialog is started after the thread, with the same flags.
    if (IXNetProgressDialog* dialog = wrapper->Dialog())
        dialog->Start(flags);
    return wrapper;
}

// Any exception during setup becomes nullptr, the same answer as a refused URL or question.
TXNetWrapper* TXNetEngine::TryDownloadFiles(const std::string& name, const std::string& secondText,
                                            uint32_t flags, bool inMemory, const TStrings& fields,
                                            const std::string& targetFile, const std::string& url,
                                            TXNetWrapperEvent callback) noexcept {
    try {
        return DownloadFiles(name, secondText, flags, inMemory, fields, targetFile, url, callback);
    } catch (...) {
        return nullptr;
    }
}
