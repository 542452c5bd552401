// The program's window in a private Xvfb, driven as a person drives it:
// its layout and how it follows a resize, the keyboard, the three ways to
// end, the error box, and starting without a display.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "glib/gobject_ptr.h"
#include "gui/gui_fixture.h"

namespace gui {
namespace {

// A PNG's pixels read through GdkPixbuf, as 0xAARRGGBB.
std::vector<std::uint32_t> PngPixels(const char* path) {
    const glib::GObjectPtr<GdkPixbuf> png = glib::TakeGObject(gdk_pixbuf_new_from_file(path, nullptr));
    std::vector<std::uint32_t> argb;
    if (!png || gdk_pixbuf_get_n_channels(png.get()) != 4) return argb;
    const guchar* pixels = gdk_pixbuf_get_pixels(png.get());
    for (int y = 0; y < gdk_pixbuf_get_height(png.get()); ++y) {
        const guchar* row = pixels + y * gdk_pixbuf_get_rowstride(png.get());
        for (int x = 0; x < gdk_pixbuf_get_width(png.get()); ++x) {
            const guchar* p = row + 4 * x;
            argb.push_back(std::uint32_t(p[3]) << 24 | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
        }
    }
    return argb;
}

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
    // The program's own 48 x 48 icon, there when the window maps, with no
    // icon theme installed in this test's world.
    EXPECT_EQ(screen_->IconSizes(window), (std::vector<std::pair<int, int>>{{48, 48}}));
    // ... whose pixels are those of the PNG the desktop entry installs.
    const std::vector<Screen::Icon> icons = screen_->Icons(window);
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].argb, PngPixels(PLANECURVE_ICON_PNG));

    // Each button owns a window exactly at its place in the layout.
    std::vector<std::tuple<int, int, int, int>> buttons;
    for (const Geometry& at : ButtonWindows(window)) buttons.emplace_back(at.x, at.y, at.width, at.height);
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

// "Plot_Exp" is 23 pixels high; the 3 pixels below it belong to no button.
// X events are handled in order: a click on "Plot_Exp" after them draws its
// axes black only if none of them ran a command (which leaves red or blue).
TEST_F(GuiTest, TheStripBelowPlotExpDoesNothing) {
    const Window window = Start();
    const Window image = ImageArea(window).first;
    for (int y = kPlotExp.y + kPlotExp.height; y < kPlotExp.y + 26; ++y) screen_->Click(window, 125, y);
    ClickCentre(*screen_, window, kPlotExp);
    const auto black_axes = [&](const Shot& s) {
        return expected::Compare(PlotExpPicture(s, raster::kBlack), s.pixels).empty();
    };
    const Shot shot = screen_->WaitFor(image, black_axes);
    EXPECT_TRUE(expected::NoDifference(Check(shot, PlotExpPicture(shot, raster::kBlack), "strip")))
        << "a click below \"Plot_Exp\" ran a command";
}

// The button that shows the focus: its dotted ring runs down the inside of
// its left edge, where no caption reaches; -1 when none does.
int FocusedButton(const Shot& shot) {
    for (int i = 0; i < 4; ++i) {
        const Geometry& b = kButtons[i];
        int dark = 0;
        for (int y = b.y + 3; y < b.y + b.height - 3; ++y) {
            for (int x = b.x + 2; x <= b.x + 3; ++x) {
                const raster::Color c = shot.At(x, y);
                dark += Dark(c);
            }
        }
        if (dark >= (b.height - 6) / 3) return i;
    }
    return -1;
}

// The focus starts on "Plot_Imp"; Tab goes Plot_Imp, Save, Plot_Exp, Exit
// (kButtons' order), Shift+Tab back; space presses the focused button.
TEST_F(GuiTest, TabWalksTheButtonsInTheirOrder) {
    const Window window = Start();
    const auto focus_is = [&](int expected) {
        return FocusedButton(screen_->WaitFor(window, [&](const Shot& s) { return FocusedButton(s) == expected; }));
    };
    EXPECT_EQ(focus_is(0), 0) << "at start";
    for (int stop = 1; stop < 4; ++stop) {
        screen_->Key(window, "Tab");
        EXPECT_EQ(focus_is(stop), stop) << "after " << stop << " Tab";
    }
    screen_->Key(window, "Tab", "Shift_L");
    EXPECT_EQ(focus_is(2), 2) << "Shift+Tab from Exit";
    screen_->Key(window, "space");  // "Plot_Exp"
    const Window image = ImageArea(window).first;
    EXPECT_TRUE(Has(screen_->WaitFor(image, [](const Shot& s) { return Has(s, raster::kRed); }), raster::kRed));
    screen_->Key(window, "Tab");
    EXPECT_EQ(focus_is(3), 3);
    screen_->Key(window, "space");  // "Exit"
    EXPECT_EQ(program_->WaitForExit(), 0);
}

struct EndCase {
    const char* how;
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.how; }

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
        WaitUntil([&] {
            area = ImageArea(window).second;
            return area.width == expected_area.width && area.height == expected_area.height;
        });
        EXPECT_EQ(area.width, expected_area.width) << width << "x" << height;
        EXPECT_EQ(area.height, expected_area.height) << width << "x" << height;
        EXPECT_EQ(area.x, expected_area.x);
        EXPECT_EQ(screen_->RootGeometry(window).width, width);
        EXPECT_EQ(screen_->RootGeometry(window).height, height);
        std::vector<std::pair<int, int>> buttons;
        for (const Geometry& at : ButtonWindows(window)) buttons.emplace_back(at.x, at.y);
        EXPECT_EQ(buttons, (std::vector<std::pair<int, int>>{{8, 536}, {8, 568}, {88, 536}, {88, 568}}));
    }
}

TEST(NoDisplay, OneLineOnStderrAndAFailingStatus) {
    const auto [status, output] = RunCapturing(std::string("env -u DISPLAY ") + PLANECURVE_PATH);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_NE(output.find("display"), std::string::npos) << output;
}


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
    EXPECT_EQ(screen_->IconSizes(box), (std::vector<std::pair<int, int>>{{48, 48}})) << "the error box's icon";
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
}  // namespace gui
