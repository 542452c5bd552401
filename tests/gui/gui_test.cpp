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
