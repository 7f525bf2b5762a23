/*
 * Turns SIGTERM, SIGINT and SIGHUP into calls on the event-loop thread through a self-pipe. The
 * constructor makes a non-blocking pipe, claims the process-wide GSignalPipe slot for its writing
 * end, watches the reading end with a QSocketNotifier and installs the handler; the destructor
 * undoes this in reverse. Each signal becomes one byte, which Deliver reads back in order.
 */
#include "Platform.Signals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <stdexcept>

namespace {

constexpr std::array<int, 3> CaughtSignals = {SIGTERM, SIGINT, SIGHUP};

// The pipe's writing end while an object exists, -1 otherwise.
std::atomic<int> GSignalPipe{-1};

extern "C" void OnTerminationSignal(int signal) {
    // write may change errno under code the signal interrupted, so the handler restores it.
    const int savedErrno = errno;
    const int handle = GSignalPipe.load();
    if (handle >= 0) {
        const auto number = static_cast<unsigned char>(signal);
        // A full pipe drops the signal: hundreds are already waiting.
        (void)::write(handle, &number, 1);
    }
    errno = savedErrno;
}

} // namespace

struct TTerminationSignals::TImpl {
    THandler OnSignal;
    int ReadEnd = -1;
    int WriteEnd = -1;
    std::unique_ptr<QSocketNotifier> Notifier;
    std::array<struct sigaction, CaughtSignals.size()> Previous{};

    void Deliver() {
        unsigned char number = 0;
        // The reading end is non-blocking, so the loop drains every waiting byte and stops when
        // the pipe is empty instead of blocking the event loop.
        while (::read(ReadEnd, &number, 1) == 1)
            if (OnSignal)
                OnSignal(number);
    }
};

TTerminationSignals::TTerminationSignals(THandler onSignal) : FImpl(std::make_unique<TImpl>()) {
    FImpl->OnSignal = std::move(onSignal);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("cannot create the signal pipe");
    FImpl->ReadEnd = ends[0];
    FImpl->WriteEnd = ends[1];
    int expected = -1;
    // Only a constructor that finds -1 here wins the slot, so a second live object fails.
    if (!GSignalPipe.compare_exchange_strong(expected, FImpl->WriteEnd)) {
        ::close(ends[0]);
        ::close(ends[1]);
        throw std::logic_error("termination signals are already caught");
    }
    FImpl->Notifier = std::make_unique<QSocketNotifier>(FImpl->ReadEnd, QSocketNotifier::Read);
    QObject::connect(FImpl->Notifier.get(), &QSocketNotifier::activated, FImpl->Notifier.get(),
                     [impl = FImpl.get()] { impl->Deliver(); });
    struct sigaction action {};
    action.sa_handler = &OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Handlers go in last, once the pipe and notifier exist; each previous disposition is kept for
    // the destructor.
    for (size_t i = 0; i < CaughtSignals.size(); ++i)
        ::sigaction(CaughtSignals[i], &action, &FImpl->Previous[i]);
}

TTerminationSignals::~TTerminationSignals() {
    // Old dispositions return before the slot is cleared and the pipe closed.
    for (size_t i = 0; i < CaughtSignals.size(); ++i)
        ::sigaction(CaughtSignals[i], &FImpl->Previous[i], nullptr);
    GSignalPipe.store(-1);
    FImpl->Notifier.reset();
    ::close(FImpl->ReadEnd);
    ::close(FImpl->WriteEnd);
}
