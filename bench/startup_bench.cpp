// Start-up and click-to-screen, in a private Xvfb, against floors measured in
// the same run:
//  - exec to the MapNotify of the new top-level window, and the child's peak
//    RSS, for the program and for a bare GTK+ 2 program with the same
//    widgets, alternating A B A B;
//  - a synthetic click on "Plot_Exp" (alternating with "Plot_Imp") until the
//    image area's window holds the new picture, against a click on a button
//    of the bare program until its drawing area shows its other colour.

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "gui/x_session.h"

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

// Clicks at (x, y) and times until `changed` holds for `target`'s picture.
double TimeClick(gui::Screen& screen, Window window, Window target, int x, int y) {
    const gui::Shot before = screen.Capture(target);
    const auto begin = Clock::now();
    screen.Click(window, x, y);
    while (screen.Capture(target) == before) {
        if (Clock::now() - begin > std::chrono::seconds(5)) break;
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

Window LargestChild(gui::Screen& screen, Window window, bool input_only) {
    Window best = 0;
    int area = -1;
    for (const auto& [child, at] : screen.Children(window, input_only))
        if (at.width * at.height > area) area = at.width * at.height, best = child;
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
    gui::XServer server;
    std::vector<double> program_ms, bare_ms, program_rss, bare_rss;
    TimeStart(server, PLANECURVE_PATH);  // warm the font cache for both
    TimeStart(server, BARE_GTK_PATH);
    for (int i = 0; i < runs; ++i) {
        const Start a = TimeStart(server, PLANECURVE_PATH);
        const Start b = TimeStart(server, BARE_GTK_PATH);
        program_ms.push_back(a.map_ms), program_rss.push_back(double(a.peak_rss_kb));
        bare_ms.push_back(b.map_ms), bare_rss.push_back(double(b.peak_rss_kb));
    }
    std::printf("median of %d runs each, alternating\n", runs);
    std::printf("%-34s %12s %12s %8s\n", "", "program", "bare GTK+ 2", "ratio");
    std::printf("%-34s %10.2f ms %10.2f ms %7.3fx\n", "exec to window mapped", Median(program_ms), Median(bare_ms),
                Median(program_ms) / Median(bare_ms));
    std::printf("%-34s %10.0f KB %10.0f KB %+7.0f KB\n", "peak RSS", Median(program_rss), Median(bare_rss),
                Median(program_rss) - Median(bare_rss));
    std::printf("%-34s %10d KB (the surface, 596 x 500 x 4)\n", "  allowed above bare: surface + 5%",
                596 * 500 * 4 / 1024 + static_cast<int>(Median(bare_rss) * 0.05));

    // Click to screen: the program's image area against the bare program's button.
    gui::Screen screen(server.Connection());
    std::vector<double> plot_ms, button_ms;
    {
        gui::Program program(server, "/tmp");
        const Window window = screen.WaitForWindow("Example for JPEG");
        const Window image = LargestChild(screen, window, false);
        for (int i = 0; i < runs * 2; ++i) {
            plot_ms.push_back(TimeClick(screen, window, image, 125, 547));  // "Plot_Exp"
            TimeClick(screen, window, image, 45, 549);                      // "Plot_Imp", to change it back
        }
        screen.SendDelete(window);
        program.WaitForExit();
    }
    {
        gui::Program bare(server, "/tmp", {}, false, BARE_GTK_PATH);
        const Window window = screen.WaitForWindow("Bare");
        const Window image = LargestChild(screen, window, false);
        for (int i = 0; i < runs * 2; ++i) button_ms.push_back(TimeClick(screen, window, image, 125, 547));
        screen.SendDelete(window);
        bare.WaitForExit();
    }
    std::printf("%-34s %10.2f ms %10.2f ms %7.3fx\n", "click to screen (Plot_Exp)", Median(plot_ms), Median(button_ms),
                Median(plot_ms) / Median(button_ms));
    std::printf("%-34s %10.2f ms\n", "  one 60 Hz frame", 1000.0 / 60);
    return 0;
}
