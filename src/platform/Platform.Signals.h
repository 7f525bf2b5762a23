#pragma once
// TTerminationSignals: the requests to end that a desktop program receives
// from outside -- SIGTERM (the system or a user ending it), SIGINT (Ctrl+C
// in the terminal it was started from) and SIGHUP (the session ending) --
// turned into one ordinary call on the main thread, so the program can end
// the way its own Exit command ends it instead of dying where it stands.
//
// While an object exists, the three signals are caught; the signal handler
// only writes the signal's number into a private pipe (the one thing a
// handler may safely do), and a socket notifier on the creating thread's
// event loop reads it and calls OnSignal with the number, once per signal
// received, in order. Nothing is called while the loop does not run; the
// signals wait in the pipe. Interrupted system calls are restarted
// (SA_RESTART).
//
// The destructor puts back the dispositions the signals had before and
// closes the pipe; signals that arrived but were not yet delivered are
// dropped. At most one object exists at a time (a second construction
// raises std::logic_error), and it must be made and destroyed on the thread
// that runs the event loop (the main thread).

#include <functional>
#include <memory>

class TTerminationSignals {
public:
    using THandler = std::function<void(int signal)>;

    explicit TTerminationSignals(THandler onSignal);
    ~TTerminationSignals();
    TTerminationSignals(const TTerminationSignals&) = delete;
    TTerminationSignals& operator=(const TTerminationSignals&) = delete;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
