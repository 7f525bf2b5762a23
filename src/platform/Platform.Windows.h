#pragma once
// Hidden utility windows and posted window messages on top of Qt's event
// loop: the stand-in for the original platform's AllocateHWnd, PostMessage,
// PeekMessage, SendMessage, PostQuitMessage and DefWindowProc.
//
// A window is an opaque, never reused number (0 is "no window") with a window
// procedure, a method that takes the message by reference and leaves its
// answer in Result. A window belongs to the thread that allocated it; that
// thread must run a Qt event loop for posted messages to arrive.
//
// Every thread that owns windows has one message queue. PostMessage (from any
// thread) appends to the queue of the window's thread; the first message that
// finds the queue idle posts ONE Qt event to that thread, so a burst of posts
// costs one wake-up of its event loop. That Qt event dispatches the messages
// that are queued when it starts, in posting order (messages posted while it
// runs get their own wake-up, so a window procedure that posts to itself
// cannot starve the rest of the event loop). A nested event loop inside a
// window procedure keeps dispatching, in order: when it goes idle while
// messages wait, the queue wakes it (this needs the thread's Qt event
// dispatcher to exist when the thread's first window is made, which holds
// once the Qt application object exists, and in every QThread).
//
// Messages for a window that has been deallocated are dropped unseen, and
// posting to it answers false. An exception that leaves a window procedure
// during dispatch goes to the handler installed with
// SetWindowExceptionHandler (none: it is dropped) and dispatch goes on.
//
// The quit message (WM_QUIT, 18) is queued like any other message, in
// posting order, with the exit code in WParam. When it is dispatched, every
// live window of the thread sees it (in allocation order), then the thread's
// Qt event loop ends with that code (QCoreApplication::exit on the
// application's thread). PeekMessage always answers a quit message that it
// meets before a matching one, whatever the filter, as the original does.
//
// Thread-safety: PostMessage, IsWindow and DeallocateHWnd may be called from
// any thread; SendMessage, PeekMessage and PostQuitMessage act on the calling
// thread's own windows and queue.

#include "Platform.Messages.h"
#include "Platform.Methods.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

using HWND = uint64_t;
using WPARAM = uint64_t;
using LPARAM = int64_t;
using LRESULT = int64_t;

// Message numbers of the original platform that the framework uses.
inline constexpr uint32_t WM_NULL = 0x0000;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_QUIT = 0x0012;       // 18
inline constexpr uint32_t WM_TIMECHANGE = 0x001E; // 30
inline constexpr uint32_t WM_COPYDATA = 0x004A;
inline constexpr uint32_t WM_TIMER = 0x0113;
inline constexpr uint32_t WM_HOTKEY = 0x0312;
inline constexpr uint32_t WM_DROPFILES = 0x0233;
inline constexpr uint32_t WM_USER = 0x0400;
inline constexpr uint32_t WM_APP = 0x8000;

// PeekMessage's removal flag.
inline constexpr uint32_t PM_NOREMOVE = 0;
inline constexpr uint32_t PM_REMOVE = 1;

// A message as a window procedure sees it; the procedure stores its answer
// in Result (0 when it has none).
struct TMessage {
    uint32_t Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

using TWndMethod = TMethod<void(TMessage&)>;

// Allocates a hidden window on the calling thread; method must stay valid
// until DeallocateHWnd. A null method is refused (answers 0).
[[nodiscard]] HWND AllocateHWnd(TWndMethod method);
// Destroys the window; its queued messages are dropped. Unknown handles and
// 0 are ignored. A dispatch already running keeps the method it took.
void DeallocateHWnd(HWND window);
[[nodiscard]] bool IsWindow(HWND window);

// Queues the message for the window's thread and wakes that thread's event
// loop (once per burst). False, and the message is lost, when the window
// does not exist.
bool PostMessage(HWND window, uint32_t msg, WPARAM wParam, LPARAM lParam);
// Calls the window procedure at once and answers its Result. Only the
// window's own thread can do this: from any other thread, and for an
// unknown window, nothing is called and the answer is 0. Exceptions from
// the procedure reach the caller.
LRESULT SendMessage(HWND window, uint32_t msg, WPARAM wParam, LPARAM lParam);
// The first queued message of the calling thread that is for window (0: any
// window) and lies in [msgFilterMin, msgFilterMax] (both 0: any message), or
// a quit message met before it; removed from the queue with PM_REMOVE.
[[nodiscard]] std::optional<TMsg> PeekMessage(HWND window, uint32_t msgFilterMin,
                                              uint32_t msgFilterMax, uint32_t removeMsg);
// Queues the quit message with exitCode for the calling thread.
void PostQuitMessage(int32_t exitCode);
// The default answer to a message no procedure handles: 0.
LRESULT DefWindowProc(HWND window, uint32_t msg, WPARAM wParam, LPARAM lParam);

// Receives exceptions that leave a window procedure during dispatch.
using TWindowExceptionHandler = void (*)(std::exception_ptr);
void SetWindowExceptionHandler(TWindowExceptionHandler handler) noexcept;

// How many Qt wake-up events the calling thread's message queue has handled
// (for tests and benchmarks of the one-wake-up-per-burst rule).
[[nodiscard]] uint64_t ThreadMessageWakeUps() noexcept;
// The number of messages waiting in the calling thread's queue.
[[nodiscard]] int32_t ThreadMessageCount() noexcept;

// Posts WM_TIMECHANGE (both parameters 0) to a window whenever the system's
// real-time clock is set (a timerfd armed with TFD_TIMER_CANCEL_ON_SET on
// CLOCK_REALTIME, watched by the event loop of the creating thread). Gradual
// adjustments (NTP slewing) and time-zone changes are not reported. Inactive
// when the kernel refuses the timer or no Qt application object exists.
class TSystemTimeWatcher {
public:
    explicit TSystemTimeWatcher(HWND window);
    TSystemTimeWatcher(const TSystemTimeWatcher&) = delete;
    TSystemTimeWatcher& operator=(const TSystemTimeWatcher&) = delete;
    ~TSystemTimeWatcher();

    [[nodiscard]] bool Active() const noexcept;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
