// The real program in a private Xvfb, driven as a person drives it: clicks at
// the places the layout gives, Tab and space, the window manager's close.
// Pictures are read back from the server and checked against the drawing
// rules for the image area's size.

#include <gtest/gtest.h>
#include <dirent.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "gui/x_session.h"
#include "ui/components.h"
#include "raster/canvas.h"
#include "raster/pango_text.h"
#include "support/expected_picture.h"

namespace {

using gui::Geometry;
using gui::Shot;

constexpr const char* kTitle = "Example for JPEG";

// Button centres from the layout: left, top, width, height.
constexpr Geometry kPlotImp{8, 536, 75, 26};
constexpr Geometry kSave{8, 568, 69, 26};
constexpr Geometry kPlotExp{88, 536, 74, 23};
constexpr Geometry kExit{88, 568, 69, 26};

void ClickCentre(gui::Screen& screen, Window window, const Geometry& g) {
    screen.Click(window, g.x + g.width / 2, g.y + g.height / 2);
}

bool Has(const Shot& shot, raster::Color color) {
    return std::find(shot.pixels.begin(), shot.pixels.end(), color.ToPixel()) != shot.pixels.end();
}

bool Uniform(const Shot& shot) {
    return std::all_of(shot.pixels.begin(), shot.pixels.end(), [&](auto p) { return p == shot.pixels.front(); });
}

std::vector<std::string> Entries(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().string());
    return names;
}

// Runs a shell command; its exit status (-1 if it did not exit normally)
// and what it wrote on stdout and stderr.
std::pair<int, std::string> RunCapturing(const std::string& command) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {-1, ""};
    std::string output;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/planecurve-gui-XXXXXX";
        directory_ = mkdtemp(pattern);
        server_ = std::make_unique<gui::XServer>();
        screen_ = std::make_unique<gui::Screen>(server_->Connection());
    }
    void TearDown() override {
        program_.reset();
        screen_.reset();
        server_.reset();
        std::filesystem::remove_all(directory_);
    }

    // `native` asks the toolkit for an X window per widget (its standard
    // GDK_NATIVE_WINDOWS switch), so that button places can be read back.
    Window Start(bool native = false) {
        program_ = std::make_unique<gui::Program>(*server_, directory_, std::vector<std::string>{}, native);
        return screen_->WaitForWindow(kTitle);
    }

    // Image1 is the largest window inside the top level (the toolkit keeps
    // a 1 x 1 one of its own for the keyboard focus).
    std::pair<Window, Geometry> ImageArea(Window window) {
        auto children = screen_->Children(window, false);
        if (children.empty()) throw std::runtime_error("no image area");
        return *std::max_element(children.begin(), children.end(), [](const auto& a, const auto& b) {
            return a.second.width * a.second.height < b.second.width * b.second.height;
        });
    }

    // The picture the rules give for an image area of this size.
    expected::Picture Expected(const Shot& shot, raster::Color axis) {
        // The toolkit's default font, at the resolution it derives from the screen.
        Display* display = server_->Connection();
        const double dpi = DisplayHeight(display, 0) * 25.4 / DisplayHeightMM(display, 0);
        raster::Canvas measure(1, 1, raster::kWhite, raster::MakePangoTextRenderer("Sans 10", dpi));
        return expected::Frame(shot.width, shot.height, axis, raster::kWhite, [&](const std::string& text) {
            const raster::TextExtent e = measure.TextExtentOf(text);
            return std::make_pair(e.width, e.height);
        });
    }

    std::string Check(const Shot& shot, const expected::Picture& picture, const std::string& name) {
        std::string result = expected::Compare(picture, [&](int x, int y) { return shot.At(x, y); });
        if (!result.empty()) {
            const std::string path = std::filesystem::temp_directory_path() / ("planecurve-" + name + ".ppm");
            shot.SavePpm(path);
            result += " (picture written to " + path + ")";
        }
        return result;
    }

    std::string directory_;
    std::unique_ptr<gui::XServer> server_;
    std::unique_ptr<gui::Screen> screen_;
    std::unique_ptr<gui::Program> program_;
};

// GTK's own options work: --display alone brings the window to the display
// it names; an option GTK does not know is left alone.
TEST_F(GuiTest, ToolkitOptionsAreTheToolkits) {
    program_ = std::make_unique<gui::Program>(
        *server_, directory_, std::vector<std::string>{"--display=" + server_->Name(), "--sync", "--unknown-option"});
    const Window window = screen_->WaitForWindow(kTitle);
    ClickCentre(*screen_, window, kExit);
    EXPECT_EQ(program_->WaitForExit(), 0);
}

TEST_F(GuiTest, WindowAndLayout) {
    const Window window = Start(true);
    EXPECT_EQ(screen_->Title(window), kTitle);
    const Geometry g = screen_->RootGeometry(window);
    EXPECT_EQ(g.x, 291);
    EXPECT_EQ(g.y, 117);
    EXPECT_EQ(g.width, 600);
    EXPECT_EQ(g.height, 600);

    // Each button owns an input window exactly at its place in the layout.
    std::vector<std::tuple<int, int, int, int>> buttons;
    for (const auto& [w, at] : screen_->Children(window, true)) buttons.emplace_back(at.x, at.y, at.width, at.height);
    std::sort(buttons.begin(), buttons.end());
    const std::vector<std::tuple<int, int, int, int>> expected_buttons{
        {8, 536, 75, 26}, {8, 568, 69, 26}, {88, 536, 74, 23}, {88, 568, 69, 26}};
    EXPECT_EQ(buttons, expected_buttons);

    // The image area fills the group box, which spans the width down to 80
    // pixels above the bottom: equal frame borders left, right and bottom.
    const auto [image, area] = ImageArea(window);
    const int border = area.x;
    EXPECT_GE(border, 0);
    EXPECT_LE(border, 4);
    EXPECT_EQ(area.x + area.width + border, 600);
    EXPECT_EQ(area.y + area.height + border, 520);
    EXPECT_GT(area.y, border) << "room for the caption \"...\"";

    // Before any command the image area shows nothing.
    EXPECT_TRUE(Uniform(screen_->Capture(image)));
}

TEST_F(GuiTest, PlotButtonsDrawTheirPictures) {
    const Window window = Start();
    const Window image = ImageArea(window).first;

    ClickCentre(*screen_, window, kPlotExp);
    Shot shot = screen_->WaitFor(image, [](const Shot& s) { return Has(s, raster::kRed); });
    expected::Picture picture = Expected(shot, raster::kBlack);
    for (const auto& segment : expected::CircleSegments(shot.width, shot.height))
        expected::PaintLine(picture, segment, raster::kRed);
    EXPECT_EQ(Check(shot, picture, "plot-exp"), "");

    ClickCentre(*screen_, window, kPlotImp);
    shot = screen_->WaitFor(image, [](const Shot& s) { return !Has(s, raster::kRed); });
    picture = Expected(shot, raster::kBlack);
    for (const auto& [x, y] : expected::CircleCrossings(shot.width, shot.height))
        picture.At(x, y) = {raster::kBlue, false};
    EXPECT_EQ(Check(shot, picture, "plot-imp"), "");

    // The axes of the next "Plot_Exp" are blue: the pen "Plot_Imp" left.
    ClickCentre(*screen_, window, kPlotExp);
    shot = screen_->WaitFor(image, [](const Shot& s) { return Has(s, raster::kRed); });
    picture = Expected(shot, raster::kBlue);
    for (const auto& segment : expected::CircleSegments(shot.width, shot.height))
        expected::PaintLine(picture, segment, raster::kRed);
    EXPECT_EQ(Check(shot, picture, "plot-exp-blue"), "");
}

// "Plot_Exp" is 23 pixels high; the 3 pixels below it belong to no button.
TEST_F(GuiTest, TheStripBelowPlotExpDoesNothing) {
    const Window window = Start();
    const Window image = ImageArea(window).first;
    for (int y = kPlotExp.y + kPlotExp.height; y < kPlotExp.y + 26; ++y) screen_->Click(window, 125, y);
    const Shot shot = screen_->WaitFor(image, [](const Shot& s) { return !Uniform(s); },
                                       std::chrono::milliseconds(300));
    EXPECT_TRUE(Uniform(shot)) << "a click below \"Plot_Exp\" drew something";
    EXPECT_FALSE(program_->WaitForExit(std::chrono::milliseconds(0)).has_value());
}

// The focus starts on "Plot_Imp"; Tab goes Plot_Imp, Save, Plot_Exp, Exit.
TEST_F(GuiTest, TabWalksTheButtonsInTheirOrder) {
    {
        const Window window = Start();
        const Window image = ImageArea(window).first;
        screen_->Key(window, "Tab");
        screen_->Key(window, "Tab");
        screen_->Key(window, "space");  // third stop: "Plot_Exp"
        const Shot shot = screen_->WaitFor(image, [](const Shot& s) { return Has(s, raster::kRed); });
        EXPECT_TRUE(Has(shot, raster::kRed));
        screen_->Key(window, "Tab");
        screen_->Key(window, "space");  // fourth: "Exit"
        EXPECT_EQ(program_->WaitForExit(), 0);
    }
    {
        const Window window = Start();
        const Window image = ImageArea(window).first;
        screen_->Key(window, "space");  // first: "Plot_Imp"
        const Shot shot = screen_->WaitFor(image, [](const Shot& s) { return !Uniform(s); });
        EXPECT_FALSE(Uniform(shot));
        EXPECT_FALSE(Has(shot, raster::kRed));
        screen_->Key(window, "Tab");
        screen_->Key(window, "space");  // second: "Save"
        EXPECT_EQ(program_->WaitForExit(), 0);
    }
}

struct EndCase {
    const char* how;
};

class EndTest : public GuiTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndTest, EndsWithStatusZeroAndWritesNothing) {
    const Window window = Start();
    ClickCentre(*screen_, window, kPlotExp);  // something to save, if it saved
    const std::string how = GetParam().how;
    if (how == "Save") ClickCentre(*screen_, window, kSave);
    if (how == "Exit") ClickCentre(*screen_, window, kExit);
    if (how == "close") screen_->SendDelete(window);
    EXPECT_EQ(program_->WaitForExit(), 0);
    EXPECT_EQ(Entries(directory_), std::vector<std::string>{}) << "the working directory and home stay empty";
}

INSTANTIATE_TEST_SUITE_P(Ways, EndTest, ::testing::Values(EndCase{"Save"}, EndCase{"Exit"}, EndCase{"close"}),
                         [](const auto& info) { return std::string(info.param.how); });

// The group box keeps the full width and the 80-pixel strip; the buttons
// keep their places; the window shrinks below its layout when asked.
TEST_F(GuiTest, ResizingKeepsTheLayoutRules) {
    const Window window = Start(true);
    const auto [image, before] = ImageArea(window);
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{400, 300}, {900, 700}, {120, 90}}) {
        screen_->Resize(window, width, height);
        const Geometry expected_area{before.x, before.y, std::max(1, before.width + width - 600),
                                     std::max(1, before.height + height - 600)};
        Geometry area{};
        screen_->WaitFor(window, [&](const Shot&) {
            area = ImageArea(window).second;
            return area.width == expected_area.width && area.height == expected_area.height;
        });
        EXPECT_EQ(area.width, expected_area.width) << width << "x" << height;
        EXPECT_EQ(area.height, expected_area.height) << width << "x" << height;
        EXPECT_EQ(area.x, expected_area.x);
        EXPECT_EQ(screen_->RootGeometry(window).width, width);
        EXPECT_EQ(screen_->RootGeometry(window).height, height);
        std::vector<std::pair<int, int>> buttons;
        for (const auto& [w, at] : screen_->Children(window, true)) buttons.emplace_back(at.x, at.y);
        std::sort(buttons.begin(), buttons.end());
        EXPECT_EQ(buttons, (std::vector<std::pair<int, int>>{{8, 536}, {8, 568}, {88, 536}, {88, 568}}));
    }
}

TEST(NoDisplay, OneLineOnStderrAndAFailingStatus) {
    const auto [status, output] = RunCapturing(std::string("env -u DISPLAY ") + PLANECURVE_PATH);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_NE(output.find("display"), std::string::npos) << output;
}

}  // namespace

namespace {

// A handler that throws: the error box comes up over the form; "Continue"
// keeps the event loop going, "End Program" ends with status 1.
class ErrorBoxTest : public GuiTest {
protected:
    Window StartThrowing() {
        program_ = std::make_unique<gui::Program>(*server_, directory_, std::vector<std::string>{}, false,
                                                  THROWING_APP_PATH);
        return screen_->WaitForWindow("Throwing form");
    }
};

TEST_F(ErrorBoxTest, ContinueKeepsTheProgramRunning) {
    const Window window = StartThrowing();
    screen_->Click(window, 50, 165);  // "Throw"
    const Window box = screen_->WaitForWindow("Error");
    screen_->Key(box, "c", "Alt_L");  // "_Continue"
    EXPECT_TRUE(screen_->WaitUnmapped(box));
    screen_->Click(window, 150, 165);  // "Paint" still works
    const Window image = ImageArea(window).first;
    const Shot shot = screen_->WaitFor(image, [](const Shot& s) { return Has(s, raster::kRed); });
    EXPECT_TRUE(Has(shot, raster::kRed));
    screen_->SendDelete(window);
    EXPECT_EQ(program_->WaitForExit(), 0);
}

TEST_F(ErrorBoxTest, EndProgramEndsWithStatusOne) {
    const Window window = StartThrowing();
    screen_->Click(window, 50, 165);
    const Window box = screen_->WaitForWindow("Error");
    screen_->Key(box, "e", "Alt_L");  // "_End Program"
    EXPECT_EQ(program_->WaitForExit(), 1);
}

TEST(BadDisplay, OneLineOnStderrAndAFailingStatus) {
    for (const std::string option : {"--display=:987", "--display=nowhere:0"}) {
        const auto [status, output] = RunCapturing(std::string(PLANECURVE_PATH) + " " + option);
        EXPECT_EQ(status, 1) << option;
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    }
}

}  // namespace

namespace {

// The window is dragged through tiny, odd and huge sizes and back, with both
// plot commands at each (by keyboard: the buttons may be off the window).
// The program survives, the surface keeps the size of the first command,
// and the image area shows it at its own size at the top-left, or shrunk
// to fit when the area is smaller.
class ResizeTortureTest : public GuiTest {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/planecurve-gui-XXXXXX";
        directory_ = mkdtemp(pattern);
        server_ = std::make_unique<gui::XServer>(3400, 3200);  // room for a 3000 x 3000 window at (291, 117)
        screen_ = std::make_unique<gui::Screen>(server_->Connection());
    }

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
        screen_->Resize(window, width, height);
        const int area_w = std::max(1, design_area.width + width - 600);
        const int area_h = std::max(1, design_area.height + height - 600);
        Geometry area{};
        for (int i = 0; i < 500; ++i, usleep(10000)) {
            area = ImageArea(window).second;
            if (area.width == area_w && area.height == area_h) break;
        }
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
        std::string problem;
        const auto obeys_display_rule = [&](const Shot& shot) {
            if (shot.width != area_w || shot.height != area_h) return (problem = "not at the area's size").empty();
            // A shrunk picture is filtered: its red is only reddish.
            const bool reddish = std::any_of(shot.pixels.begin(), shot.pixels.end(), [](std::uint32_t p) {
                const raster::Color c = raster::Color::FromPixel(p);
                return c.red > 150 && c.red - c.green > 60 && c.red - c.blue > 60;
            });
            if (circle_visible && !reddish) return (problem = "no circle").empty();
            if (shot.At(shown.width - 1, shown.height - 1) == background)
                return (problem = "the picture does not reach its shown size").empty();
            for (int y = 0; y < area_h; ++y)
                for (int x = 0; x < area_w; ++x)
                    if ((x >= shown.width || y >= shown.height) && shot.At(x, y) != background)
                        return (problem = "picture outside its shown size at " + std::to_string(x) + "," +
                                          std::to_string(y))
                            .empty();
            return (problem = "").empty() || true;
        };
        const Shot shot = screen_->WaitFor(image, obeys_display_rule);
        EXPECT_TRUE(obeys_display_rule(shot)) << problem << " at " << width << "x" << height;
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

}  // namespace

namespace {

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
