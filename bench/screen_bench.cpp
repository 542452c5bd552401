// What the user waits for, in a private Xvfb, against floors measured in the
// same run:
//  - exec to the MapNotify of the top-level window, and the peak RSS, for the
//    program and for the bare GTK+ 2 program built as C++ (the floor) and as
//    C, alternating;
//  - a click on "Plot_Exp" or "Plot_Imp" until the new picture is on screen,
//    seen through XDamage on the image area's window (no read-back, which
//    would cost both sides milliseconds), against a click on the bare
//    program, which shows a picture waiting in the server at the same size;
//    clicks alternate between the two programs and the ratio is the median
//    of the paired ratios;
//  - the peak RSS after 100 alternating plots at 3000 x 3000, against the
//    bare program's;
//  - the clicks and the peak RSS again on a server without MIT-SHM, where
//    the picture goes through a server-side pixmap.

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "gui/main_window.h"
#include "gui/x_session.h"
#include "provenance.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Start {
    double map_ms;
    long peak_rss_kb;
};

// Starts `program`, times exec to the MapNotify of its top-level window,
// closes it as a window manager would, and reads its peak RSS.
Start TimeStart(const gui::XServer& server, const std::string& program) {
    Display* display = server.Connection();
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, True);  // drop older events
    const auto begin = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", server.Name().c_str(), 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    Window mapped = 0;
    double ms = 0;
    while (!mapped) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && event.xmap.event == root) {
            ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
            mapped = event.xmap.window;
        }
    }
    XSelectInput(display, root, NoEventMask);
    gui::Screen(display).SendDelete(mapped);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) kill(pid, SIGKILL);
    return {ms, usage.ru_maxrss};
}

// The next event, or false when none comes before `deadline`.
bool NextEvent(Display* display, XEvent* event, Clock::time_point deadline) {
    while (!XPending(display)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(std::min<long long>(left, 100)));
    }
    XNextEvent(display, event);
    return true;
}

// A running program with its image area watched through XDamage.
class Watched {
public:
    Watched(gui::XServer& server, const char* title, const std::string& executable, int width, int height,
            int damage_event)
        : screen_(server.Connection()),
          display_(server.Connection()),
          damage_event_(damage_event),
          program_(server, "/tmp", {}, false, executable) {
        window_ = screen_.WaitForWindow(title);
        screen_.Resize(window_, width, height);
        const int area_w = width - 4;  // the frame's border on both sides
        for (int i = 0; i < 500; ++i, usleep(10000)) {
            area_ = gui::ImageArea(screen_, window_).second;
            if (area_.width == area_w && area_.height > height - 100) break;
        }
        image_ = gui::ImageArea(screen_, window_).first;
        damage_ = XDamageCreate(display_, image_, XDamageReportRawRectangles);
    }
    ~Watched() {
        XDamageDestroy(display_, damage_);
        screen_.SendDelete(window_);
        program_.WaitForExit();
    }
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;

    pid_t Pid() const { return program_.Pid(); }
    const gui::Geometry& Area() const { return area_; }

    // Brings the window to the top and waits until it has stopped drawing.
    void Raise() {
        XRaiseWindow(display_, window_);
        Settle();
    }

    // Clicks the button and times until damage has covered the whole area.
    double TimeClick(const gui::Geometry& button) {
        Settle();
        // The buttons' windows lie above the area where it reaches them.
        long whole = long{area_.width} * area_.height;
        for (const gui::Geometry& b : gui::kButtons) {
            const int w = std::min(b.x + b.width, area_.x + area_.width) - std::max(b.x, area_.x);
            const int h = std::min(b.y + b.height, area_.y + area_.height) - std::max(b.y, area_.y);
            if (w > 0 && h > 0) whole -= long{w} * h;
        }
        long covered = 0;
        const auto begin = Clock::now();
        gui::ClickCentre(screen_, window_, button);
        const auto deadline = begin + std::chrono::seconds(10);
        while (covered < whole) {
            XEvent event;
            if (!NextEvent(display_, &event, deadline)) {
                std::fprintf(stderr, "a click drew only %ld of %ld pixels in 10 s\n", covered, whole);
                break;
            }
            if (event.type != damage_event_ + XDamageNotify) continue;
            const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
            if (damage.drawable == image_) covered += long{damage.area.width} * damage.area.height;
        }
        return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    }

private:
    // Drops events until none has come for 30 ms.
    void Settle() {
        XSync(display_, False);
        XEvent event;
        while (NextEvent(display_, &event, Clock::now() + std::chrono::milliseconds(30))) {
        }
    }

    gui::Screen screen_;
    Display* display_;
    int damage_event_;
    gui::Program program_;
    Window window_ = 0;
    Window image_ = 0;
    gui::Geometry area_{};
    Damage damage_ = 0;
};

void StartUp(gui::XServer& server, int runs) {
    std::vector<double> program_ms, cxx_ms, c_ms, program_rss, cxx_rss, c_rss;
    for (const char* warm : {PLANECURVE_PATH, BARE_GTK_PATH, BARE_GTK_C_PATH}) TimeStart(server, warm);
    for (int i = 0; i < runs; ++i) {
        const Start a = TimeStart(server, PLANECURVE_PATH);
        const Start b = TimeStart(server, BARE_GTK_PATH);
        const Start c = TimeStart(server, BARE_GTK_C_PATH);
        program_ms.push_back(a.map_ms), program_rss.push_back(double(a.peak_rss_kb));
        cxx_ms.push_back(b.map_ms), cxx_rss.push_back(double(b.peak_rss_kb));
        c_ms.push_back(c.map_ms), c_rss.push_back(double(c.peak_rss_kb));
    }
    std::printf(
        "| start-up, median of %d runs each, alternating | program | bare C++ (floor) | ratio | bare C | ratio |\n"
        "|---|---|---|---|---|---|\n",
        runs);
    std::printf("| exec to window mapped | %.2f ms | %.2f ms | %.3f× | %.2f ms | %.3f× |\n", Median(program_ms),
                Median(cxx_ms), Median(program_ms) / Median(cxx_ms), Median(c_ms), Median(program_ms) / Median(c_ms));
    std::printf("| peak RSS | %.0f KB | %.0f KB | %+.0f KB | %.0f KB | |\n", Median(program_rss), Median(cxx_rss),
                Median(program_rss) - Median(cxx_rss), Median(c_rss));
}

void ClickToScreen(gui::XServer& server, const char* path, int runs, int damage_event) {
    std::printf(
        "\n| click to screen (XDamage), %s, median of %d paired runs; floor: the bare program showing a "
        "picture kept in the server | Plot_Exp | floor | ratio | Plot_Imp | ratio |\n|---|---|---|---|---|---|\n",
        path, runs);
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{600, 600}, {1920, 1080}, {3000, 3000}}) {
        Watched program(server, gui::kTitle, PLANECURVE_PATH, width, height, damage_event);
        Watched bare(server, "Bare", BARE_GTK_PATH, width, height, damage_event);
        program.Raise();
        program.TimeClick(gui::kPlotExp);  // the surface is made at this size
        std::vector<double> exp_ms, imp_ms, floor_ms, exp_ratio, imp_ratio;
        for (int i = 0; i < runs; ++i) {
            program.Raise();
            exp_ms.push_back(program.TimeClick(gui::kPlotExp));
            imp_ms.push_back(program.TimeClick(gui::kPlotImp));
            bare.Raise();
            floor_ms.push_back(bare.TimeClick(gui::kPlotExp));
            exp_ratio.push_back(exp_ms.back() / floor_ms.back());
            imp_ratio.push_back(imp_ms.back() / floor_ms.back());
        }
        std::printf("| %d × %d (area %d × %d) | %.2f ms | %.2f ms | %.2f× | %.2f ms | %.2f× |\n", width, height,
                    program.Area().width, program.Area().height, Median(exp_ms), Median(floor_ms), Median(exp_ratio),
                    Median(imp_ms), Median(imp_ratio));

        if (width == 3000) {
            for (int i = 2 * runs + 1; i < 100; ++i) {
                program.Raise();
                program.TimeClick(i % 2 ? gui::kPlotImp : gui::kPlotExp);
            }
            bare.Raise();
            for (int i = 0; i < 100 - runs; ++i) bare.TimeClick(gui::kPlotExp);
            const long long surface_kb = 4LL * program.Area().width * program.Area().height / 1024;
            const long long program_kb = gui::StatusKilobytes(program.Pid(), "VmHWM"),
                            bare_kb = gui::StatusKilobytes(bare.Pid(), "VmHWM");
            std::printf(
                "\n| peak RSS after 100 alternating plots at %d × %d | program | bare | over bare | allowed: "
                "a copy of the surface + 5 %% of bare |\n|---|---|---|---|---|\n",
                width, height);
            std::printf("| %s | %lld KB | %lld KB | %+lld KB | %lld + %lld = %lld KB |\n", path, program_kb, bare_kb,
                        program_kb - bare_kb, surface_kb, bare_kb / 20, surface_kb + bare_kb / 20);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
    setvbuf(stdout, nullptr, _IOLBF, 0);
    bench::PrintProvenance(argc, argv);
    gui::XServer server(3400, 3200);  // room for a 3000 x 3000 window at (291, 117)
    int damage_event = 0, damage_error = 0;
    if (!XDamageQueryExtension(server.Connection(), &damage_event, &damage_error)) {
        std::fprintf(stderr, "the X server has no DAMAGE extension\n");
        return 1;
    }
    StartUp(server, runs);
    ClickToScreen(server, "a server with MIT-SHM (the picture in shared memory)", runs, damage_event);
    // The same on a server without MIT-SHM, as over a network: the pixmap path alone.
    gui::XServer remote(3400, 3200, 24, -1, false);
    if (!XDamageQueryExtension(remote.Connection(), &damage_event, &damage_error)) return 1;
    ClickToScreen(remote, "a server without MIT-SHM (the pixmap path alone)", runs, damage_event);
    return 0;
}
