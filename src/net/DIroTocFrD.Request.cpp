/*
 * Runs the catalogue check on a transfer thread. PrepareRequest posts the catalogue fields to each
 * known server in turn until one gives a readable answer. If none does, it pauses, fetches a new
 * server list (first from the process domains, then from the known servers) and searches once
 * more. FinishOnMain, on the main thread, copies a refreshed list back to the caller's collection
 * and passes the catalogue to the done callback; the catalogue is emptied on error.
 * RequestCatalogue fills the request fields and starts the thread, and TakeCatalogue copies a
 * successful result into a target.
 */
#include "DIroTocFrD.Request.h"

#include "Platform.MemoryStreams.h"
#include "XCore.Errors.h"
#include "XCore.Services.h"
#include "XCore.XmlFiler.h"

#include <chrono>
#include <thread>

// The caller's collection is only kept as a pointer here; it is written only in FinishOnMain, on
// the main thread.
TXTocNetThread::TXTocNetThread(TXServerCollection* callerServers, TXCatalogueDoneEvent onDone)
    : FCallerServers(callerServers), FOnDone(std::move(onDone)),
      FCatalogue(XCreate<TXTocCollection>()) {
    // Taken here, on the main thread, which alone changes the list.
    FProcessDomains.SetText(ProcessServers().Text());
}

TXTocNetThread::~TXTocNetThread() = default;

// Ends early once terminated. For example, 500 ms takes at most about fifty 10 ms sleeps.
void TXTocNetThread::Pause(int ms) {
    // In small steps, so that a cancel is not kept waiting.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!Terminated() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The answer is the whole response body. An HTTP error is swallowed only while the thread is not
// terminated, so a cancel leaves the server loops as an exception.
bool TXTocNetThread::PostTo(const std::string& url, const TStrings& fields, std::string& answer) {
    TMemoryStream body;
    try {
        FHttp.Post(url, fields, body);
    } catch (const EHttpError&) {
        if (Terminated())
            throw;
        return false; // this server only: the next one is tried
    }
    answer.assign(static_cast<const char*>(body.Memory()), static_cast<size_t>(body.Size()));
    return true;
}

// True at the first server whose answer the filer reads, even one with no data; the catalogue is
// then left as it was. False when every server failed or the thread was terminated.
bool TXTocNetThread::SearchServers() {
    const std::string script = ServerSettings().CatalogueScript;
    for (int i = 0; i < FData->Servers.Count() && !Terminated(); ++i) {
        std::string answer;
        if (!PostTo(ServerBaseAddress(FData->Servers.Strings(i)) + script, FData->CatalogueFields,
                    answer))
            continue;
        TXNetDataFiler filer;
        if (!filer.Read(answer))
            continue;
        if (filer.HasData()) {
            FCatalogue->Clear();
            ReadCatalogueData(filer.Data(), *FCatalogue);
            // Servers refused on the way do not make the check a failure.
            ClearError();
        }
        return true;
    }
    return false;
}

// Stops at the first domain whose answer yields a readable, non-empty server list, and replaces
// the transfer's servers with it. The error code afterwards is whatever it was before the loop.
bool TXTocNetThread::RefreshFrom(const TStrings& domains) {
    const std::string script = ServerSettings().ServerListScript;
    // The answers' outcomes must not replace what the search recorded.
    const int32_t searchError = GetErrorCode();
    bool refreshed = false;
    for (int i = 0; i < domains.Count() && !Terminated() && !refreshed; ++i) {
        std::string answer;
        if (!PostTo(ServerBaseAddress(domains.Strings(i)) + script, FData->RefreshFields, answer))
            continue;
        TXNetDataFiler filer;
        if (!filer.Read(answer) || !filer.HasData())
            continue;
        std::unique_ptr<TXServerCollection> list(XCreate<TXServerCollection>());
        TXMLFiler reader;
        reader.Prepare(list.get(), XFilerModeWhole, {});
        // A list that cannot be read, or names no server, is no refresh.
        if (!reader.LoadFromBytesAuto(filer.Data()) || list->Count() == 0)
            continue;
        FData->Servers.SetText(list->Text());
        refreshed = true;
    }
    if (searchError != 0)
        SetError(searchError);
    else
        ClearError();
    return refreshed;
}

// Redirects stay off, so an answer comes only from the address posted to.
void TXTocNetThread::PrepareRequest() {
    FHttp.Referer = Referer;
    FHttp.UserAgent = UserAgent;
    FHttp.HandleRedirects = false;
    FHttp.ReadTimeout = ReadTimeoutMs;
    // An answer is a few kilobytes of tagged text: one that is huge, or
    // that never ends, is no answer (the server counts as unreachable).
    FHttp.TotalTimeout = NetLimits().AnswerTimeoutMs;
    FHttp.MaxResponseSize = NetLimits().MaxAnswerBytes;
    Proxy().ApplyTo(FHttp);
    if (SearchServers() || Terminated())
        return;
    Pause(RefreshPauseMs);
    if (Terminated())
        return;
    // A copy, because RefreshFrom overwrites the transfer's server list.
    TStringList copy;
    copy.AddStrings(FData->Servers);
    if (!RefreshFrom(FProcessDomains) && !RefreshFrom(copy)) {
        SetErrorOnce(XNetErrFailed);
        RaiseError();
    }
    // Set before the second search, so a refreshed list reaches the caller even when that search
    // fails.
    FData->ServersRefreshed = true;
    if (!SearchServers()) {
        SetErrorOnce(XNetErrFailed);
        RaiseError();
    }
}

// The servers are copied before the base call because the base hands the data back to the wrapper.
void TXTocNetThread::FinishOnMain() {
    if (FData && FData->ServersRefreshed && FCallerServers != nullptr)
        FCallerServers->SetText(FData->Servers.Text());
    TXNetWrapper* wrapper = FWrapper;
    TXSimpleTagCgiNetFilerThread::FinishOnMain();
    if (FFinalError != 0)
        FCatalogue->Clear();
    if (FOnDone)
        FOnDone(wrapper, FFinalError, *FCatalogue);
}

TXNetWrapper* RequestCatalogue(TXNetEngine* engine, TXServerCollection& servers,
                               TXAppVersionService* identity, uint32_t flags,
                               const std::string& idw, TXCatalogueDoneEvent onDone) {
    // Without an identity, the release and client ids are sent as "xx" and the product code as
    // empty.
    if (identity == nullptr && AppServices() != nullptr)
        identity = AppServices()->GetService<TXAppVersionService>();
    const std::string app = identity ? identity->ProductCode : std::string();
    const std::string release = identity ? identity->ReleaseCode : std::string("xx");
    auto* clients = dynamic_cast<TXAppClientService*>(identity);
    const std::string ids = clients ? clients->ClientIds() : std::string("xx");

    TXServerCollection* caller = &servers;
    TXNetWrapper* wrapper = CreateTransfer(
        engine,
        [caller, onDone] {
            return std::unique_ptr<TXCustomNetThread>(
                std::make_unique<TXTocNetThread>(caller, onDone));
        },
        (flags & XNetDlgShow) != 0, flags, XNetModeInMemory | XNetModeServerList, "", "toc", {});
    // The data is still the wrapper's here; once StartTransfer runs, Data() is null, so every
    // field must be filled before that call.
    TXInternetDataFiler* data = wrapper->Data();
    TXPostParamsStringsWriter(data->RefreshFields).AddApp(app, release, "toc");
    TXPostParamsStringsWriter catalogue(data->CatalogueFields);
    catalogue.AddParam("app", app).AddParam("release", release).AddParam("ids", ids);
    catalogue.AddScreen().AddLanguage().AddVersion();
    if (!idw.empty())
        catalogue.AddParam("idw", idw);
    data->Servers.SetText(servers.Text());
    wrapper->StartTransfer();
    // The progress window is on screen for the whole check; its Cancel
    // ends the transfer.
    if (IXNetProgressDialog* dialog = wrapper->Dialog())
        dialog->Start(flags);
    return wrapper;
}

// On error the target is untouched and the result is false. Otherwise the target is replaced by
// copies of the received items, then filtered.
bool TakeCatalogue(int32_t error, TXTocCollection& received, TXTocCollection& target) {
    if (error != 0)
        return false;
    target.Clear();
    for (int i = 0; i < received.Count(); ++i)
        target.Add()->Assign(received.Items(i));
    FilterUpdates(target);
    return true;
}
