/*
 * Starts a private Xvfb and a program as child processes, then drives and watches that program
 * through the test's own X connection. XServer must come first: it learns the display name from
 * the server and opens the connection, and Program hands that name to its child in DISPLAY. Screen
 * sends input and reads windows, properties and pixels over its connection. Requests that change
 * something end in XSync, which shows that the server has taken them, not that the program has
 * reacted; for that, the waits poll through WaitUntil until a condition holds or time runs out.
 */
#include "gui/x_session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>

#include "ui/x_request_trap.h"

namespace gui {

namespace {

using Clock = std::chrono::steady_clock;

// The gap between two polls of WaitUntil: short enough to add little delay to a test, long enough
// not to keep a processor busy.
void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

// Stretches the timeouts of WaitUntil on slow machines. The variable is read once, at the first
// call, so setting it later has no effect. Text that is no number gives 0 from atof and, like a
// negative value, counts as 1.
double TimeScale() {
    static const double scale = [] {
        const char* text = std::getenv("PLANECURVE_TEST_TIME_SCALE");
        const double value = text ? std::atof(text) : 1.0;
        return value > 0 ? value : 1.0;
    }();
    return scale;
}

// The pointers lead into the strings of `args`, so `args` must outlive the result and stay
// unchanged until exec has run. The null at the end is what exec takes as the end of the list.
std::vector<char*> Argv(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// Windows can go away while a test looks at them; report, do not exit.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

// The condition is tested before the clock, so it runs at least once even with a timeout of zero.
// A scale of 2.5 turns 30 s into 75 s; the product is fractional, hence the cast back to the
// clock's own unit. A call of `done` that blocks is not cut short.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout * TimeScale());
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        Pause();
    }
    return true;
}

// Reads one "Name:   1234 kB" line of /proc/PID/status. The colon is part of the match, so a field
// whose name merely begins the same is passed over; atoll skips the blanks and stops at the unit.
// The result is -1 when the process is gone or has no such field.
long long StatusKilobytes(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::atoll(line.c_str() + field.size() + 1);
    }
    return -1;
}

// Forks and execs Xvfb, which picks a free display number itself and writes it to descriptor 3,
// the child's end of a pipe. The constructor returns only once that number has come and a
// connection to the display is open; otherwise it throws.
XServer::XServer(int screen_width, int screen_height, int depth, int visual_class, bool shared_memory) {
    const std::string screen =
        std::to_string(screen_width) + "x" + std::to_string(screen_height) + "x" + std::to_string(depth);
    const std::string class_option = std::to_string(visual_class);
    // Xlib keeps one error handler for the whole process, and its default one exits. It is
    // replaced before any connection is opened.
    XSetErrorHandler(IgnoreXError);
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a crashed test
        // The order matters when the pipe's read end is itself descriptor 3: dup2 then replaces it
        // with the write end, and closing fds[0] afterwards would close the very descriptor Xvfb
        // is to write to.
        dup2(fds[1], 3);
        if (fds[0] != 3) close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<std::string> args{"Xvfb", "-screen", "0", screen, "-nolisten", "tcp"};
        args.insert(args.end(), {"-noreset", "-displayfd", "3"});
        // A negative class leaves the choice of the root window's visual to the server.
        if (visual_class >= 0) args.insert(args.end(), {"-cc", class_option});
        if (!shared_memory) args.insert(args.end(), {"-extension", "MIT-SHM"});
        // Blocks of 128 KiB and more (pixmaps, large replies) mapped apart
        // and returned when freed, at a threshold that stays where it is:
        // otherwise freed pixmaps stay in the heap, where LimitGrowth does
        // not see them, and a later one of that size takes their place.
        setenv("GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=131072", 1);
        execvp("Xvfb", Argv(args).data());
        _exit(127);
    }
    // The parent must give up its copy of the write end: only then does read report the end of the
    // pipe, and so end the loop below early, when Xvfb exits without writing a number.
    close(fds[1]);
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // The number may come in pieces and is complete only with its newline. Polling in steps of 100
    // ms lets the loop look at the deadline while nothing arrives.
    while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
        if (poll(&pfd, 1, 100) > 0) {
            char buffer[16];
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            number.append(buffer, static_cast<std::size_t>(n));
        }
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) throw std::runtime_error("Xvfb did not start");
    // "7\n" becomes the display name ":7".
    name_ = number.substr(0, number.find('\n'));
    name_.insert(name_.begin(), ':');
    display_ = XOpenDisplay(name_.c_str());
    if (!display_) throw std::runtime_error("cannot connect to " + name_);
}

// Caps the server's address space at its present size plus `bytes`, so that large allocations
// beyond that fail. With VmSize at 200,000 kB and 1,048,576 bytes of growth, the limit is
// 204,800,000 + 1,048,576 = 205,848,576 bytes. Later growth of any kind counts against it, not
// pixmaps alone.
void XServer::LimitGrowth(long long bytes) {
    const long long kilobytes = StatusKilobytes(pid_, "VmSize");
    if (kilobytes < 0) throw std::runtime_error("no VmSize for the X server");
    // The soft limit only: the test may lift it again without privileges.
    limit_ = kilobytes * 1024 + bytes;
    limited_at_kb_ = kilobytes;
    const rlimit limit{rlim_t(limit_), RLIM_INFINITY};
    if (prlimit(pid_, RLIMIT_AS, &limit, nullptr) != 0) throw std::runtime_error("cannot limit the X server");
}

// Lifts the limit in the kernel only: limit_ keeps its last value, which Room still reports and
// LeaveRoom still computes with.
void XServer::Unlimit() {
    const rlimit limit{RLIM_INFINITY, RLIM_INFINITY};
    if (prlimit(pid_, RLIMIT_AS, &limit, nullptr) != 0) throw std::runtime_error("cannot lift the X server's limit");
}

// Tells whether the server can hold pixmaps of all these sizes at the same time: none is freed
// before the last has been asked for. They are freed again either way, so the question leaves
// nothing behind.
bool XServer::Holds(const std::vector<std::pair<int, int>>& sizes) {
    ui::RequestTrap trap(display_);
    std::vector<Pixmap> made;
    for (const auto& [width, height] : sizes) {
        made.push_back(XCreatePixmap(display_, DefaultRootWindow(display_), static_cast<unsigned>(width),
                                     static_cast<unsigned>(height), static_cast<unsigned>(DefaultDepth(display_, 0))));
    }
    // Asked before the frees, so that the answer speaks of the creations alone.
    const bool refused = trap.Refused();
    // Freeing a pixmap the server never made is refused too: still trapped.
    for (const Pixmap pixmap : made) XFreePixmap(display_, pixmap);
    trap.Refused();
    return !refused;
}

// Text for a failure message. The size now is read afresh at each call and shows as -1 kB once the
// server is gone.
std::string XServer::Room() const {
    return "(the server's address space: " + std::to_string(limited_at_kb_) + " kB when limited, " +
           std::to_string(StatusKilobytes(pid_, "VmSize")) + " kB now, the limit " + std::to_string(limit_ / 1024) +
           " kB)";
}

// Fills the space below the limit with one pixmap until about `bytes` are left; LimitGrowth must
// have set limit_ before. With 64 MiB free and 16 MiB to leave, 48 MiB / 16 KiB gives 3,072 rows.
// The division rounds down, so the filler never takes part of the room asked for.
void XServer::LeaveRoom(long long bytes) {
    // The filler of an earlier call goes first; otherwise it would count as used and the new one
    // would be too small.
    Release();
    const long long used = StatusKilobytes(pid_, "VmSize") * 1024;
    constexpr int kWidth = 4096;  // 16 KiB rows at depth 24
    const long long rows = (limit_ - used - bytes) / (4 * kWidth);
    // No more than `bytes` is free already, or less than a row above it: there is nothing to take,
    // and taken_ stays 0.
    if (rows <= 0) return;
    taken_ = XCreatePixmap(display_, DefaultRootWindow(display_), kWidth, static_cast<unsigned>(rows),
                           static_cast<unsigned>(DefaultDepth(display_, 0)));
    // The space is taken only when the server has carried out the request, so the caller must not
    // go on before that.
    XSync(display_, False);
}

// May be called with nothing taken: taken_ is 0 then, and is set back to 0 here so that no pixmap
// is freed twice.
void XServer::Release() {
    if (taken_) XFreePixmap(display_, taken_);
    taken_ = 0;
    XSync(display_, False);
}

// The connection is closed while the server still runs, because Xlib by default ends the calling
// process when it finds a connection broken. Anything else that uses this connection must be
// finished with it before. The cleared members leave the destructor nothing to do.
void XServer::Kill() {
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

// SIGTERM, unlike the SIGKILL of Kill, lets Xvfb remove its lock file and socket. Waiting for it
// leaves no zombie behind.
XServer::~XServer() {
    if (display_) XCloseDisplay(display_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

// Returns right after the fork, without waiting for a window. Failures in the child show only as
// its exit status: 126 when the directory or the stderr file cannot be set up, 127 when the
// program cannot be run.
Program::Program(const XServer& server, const std::string& directory, const std::vector<std::string>& extra,
                 bool native_windows, const std::string& executable, const std::string& stderr_path) {
    // PLANECURVE_BINARY runs the same tests against an installed program.
    const char* installed = std::getenv("PLANECURVE_BINARY");
    // The installed program stands in only for the default executable; a test that names another
    // one still gets that.
    std::vector<std::string> args{installed && executable == PLANECURVE_PATH ? installed : executable};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (chdir(directory.c_str()) != 0) _exit(126);
        if (!stderr_path.empty()) {
            const int file = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (file < 0 || dup2(file, 2) < 0) _exit(126);
        }
        // A --display option must win on its own: DISPLAY then points nowhere.
        const bool display_option = !extra.empty() && extra.front().rfind("--display=", 0) == 0;
        // Only the first extra argument is looked at, so a --display option further back leaves
        // DISPLAY set to the server.
        setenv("DISPLAY", display_option ? ":9999" : server.Name().c_str(), 1);
        setenv("HOME", directory.c_str(), 1);
        if (native_windows) setenv("GDK_NATIVE_WINDOWS", "1", 1);
        // Without these variables their defaults lie below HOME, so settings, data and caches land
        // in the test's directory and not in the user's.
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CACHE_HOME");
        auto argv = Argv(args);
        execv(argv[0], argv.data());
        _exit(127);
    }
}

Program::~Program() {
    // Once reaped, the number may belong to another process, which must not be killed.
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// Gives the exit status, or the negated signal number when a signal ended the program: -11 for
// SIGSEGV on Linux. Nothing is returned on timeout, and the program runs on. A second call after a
// success finds no child to wait for and so also runs to its timeout.
std::optional<int> Program::WaitForExit(std::chrono::milliseconds timeout) {
    int status = 0;
    if (!WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeout)) return std::nullopt;
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

void Shot::SavePpm(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (std::uint32_t p : pixels) {
        // Each cast keeps the low eight bits: 0x00FF8000 gives the bytes 255, 128, 0.
        const char rgb[3] = {char(p >> 16), char(p >> 8), char(p)};
        out.write(rgb, 3);
    }
}

std::string Screen::Title(Window window) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(display_, window, &name) && name) title = name;
    if (name) XFree(name);
    return title;
}

// Returns the icons in the property's order, or none when it is absent or not made of 32-bit
// items.
std::vector<Screen::Icon> Screen::Icons(Window window) {
    const Atom icon = XInternAtom(display_, "_NET_WM_ICON", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Icon> icons;
    if (XGetWindowProperty(display_, window, icon, 0, 1 << 24, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
        // Width, height, then width x height pixels, for each icon; 32-bit
        // items come as longs.
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        // A 48 x 48 icon takes 2 + 2,304 items, so the next one starts 2,306 further on. The test
        // against `count` keeps the copy inside the data when the sizes promise more pixels than
        // came.
        for (unsigned long i = 0; i + 2 <= count;) {
            const unsigned long width = items[i], height = items[i + 1], end = i + 2 + width * height;
            Icon found{static_cast<int>(width), static_cast<int>(height), {}};
            for (unsigned long k = i + 2; k < end && k < count; ++k) found.argb.push_back(std::uint32_t(items[k]));
            icons.push_back(std::move(found));
            i = end;
        }
    }
    if (data) XFree(data);
    return icons;
}

std::vector<std::pair<int, int>> Screen::IconSizes(Window window) {
    std::vector<std::pair<int, int>> sizes;
    for (const Icon& icon : Icons(window)) sizes.emplace_back(icon.width, icon.height);
    return sizes;
}

// Searches the direct children of the root window, which is where a program's top-level windows
// stay when no window manager puts frames around them. Only viewable ones count, and the lowest in
// the stacking order wins among equal titles.
std::optional<Window> Screen::FindWindow(const std::string& title) {
    Window root_return, parent;
    Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children, &count);
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable &&
            Title(children[i]) == title)
            found = children[i];
    }
    if (children) XFree(children);
    return found;
}

Window Screen::WaitForWindow(const std::string& title, std::chrono::milliseconds timeout) {
    std::optional<Window> found;
    if (gui::WaitUntil([&] { return (found = FindWindow(title)).has_value(); }, timeout)) return *found;
    throw std::runtime_error("no window \"" + title + "\" appeared");
}

bool Screen::WaitUnmapped(Window window, std::chrono::milliseconds timeout) {
    return WaitUntil(
        [&] {
            // A window that has been destroyed counts as unmapped too: its attributes can no
            // longer be read.
            XWindowAttributes attributes;
            return !XGetWindowAttributes(display_, window, &attributes) || attributes.map_state != IsViewable;
        },
        timeout);
}

// The attributes give a position relative to the parent, so the window's origin is translated to
// the root instead.
Geometry Screen::RootGeometry(Window window) {
    XWindowAttributes attributes;
    XGetWindowAttributes(display_, window, &attributes);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

// Lists the viewable direct children from the bottom of the stack to the top, either those that
// only take input or those that can be drawn on, never both. Positions are relative to `window`.
std::vector<std::pair<Window, Geometry>> Screen::Children(Window window, bool input_only) {
    Window root_return, parent;
    Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(display_, window, &root_return, &parent, &children, &count);
    std::vector<std::pair<Window, Geometry>> found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display_, children[i], &a) || a.map_state != IsViewable) continue;
        if ((a.c_class == InputOnly) == input_only) found.push_back({children[i], {a.x, a.y, a.width, a.height}});
    }
    if (children) XFree(children);
    return found;
}

// The pointer really moves and presses at that place on the screen, so whatever window lies on top
// there gets the click.
void Screen::Click(Window window, int x, int y) {
    const Geometry at = RootGeometry(window);
    XTestFakeMotionEvent(display_, DefaultScreen(display_), at.x + x, at.y + y, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
}

void Screen::Key(Window window, const std::string& keysym, const std::string& modifier) {
    // Without a window manager, keys go to the window that holds the focus.
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(display_, &focused, &revert);
    if (focused != window) {
        XSetInputFocus(display_, window, RevertToParent, CurrentTime);
        XSync(display_, False);
    }
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysym.c_str()));
    const KeyCode held = modifier.empty() ? 0 : XKeysymToKeycode(display_, XStringToKeysym(modifier.c_str()));
    // The modifier goes down before the key and up after it, so that both of the key's events
    // carry it.
    if (held) XTestFakeKeyEvent(display_, held, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    if (held) XTestFakeKeyEvent(display_, held, False, CurrentTime);
    XSync(display_, False);
}

void Screen::Resize(Window window, int width, int height) {
    XResizeWindow(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display_, False);
}

// Sends the message a window manager sends when the user closes a window. With an empty event mask
// it goes to the client that created the window.
void Screen::SendDelete(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

Shot Screen::Capture(Window window) { return Capture(window, std::nullopt); }

Shot Screen::Capture(Window window, const Geometry& part) { return Capture(window, std::optional<Geometry>(part)); }

// The whole window when `wanted` is empty; one request for its attributes.
Shot Screen::Capture(Window window, const std::optional<Geometry>& wanted) {
    XWindowAttributes a;
    XGetWindowAttributes(display_, window, &a);
    const Geometry part = wanted.value_or(Geometry{0, 0, a.width, a.height});
    XImage* image = XGetImage(display_, window, part.x, part.y, static_cast<unsigned>(part.width),
                              static_cast<unsigned>(part.height), AllPlanes, ZPixmap);
    if (!image) return {};  // not viewable, or not all on the screen
    a.width = part.width;
    a.height = part.height;
    Shot shot{a.width, a.height, {}};
    shot.pixels.resize(std::size_t(a.width) * a.height);
    // The usual screen keeps pixels as 0x00RRGGBB words in this machine's
    // order: read straight, with no colour map to ask.
    const bool native_order = (image->byte_order == LSBFirst) == (std::endian::native == std::endian::little);
    // The mask drops the top byte, which carries no colour. Rows are found by bytes_per_line,
    // since the server may pad them beyond the width.
    if (a.visual->c_class == TrueColor && image->bits_per_pixel == 32 && image->red_mask == 0xff0000 &&
        image->green_mask == 0xff00 && image->blue_mask == 0xff && native_order) {
        for (int y = 0; y < a.height; ++y) {
            const auto* row =
                reinterpret_cast<const std::uint32_t*>(image->data + std::ptrdiff_t(y) * image->bytes_per_line);
            std::uint32_t* out = shot.pixels.data() + std::size_t(y) * a.width;
            for (int x = 0; x < a.width; ++x) out[x] = row[x] & 0xffffff;
        }
        XDestroyImage(image);
        return shot;
    }
    // XQueryColor waits for a reply, so each distinct pixel value is asked for just once a shot.
    std::map<unsigned long, std::uint32_t> colours;  // pixel value -> 0x00RRGGBB
    unsigned long last_pixel = 0;  // runs of one value are common
    std::uint32_t last_colour = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // The first pixel must not take this way: its value may be 0, like the initial
            // last_pixel, while last_colour has not been looked up yet.
            if (pixel == last_pixel && x + y > 0) {
                shot.pixels[std::size_t(y) * a.width + x] = last_colour;
                continue;
            }
            auto known = colours.find(pixel);
            if (known == colours.end()) {
                XColor colour{};
                colour.pixel = pixel;
                XQueryColor(display_, a.colormap, &colour);
                known = colours.emplace(pixel, raster::Color{static_cast<std::uint8_t>(colour.red >> 8),
                                                             static_cast<std::uint8_t>(colour.green >> 8),
                                                             static_cast<std::uint8_t>(colour.blue >> 8)}
                                                   .ToPixel())
                            .first;
            }
            shot.pixels[std::size_t(y) * a.width + x] = last_colour = known->second;
            last_pixel = pixel;
        }
    }
    XDestroyImage(image);
    return shot;
}

// The colour the screen really shows for `color`, for comparing shots at low depths. X channels
// have 16 bits: times 257, 255 becomes 65,535 and 128 becomes 32,896, and the shift by 8 brings
// both back.
raster::Color Screen::Nearest(raster::Color color) {
    XColor colour{};
    colour.red = static_cast<unsigned short>(color.red * 257);
    colour.green = static_cast<unsigned short>(color.green * 257);
    colour.blue = static_cast<unsigned short>(color.blue * 257);
    XAllocColor(display_, DefaultColormap(display_, DefaultScreen(display_)), &colour);
    return {static_cast<std::uint8_t>(colour.red >> 8), static_cast<std::uint8_t>(colour.green >> 8),
            static_cast<std::uint8_t>(colour.blue >> 8)};
}

// The whole window's size is read again for each shot: it may be changing.
Shot Screen::WaitFor(Window window, const std::function<bool(const Shot&)>& done,
                     std::chrono::milliseconds timeout) {
    return WaitFor([&] { return Capture(window); }, done, timeout);
}

Shot Screen::WaitFor(Window window, const Geometry& part, const std::function<bool(const Shot&)>& done,
                     std::chrono::milliseconds timeout) {
    return WaitFor([&] { return Capture(window, part); }, done, timeout);
}

// Returns the last shot taken even when `done` never accepted it, so the caller must test the
// result again to tell success from a timeout.
Shot Screen::WaitFor(const std::function<Shot()>& capture, const std::function<bool(const Shot&)>& done,
                     std::chrono::milliseconds timeout) {
    Shot shot;
    WaitUntil([&] { return done(shot = capture()); }, timeout);
    return shot;
}

void Screen::Sync() { XSync(display_, False); }

}  // namespace gui
