// The display check that runs before Qt (which aborts without a display),
// under the environments a program meets: none, a dead X display, a
// platform that needs no display server, a Wayland socket that answers.
#include "EnvGuard.h"
#include "Platform.Desktop.h"
#include "TestSupport.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class DesktopSession : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            ::unsetenv(name);
        ::setenv("XDG_RUNTIME_DIR", Runtime.Path().c_str(), 1);
    }
    // A listening socket where a Wayland compositor would be.
    int ListenAt(const std::string& path) {
        const int handle = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(handle, 4), 0);
        return handle;
    }

    TEnvGuard Environment{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"};
    TTempDir Runtime;
};

TEST_F(DesktopSession, WithoutAnyDisplayThereIsNone) {
    EXPECT_FALSE(DisplayAvailable());
}

TEST_F(DesktopSession, AnXDisplayThatDoesNotAnswerIsNone) {
    ::setenv("DISPLAY", ":9876", 1);
    EXPECT_FALSE(DisplayAvailable());
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    EXPECT_FALSE(DisplayAvailable());
}

TEST_F(DesktopSession, PlatformsWithoutADisplayServerAnswerForThemselves) {
    for (const char* platform : {"offscreen", "minimal", "vnc", "offscreen;xcb"}) {
        ::setenv("QT_QPA_PLATFORM", platform, 1);
        EXPECT_TRUE(DisplayAvailable()) << platform;
    }
}

TEST_F(DesktopSession, AWaylandSocketCountsWhenQtIsToldToUseWayland) {
    const int compositor = ListenAt(Runtime.File("wayland-7"));
    ::setenv("WAYLAND_DISPLAY", "wayland-7", 1);
    ::setenv("QT_QPA_PLATFORM", "wayland", 1);
    EXPECT_TRUE(DisplayAvailable());
    ::setenv("QT_QPA_PLATFORM", "xcb", 1); // Qt would not look at Wayland
    EXPECT_FALSE(DisplayAvailable());
    ::setenv("QT_QPA_PLATFORM", "wayland", 1);
    ::setenv("WAYLAND_DISPLAY", "wayland-8", 1); // nobody listens there
    EXPECT_FALSE(DisplayAvailable());
    ::close(compositor);
}

TEST_F(DesktopSession, TheLineSaysWhatToDo) {
    EXPECT_STREQ(SNoDisplay, "no display: set DISPLAY or WAYLAND_DISPLAY, or use tavrin-shred");
}

} // namespace
