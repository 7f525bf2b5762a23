#pragma once
// The catalogue request: builds the form fields on the main thread, finds a
// server that answers on the transfer thread, reads the catalogue it sends
// and hands it to the caller's completion on the main thread.
//
// Finding a server: every server of the request's copy of the list is asked
// in turn; the first accepted answer ends the search, an answer "nothing
// new" (code 2) ends it quietly with -1. When none answers, the thread waits
// 200 ms and asks the servers' list script (first of the process-wide list,
// then of the copy) for a new list, and searches once more with it. A
// request error (no connection, time-out, HTTP error, redirect) only moves
// on to the next server; refused answers record 1003 or 44; with nothing
// recorded, the transfer ends with 1000. An answer larger than
// NetLimits().MaxAnswerBytes, or one that takes longer than
// NetLimits().AnswerTimeoutMs, counts as a request error.
//
// Ownership: the thread owns the received catalogue and its copy of the
// server list (in its transfer data); the completion sees the catalogue
// while the thread still lives and copies what it keeps. A refreshed list
// is copied into the caller's server collection on the main thread, at the
// end of the transfer, before the completion runs.

#include "DIro.Classes.h"
#include "DIroE.h"
#include "XNimbra.Clients.h"
#include "XNimbra.Toc.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The completion: the wrapper, the transfer's error code (0 success, 1
// cancelled, -1 nothing new, anything else a failure) and the received
// catalogue (empty unless the code is 0).
using TXCatalogueDoneEvent =
    std::function<void(TXNetWrapper* wrapper, int32_t error, TXTocCollection& received)>;

// The transfer thread of a catalogue request.
class TXTocNetThread : public TXSimpleTagCgiNetFilerThread {
    X_CLASS(TXTocNetThread, TXSimpleTagCgiNetFilerThread)
public:
    static constexpr int32_t ReadTimeoutMs = 30000;
    static constexpr int RefreshPauseMs = 200;

    TXTocNetThread(TXServerCollection* callerServers, TXCatalogueDoneEvent onDone);
    ~TXTocNetThread() override;

    [[nodiscard]] TXTocCollection& Catalogue() noexcept { return *FCatalogue; }

protected:
    void PrepareRequest() override;
    // The search runs in PrepareRequest; there are no files to fetch.
    void Transfer() override {}
    void FinishOnMain() override;

private:
    // Asks each server of the copy; true when one was accepted (the search
    // is over, also for "nothing new").
    [[nodiscard]] bool SearchServers();
    // Posts fields to url; false (nothing recorded) on a request error.
    [[nodiscard]] bool PostTo(const std::string& url, const TStrings& fields, std::string& answer);
    // Asks the list script of each domain; true when one gave a new list.
    [[nodiscard]] bool RefreshFrom(const TStrings& domains);
    void Pause(int ms);

    TXServerCollection* FCallerServers; // main thread only
    TXCatalogueDoneEvent FOnDone;
    std::unique_ptr<TXTocCollection> FCatalogue;
    // A copy of the process-wide list's domains, taken on the main thread.
    TStringList FProcessDomains;
};

// Starts a catalogue request on engine and returns its wrapper at once.
// servers: the list to search (the process-wide one for update checks; it
// must outlive the transfer); identity: the product and release codes and
// client ids (the default service when null); flags: the progress dialog
// flags (with 1 the dialog is started at once, and its Cancel ends the
// transfer with code 1 and nothing shown); idw: sent as "idw" when not
// empty.
TXNetWrapper* RequestCatalogue(TXNetEngine* engine, TXServerCollection& servers,
                               TXAppVersionService* identity, uint32_t flags,
                               const std::string& idw, TXCatalogueDoneEvent onDone);

// The completion step of an update check: with error 0, target's entries
// become a copy of received and FilterUpdates runs on it. Answers whether
// the check succeeded (target then holds what there is to show).
bool TakeCatalogue(int32_t error, TXTocCollection& received, TXTocCollection& target);
