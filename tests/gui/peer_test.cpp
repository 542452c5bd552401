// The toolkit side in this process, against a private Xvfb: the request
// trap (what it catches, what it forwards, nesting, other displays), a
// refused first upload, and the image view's signals when the view goes
// before its window.

// Xlib last: its macros (None, Bool, Expose) would break names declared
// after them.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fstream>
#include <memory>
#include <string>

#include "raster/canvas.h"
#include "ui/components.h"
#include "ui/image_gtk.h"
#include "ui/presenter_gtk.h"

#include <gdk/gdkx.h>

#include "gui/x_session.h"
#include "ui/x_request_trap.h"

namespace gui {
namespace {

// One server, and the toolkit on it, for the whole process: GTK is
// initialised once per process.
XServer* server = nullptr;

class Toolkit : public ::testing::Environment {
public:
    void SetUp() override {
        server = new XServer(2400, 1800);
        setenv("DISPLAY", server->Name().c_str(), 1);
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "the toolkit cannot open " << server->Name();
    }
    void TearDown() override { delete server; }
};
const auto* const kToolkit = ::testing::AddGlobalTestEnvironment(new Toolkit);

Display* ToolkitDisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

// A request the server refuses: freeing a pixmap that was never made.
void Refused(Display* display) { XFreePixmap(display, XAllocID(display)); }

// The handler errors are forwarded to, counting them while it is installed.
class Forwarded {
public:
    Forwarded() : previous_(XSetErrorHandler(Count)) { count_ = 0; }
    ~Forwarded() { XSetErrorHandler(previous_); }
    int Count() const { return count_; }

private:
    static int Count(Display*, XErrorEvent*) { return ++count_, 0; }
    static inline int count_ = 0;
    XErrorHandler previous_;
};

TEST(RequestTrap, CatchesTheRefusalOfItsOwnRequestsAlone) {
    Display* display = ToolkitDisplay();
    const Forwarded forwarded;
    {
        ui::RequestTrap trap(display);
        EXPECT_FALSE(trap.Refused());
        Refused(display);
        EXPECT_TRUE(trap.Refused());
    }
    EXPECT_EQ(forwarded.Count(), 0);
    // Before a trap began, and after it ended: the program's handler's.
    Refused(display);
    {
        ui::RequestTrap trap(display);
        EXPECT_FALSE(trap.Refused());
    }
    Refused(display);
    XSync(display, False);
    EXPECT_EQ(forwarded.Count(), 2);
}

// Each error goes to the innermost trap whose requests it concerns, and
// once every trap has ended, to the program's handler again.
TEST(RequestTrap, Nests) {
    Display* display = ToolkitDisplay();
    const Forwarded forwarded;
    {
        ui::RequestTrap outer(display);
        Refused(display);
        {
            ui::RequestTrap inner(display);
            EXPECT_FALSE(inner.Refused());  // the outer trap's request, answered now
            Refused(display);
            EXPECT_TRUE(inner.Refused());
        }
        EXPECT_TRUE(outer.Refused());
    }
    {
        ui::RequestTrap outer(display);
        { ui::RequestTrap inner(display); }
        EXPECT_FALSE(outer.Refused());
        Refused(display);  // after the inner trap ended: the outer's
        EXPECT_TRUE(outer.Refused());
    }
    EXPECT_EQ(forwarded.Count(), 0);
    Refused(display);
    XSync(display, False);
    EXPECT_EQ(forwarded.Count(), 1);
}

// A round trip only where one of our requests may still be unanswered: a
// sync is a request of its own (GetInputFocus), so the serials show it.
TEST(RequestTrap, EndsWithARoundTripOnlyWhereARequestIsUnanswered) {
    Display* display = ToolkitDisplay();
    XSync(display, False);
    const unsigned long before = NextRequest(display);
    { ui::RequestTrap idle(display); }
    EXPECT_EQ(NextRequest(display), before) << "a trap that made no request synced at its end";
    {
        ui::RequestTrap answered(display);
        XNoOp(display);
        EXPECT_FALSE(answered.Refused());
    }
    EXPECT_EQ(NextRequest(display), before + 2) << "the no-op and the one sync of Refused(), and nothing at the end";
    {
        ui::RequestTrap unanswered(display);
        XNoOp(display);
    }
    EXPECT_EQ(NextRequest(display), before + 4) << "a trap whose request was unanswered ended without a sync";
}

// An error of another connection is not the trap's, whatever its serial:
// the other connection has made more requests than the trapped one.
TEST(RequestTrap, LeavesOtherDisplaysErrorsAlone) {
    Display* display = ToolkitDisplay();
    Display* other = XOpenDisplay(server->Name().c_str());
    ASSERT_NE(other, nullptr);
    while (NextRequest(other) < NextRequest(display) + 100) XNoOp(other);
    const Forwarded forwarded;
    {
        ui::RequestTrap trap(display);
        Refused(other);
        XSync(other, False);
        EXPECT_FALSE(trap.Refused());
    }
    EXPECT_EQ(forwarded.Count(), 1);
    XCloseDisplay(other);
}

// SysV shared memory segments attached to this process: the toolkit's
// scratch images for RGB drawing are, once made, and so is a picture's
// shared memory.
int SharedSegmentsAttached() {
    std::ifstream maps("/proc/self/maps");
    int segments = 0;
    for (std::string line; std::getline(maps, line);) segments += line.find("/SYSV") != std::string::npos;
    return segments;
}

// The first upload of the process refused: the toolkit's first RGB drawing
// sets up its shared images under its own trap afterwards, not while our
// refusal is still on its way (which it would take for a failed attach, and
// give up shared memory for the session). Runs alone in its process
// (tests/CMakeLists.txt): it must make the first RGB drawing.
TEST(FirstUpload, RefusedLeavesSharedMemoryInUse) {
    constexpr int kWidth = 2000, kHeight = 1500;  // 12 MB a pixmap
    ASSERT_EQ(SharedSegmentsAttached(), 0)
        << "not the process's first RGB drawing: shared memory is attached already (a test before it in its "
           "process?), so the toolkit's shared images would not be set up after the refusal";
    GdkWindowAttr attributes{};
    attributes.width = kWidth;
    attributes.height = kHeight;
    attributes.wclass = GDK_INPUT_OUTPUT;
    attributes.window_type = GDK_WINDOW_TOPLEVEL;
    GdkWindow* window = gdk_window_new(nullptr, &attributes, 0);
    GdkVisual* visual = gdk_drawable_get_visual(window);
    ui::PicturePresenter presenter;
    const auto memory = presenter.MakePixelMemory(visual, kWidth, kHeight);
    ASSERT_NE(memory, nullptr) << "no shared image at the start: this server offers no MIT-SHM to keep";
    const raster::Canvas picture(kWidth, kHeight, raster::kWhite);  // on the heap: shown through a pixmap
    GdkGC* gc = gdk_gc_new(window);
    // The toolkit's RGB state for the colour map, without its shared images,
    // as the program's widgets leave it (their styles' colours made it).
    GdkColor grey{0, 0x8000, 0x8000, 0x8000};
    gdk_rgb_find_color(gdk_drawable_get_colormap(window), &grey);

    // Room for the toolkit's shared images (a few of 64 KB), not for the
    // pixmap, once the server has taken every request so far.
    gdk_display_sync(gdk_display_get_default());
    server->LimitGrowth(4 << 20);
    ASSERT_TRUE(server->Holds({{256, 256}})) << "the limited server makes no small pixmap";
    ASSERT_FALSE(server->Holds({{kWidth, kHeight}})) << "the limited server still makes the picture's pixmap";
    const GdkRectangle all{0, 0, kWidth, kHeight};
    GdkRegion* region = gdk_region_rectangle(&all);
    presenter.Present(window, gc, picture, region);
    server->Unlimit();

    auto image = glib::TakeGObject(gdk_image_new(GDK_IMAGE_SHARED, visual, 64, 64));
    EXPECT_NE(image, nullptr) << "shared memory given up after the refused upload";
    gdk_region_destroy(region);
    g_object_unref(gc);
    gdk_window_destroy(window);
}

// The view unhooks its signals as it goes: a window destroyed after it
// (unrealizing the area) signals nothing to it. Under the sanitizers a
// signal that reached the dead view is an error.
TEST(ImageView, MayGoBeforeItsWindow) {
    const ui::ComponentDesign design{ui::ComponentKind::Image, "Image1", nullptr, {0, 0, 100, 80}, "", -1,
                                     ui::Anchoring::TopLeft};
    ui::Image image(design, nullptr);
    auto view = std::make_unique<ui::ImageView>(image);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(window), view->Widget());
    gtk_widget_show_all(window);
    while (gtk_events_pending()) gtk_main_iteration();
    GtkWidget* area = view->Widget();
    void* const gone = view.get();
    view.reset();
    EXPECT_EQ(image.Peer(), nullptr);
    // Seen in every build, not only where the sanitizers catch the call.
    EXPECT_EQ(g_signal_handler_find(area, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, gone), 0u)
        << "a signal of the area is still connected to the view gone before it";
    gtk_widget_destroy(window);
    while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace
}  // namespace gui
