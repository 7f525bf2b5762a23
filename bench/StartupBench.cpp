// tavrin-bench-startup: how long tavrin-shredder takes to come up and how much
// memory it holds while it waits.
//
//   tavrin-bench-startup [--runs N] [--wm] [PROGRAM]
//
// Runs the program (default: the tavrin-shredder built beside this bench) N
// times (default 15) on an X server -- the one DISPLAY names, else a private
// Xvfb, with openbox as window manager when --wm is given -- each time in a
// fresh home, and prints medians of:
// - start-up: from the start of the process to the bin's window (WM_NAME
//   "MiniFrm") being mapped, for a first start (the data folder is made and
//   the settings written) and for a start with settings present;
// - the process alone: `PROGRAM --version`, which loads the libraries and
//   runs static initialisation but makes no Qt application;
// - idle memory 1.5 s after the bin is mapped: resident (VmRSS) and
//   proportional (Pss) set sizes;
// - the same with Qt's GLX integration loaded (QT_XCB_GL_INTEGRATION=
//   xcb_glx), which the program switches off by default.
#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The process's own environment, which Spawn copies so that a started program inherits everything
// except the entries it overrides.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The values are taken by copy, so sorting leaves the caller's vector as it was; with no values
// the median is 0, which the report prints as 0.0.
double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // An odd count takes the middle value and an even count averages the two middle ones: {3, 1,
    // 2} sorts to 1, 2, 3 and gives 2; {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string ProgramBeside(const char* self, const char* name) {
    // The path comes from the running executable with links resolved, not from argv[0], so it
    // holds however the bench was started: a bench at build/bench/tavrin-bench-startup yields
    // build/src/shredder/tavrin-shredder.
    const std::filesystem::path bench = std::filesystem::canonical("/proc/self/exe");
    (void)self;
    return (bench.parent_path().parent_path() / "src" / "shredder" / name).string();
}

// Starts a program with extra environment entries; answers its process id.
pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& extra,
            bool quiet) {
    // Parent entries whose name matches an extra entry are dropped and the extras are appended, so
    // the extras override: with HOME=/root inherited and HOME=/tmp/h given, only HOME=/tmp/h
    // reaches the child. An entry without '=' is compared whole.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const std::string& e) {
            return e.substr(0, e.find('=')) == name;
        });
        if (!replaced)
            environment.push_back(text);
    }
    environment.insert(environment.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Quiet runs send the child's standard output and error to /dev/null, so its messages do not
    // mix with the report.
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    // posix_spawn takes argv[0] as the path itself, without a PATH search, which is why the tools
    // are looked up with FindOnPath first. A failed spawn is answered as pid -1.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Asks the process to end with SIGTERM and gives it up to 200 polls of 10 ms (about 2 s) before
// SIGKILL and a blocking wait; either way the child is reaped.
void EndProcess(pid_t pid) {
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

std::string WindowName(xcb_connection_t* connection, xcb_window_t window) {
    // Asks for at most 64 32-bit units, so names longer than 256 bytes come back cut short, which
    // is enough to compare with the bin's name. No reply gives an empty name.
    const auto cookie =
        xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 64);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    std::string name;
    if (reply != nullptr) {
        name.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                    static_cast<size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
    }
    return name;
}

// The window or one of its children (a window manager's frame holds the
// program's window) is named name.
bool Holds(xcb_connection_t* connection, xcb_window_t window, const std::string& name) {
    // Searches the window tree depth first, with one server round trip per window, and stops at
    // the first match; a window whose tree cannot be queried counts as not holding the name.
    if (WindowName(connection, window) == name)
        return true;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    if (tree == nullptr)
        return false;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    bool found = false;
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
        found = Holds(connection, children[i], name);
    std::free(tree);
    return found;
}

// The result of one start: StartMs stays -1 when the bin was never seen mapped, and the sizes, in
// kB, stay 0 unless memory was measured.
struct TRun {
    double StartMs = -1;
    double RssKb = 0;
    double PssKb = 0;
};

// Answers the value on the first line of file that begins with key: for "VmRSS:    12345 kB" and
// the key "VmRSS:" it reads 12345. A missing file or key gives 0.
double ReadKb(const std::string& file, const std::string& key) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) {
            std::istringstream value(line.substr(key.size()));
            double kb = 0;
            value >> kb;
            return kb;
        }
    return 0;
}

// One start of the program in home; settings already there or not.
TRun StartOnce(const std::string& program, const std::string& display, const std::string& home,
               const std::string& runtime, const std::vector<std::string>& extra,
               bool measureMemory) {
    TRun run;
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return run;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // Listening for substructure changes on the root reports a MapNotify for each top-level
    // window. The flush sends this request before the program is spawned, so its first map cannot
    // be missed. Only the first screen is watched.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    // A fresh HOME and runtime folder keep the settings of the user's own home out of the run, and
    // QT_QPA_PLATFORM=xcb puts the program on this X server.
    std::vector<std::string> environment = {"DISPLAY=" + display, "HOME=" + home,
                                            "XDG_RUNTIME_DIR=" + runtime, "QT_QPA_PLATFORM=xcb"};
    environment.insert(environment.end(), extra.begin(), extra.end());
    // The clock starts before the spawn, so the time includes process creation and library
    // loading.
    const auto started = Clock::now();
    const pid_t pid = Spawn({program}, environment, true);
    if (pid < 0) {
        xcb_disconnect(connection);
        return run;
    }
    const auto deadline = started + std::chrono::seconds(20);
    pollfd waiting{xcb_get_file_descriptor(connection), POLLIN, 0};
    // Waits at most 20 s from the start, in poll turns of 20 ms, and drains every queued event
    // each turn; if the bin never maps, StartMs stays -1.
    while (run.StartMs < 0 && Clock::now() < deadline) {
        ::poll(&waiting, 1, 20);
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            // The top bit of response_type marks events sent by another client, so it is masked
            // off. Only the first map of a window holding "MiniFrm" sets the time.
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && run.StartMs < 0) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (Holds(connection, map->window, "MiniFrm"))
                    run.StartMs =
                        std::chrono::duration<double, std::milli>(Clock::now() - started).count();
            }
            std::free(event);
        }
    }
    // Memory is read 1.5 s after the map, from the process while it is still running: VmRSS from
    // status and Pss from smaps_rollup, both in kB.
    if (measureMemory && run.StartMs >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        run.RssKb = ReadKb("/proc/" + std::to_string(pid) + "/status", "VmRSS:");
        run.PssKb = ReadKb("/proc/" + std::to_string(pid) + "/smaps_rollup", "Pss:");
    }
    // Whether or not the bin appeared, the program is ended before the next start reuses the same
    // home.
    EndProcess(pid);
    xcb_disconnect(connection);
    return run;
}

// -1 when the program does not end by itself within five seconds (a
// program that knows no --version starts its windows instead).
double VersionRunMs(const std::string& program, const std::string& display) {
    // Polls for the exit every 1 ms. The time runs from just before the spawn to the first poll
    // that finds the process gone. Only DISPLAY is set beyond the inherited environment.
    const auto started = Clock::now();
    const pid_t pid = Spawn({program, "--version"}, {"DISPLAY=" + display}, true);
    while (::waitpid(pid, nullptr, WNOHANG) != pid) {
        if (Clock::now() - started > std::chrono::seconds(5)) {
            EndProcess(pid);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

// The first executable entry found in PATH's colon-separated folders wins, with /usr/bin searched
// when PATH is unset; no match gives an empty string.
std::string FindOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    int runs = 15;
    bool windowManager = false;
    std::string program;
    // --runs takes the next argument and allows at least 1 run (a value atoi cannot read gives 0,
    // and so 1). Any other argument names the program, and the last one wins.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--wm")
            windowManager = true;
        else
            program = argument;
    }
    if (program.empty())
        program = ProgramBeside(argv[0], "tavrin-shredder");

    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    pid_t server = -1;
    pid_t manager = -1;
    if (display.empty()) {
        const std::string xvfb = FindOnPath("Xvfb");
        if (xvfb.empty()) {
            std::cerr << "tavrin-bench-startup: no DISPLAY and no Xvfb\n";
            return 1;
        }
        // The display number varies with the process id: 150 + pid % 100 lies between :150 and
        // :249, so pid 12345 uses :195.
        display = ":" + std::to_string(150 + ::getpid() % 100);
        server =
            Spawn({xvfb, display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {}, true);
        // Waits until the server accepts a connection, trying up to 200 times at 25 ms intervals
        // (about 5 s). If it never does, the runs go on and their starts fail to connect.
        for (int i = 0; i < 200; ++i) {
            xcb_connection_t* probe = xcb_connect(display.c_str(), nullptr);
            const bool up = !xcb_connection_has_error(probe);
            xcb_disconnect(probe);
            if (up)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    if (windowManager) {
        const std::string openbox = FindOnPath("openbox");
        if (!openbox.empty()) {
            manager = Spawn({openbox, "--sm-disable"}, {"DISPLAY=" + display}, true);
            // The 700 ms give openbox time to take over the root window before the first start is
            // timed.
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
        }
    }

    // All homes and runtime folders sit under one scratch folder named by the process id, which is
    // removed as a whole after the runs.
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("tavrin-bench-" + std::to_string(::getpid()));
    std::vector<double> first, later, rss, pss, glStart, glRss, version;
    for (int i = 0; i < runs; ++i) {
        const std::filesystem::path home = scratch / ("home" + std::to_string(i));
        const std::filesystem::path runtime = scratch / ("run" + std::to_string(i));
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(runtime);
        ::chmod(runtime.c_str(), 0700);
        // The order matters: the first start finds an empty home and writes the settings, and the
        // second finds them present and is the one measured for idle memory. The third adds the
        // GLX integration in the same home.
        const TRun fresh = StartOnce(program, display, home, runtime, {}, false);
        const TRun again = StartOnce(program, display, home, runtime, {}, true);
        const TRun gl =
            StartOnce(program, display, home, runtime, {"QT_XCB_GL_INTEGRATION=xcb_glx"}, true);
        if (fresh.StartMs >= 0)
            first.push_back(fresh.StartMs);
        if (again.StartMs >= 0) {
            later.push_back(again.StartMs);
            // Dividing kB by 1024 gives MB: 51200 kB resident reports as 50.0 MB.
            rss.push_back(again.RssKb / 1024);
            pss.push_back(again.PssKb / 1024);
        }
        if (gl.StartMs >= 0) {
            glStart.push_back(gl.StartMs);
            glRss.push_back(gl.RssKb / 1024);
        }
        if (const double ms = VersionRunMs(program, display); ms >= 0)
            version.push_back(ms);
    }
    std::filesystem::remove_all(scratch);
    // The window manager is ended before the server it is a client of.
    if (manager > 0)
        EndProcess(manager);
    if (server > 0)
        EndProcess(server);

    std::cout << std::fixed << std::setprecision(1);
    std::cout << "tavrin-bench-startup: " << runs << " runs on " << display
              << (windowManager ? " with openbox" : "") << ", medians\n";
    std::cout << "  first start to bin mapped:   " << Median(first) << " ms (" << first.size()
              << " runs)\n";
    std::cout << "  later start to bin mapped:   " << Median(later) << " ms\n";
    // This is a difference of medians, not a median of per-run differences.
    std::cout << "  first start costs more by:   " << Median(first) - Median(later)
              << " ms (data folder made, settings written)\n";
    std::cout << "  process alone (--version):   " << Median(version)
              << " ms (libraries loaded, no Qt application)\n";
    std::cout << "  idle memory:                 " << Median(rss) << " MB resident, " << Median(pss)
              << " MB proportional\n";
    std::cout << "  with GLX loaded:             " << Median(glStart) << " ms to bin, "
              << Median(glRss) << " MB resident\n";
    // The exit status is 1 when no first start reached a mapped bin, so a script can tell a failed
    // bench from a slow one.
    return first.empty() ? 1 : 0;
}
