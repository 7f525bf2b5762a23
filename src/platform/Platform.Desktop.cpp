/*
 * Probes the display servers that Qt might pick before any GUI object exists, and sets X11
 * window-manager state on Qt windows. DisplayAvailable reads QT_QPA_PLATFORM, then opens a
 * short-lived X or Wayland connection and closes it again. It asks whether Qt ships a Wayland
 * plugin only when no platform is named. SetSkipTaskbarAndPager works through Qt's own xcb
 * connection. It writes the window's _NET_WM_STATE property and, for a window already shown, also
 * sends a client message to the root window.
 */
#include "Platform.Desktop.h"

#include <QDir>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QWindow>

#include <xcb/xcb.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Any connection xcb_connect hands back is disconnected, whether or not it is in error.
bool XServerAnswers() {
    const std::string display = Env("DISPLAY");
    if (display.empty())
        return false;
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const bool answered = connection != nullptr && xcb_connection_has_error(connection) == 0;
    if (connection != nullptr)
        xcb_disconnect(connection);
    return answered;
}

bool WaylandCompositorAnswers() {
    const std::string name = Env("WAYLAND_DISPLAY");
    if (name.empty())
        return false;
    std::string path = name;
    // A relative socket name lies under XDG_RUNTIME_DIR; without that variable there is nothing to
    // connect to.
    if (name.front() != '/') {
        const std::string runtime = Env("XDG_RUNTIME_DIR");
        if (runtime.empty())
            return false;
        path = runtime + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its terminating NUL must fit in sun_path; a longer path counts as no
    // compositor.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int handle = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle < 0)
        return false;
    const bool answered =
        ::connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(handle);
    return answered;
}

bool QtHasWaylandPlugin() {
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                         QStringLiteral("/platforms"));
    return !platforms.entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty();
}

} // namespace

bool DisplayAvailable() {
    const std::string platform = Env("QT_QPA_PLATFORM");
    // The first platform named is the one Qt tries first; those that need
    // no display server answer for themselves.
    const std::string first = platform.substr(0, platform.find(';'));
    // rfind at position 0 is a prefix test: "xcb;wayland" gives first "xcb", so wantsX is true and
    // wantsWayland false. An empty variable tries both.
    const bool wantsX = first.empty() || first.rfind("xcb", 0) == 0;
    const bool wantsWayland = first.empty() || first.rfind("wayland", 0) == 0;
    if (!wantsX && !wantsWayland)
        return true;
    if (wantsX && XServerAnswers())
        return true;
    // With no platform named, a live compositor counts only where the plugin is installed.
    return wantsWayland && WaylandCompositorAnswers() && (!first.empty() || QtHasWaylandPlugin());
}

bool SetSkipTaskbarAndPager(QWindow* window) {
#if QT_CONFIG(xcb)
    // No application object, or a platform other than xcb, leaves x11 null, and the function
    // answers false.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (window == nullptr || x11 == nullptr || x11->connection() == nullptr)
        return false;
    xcb_connection_t* connection = x11->connection();
    // only_if_exists is 0, so the server creates any missing atom; a failed reply answers
    // XCB_ATOM_NONE.
    const auto intern = [connection](const char* name) {
        const xcb_intern_atom_cookie_t cookie =
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
        xcb_atom_t atom = XCB_ATOM_NONE;
        if (reply != nullptr)
            atom = reply->atom;
        std::free(reply);
        return atom;
    };
    const xcb_atom_t state = intern("_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = intern("_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = intern("_NET_WM_STATE_SKIP_PAGER");
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE || skipPager == XCB_ATOM_NONE)
        return false;
    const auto handle = static_cast<xcb_window_t>(window->winId());

    // Before the window is mapped the state is the window's own property,
    // which the window manager reads when it maps it; Qt adds its own states
    // to what it finds there.
    std::vector<xcb_atom_t> states;
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, handle, state, XCB_ATOM_ATOM, 0, 1024);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
        if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            // The value length counts bytes, so dividing by 4 gives the number of 32-bit atoms; at
            // most 1024 are read.
            states.assign(atoms, atoms + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    // Adds only atoms not yet present, so repeated calls before each show do not grow the list.
    for (const xcb_atom_t wanted : {skipTaskbar, skipPager})
        if (std::find(states.begin(), states.end(), wanted) == states.end())
            states.push_back(wanted);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, handle, state, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(states.size()), states.data());

    // A mapped window's state belongs to the window manager: ask it.
    if (window->isVisible()) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = handle;
        message.type = state;
        message.data.data32[0] = 1; // _NET_WM_STATE_ADD
        message.data.data32[1] = skipTaskbar;
        message.data.data32[2] = skipPager;
        message.data.data32[3] = 1; // from a normal program
        if (screen != nullptr)
            xcb_send_event(connection, 0, screen->root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT |
                               XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&message));
    }
    // Sends the queued requests now rather than waiting for Qt's next flush.
    xcb_flush(connection);
    return true;
#else
    (void)window;
    return false;
#endif
}
