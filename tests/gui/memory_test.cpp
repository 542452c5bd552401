// Running out of memory as a user in a tight sandbox meets it: C++
// allocations failing inside each command and each repaint (the program
// built with an allocator that fails on request), and an X server short of
// memory. The program tells the user once, in a box that is painted, shows
// what it can, goes on, and never dies of a signal or with the toolkit's
// eight lines.

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "gui/gui_fixture.h"
#include "raster/shrink.h"
#include "ui/components.h"

namespace gui {
namespace {

// The error box is painted: its text and buttons are there, not a flat
// rectangle.
bool Painted(const Shot& box) {
    const auto dark = std::count_if(box.pixels.begin(), box.pixels.end(),
                                    [](std::uint32_t p) { return Dark(raster::Color::FromPixel(p)); });
    return dark > 200;
}

class ShortOfMemoryTest : public GuiTest {
protected:
    // The program whose C++ allocations fail on request (failing_new.cpp).
    Window StartFailing() {
        program_ = std::make_unique<Program>(*server_, directory_, std::vector<std::string>{}, false,
                                             PLANECURVE_FAILING_NEW_PATH, StderrPath());
        return screen_->WaitForWindow(kTitle);
    }
    // n > 0: the n-th allocation from now fails, once; n < 0: every one from
    // the |n|-th on; 0: none. Returns once the program says it is armed.
    void Arm(int n) {
        const long before = Bytes("failing-new.armed");
        sigval value{};
        value.sival_int = n;
        ASSERT_EQ(sigqueue(program_->Pid(), SIGUSR1, value), 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Bytes("failing-new.armed") == before) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the program did not take the arming";
            usleep(500);
        }
    }
    long Failures() const { return Bytes("failing-new.log"); }
    long Bytes(const std::string& name) const {
        std::error_code error;
        const auto size = std::filesystem::file_size(directory_ + "/" + name, error);
        return error ? 0 : static_cast<long>(size);
    }
    std::string StderrPath() const { return directory_ + "/stderr.txt"; }
    std::string Stderr() const {
        std::ifstream in(StderrPath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The box is up and painted; "Continue" (its default) closes it.
    void ContinueFromTheBox(const std::string& context) {
        const Window box = screen_->WaitForWindow("Error");
        EXPECT_TRUE(Painted(screen_->WaitFor(box, Painted))) << "the error box is not painted: " << context;
        screen_->Key(box, "Return");
        ASSERT_TRUE(screen_->WaitUnmapped(box)) << context;
    }
    // No box is up, nor on its way: a box is modal, and opens from the loop
    // once it is idle. Two commands that each change the picture, each
    // clicked once the one before is on screen, reach the form only while no
    // box is up; by the second, the loop has been idle since the first.
    // `showing`: the command whose picture is on screen.
    void ExpectNoBox(Window window, const Geometry& showing, const std::string& context) {
        const Window image = ImageArea(window).first;
        for (const Geometry* button : {&showing == &kPlotImp ? &kPlotExp : &kPlotImp, &showing}) {
            const Shot before = screen_->Capture(image);
            ClickCentre(*screen_, window, *button);
            const auto changed = [&](const Shot& s) { return !(s == before); };
            EXPECT_TRUE(changed(screen_->WaitFor(image, changed)))
                << "a box in the way of " << (button == &kPlotImp ? "Plot_Imp" : "Plot_Exp") << ": " << context;
        }
        EXPECT_FALSE(screen_->FindWindow("Error")) << "a second box: " << context;
    }

    bool FailOnce(Window window, const Geometry& button, int n);

    bool IsPlotImp(const Shot& shot) { return Check(shot, PlotImpPicture(shot), "plot-imp").empty(); }
    // The axes take the pen a command before left: black, red or blue.
    bool IsPlotExp(const Shot& shot) {
        for (const raster::Color axis : {raster::kBlack, raster::kRed, raster::kBlue})
            if (expected::Compare(PlotExpPicture(shot, axis), [&](int x, int y) { return shot.At(x, y); }).empty())
                return true;
        return false;
    }
};

// Fails the n-th allocation from now with a click on `button`: true if it
// came, and then one painted box was shown and, after "Continue", the same
// command drew its whole picture; false if the command drew it untouched.
bool ShortOfMemoryTest::FailOnce(Window window, const Geometry& button, int n) {
    const Window image = ImageArea(window).first;
    const bool plot_exp = &button == &kPlotExp;
    const auto drawn = [&](const Shot& shot) { return plot_exp ? IsPlotExp(shot) : IsPlotImp(shot); };
    const std::string context = std::string(plot_exp ? "Plot_Exp" : "Plot_Imp") + ", allocation " + std::to_string(n);
    const long before = Failures();
    Arm(n);
    ClickCentre(*screen_, window, button);
    const Shot shot = screen_->WaitFor(image, [&](const Shot& s) { return Failures() > before || drawn(s); });
    Arm(0);
    if (Failures() == before) {
        EXPECT_TRUE(drawn(shot)) << context;
        return false;
    }
    ContinueFromTheBox(context);
    ClickCentre(*screen_, window, button);
    EXPECT_TRUE(drawn(screen_->WaitFor(image, drawn))) << context;
    return true;
}

// The first command makes the picture, its memory and its text renderer:
// each of its allocations failed in a fresh program (a sample of them,
// spread ever wider), until the command meets none.
TEST_F(ShortOfMemoryTest, AllocationsOfTheFirstCommandFailingOnce) {
    int failed = 0;
    for (int n = 1, step = 1;; n += step, step += step / 2 + 1) {
        const Window window = StartFailing();
        if (!FailOnce(window, kPlotExp, n)) break;
        ++failed;
        ExpectNoBox(window, kPlotExp, "Plot_Exp, allocation " + std::to_string(n));
        EXPECT_EQ(Stderr(), "");
        program_.reset();
    }
    EXPECT_GT(failed, 3) << "the first command makes few allocations";
}

// Each allocation of a later "Plot_Imp" (the tracer's) failed in turn, then
// those of a later "Plot_Exp", if it makes any.
TEST_F(ShortOfMemoryTest, EachAllocationOfALaterCommandFailingOnce) {
    const Window window = StartFailing();
    ClickCentre(*screen_, window, kPlotExp);
    int failed = 0;
    for (int n = 1; FailOnce(window, kPlotImp, n); ++n) ++failed;
    EXPECT_GT(failed, 0) << "the tracer makes no allocation";
    for (int n = 1; FailOnce(window, kPlotExp, n); ++n) {
    }
    ExpectNoBox(window, kPlotExp, "after the later commands");
    EXPECT_EQ(Stderr(), "");
    screen_->SendDelete(window);
    EXPECT_EQ(program_->WaitForExit(), 0);
}

// With every allocation failing, each command gives its box and the program
// goes on; once memory is back, the next command draws.
TEST_F(ShortOfMemoryTest, EveryAllocationFailing) {
    const Window window = StartFailing();
    const Window image = ImageArea(window).first;
    Arm(-1);
    ClickCentre(*screen_, window, kPlotImp);
    ContinueFromTheBox("Plot_Imp");
    ClickCentre(*screen_, window, kPlotExp);
    ContinueFromTheBox("Plot_Exp");
    Arm(0);
    ClickCentre(*screen_, window, kPlotImp);
    EXPECT_TRUE(IsPlotImp(screen_->WaitFor(image, [&](const Shot& s) { return IsPlotImp(s); })));
    ExpectNoBox(window, kPlotImp, "once memory is back");
    EXPECT_EQ(Stderr(), "");
    screen_->SendDelete(window);
    EXPECT_EQ(program_->WaitForExit(), 0);
}

// A repaint that runs out of memory, on both display paths, once or for
// good: the window is made smaller than the picture, whose shrunk copy then
// cannot be made. The picture shows at its own size, clipped; one box,
// painted, says so; after "Continue" the whole area shows the shrunk picture
// as soon as memory allows, and the clipped one until then.
struct RepaintCase {
    const char* name;
    bool shared_memory;
    bool for_good;
};

void PrintTo(const RepaintCase& c, std::ostream* out) { *out << c.name; }

class RepaintFailureTest : public ShortOfMemoryTest, public ::testing::WithParamInterface<RepaintCase> {
protected:
    void SetUp() override { StartServer(1024, 768, 24, -1, GetParam().shared_memory); }
};

// Where `shot` differs from `expected`, written out for a look; "" if nowhere.
std::string Differences(const Shot& shot, const Shot& expected, const std::string& name) {
    if (shot == expected) return "";
    const std::string path = std::filesystem::temp_directory_path() / ("planecurve-" + name);
    shot.SavePpm(path + ".ppm");
    expected.SavePpm(path + "-expected.ppm");
    return "not " + name + " (written to " + path + ".ppm, beside what was expected)";
}

// `picture` shrunk to fit an area of `width` x `height` by the display rule,
// at the top left of the area's `background`.
Shot ShownIn(const Shot& picture, int width, int height, raster::Color background) {
    raster::Canvas canvas(picture.width, picture.height, raster::kWhite);
    std::copy(picture.pixels.begin(), picture.pixels.end(), canvas.Pixels());
    const ui::ShownSize shown = ui::ProportionalSize(picture.width, picture.height, width, height);
    Shot out{width, height, std::vector<std::uint32_t>(std::size_t(width) * height, background.ToPixel())};
    std::vector<std::uint32_t> row(shown.width);
    for (int y = 0; y < shown.height; ++y) {
        raster::ShrinkRow(canvas, shown.width, shown.height, y, row.data());
        std::copy(row.begin(), row.end(), out.pixels.begin() + std::ptrdiff_t(y) * width);
    }
    return out;
}

// `picture` at its own size in an area of `width` x `height`, clipped.
Shot ClippedIn(const Shot& picture, int width, int height, raster::Color background) {
    Shot out{width, height, std::vector<std::uint32_t>(std::size_t(width) * height, background.ToPixel())};
    for (int y = 0; y < std::min(height, picture.height); ++y)
        for (int x = 0; x < std::min(width, picture.width); ++x)
            out.pixels[std::size_t(y) * width + x] = picture.pixels[std::size_t(y) * picture.width + x];
    return out;
}

TEST_P(RepaintFailureTest, ShowsWhatItCanAndTellsOnce) {
    const Window window = StartFailing();
    const Window image = ImageArea(window).first;
    const raster::Color background = screen_->Capture(image).At(0, 0);
    ClickCentre(*screen_, window, kPlotImp);
    const Shot picture = screen_->WaitFor(image, [&](const Shot& s) { return IsPlotImp(s); });
    ASSERT_TRUE(IsPlotImp(picture));

    Arm(GetParam().for_good ? -1 : 1);
    screen_->Resize(window, 400, 600);  // narrower: the buttons stay on the window
    const int width = picture.width - 200, height = picture.height;
    ContinueFromTheBox("the smaller window");
    const Shot shrunk = ShownIn(picture, width, height, background);
    const Shot clipped = ClippedIn(picture, width, height, background);
    const Shot& after = GetParam().for_good ? clipped : shrunk;
    EXPECT_EQ(Differences(screen_->WaitFor(image, [&](const Shot& s) { return s == after; }), after,
                          GetParam().for_good ? "clipped" : "shrunk"),
              "");

    if (GetParam().for_good) {
        // Memory is back: the next repaint shows the picture shrunk, all of it.
        Arm(0);
        screen_->Resize(window, 420, 600);
        const Shot later = ShownIn(picture, width + 20, height, background);
        EXPECT_EQ(Differences(screen_->WaitFor(image, [&](const Shot& s) { return s == later; }), later, "shrunk"),
                  "");
    } else {
        Arm(0);
    }
    ExpectNoBox(window, kPlotImp, "after Continue");
    EXPECT_EQ(Stderr(), "");
    screen_->SendDelete(window);
    EXPECT_EQ(program_->WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RepaintFailureTest,
                         ::testing::Values(RepaintCase{"SharedMemoryOnce", true, false},
                                           RepaintCase{"SharedMemoryForGood", true, true},
                                           RepaintCase{"PixmapOnce", false, false},
                                           RepaintCase{"PixmapForGood", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// An X server that may grow by a quarter of the picture only, without
// shared memory (as over a network), so that the picture's copy in the
// server is refused: the program draws the picture straight into the
// window instead, all of it, and there is nothing to tell. Made smaller,
// the window shows the picture clipped, as its shrunk copy is refused, and
// one box says so. After it the program goes on, or, where the server
// refuses the toolkit's own requests too, ends with one line and status 1:
// never a signal, never the toolkit's text calling it a bug.
class XServerShortOfMemoryTest : public ShortOfMemoryTest {
protected:
    void SetUp() override { StartServer(6200, 800, 24, -1, false); }  // the window at (291, 117) all on it
};

// Rows [top, top + count) of `picture`.
expected::Picture Rows(const expected::Picture& picture, int top, int count) {
    expected::Picture rows{picture.width, count, {}};
    rows.pixels.assign(picture.pixels.begin() + std::ptrdiff_t(top) * picture.width,
                       picture.pixels.begin() + std::ptrdiff_t(top + count) * picture.width);
    return rows;
}

TEST_F(XServerShortOfMemoryTest, DrawsWithoutTheServersCopyAndEndsInOneLine) {
    program_ = std::make_unique<Program>(*server_, directory_, std::vector<std::string>{}, false, PLANECURVE_PATH,
                                         StderrPath());
    const Window window = screen_->WaitForWindow(kTitle);
    screen_->Resize(window, 5800, 600);  // a picture of 5796 x 501
    for (int i = 0; i < 500 && ImageArea(window).second.width != 5796; ++i) usleep(10000);
    const auto [image, area] = ImageArea(window);
    ASSERT_EQ(area.width, 5796);
    // Less than the picture's copy, more than the two bands read back below.
    server_->LimitGrowth(4LL * area.width * area.height / 4);

    // Reading the whole picture back would take the server as much memory
    // as the picture: two bands stand for it, the top (its border, the y
    // axis, a label) and the middle (the x axis, its labels, the circle's
    // sides).
    ClickCentre(*screen_, window, kPlotImp);
    const expected::Picture whole = PlotImpPicture(Shot{area.width, area.height, {}});
    Shot middle;
    for (const Geometry& band : {Geometry{0, 0, area.width, 20}, Geometry{0, area.height / 2 - 4, area.width, 20}}) {
        const expected::Picture rule = Rows(whole, band.y, band.height);
        const auto drawn = [&](const Shot& s) {
            return expected::Compare(rule, [&](int x, int y) { return s.At(x, y); }).empty();
        };
        middle = screen_->WaitFor(image, band, drawn);
        EXPECT_TRUE(drawn(middle)) << "the picture, rows from " << band.y;
    }
    // Nothing to tell: the box that comes next is the smaller window's alone.
    EXPECT_FALSE(screen_->FindWindow("Error")) << "a box for the picture drawn straight";

    screen_->Resize(window, 5000, 600);
    const Geometry band{0, area.height / 2 - 4, 4996, 20};
    const Shot clipped = ClippedIn(middle, band.width, band.height, raster::kWhite);  // the band is all picture
    const auto shown = [&](const Shot& s) { return s == clipped; };
    EXPECT_TRUE(shown(screen_->WaitFor(image, band, shown))) << "the picture clipped under the box";
    ContinueFromTheBox("the smaller window");
    // Which of the two: with the limit lifted, a program still running ends
    // with 0 when its window is closed.
    server_->Unlimit();
    screen_->SendDelete(window);
    const std::optional<int> status = program_->WaitForExit();
    ASSERT_TRUE(status == 0 || status == 1) << "ended with " << (status ? *status : -999);
    const std::string text = Stderr();
    if (status == 0) {
        EXPECT_EQ(text, "");
    } else {
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_NE(text.find("the X server refused a request: BadAlloc"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace gui
