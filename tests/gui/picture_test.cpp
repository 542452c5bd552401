// What the image area shows, read back from a private Xvfb: the pictures
// of both commands against the drawing rules for the area's size, the
// display rule through resizes, the picture after exposes, buttons above a
// tall image area, exact colours on unusual screens, and one run under
// valgrind.

#include <fstream>
#include <optional>
#include <string>

#include "gui/gui_fixture.h"
#include "ui/components.h"

namespace gui {
namespace {

// A process's resident shared memory in bytes (RssShmem in its status):
// memory shared with the X server counts there once drawn into.
long long ResidentSharedMemory(pid_t pid) {
    const long long kilobytes = StatusKilobytes(pid, "RssShmem");
    return kilobytes < 0 ? -1 : kilobytes * 1024;
}

class DisplayPathTest : public GuiTest, public ::testing::WithParamInterface<DisplayPath> {
protected:
    void SetUp() override { StartServer(1024, 768, 24, -1, GetParam().shared_memory); }
};

TEST_P(DisplayPathTest, PlotButtonsDrawTheirPictures) {
    const Window window = Start();
    const Window image = ImageArea(window).first;

    ClickCentre(*screen_, window, kPlotExp);
    Shot shot = screen_->WaitFor(image, [](const Shot& s) { return Has(s, raster::kRed); });
    EXPECT_TRUE(expected::NoDifference(Check(shot, PlotExpPicture(shot, raster::kBlack), "plot-exp")));
    // The picture is drawn in memory shared with the server exactly when
    // the server offers it.
    const long long picture_bytes = 4LL * shot.width * shot.height;
    const long long shared = ResidentSharedMemory(program_->Pid());
    ASSERT_GE(shared, 0) << "no RssShmem in /proc";
    if (GetParam().shared_memory) {
        EXPECT_GE(shared, picture_bytes) << "the picture is not in shared memory";
    } else {
        EXPECT_LT(shared, picture_bytes) << "shared memory without MIT-SHM";
    }

    ClickCentre(*screen_, window, kPlotImp);
    shot = screen_->WaitFor(image, [](const Shot& s) { return !Has(s, raster::kRed); });
    EXPECT_TRUE(expected::NoDifference(Check(shot, PlotImpPicture(shot), "plot-imp")));

    // The axes of the next "Plot_Exp" are blue: the pen "Plot_Imp" left.
    ClickCentre(*screen_, window, kPlotExp);
    shot = screen_->WaitFor(image, [](const Shot& s) { return Has(s, raster::kRed); });
    EXPECT_TRUE(expected::NoDifference(Check(shot, PlotExpPicture(shot, raster::kBlue), "plot-exp-blue")));
}

INSTANTIATE_TEST_SUITE_P(Paths, DisplayPathTest, kDisplayPaths, DisplayPathName);

// The window is dragged through tiny, odd and huge sizes and back, with both
// plot commands at each (by keyboard: the buttons may be off the window).
// The program survives, the surface keeps the size of the first command,
// and the image area shows it at its own size at the top-left, or shrunk
// to fit when the area is smaller.
class ResizeTortureTest : public GuiTest {
protected:
    void SetUp() override { StartServer(3400, 3200); }  // room for a 3000 x 3000 window at (291, 117)

    // Focus starts on "Plot_Imp"; this leaves it there.
    void PlotBoth(Window window) {
        screen_->Key(window, "space");
        screen_->Key(window, "Tab");
        screen_->Key(window, "Tab");
        screen_->Key(window, "space");
        screen_->Key(window, "Tab", "Shift_L");
        screen_->Key(window, "Tab", "Shift_L");
    }
};

TEST_F(ResizeTortureTest, SurvivesAndFollowsTheDisplayRule) {
    const Window window = Start();
    const auto [image, design_area] = ImageArea(window);
    const raster::Color background = screen_->Capture(image).At(0, 0);
    screen_->Key(window, "space");  // the first command fixes the surface size
    screen_->WaitFor(image, [](const Shot& s) { return !Uniform(s); });
    const int surface_w = design_area.width, surface_h = design_area.height;

    const std::vector<std::pair<int, int>> sizes{{1, 1},     {9, 9},       {10, 10},   {11, 90},   {597, 501},
                                                 {3000, 3000}, {300, 600}, {600, 300}, {600, 600}};
    for (const auto& [width, height] : sizes) {
        const Geometry area = ResizeTo(*screen_, window, width, height);
        const int area_w = std::max(1, design_area.width + width - 600);
        const int area_h = std::max(1, design_area.height + height - 600);
        ASSERT_EQ(area.width, area_w) << width << "x" << height;
        ASSERT_EQ(area.height, area_h) << width << "x" << height;
        PlotBoth(window);
        ASSERT_FALSE(program_->WaitForExit(std::chrono::milliseconds(0)).has_value()) << width << "x" << height;

        const ui::ShownSize shown = ui::ProportionalSize(surface_w, surface_h, area_w, area_h);
        if (area.y + area.height > height || area.x + area.width > width || shown.width < 2 || shown.height < 2) {
            continue;  // the image area is not all on the window: nothing to read back
        }
        // The picture fills the shown rectangle at the top-left; the rest of
        // the area is its background. The circle shows unless shrunk away.
        // The frame follows the area; the circle lands on the surface only
        // where its bounding box meets it.
        const int cx = area_w / 2, cy = area_h / 2, rx = 2 * (area_w / 10), ry = 2 * (area_h / 10);
        const bool circle_on_surface = cx - rx < surface_w && cy - ry < surface_h;
        const bool circle_visible = shown.width >= 50 && shown.height >= 50 && circle_on_surface;
        // What in the shot breaks the display rule, if anything.
        const auto display_rule_problem = [&](const Shot& shot) -> std::optional<std::string> {
            if (shot.width != area_w || shot.height != area_h) return "not at the area's size";
            // A shrunk picture is filtered: its red is only reddish.
            const bool reddish = std::any_of(shot.pixels.begin(), shot.pixels.end(), [](std::uint32_t p) {
                const raster::Color c = raster::Color::FromPixel(p);
                return c.red > 150 && c.red - c.green > 60 && c.red - c.blue > 60;
            });
            if (circle_visible && !reddish) return "no circle";
            if (shot.At(shown.width - 1, shown.height - 1) == background)
                return "the picture does not reach its shown size";
            // Where the area reaches the buttons, they stay on top of it.
            const auto under_a_button = [&](int x, int y) {
                return std::any_of(std::begin(kButtons), std::end(kButtons), [&](const Geometry& b) {
                    return x + area.x >= b.x && x + area.x < b.x + b.width && y + area.y >= b.y &&
                           y + area.y < b.y + b.height;
                });
            };
            for (int y = 0; y < area_h; ++y)
                for (int x = 0; x < area_w; ++x)
                    if ((x >= shown.width || y >= shown.height) && shot.At(x, y) != background &&
                        !under_a_button(x, y))
                        return "picture outside its shown size at " + std::to_string(x) + "," + std::to_string(y);
            return std::nullopt;
        };
        const Shot shot = screen_->WaitFor(image, [&](const Shot& s) { return !display_rule_problem(s); });
        const std::optional<std::string> problem = display_rule_problem(shot);
        EXPECT_FALSE(problem.has_value()) << problem.value_or("") << " at " << width << "x" << height;
    }

    // Back at the design size the picture is the surface itself, pixel for
    // pixel the rules' picture for "Plot_Exp" after "Plot_Imp".
    const auto matches = [&](const Shot& shot) {
        if (shot.width != surface_w || shot.height != surface_h) return false;
        expected::Picture picture = Expected(shot, raster::kBlue);
        for (const auto& segment : expected::CircleSegments(shot.width, shot.height))
            expected::PaintLine(picture, segment, raster::kRed);
        // Row 0 and column 0 are never cleared: they hold what the frames
        // of other sizes drew there.
        for (int x = 0; x < shot.width; ++x)
            if (picture.At(x, 0).color == raster::kWhite) picture.At(x, 0).color = shot.At(x, 0);
        for (int y = 0; y < shot.height; ++y)
            if (picture.At(0, y).color == raster::kWhite) picture.At(0, y).color = shot.At(0, y);
        return Check(shot, picture, "after-resizing").empty();
    };
    EXPECT_TRUE(matches(screen_->WaitFor(image, matches))) << "see the picture written to the temporary directory";
    screen_->SendDelete(window);
    EXPECT_EQ(program_->WaitForExit(), 0);
}

// The picture is shown at once after a command, and again, the same pixels,
// after the area has been covered and uncovered and after the window has
// been made larger and back.
TEST_F(GuiTest, PictureSurvivesExposes) {
    const Window window = Start();
    const Window image = ImageArea(window).first;
    ClickCentre(*screen_, window, kPlotExp);
    const Shot plotted = screen_->WaitFor(image, [](const Shot& s) { return Has(s, raster::kRed); });
    ASSERT_TRUE(Has(plotted, raster::kRed));
    const auto same = [&](const Shot& s) { return s == plotted; };

    Display* display = server_->Connection();
    const Geometry at = screen_->RootGeometry(image);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    const Window cover = XCreateWindow(display, DefaultRootWindow(display), at.x, at.y, at.width, at.height, 0,
                                       CopyFromParent, InputOutput, CopyFromParent,
                                       CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, cover);
    screen_->Sync();
    screen_->WaitFor(image, [&](const Shot& s) { return !same(s); });
    XDestroyWindow(display, cover);
    screen_->Sync();
    EXPECT_TRUE(same(screen_->WaitFor(image, same))) << "after covering and uncovering";

    screen_->Resize(window, 700, 640);
    ASSERT_TRUE(WaitUntil([&] { return ImageArea(window).second.width > 600; }));
    screen_->Resize(window, 600, 600);
    EXPECT_TRUE(same(screen_->WaitFor(image, same))) << "after a resize and back";
}

// The picture shrunk to one width at two heights a row apart: only the
// shown height changes between the two areas, and each shows the picture
// shrunk to its own size, both ways (a shrunk copy kept from the other
// height would lack the bottom row or show one too many). The sizes come
// from the display rule for the picture's size: the narrowest width a whose
// shown height h, one row more, is shown a wide again in an area h + 1 high.
TEST_F(GuiTest, AShownHeightOfItsOwnIsShownExactly) {
    const Window window = Start();
    const auto [image, design] = ImageArea(window);
    const raster::Color background = screen_->Capture(image).At(0, 0);
    ClickCentre(*screen_, window, kPlotExp);
    const Shot picture = screen_->WaitFor(image, [](const Shot& s) { return Has(s, raster::kRed); });
    ASSERT_TRUE(Has(picture, raster::kRed));
    const int width = picture.width, height = picture.height;
    int narrow = 0, shown_height = 0;
    for (int a = width / 2; a < width && narrow == 0; ++a) {
        const int h = ui::ProportionalSize(width, height, a, height).height;
        if (ui::ProportionalSize(width, height, a + 4, h + 1).width == a) narrow = a, shown_height = h;
    }
    ASSERT_NE(narrow, 0) << "no width from " << width / 2 << " on whose height one row more keeps it at "
                         << width << " x " << height;
    // The first area is limited by its width, the second by its height: a
    // few columns wider, a row lower than the first's shown height + 1.
    const Geometry by_width{0, 0, narrow, shown_height + 40}, by_height{0, 0, narrow + 4, shown_height + 1};
    for (const Geometry& area : {by_width, by_height, by_width}) {
        ASSERT_EQ(ResizeTo(*screen_, window, area.width + 4, area.height + 99).width, area.width);
        const Shot wanted = ShownIn(picture, area.width, area.height, background);
        const auto shown = [&](const Shot& s) { return s == wanted; };
        const ui::ShownSize size = ui::ProportionalSize(width, height, area.width, area.height);
        EXPECT_TRUE(shown(screen_->WaitFor(image, shown)))
            << "the picture shrunk to " << size.width << " x " << size.height << " in a " << area.width << " x "
            << area.height << " area";
    }
}

// A window taller than the design: the group box grows over the buttons'
// places, and the buttons stay visible on top of it and take clicks.
class TallWindowTest : public GuiTest {
protected:
    void SetUp() override { StartServer(1280, 1100); }  // room for a 700 x 900 window at (291, 117)
};

TEST_F(TallWindowTest, ButtonsStayOnTopOfTheImageArea) {
    const Window window = Start();
    screen_->Resize(window, 700, 900);
    ASSERT_TRUE(WaitUntil([&] { return ImageArea(window).second.height > 700; }));
    const auto visible = [](const Shot& shot, const Geometry& button) {
        // Its caption is dark text, and the picture's white does not show through.
        int dark = 0, white = 0;
        for (int y = button.y; y < button.y + button.height; ++y) {
            for (int x = button.x; x < button.x + button.width; ++x) {
                const raster::Color c = shot.At(x, y);
                dark += Dark(c);
                white += c == raster::kWhite;
            }
        }
        return dark >= 10 && white < button.width * button.height / 2;
    };
    ClickCentre(*screen_, window, kPlotExp);
    const Window image = ImageArea(window).first;
    EXPECT_TRUE(Has(screen_->WaitFor(image, [](const Shot& s) { return Has(s, raster::kRed); }), raster::kRed))
        << "Plot_Exp took its click";
    screen_->Click(window, 650, 850);  // the pointer off the buttons
    const Shot shot = screen_->Capture(window);
    for (const Geometry& button : kButtons) {
        EXPECT_TRUE(visible(shot, button)) << "the button at " << button.x << "," << button.y;
    }
    ClickCentre(*screen_, window, kExit);
    EXPECT_EQ(program_->WaitForExit(), 0);
}

// Screens of fewer colours: the lines come out in exactly the colour the
// screen gives for pure red, black and blue (what the server's own colour
// allocation picks), the white stays white.
struct Visual {
    const char* name;
    int depth;
    int visual_class;  // Xvfb's -cc; -1 for TrueColor
};

void PrintTo(const Visual& visual, std::ostream* out) { *out << visual.name; }

class UnusualScreenTest : public GuiTest, public ::testing::WithParamInterface<Visual> {
protected:
    void SetUp() override { StartServer(1024, 768, GetParam().depth, GetParam().visual_class); }
};

TEST_P(UnusualScreenTest, LinesInTheScreensPureColors) {
    const Window window = Start();
    const auto [image, area] = ImageArea(window);
    const int cx = area.width / 2, cy = area.height / 2, xstep = area.width / 10, ystep = area.height / 10;
    raster::Color red = screen_->Nearest(raster::kRed), blue = screen_->Nearest(raster::kBlue);
    const raster::Color black = screen_->Nearest(raster::kBlack), white = screen_->Nearest(raster::kWhite);
    // A grey screen has no single right grey for a colour (the toolkit and
    // the server weigh red, green and blue differently): there, every pixel
    // of a line must be the one grey its first pixel has.
    const bool grey = GetParam().visual_class == 0;
    const auto segments = expected::CircleSegments(area.width, area.height);
    const auto crossings = expected::CircleCrossings(area.width, area.height);
    const std::pair<int, int> quiet{cx + 3 * xstep + xstep / 2, cy - 3 * ystep - ystep / 2};  // on no line or label

    ClickCentre(*screen_, window, kPlotExp);
    Shot shot = screen_->WaitFor(image, [&](const Shot& s) {
        return grey ? s.width > 0 && s.At(quiet.first, quiet.second) == white &&
                          s.At(segments[0].x1, segments[0].y1) != white
                    : Has(s, red);
    });
    if (grey) red = shot.At(segments[0].x1, segments[0].y1);
    for (const auto& segment : segments) {
        for (const auto& [x, y] : expected::LinePixels(segment)) ASSERT_EQ(shot.At(x, y), red) << x << "," << y;
    }
    for (int y = 0; y < area.height; y += 7) {
        if (std::abs(y - cy) > 20 && std::abs(std::abs(y - cy) - 2 * ystep) > 3) {  // off the labels and the circle
            ASSERT_EQ(shot.At(cx, y), black) << "the vertical axis at row " << y;
        }
    }
    EXPECT_EQ(shot.At(quiet.first, quiet.second), white);

    ClickCentre(*screen_, window, kPlotImp);
    const Shot explicit_curve = shot;
    shot = screen_->WaitFor(image, [&](const Shot& s) { return grey ? !(s == explicit_curve) : Has(s, blue); });
    if (grey) blue = shot.At(crossings.front().first, crossings.front().second);
    for (const auto& [x, y] : crossings) {
        ASSERT_EQ(shot.At(x, y), blue) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, UnusualScreenTest,
                         ::testing::Values(Visual{"TrueColor16", 16, -1}, Visual{"StaticColor8", 8, 2},
                                           Visual{"StaticGray8", 8, 0}, Visual{"TrueColor8", 8, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// One run under valgrind's memcheck (start, both plots, exit): no invalid
// read or write, and no definite leak outside the reviewed suppressions.
TEST_F(GuiTest, OneRunIsCleanUnderMemcheck) {
#ifdef PLANECURVE_SANITIZED
    GTEST_SKIP() << "valgrind does not run sanitized binaries";
#endif
    if (RunCapturing("valgrind --version").first != 0) GTEST_SKIP() << "valgrind is not installed";
    program_ = std::make_unique<gui::Program>(
        *server_, directory_,
        std::vector<std::string>{"--tool=memcheck", "--error-exitcode=3", "--leak-check=full",
                                 "--errors-for-leak-kinds=definite", "--show-leak-kinds=definite",
                                 "--suppressions=" VALGRIND_SUPPRESSIONS, "--quiet", PLANECURVE_PATH},
        false, "/usr/bin/valgrind");
    const Window window = screen_->WaitForWindow(kTitle, std::chrono::seconds(60));
    const Window image = ImageArea(window).first;
    ClickCentre(*screen_, window, kPlotExp);
    EXPECT_TRUE(Has(screen_->WaitFor(image, [](const Shot& s) { return Has(s, raster::kRed); },
                                     std::chrono::seconds(60)),
                    raster::kRed));
    ClickCentre(*screen_, window, kPlotImp);
    EXPECT_TRUE(Has(screen_->WaitFor(image, [](const Shot& s) { return Has(s, raster::kBlue); },
                                     std::chrono::seconds(60)),
                    raster::kBlue));
    ClickCentre(*screen_, window, kExit);
    EXPECT_EQ(program_->WaitForExit(std::chrono::seconds(120)), 0) << "3 means memcheck found errors";
}

}  // namespace
}  // namespace gui
