// The whole program on a real X server (Xvfb) with a window manager
// (openbox), driven as a user drives it, with real pointer and key events
// (xdotool, through the XTEST extension) and real drag and drop (XDND) from
// the tests' own drag source, which offers what a Qt file manager offers:
// its item model's data before the files' URLs, with a move proposed.
//
// A folder is dragged onto the bin and another onto the main window's list;
// the bin is moved and opened by a double click; the job is started from
// the bin's menu and confirmed with the keyboard; the files must be gone,
// the Log window must list them, and after Exit the settings must hold the
// bin's position. Without Xvfb, openbox or xdotool the test says so and is
// skipped.
#include "EventLoopSupport.h"
#include "Platform.Files.h"
#include "ProcessSupport.h"
#include "Shred.Ini.h"
#include "TestSupport.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct TGeometry {
    int X = 0, Y = 0, Width = 0, Height = 0;
    [[nodiscard]] int CentreX() const { return X + Width / 2; }
    [[nodiscard]] int CentreY() const { return Y + Height / 2; }
};

void Pause(std::chrono::milliseconds time) {
    std::this_thread::sleep_for(time);
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop"})
            if (FindProgram(tool).empty())
                GTEST_SKIP() << tool << " is not installed (scripts/install-deps installs it)";
        ::chmod(Runtime.Path().c_str(), 0700);
        if (!StartXvfb())
            GTEST_SKIP() << "Xvfb cannot start here";
        ASSERT_TRUE(WindowManager.Start(FindProgram("openbox"), {"--sm-disable"}, Session()));
        // The window manager is up once it has claimed the screen.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (Run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).Out.find("window id") ==
                   std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            Pause(50ms);
    }
    void TearDown() override {
        Shredder.Kill();
        WindowManager.Kill();
        Server.Kill();
    }

    // Picks a free display number and starts Xvfb on it.
    bool StartXvfb() {
        for (int number = 91 + static_cast<int>(::getpid() % 100); number < 400; number += 37) {
            const std::string digits = std::to_string(number);
            if (std::filesystem::exists(std::string("/tmp/.X11-unix/X").append(digits)) ||
                std::filesystem::exists(std::string("/tmp/.X").append(digits).append("-lock")))
                continue;
            Display = std::string(":").append(digits);
            if (!Server.Start(
                    FindProgram("Xvfb"),
                    {Display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
                    QProcessEnvironment::systemEnvironment()))
                return false;
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (Server.Running() && std::chrono::steady_clock::now() < deadline) {
                if (Run("xprop", {"-root", "_NET_SUPPORTED"}).Finished &&
                    std::filesystem::exists(std::string("/tmp/.X11-unix/X").append(digits)))
                    return true;
                Pause(50ms);
            }
            Server.Kill();
        }
        return false;
    }

    // The environment of everything started on the test's display.
    QProcessEnvironment Session() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                 "XDG_SESSION_TYPE", "SESSION_MANAGER"})
            environment.remove(name);
        environment.insert("DISPLAY", QString::fromStdString(Display));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("HOME", QString::fromStdString(Home.Path()));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(Runtime.Path()));
        return environment;
    }

    TRunResult Run(const char* tool, const std::vector<std::string>& arguments,
                   int timeoutMs = 15000) const {
        return RunProgram(FindProgram(tool), arguments, Session(), timeoutMs);
    }
    void Xdo(const std::vector<std::string>& arguments) const {
        const TRunResult result = Run("xdotool", arguments);
        EXPECT_TRUE(result.Finished && result.ExitCode == 0) << result.Err;
    }
    void MoveTo(int x, int y) const { Xdo({"mousemove", std::to_string(x), std::to_string(y)}); }
    // Glides the pointer there in a few steps, as a hand does.
    void GlideTo(int fromX, int fromY, int x, int y) const {
        for (int step = 1; step <= 6; ++step) {
            MoveTo(fromX + (x - fromX) * step / 6, fromY + (y - fromY) * step / 6);
            Pause(60ms);
        }
    }

    // The visible window whose title is exactly title (waits for it).
    std::string WindowNamed(const std::string& title, int timeoutMs = 15000) const {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            const TRunResult found =
                Run("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"});
            std::istringstream ids(found.Out);
            std::string id;
            if (ids >> id)
                return id;
            Pause(50ms);
        }
        return {};
    }
    bool WaitUntilGone(const std::string& title, int timeoutMs = 10000) const {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Run("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"})
                    .Out.empty())
                return true;
            Pause(50ms);
        }
        return false;
    }
    TGeometry GeometryOf(const std::string& window) const {
        const TRunResult shell = Run("xdotool", {"getwindowgeometry", "--shell", window});
        std::map<std::string, int> values;
        std::istringstream lines(shell.Out);
        for (std::string line; std::getline(lines, line);) {
            const auto equals = line.find('=');
            if (equals != std::string::npos && line.substr(0, equals) != "WINDOW")
                values[line.substr(0, equals)] = std::stoi(line.substr(equals + 1));
        }
        return {values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
    }
    // The visible windows with their titles, for failure messages.
    std::string VisibleWindows() const {
        std::string list;
        std::istringstream ids(Run("xdotool", {"search", "--onlyvisible", "--name", "."}).Out);
        for (std::string id; ids >> id;)
            list += id + " \"" + Run("xdotool", {"getwindowname", id}).Out + "\" ";
        return list;
    }
    std::string Property(const std::string& window, const char* name) const {
        return Run("xprop", {"-id", window, name}).Out;
    }
    void Activate(const std::string& window) const {
        Xdo({"windowactivate", "--sync", window});
        Pause(150ms);
    }
    void Keys(const std::vector<std::string>& keys) const {
        for (const std::string& key : keys) {
            Xdo({"key", key});
            Pause(80ms);
        }
    }

    // Drags paths from the tests' own drag source (as a Qt file manager
    // offers them, a move proposed) to x, y; answers what the drop was
    // finished with.
    std::string DragFromFileManager(const std::vector<std::string>& paths, int x, int y) {
        TBackgroundProgram source;
        std::vector<std::string> arguments = {"--model-first", "--offer", "copy,move"};
        arguments.insert(arguments.end(), paths.begin(), paths.end());
        EXPECT_TRUE(source.Start(TAVRIN_DRAGSOURCE_EXE, arguments, Session()));
        const std::string window = WindowNamed("DragSource");
        EXPECT_FALSE(window.empty());
        Xdo({"windowmove", "--sync", window, "40", "40"});
        Pause(200ms);
        const TGeometry from = GeometryOf(window);
        MoveTo(from.CentreX(), from.CentreY());
        Pause(100ms);
        Xdo({"mousedown", "1"});
        Pause(100ms);
        GlideTo(from.CentreX(), from.CentreY(), from.CentreX() + 30, from.CentreY() + 30);
        GlideTo(from.CentreX() + 30, from.CentreY() + 30, x, y);
        MoveTo(x + 1, y);
        Pause(200ms);
        MoveTo(x, y);
        Pause(300ms);
        Xdo({"mouseup", "1"});
        EXPECT_TRUE(source.WaitForEnd(15000));
        std::string out = source.ReadOut();
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }

    // Opens the bin's context menu and picks an entry with the keyboard:
    // Down as often as given (separators are skipped), or Up from the end
    // when downs is negative, then Return.
    void BinMenu(const TGeometry& bin, int downs) {
        MoveTo(bin.X + 30, bin.Y + 40);
        Pause(100ms);
        Xdo({"click", "3"});
        Pause(600ms);
        std::vector<std::string> keys(static_cast<size_t>(std::abs(downs)),
                                      downs < 0 ? "Up" : "Down");
        keys.push_back("Return");
        Keys(keys);
    }

    std::string Clipboard() const {
        const TRunResult result =
            RunProgram(TAVRIN_DRAGSOURCE_EXE, {"--clipboard"}, Session(), 10000);
        return result.Out;
    }

    std::string Display;
    TTempDir Home;
    TTempDir Runtime;
    TTempDir Files;
    TBackgroundProgram Server;
    TBackgroundProgram WindowManager;
    TBackgroundProgram Shredder;
};

TEST_F(EndToEnd, DropShredViewTheLogAndExit) {
    // Two folders of files to shred, one with a folder inside.
    const std::string binFolder = Files.Path() + "to the bin";
    const std::string listFolder = Files.Path() + "to the list";
    ASSERT_TRUE(ForceDirectories(binFolder) && ForceDirectories(listFolder + "/inner"));
    const std::vector<std::string> files = {WriteFile(binFolder + "/a.txt", "secret a"),
                                            WriteFile(binFolder + "/b.txt", "secret b"),
                                            WriteFile(listFolder + "/c.txt", "secret c"),
                                            WriteFile(listFolder + "/inner/d.txt", "secret d")};

    ASSERT_TRUE(Shredder.Start(TAVRIN_SHREDDER_EXE, {}, Session()));
    std::string bin = WindowNamed("MiniFrm");
    ASSERT_FALSE(bin.empty()) << Shredder.ReadErr();
    // The bin stays out of task bars and pagers.
    const std::string states = Property(bin, "_NET_WM_STATE");
    EXPECT_NE(states.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << states;
    EXPECT_NE(states.find("_NET_WM_STATE_SKIP_PAGER"), std::string::npos) << states;
    EXPECT_NE(states.find("_NET_WM_STATE_ABOVE"), std::string::npos) << states;
    TGeometry binAt = GeometryOf(bin);
    EXPECT_EQ(binAt.Width, 60);

    // A folder from the file manager onto the bin: listed, and taken as a
    // copy, never a move.
    EXPECT_EQ(DragFromFileManager({binFolder}, binAt.X + 30, binAt.Y + 40), "result copy");

    // The bin dragged elsewhere, then opened with a double click.
    MoveTo(binAt.X + 30, binAt.Y + 45);
    Xdo({"mousedown", "1"});
    GlideTo(binAt.X + 30, binAt.Y + 45, binAt.X - 170, binAt.Y - 155);
    Xdo({"mouseup", "1"});
    Pause(300ms);
    binAt = GeometryOf(bin);
    const TGeometry binMoved = binAt;
    MoveTo(binAt.X + 30, binAt.Y + 45);
    Xdo({"click", "--repeat", "2", "--delay", "120", "1"});
    const std::string main = WindowNamed("Tavrin File Shredder");
    ASSERT_FALSE(main.empty());
    ASSERT_TRUE(WaitUntilGone("MiniFrm"));
    const TGeometry mainAt = GeometryOf(main);
    EXPECT_LE(std::abs(mainAt.CentreX() - 640), 40) << mainAt.X;
    EXPECT_LE(std::abs(mainAt.CentreY() - 512), 60) << mainAt.Y;

    // The other folder onto the list.
    EXPECT_EQ(DragFromFileManager({listFolder}, mainAt.CentreX(), mainAt.Y + mainAt.Height * 2 / 5),
              "result copy");

    // The list shows both folders and their files: its first row copied
    // (Ctrl+C) is the first folder.
    Activate(main);
    Keys({"Home", "space", "ctrl+c"});
    EXPECT_EQ(Clipboard().rfind(binFolder + "\t", 0), 0u) << Clipboard();

    // Back to the bin with the close box (Alt+F4), then Shred Listed Files
    // from its menu, confirmed with the keyboard: Tab to Yes, Space.
    Keys({"alt+F4"});
    ASSERT_TRUE(WaitUntilGone("Tavrin File Shredder"));
    bin = WindowNamed("MiniFrm");
    ASSERT_FALSE(bin.empty());
    Pause(300ms);
    binAt = GeometryOf(bin);
    BinMenu(binAt, 2);
    const std::string question = WindowNamed("Tavrin File Shredder");
    ASSERT_FALSE(question.empty()) << VisibleWindows() << Shredder.ReadErr();
    Activate(question);
    Keys({"Tab", "space"});
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (
        (FileExists(files.back()) || DirectoryExists(listFolder) || DirectoryExists(binFolder)) &&
        std::chrono::steady_clock::now() < deadline)
        Pause(100ms);
    for (const std::string& file : files)
        EXPECT_FALSE(FileExists(file)) << file;
    EXPECT_FALSE(DirectoryExists(binFolder));
    EXPECT_FALSE(DirectoryExists(listFolder));

    // View Log from the bin's menu: each row copied (Down, Ctrl+C) names a
    // shredded file or folder.
    BinMenu(binAt, 3);
    const std::string log = WindowNamed("Log");
    ASSERT_FALSE(log.empty());
    Activate(log);
    std::set<std::string> logged;
    for (size_t row = 0; row < files.size() + 3; ++row) {
        if (row == 0)
            Keys({"Home", "space", "ctrl+c"}); // the first row is current already
        else
            Keys({"Down", "ctrl+c"});
        Pause(150ms);
        std::string text = Clipboard();
        std::istringstream cells(text);
        std::string folder, name;
        std::getline(cells, folder, '\t');
        std::getline(cells, name, '\t');
        while (!folder.empty() && (folder.back() == '\n' || folder.back() == '/'))
            folder.pop_back();
        logged.insert(name.empty() ? folder : folder + "/" + name);
    }
    const std::set<std::string> shredded = {
        binFolder, files[0], files[1], listFolder, listFolder + "/inner", files[2], files[3]};
    EXPECT_EQ(logged, shredded);
    Keys({"Escape"});
    ASSERT_TRUE(WaitUntilGone("Log"));

    // Exit from the bin's menu (its last entry): the program ends normally
    // and the settings hold where the bin was when it was opened.
    BinMenu(binAt, -1);
    ASSERT_TRUE(Shredder.WaitForEnd(15000));
    EXPECT_FALSE(Shredder.Crashed());
    EXPECT_EQ(Shredder.ExitCode(), 0) << Shredder.ReadErr();
    TXShredIni stored;
    ASSERT_TRUE(stored.LoadFromFile(Home.Path() + ".config/Tavrin/Shredder/vuravuz.ini"));
    EXPECT_EQ(stored.MiniLeft(), binMoved.X);
    EXPECT_EQ(stored.MiniTop(), binMoved.Y);
}

} // namespace
