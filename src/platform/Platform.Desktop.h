#pragma once
// The desktop session the windowed program runs in: whether there is a
// display to show windows on at all, and the window-manager hints that the
// original platform expressed through window styles.
//
// DisplayAvailable answers before any GUI application object exists (Qt
// aborts the process when its platform cannot connect, so the question must
// be asked first). It follows Qt's own choice of platform:
// - QT_QPA_PLATFORM naming a platform other than xcb or wayland (offscreen,
//   minimal, vnc, eglfs, ...) is taken at its word: those need no display
//   server, or fail in their own way.
// - Otherwise a display is there when DISPLAY names an X server that
//   accepts a connection, or WAYLAND_DISPLAY names a socket (absolute, or in
//   XDG_RUNTIME_DIR) that accepts one. Wayland counts only where Qt can use
//   it: when QT_QPA_PLATFORM asks for it or an installed Qt Wayland platform
//   plugin exists.
// The connection made for the check is closed again at once.
//
// SetSkipTaskbarAndPager marks a top-level window (X11: _NET_WM_STATE with
// _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER) so that task
// bars, Alt+Tab lists and pagers leave it out, as the original platform
// left out tool windows. Call it before every show (a window manager drops
// the state when the window is hidden); on a shown window it also asks the
// window manager directly. Answers false where there is no X11 connection
// (offscreen, Wayland), which changes nothing.
//
// Main thread only for the window hints; DisplayAvailable from any thread.

#include <string>

class QWindow;

// The one line the windowed program prints when there is no display.
inline constexpr const char* SNoDisplay =
    "no display: set DISPLAY or WAYLAND_DISPLAY, or use tavrin-shred";

[[nodiscard]] bool DisplayAvailable();

[[nodiscard]] bool SetSkipTaskbarAndPager(QWindow* window);
