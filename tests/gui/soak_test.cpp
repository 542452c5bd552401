// Alternating clicks on the two plot buttons (2,000, or
// PLANECURVE_SOAK_CLICKS): over the second half of them, the memory the
// program holds (its resident set) may grow by less than 32 bytes a click,
// and the X resources it holds (pixmaps, GCs, pictures, windows ...) must
// not change. 32 bytes a click is 31 KB over 1,000 clicks: above the page or
// two the allocator may still take, below any leak of a real object per
// command (a pixmap's client side, a Pango layout, a string of a label). The
// first half is warm-up: the allocator settles over the first thousand
// clicks or so (eight pages, then nothing to 5,000), more slowly since
// start-up no longer loads an icon theme whose freed memory it used to fill.
// The growth of the peak resident set is printed too: it moves with when
// short-lived buffers happen to overlap, so it is a figure to watch, not a
// leak test.

#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "gui/main_window.h"
#include "gui/x_session.h"

namespace {

long StatusKb(pid_t pid, const std::string& field) { return static_cast<long>(gui::StatusKilobytes(pid, field)); }

long PeakRssKb(pid_t pid) { return StatusKb(pid, "VmHWM"); }

// Resource counts by type for the client that owns `window`.
std::map<std::string, int> XResources(Display* display, Window window) {
    int count = 0;
    XResClient* clients = nullptr;
    std::map<std::string, int> resources;
    if (!XResQueryClients(display, &count, &clients)) return resources;
    for (int i = 0; i < count; ++i) {
        if ((window & ~clients[i].resource_mask) != clients[i].resource_base) continue;
        int types = 0;
        XResType* type_counts = nullptr;
        XResQueryClientResources(display, clients[i].resource_base, &types, &type_counts);
        for (int t = 0; t < types; ++t) {
            char* name = XGetAtomName(display, type_counts[t].resource_type);
            resources[name ? name : "?"] = static_cast<int>(type_counts[t].count);
            if (name) XFree(name);
        }
        if (type_counts) XFree(type_counts);
    }
    XFree(clients);
    return resources;
}

// Whether the program waits for events with nothing else to do, as its
// system call shows (/proc/PID/syscall, which a parent may read): blocked
// in its main loop's poll of several descriptors (the display's and the
// loop's own wake-up) with no timeout, which the loop sets only while no
// repaint, idle task or timer is pending. Xlib's waits for a reply, in a
// paint, poll the display's descriptor alone.
bool Idle(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    std::string fds, count, timeout;
    if (!(in >> number >> fds >> count >> timeout)) return false;
    const unsigned long descriptors = std::stoul(count, nullptr, 16), wait = std::stoul(timeout, nullptr, 16);
#ifdef SYS_poll
    if (number == SYS_poll) return descriptors >= 2 && static_cast<int>(wait) == -1;
#endif
    return number == SYS_ppoll && descriptors >= 2 && wait == 0;  // no timespec: no timeout
}

// The program's X resources once it is idle: the toolkit holds a pixmap
// while it paints a button, and the shot comes as soon as the band has
// changed, so a reading taken then may catch a repaint under way. Once
// idle, the program has sent every request of its last repaint.
std::map<std::string, int> SettledXResources(Display* display, Window window, pid_t pid) {
    EXPECT_TRUE(gui::WaitUntil([&] { return Idle(pid); })) << "the program never went idle";
    return XResources(display, window);
}

bool HasRed(const gui::Shot& shot) {
    for (std::uint32_t p : shot.pixels)
        if (p == raster::kRed.ToPixel()) return true;
    return false;
}

TEST(Soak, ClicksHoldMemoryAndServerResourcesSteady) {
    const char* env = std::getenv("PLANECURVE_SOAK_CLICKS");
    const int clicks = std::max(env ? std::atoi(env) : 2000, 200);
    const int warm_up = clicks / 2;
    char pattern[] = "/tmp/planecurve-soak-XXXXXX";
    const char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    const std::string directory = made;
    gui::XServer server;
    gui::Screen screen(server.Connection());
    gui::Program program(server, directory);
    const Window window = screen.WaitForWindow("Example for JPEG");
    // What settling rests on: this kernel shows a waiting program's call.
    ASSERT_TRUE(gui::WaitUntil([&] { return Idle(program.Pid()); }))
        << "/proc/" << program.Pid() << "/syscall never shows the program waiting in its main loop's poll";
    const auto [image, area] = gui::ImageArea(screen, window);
    // Rows through the circle's centre: where both circles cross them, red
    // after "Plot_Exp" and blue after "Plot_Imp". Reading these alone keeps
    // each click's cost the program's, not the reading back's.
    const gui::Geometry band{0, area.height / 2 - 4, area.width, 9};

    long rss_after_warm_up = 0, peak_after_warm_up = 0;
    std::map<std::string, int> resources_after_warm_up;
    for (int i = 0; i < clicks; ++i) {
        const bool explicit_curve = i % 2 == 0;
        gui::ClickCentre(screen, window, explicit_curve ? gui::kPlotExp : gui::kPlotImp);
        const gui::Shot shot =
            screen.WaitFor(image, band, [&](const gui::Shot& s) { return HasRed(s) == explicit_curve; });
        ASSERT_EQ(HasRed(shot), explicit_curve) << "click " << i << " drew nothing new";
        if ((i + 1) % (i < 1000 ? 100 : 1000) == 0 && std::getenv("PLANECURVE_SOAK_TRACE"))
            std::printf("%d clicks: peak %ld KB, anonymous %ld KB, file %ld KB, shared memory %ld KB\n", i + 1,
                        PeakRssKb(program.Pid()), StatusKb(program.Pid(), "RssAnon"),
                        StatusKb(program.Pid(), "RssFile"), StatusKb(program.Pid(), "RssShmem"));
        if (i + 1 == warm_up) {
            resources_after_warm_up = SettledXResources(server.Connection(), window, program.Pid());
            rss_after_warm_up = StatusKb(program.Pid(), "VmRSS");
            peak_after_warm_up = PeakRssKb(program.Pid());
        }
    }
    const auto resources = SettledXResources(server.Connection(), window, program.Pid());
    const long rss = StatusKb(program.Pid(), "VmRSS"), peak = PeakRssKb(program.Pid());
    std::printf("RSS after %d clicks: %ld KB, after %d: %ld KB (growth %ld KB)\n", warm_up, rss_after_warm_up, clicks,
                rss, rss - rss_after_warm_up);
    std::printf("peak RSS after %d clicks: %ld KB, after %d: %ld KB (growth %ld KB)\n", warm_up, peak_after_warm_up,
                clicks, peak, peak - peak_after_warm_up);
    for (const auto& [type, count] : resources) std::printf("  X resource %s: %d\n", type.c_str(), count);
    EXPECT_LT((rss - rss_after_warm_up) * 1024.0 / (clicks - warm_up), 32.0) << "bytes a click";
    EXPECT_EQ(resources, resources_after_warm_up);
    screen.SendDelete(window);
    EXPECT_EQ(program.WaitForExit(), 0);
    std::filesystem::remove_all(directory);
}

}  // namespace
