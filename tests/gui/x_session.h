#pragma once

// Drives the real program in a private X server, the way a person would:
// pointer clicks and key presses through XTEST, the window manager's close
// message, and the window's pixels read back from the server.

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "raster/color.h"

namespace gui {

// Polls until `done()` holds, or the deadline passes: whether it held. The
// one wait of the GUI tests. PLANECURVE_TEST_TIME_SCALE (a number, 1 by
// default) stretches every deadline, so that a loaded or emulated machine
// slows the tests instead of failing them.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// A private Xvfb, stopped when this goes away. Never the user's display.
class XServer {
public:
    // `depth` bits per pixel; `visual_class` an X visual class (StaticGray 0
    // ... DirectColor 5) for Xvfb's -cc, or -1 for its default; without
    // `shared_memory` the server offers no MIT-SHM, as over a network.
    explicit XServer(int screen_width = 1024, int screen_height = 768, int depth = 24, int visual_class = -1,
                     bool shared_memory = true);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const std::string& Name() const { return name_; }
    Display* Connection() const { return display_; }
    // Lets the server's address space grow by at most `bytes` from now on,
    // as if it had been started short of memory.
    void LimitGrowth(long long bytes);
    void Unlimit();
    // Whether the server, as it is limited now, holds pixmaps of all these
    // sizes at once at the screen's depth (freed again at once): what a test
    // of a server short of memory rests on, checked on this server.
    bool Holds(const std::vector<std::pair<int, int>>& sizes);
    // For a premise that failed: the server's address space when it was
    // limited and now (memory freed since, by any client, is room the
    // limit did not mean to give).
    std::string Room() const;
    // Takes the server's memory as another client would, in a pixmap of its
    // own, until `bytes` of the limit's room remain; Release gives it back.
    void LeaveRoom(long long bytes);
    void Release();
    // Ends the server at once, as a crash or a broken link would: the test's
    // own connection closes first, so that only the program meets the loss.
    // The server is gone afterwards, and so is Connection().
    void Kill();

private:
    pid_t pid_ = -1;
    std::string name_;
    Display* display_ = nullptr;
    long long limit_ = 0;          // the address space LimitGrowth allows, in bytes
    long long limited_at_kb_ = 0;  // the address space in use then
    Pixmap taken_ = 0;             // LeaveRoom's
};

// A field of /proc/PID/status in kilobytes (VmSize, VmHWM, RssShmem ...),
// -1 where there is none.
long long StatusKilobytes(pid_t pid, const std::string& field);

// The program under test, started in `directory` with HOME there too.
class Program {
public:
    // With `stderr_path`, what the program writes on stderr goes there.
    Program(const XServer& server, const std::string& directory, const std::vector<std::string>& args = {},
            bool native_windows = false, const std::string& executable = PLANECURVE_PATH,
            const std::string& stderr_path = "");
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    // The exit status, or nothing if it did not end within the timeout
    // (-signal if it was killed by one).
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

struct Geometry {
    int x, y, width, height;
};

// A picture read back from a window.
struct Shot {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    raster::Color At(int x, int y) const { return raster::Color::FromPixel(pixels[std::size_t(y) * width + x]); }
    bool operator==(const Shot& o) const { return width == o.width && height == o.height && pixels == o.pixels; }
    void SavePpm(const std::string& path) const;
};

class Screen {
public:
    explicit Screen(Display* display) : display_(display) {}

    // The top-level window whose title is `title`, once it is mapped.
    Window WaitForWindow(const std::string& title, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The viewable top-level window of that title now, if there is one.
    std::optional<Window> FindWindow(const std::string& title);
    std::string Title(Window window);
    // The icons in the window's _NET_WM_ICON, as set when it maps: each
    // with its pixels as 0xAARRGGBB, rows from the top.
    struct Icon {
        int width, height;
        std::vector<std::uint32_t> argb;
    };
    std::vector<Icon> Icons(Window window);
    std::vector<std::pair<int, int>> IconSizes(Window window);
    // True once `window` is unmapped or gone.
    bool WaitUnmapped(Window window, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Position relative to the root window, and size.
    Geometry RootGeometry(Window window);
    // Direct children with their geometry relative to `window`; InputOutput
    // or InputOnly as asked.
    std::vector<std::pair<Window, Geometry>> Children(Window window, bool input_only);

    void Click(Window window, int x, int y);
    // Presses and releases `keysym`, holding `modifier` (a keysym such as
    // "Alt_L") when one is given.
    void Key(Window window, const std::string& keysym, const std::string& modifier = "");
    void Resize(Window window, int width, int height);
    void SendDelete(Window window);

    // The window's pixels as (red, green, blue), read through its colour map,
    // so any visual reads back exactly.
    Shot Capture(Window window);
    // The same for the part `part` of the window (which must lie within it).
    Shot Capture(Window window, const Geometry& part);
    // What `color` becomes on the screen's default visual.
    raster::Color Nearest(raster::Color color);
    // Polls until `done(shot)` holds; returns the last shot either way.
    Shot WaitFor(Window window, const std::function<bool(const Shot&)>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5));
    Shot WaitFor(Window window, const Geometry& part, const std::function<bool(const Shot&)>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5));
    void Sync();

private:
    Shot Capture(Window window, const std::optional<Geometry>& wanted);
    Shot WaitFor(const std::function<Shot()>& capture, const std::function<bool(const Shot&)>& done,
                 std::chrono::milliseconds timeout);

    Display* display_;
};

}  // namespace gui
