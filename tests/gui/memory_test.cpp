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
    Window StartFailing() { return StartWithStderr(PLANECURVE_FAILING_NEW_PATH); }
    // The program (or `executable`), its standard error kept for Stderr().
    Window StartWithStderr(const std::string& executable = PLANECURVE_PATH) {
        program_ = std::make_unique<Program>(*server_, directory_, std::vector<std::string>{}, false, executable,
                                             StderrPath());
        return screen_->WaitForWindow(kTitle);
    }
    // n > 0: the n-th allocation from now fails, once; n < 0: every one from
    // the |n|-th on; 0: none. Returns once the program says it is armed.
    void Arm(int n) {
        const long before = Bytes("failing-new.armed");
        sigval value{};
        value.sival_int = n;
        ASSERT_EQ(sigqueue(program_->Pid(), SIGUSR1, value), 0);
        ASSERT_TRUE(WaitUntil([&] { return Bytes("failing-new.armed") != before; }, std::chrono::seconds(10)))
            << "the program did not take the arming";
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
    // once it is idle. Commands that each change the picture, each clicked
    // once the one before is on screen, reach the form only while no box is
    // up: by the second, the loop has been idle since the first, and the
    // third shows that the second's own repaint raised none. `showing`: the
    // command whose picture is on screen.
    void ExpectNoBox(Window window, const Geometry& showing, const std::string& context) {
        const Window image = ImageArea(window).first;
        const Geometry* other = &showing == &kPlotImp ? &kPlotExp : &kPlotImp;
        for (const Geometry* button : {other, &showing, other}) {
            const Shot before = screen_->Capture(image);
            ClickCentre(*screen_, window, *button);
            const auto changed = [&](const Shot& s) { return !(s == before); };
            EXPECT_TRUE(changed(screen_->WaitFor(image, changed)))
                << "a box in the way of " << (button == &kPlotImp ? "Plot_Imp" : "Plot_Exp") << ": " << context;
        }
        EXPECT_FALSE(screen_->FindWindow("Error")) << "a second box: " << context;
    }

    // The program went on as if nothing had happened: no box (ExpectNoBox),
    // nothing on stderr, and the window manager's close ends it with 0.
    void ExpectGoesOnAndEndsCleanly(Window window, const Geometry& showing, const std::string& context) {
        ExpectNoBox(window, showing, context);
        EXPECT_EQ(Stderr(), "") << context;
        screen_->SendDelete(window);
        EXPECT_EQ(program_->WaitForExit(), 0) << context;
    }

    bool FailOnce(Window window, const Geometry& button, int n);

    bool IsPlotImp(const Shot& shot) { return expected::Compare(PlotImpPicture(shot), shot.pixels).empty(); }
    // The axes take the pen a command before left: black, red or blue.
    bool IsPlotExp(const Shot& shot) {
        for (const raster::Color axis : {raster::kBlack, raster::kRed, raster::kBlue})
            if (expected::Compare(PlotExpPicture(shot, axis), shot.pixels).empty()) return true;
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
    ExpectGoesOnAndEndsCleanly(window, kPlotExp, "after the later commands");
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
    ExpectGoesOnAndEndsCleanly(window, kPlotImp, "once memory is back");
}

// A repaint the X server cannot make room for, on both display paths: the
// window is widened from its design size while the server may grow by too
// little for the area's shrunk copy beside what the toolkit paints the area
// through (a pixmap of the exposed extent). The picture shows at its own
// size, clipped; one box, painted, says so, however often the copy is
// refused; once the server has room, the whole area shows the shrunk
// picture.
class RepaintFailureTest : public ShortOfMemoryTest, public ::testing::WithParamInterface<DisplayPath> {
protected:
    // Room for a 5000 x 600 window at (291, 117): a wide picture, which
    // leaves the buttons below it.
    void SetUp() override { StartServer(5400, 800, 24, -1, GetParam().shared_memory); }
};

// Where `shot` differs from `expected`, written out for a look; "" if nowhere.
std::string Differences(const Shot& shot, const Shot& expected, const std::string& name) {
    if (shot == expected) return "";
    const std::string path = std::filesystem::temp_directory_path() / ("planecurve-" + name);
    shot.SavePpm(path + ".ppm");
    expected.SavePpm(path + "-expected.ppm");
    return "not " + name + " (written to " + path + ".ppm, beside what was expected)";
}

// `picture` at its own size in an area of `width` x `height`, clipped.
Shot ClippedIn(const Shot& picture, int width, int height, raster::Color background) {
    Shot out{width, height, std::vector<std::uint32_t>(std::size_t(width) * height, background.ToPixel())};
    for (int y = 0; y < std::min(height, picture.height); ++y)
        for (int x = 0; x < std::min(width, picture.width); ++x)
            out.pixels[std::size_t(y) * width + x] = picture.pixels[std::size_t(y) * picture.width + x];
    return out;
}

// The pixels a picture's rules give.
Shot Pixels(const expected::Picture& picture) {
    Shot shot{picture.width, picture.height, std::vector<std::uint32_t>(picture.pixels.size())};
    std::transform(picture.pixels.begin(), picture.pixels.end(), shot.pixels.begin(),
                   [](const expected::PixelRule& rule) { return rule.color.ToPixel(); });
    return shot;
}

// Rows [top, top + count) of `picture`.
Shot Rows(const Shot& picture, int top, int count) {
    Shot rows{picture.width, count, {}};
    rows.pixels.assign(picture.pixels.begin() + std::ptrdiff_t(top) * picture.width,
                       picture.pixels.begin() + std::ptrdiff_t(top + count) * picture.width);
    return rows;
}

// Waits until `image` shows `expected`, read back a quarter of a MiB at a
// time: the server holds what it sends until it is read, and a server short
// of memory has no room for the whole picture. "" once it does.
std::string WaitInBands(Screen& screen, Window image, const Shot& expected, const std::string& name) {
    const int rows = std::max(1, (256 << 10) / (4 * expected.width));
    for (int top = 0; top < expected.height; top += rows) {
        const int count = std::min(rows, expected.height - top);
        const Shot band = Rows(expected, top, count);
        const Shot shot =
            screen.WaitFor(image, {0, top, expected.width, count}, [&](const Shot& s) { return s == band; });
        if (std::string differences = Differences(shot, band, name + "-from-row-" + std::to_string(top));
            !differences.empty())
            return differences;
    }
    return "";
}

// Every read-back here goes a band at a time (WaitInBands), before the limit
// too: a whole one would have the server hold the picture's size in replies.
TEST_P(RepaintFailureTest, ShowsWhatItCanAndTellsOnce) {
    const Window window = StartWithStderr();
    const Window image = ImageArea(window).first;
    const raster::Color background = screen_->Capture(image, {0, 0, 1, 1}).At(0, 0);
    const Geometry area = ResizeTo(*screen_, window, 5000, 600);
    ASSERT_EQ(area.width, 4996);
    ClickCentre(*screen_, window, kPlotImp);
    const Shot picture = Pixels(PlotImpPicture(Shot{area.width, area.height, {}}));
    ASSERT_EQ(WaitInBands(*screen_, image, picture, "plot-imp"), "");
    const Geometry design = ResizeTo(*screen_, window, 600, 600);
    ASSERT_EQ(WaitInBands(*screen_, image, ShownIn(picture, design.width, design.height, background), "shrunk"), "");

    // Widened to 4800, the toolkit paints the window through a pixmap of
    // 11.5 MB, then the area through one of 9.6 MB, beside which the copy
    // shrunk to 4796 x 480 takes 9.2 MB, then the strip the widening
    // uncovered through one of 8.4 MB: 14 MiB (14.7 MB) holds the first,
    // and neither copy.
    server_->LimitGrowth(14 << 20);
    ASSERT_TRUE(server_->Holds({{4800, 600}}))
        << "this server, limited to 14 MiB more, does not hold the toolkit's pixmap for the widened window "
           "(4800 x 600): its allocator, or the limit's accounting, is not the one the limit was measured on "
        << server_->Room();
    ASSERT_FALSE(server_->Holds({{4796, 501}, {4796, 480}}))
        << "this server, limited to 14 MiB more, holds the toolkit's pixmap for the area (4796 x 501) and the "
           "program's shrunk copy (4796 x 480) together: nothing would be refused "
        << server_->Room();
    const Geometry wide = ResizeTo(*screen_, window, 4800, 600);
    const Window box = screen_->WaitForWindow("Error");
    const Shot clipped = ClippedIn(picture, wide.width, wide.height, background);
    const int top_rows = screen_->RootGeometry(box).y - screen_->RootGeometry(image).y;
    ASSERT_GT(top_rows, 20) << "the box hides the area's top";
    EXPECT_EQ(WaitInBands(*screen_, image, Rows(clipped, 0, top_rows), "clipped"), "");
    // Another client takes all but 4 MiB, and the picture's copy is refused
    // again where the box was: the area shows the clipped picture, all of
    // it, and no second box comes. Given back, the next repaint shows the
    // picture shrunk.
    server_->LeaveRoom(4 << 20);
    ContinueFromTheBox("the wider window");
    EXPECT_EQ(WaitInBands(*screen_, image, clipped, "clipped"), "");
    server_->Release();
    const Geometry wider = ResizeTo(*screen_, window, 4820, 600);
    EXPECT_EQ(WaitInBands(*screen_, image, ShownIn(picture, wider.width, wider.height, background), "shrunk"), "");
    // After a repaint that succeeded, the next refusal is news again.
    ResizeTo(*screen_, window, 600, 600);
    ResizeTo(*screen_, window, 4800, 600);
    ContinueFromTheBox("the wider window, again");
    EXPECT_EQ(WaitInBands(*screen_, image, ShownIn(picture, wide.width, wide.height, background), "shrunk"), "");

    server_->Unlimit();
    ExpectGoesOnAndEndsCleanly(window, kPlotImp, "after Continue");
}

INSTANTIATE_TEST_SUITE_P(Cases, RepaintFailureTest, kDisplayPaths, DisplayPathName);

// An X server without shared memory (as over a network) that may grow by
// less than the toolkit's pixmap for painting the area and the program's
// copy of the picture together: the copy is refused, and the program draws
// the picture straight into the window instead, all of it, with nothing to
// tell. Where the server refuses the toolkit's own request too, the program
// ends with one line naming the refusal and status 1: never a signal, never
// the toolkit's text calling it a bug.
class XServerShortOfMemoryTest : public ShortOfMemoryTest {
protected:
    void SetUp() override { StartServer(6200, 800, 24, -1, false); }  // room for a 5800 x 600 window at (291, 117)

    // A picture of 5796 x 501 (11.6 MB), and the limit a fraction of that;
    // whether the server then holds the toolkit's pixmap for painting the
    // area, and that beside the program's copy of the picture, as asked
    // (checked first: the test rests on it).
    Geometry WideWindowLimitedTo(Window window, double picture_fraction, bool toolkits, bool both) {
        const Geometry area = ResizeTo(*screen_, window, 5800, 600);
        EXPECT_EQ(area.width, 5796);
        server_->LimitGrowth(static_cast<long long>(picture_fraction * 4 * area.width * area.height));
        const std::string limit = "this server, limited to " + std::to_string(picture_fraction) + " pictures more, ";
        EXPECT_EQ(server_->Holds({{area.width, area.height}}), toolkits)
            << limit << (toolkits ? "does not hold" : "holds") << " the toolkit's pixmap for painting the area "
            << server_->Room();
        EXPECT_EQ(server_->Holds({{area.width, area.height}, {area.width, area.height}}), both)
            << limit << (both ? "does not hold" : "holds") << " that pixmap and the program's copy together "
            << server_->Room();
        return area;
    }
};

TEST_F(XServerShortOfMemoryTest, DrawsWithoutTheServersCopy) {
    const Window window = StartWithStderr();
    const Window image = ImageArea(window).first;
    const Geometry area = WideWindowLimitedTo(window, 1.5, true, false);
    if (HasFailure()) return;
    ClickCentre(*screen_, window, kPlotImp);
    EXPECT_EQ(WaitInBands(*screen_, image, Pixels(PlotImpPicture(Shot{area.width, area.height, {}})), "plot-imp"), "");
    server_->Unlimit();
    ExpectGoesOnAndEndsCleanly(window, kPlotImp, "the picture drawn straight");
}

TEST_F(XServerShortOfMemoryTest, EndsInOneLineWhereTheToolkitIsRefused) {
    const Window window = StartWithStderr();
    WideWindowLimitedTo(window, 0.25, false, false);
    if (HasFailure()) return;
    ClickCentre(*screen_, window, kPlotImp);
    EXPECT_EQ(program_->WaitForExit(), 1);
    const std::string text = Stderr();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("planecurve: the X server refused a request: BadAlloc"), std::string::npos) << text;
}

}  // namespace
}  // namespace gui
