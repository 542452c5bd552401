// The plot commands on the main form, run without a display: the form's
// components exist as objects, Image1 is given a size as the layout would
// give it, and the pictures are checked against the drawing rules computed
// from that size.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "mainform.h"
#include "plot/frame.h"
#include "raster/pango_text.h"
#include "support/expected_picture.h"
#include "ui/application.h"
#include "support/case_name.h"

namespace {

using raster::Color;

constexpr Color kBorder{0xcc, 0x11, 0x77};  // marks row 0 and column 0

class PlotTest : public ::testing::Test {
protected:
    void SetUp() override { JPEGExampleForm = &form_; }
    void TearDown() override { JPEGExampleForm = nullptr; }

    void Resize(int width, int height) { form_.Image1->SetBounds({0, 0, width, height}); }
    raster::Canvas& Surface() { return *const_cast<raster::Canvas*>(form_.Image1->SurfaceIfMade()); }

    // Runs a first command to make the surface, then paints row 0 and
    // column 0 so that a clearing which reached them would show, and the
    // last row and column so that one which stopped short of them would.
    void MakeSurfaceWithBorder() {
        form_.Button2Click(nullptr);
        raster::Canvas& canvas = Surface();
        const Color brush = canvas.BrushColor();
        canvas.SetBrushColor(kBorder);
        canvas.FillRect(0, canvas.Height() - 1, canvas.Width(), canvas.Height());
        canvas.FillRect(canvas.Width() - 1, 0, canvas.Width(), canvas.Height());
        canvas.FillRect(0, 0, canvas.Width(), 1);
        canvas.FillRect(0, 0, 1, canvas.Height());
        canvas.SetBrushColor(brush);
    }

    // The labels drawn as the form draws them: its font, at its resolution.
    expected::Picture Frame(Color axis) {
        const raster::Canvas& canvas = Surface();
        const ui::LabelFont font;
        return expected::Frame(canvas.Width(), canvas.Height(), axis, kBorder, expected::LabelsDrawnBy([&] {
                                   return raster::MakePangoTextRenderer(font.description, font.dpi);
                               }));
    }

    std::string CompareWith(const expected::Picture& picture) {
        const raster::Canvas& canvas = Surface();
        return expected::Compare(picture, {canvas.Pixels(), std::size_t(canvas.Width()) * canvas.Height()});
    }

    TJPEGExampleForm form_;
};

TEST_F(PlotTest, MappingFollowsImage1) {
    Resize(596, 500);
    EXPECT_EQ(XTOINTEGER(0), 298);
    EXPECT_EQ(YTOINTEGER(0), 250);
    EXPECT_EQ(YTOINTEGER(1), 200);  // the row of the tick labelled "1"
    EXPECT_EQ(XTOINTEGER(0.5), 298 + 30);
    Resize(597, 333);
    EXPECT_EQ(XTOINTEGER(0), 298);
    EXPECT_EQ(YTOINTEGER(-1), 166 + 33);
    // Ties go to the even neighbour, where rounding half away would not:
    // with 5 pixels a unit, 0.5 unit is 2.5 pixels, and -0.5 is -2.5.
    Resize(55, 52);
    EXPECT_EQ(XTOINTEGER(0.5), 27 + 2);
    EXPECT_EQ(XTOINTEGER(-0.5), 27 - 2);
    EXPECT_EQ(YTOINTEGER(0.5), 26 - 2);
    EXPECT_EQ(XTOINTEGER(1.5), 27 + 8);  // 7.5 to the even 8
}

TEST_F(PlotTest, NoPictureBeforeTheFirstCommandThenOneAtImage1sSize) {
    Resize(596, 500);
    EXPECT_EQ(form_.Image1->SurfaceIfMade(), nullptr);
    form_.Button1Click(nullptr);
    ASSERT_NE(form_.Image1->SurfaceIfMade(), nullptr);
    EXPECT_EQ(Surface().Width(), 596);
    EXPECT_EQ(Surface().Height(), 500);
}

// At the design size: the frame with black axes exactly, the ticks at the
// listed columns and rows, and the circle traced in blue over it: only blue
// pixels differ from the frame alone.
TEST_F(PlotTest, PlotImpDrawsTheFrameWithBlackAxesAndTheBlueCircle) {
    Resize(596, 500);
    MakeSurfaceWithBorder();
    form_.Button1Click(nullptr);
    expected::Picture picture = Frame(raster::kBlack);
    for (const auto& [x, y] : expected::CircleCrossings(596, 500)) picture.At(x, y) = {raster::kBlue};
    EXPECT_TRUE(expected::NoDifference(CompareWith(picture)));
    // The numbers stated for this size, independent of the model above; the
    // blue circle runs through the ticks at +-2.
    const auto circle = expected::CircleCrossings(596, 500);
    const auto ink = [&](int x, int y) {
        return std::binary_search(circle.begin(), circle.end(), std::make_pair(x, y)) ? raster::kBlue : raster::kBlack;
    };
    // x = k at column 298 + 59k, its tick rows 245 to 254 (the axis's row
    // 250, 5 above, 4 below) and none at 244 or 255.
    const int columns[] = {239, 180, 121, 62, 357, 416, 475, 534}, units[] = {-1, -2, -3, -4, 1, 2, 3, 4};
    for (int i = 0; i < 8; ++i) {
        const int column = columns[i];
        for (int row = 245; row <= 254; ++row) {
            EXPECT_EQ(Surface().PixelAt(column, row), ink(column, row))
                << "the tick of x = " << units[i] << " (column 298 + 59 x " << units[i] << "), row " << row;
        }
        EXPECT_NE(Surface().PixelAt(column, 244), raster::kBlack) << "row 244 is above the tick of x = " << units[i];
        EXPECT_NE(Surface().PixelAt(column, 255), raster::kBlack) << "row 255 is below the tick of x = " << units[i];
    }
    // y = k at row 250 - 50k, its tick columns 293 to 302 (the axis's
    // column 298, 5 left, 4 right) and none at 292 or 303.
    const int rows[] = {200, 150, 100, 50, 300, 350, 400, 450};
    for (int i = 0; i < 8; ++i) {
        const int row = rows[i];
        for (int column = 293; column <= 302; ++column) {
            EXPECT_EQ(Surface().PixelAt(column, row), ink(column, row))
                << "the tick of y = " << -units[i] << " (row 250 - 50 x " << -units[i] << "), column " << column;
        }
        EXPECT_NE(Surface().PixelAt(292, row), raster::kBlack) << "column 292 is left of the tick of y = " << -units[i];
        EXPECT_NE(Surface().PixelAt(303, row), raster::kBlack)
            << "column 303 is right of the tick of y = " << -units[i];
    }
    EXPECT_EQ(Surface().PenColor(), raster::kBlue);
    EXPECT_EQ(Surface().BrushColor(), raster::kWhite);
}

TEST_F(PlotTest, PlotExpDrawsTheCircleAsSixtyThreeSegments) {
    Resize(596, 500);
    const auto segments = expected::CircleSegments(596, 500);
    ASSERT_EQ(segments.size(), 63u);
    EXPECT_EQ(segments.front().x1, 416);
    EXPECT_EQ(segments.front().y1, 250);
    EXPECT_EQ(segments.front().x2, 415);
    EXPECT_EQ(segments.front().y2, 240);
    EXPECT_EQ(segments.back().x1, 416);
    EXPECT_EQ(segments.back().y1, 258);
    EXPECT_EQ(segments.back().x2, 416);
    EXPECT_EQ(segments.back().y2, 248);

    MakeSurfaceWithBorder();
    form_.Button1Click(nullptr);  // so the axes of the next command are blue
    form_.Button2Click(nullptr);
    expected::Picture picture = Frame(raster::kBlue);
    for (const auto& segment : segments) expected::PaintLine(picture, segment, raster::kRed);
    EXPECT_TRUE(expected::NoDifference(CompareWith(picture)));
    EXPECT_EQ(Surface().PixelAt(416, 248), raster::kRed) << "the outline closes";
    EXPECT_EQ(Surface().PenColor(), raster::kRed);
    EXPECT_EQ(Surface().BrushColor(), raster::kWhite);
}

// The axes of "Plot_Exp" take the pen the previous command left.
struct AxisCase {
    const char* previous;
    Color axis;
};

void PrintTo(const AxisCase& c, std::ostream* out) { *out << "after " << c.previous; }

class AxisColorTest : public PlotTest, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(AxisColorTest, PlotExpAxesFollowThePreviousCommand) {
    Resize(300, 200);
    const std::string previous = GetParam().previous;
    if (previous == "Plot_Imp") form_.Button1Click(nullptr);
    if (previous == "Plot_Exp") form_.Button2Click(nullptr);
    form_.Button2Click(nullptr);
    const int cx = 150, cy = 100;
    EXPECT_EQ(Surface().PixelAt(cx, 3), GetParam().axis);       // vertical axis
    EXPECT_EQ(Surface().PixelAt(5, cy), GetParam().axis);       // horizontal axis
    EXPECT_EQ(Surface().PixelAt(cx - 5, cy - 20), GetParam().axis);  // tick +1
}

INSTANTIATE_TEST_SUITE_P(Previous, AxisColorTest,
                         ::testing::ValuesIn(std::vector<AxisCase>{
                             {"none", raster::kBlack}, {"Plot_Imp", raster::kBlue}, {"Plot_Exp", raster::kRed}}),
                         expected::CaseName{});

TEST_F(PlotTest, PlotImpAfterPlotExpRemovesTheCircleAndRepeatsExactly) {
    Resize(401, 299);
    form_.Button2Click(nullptr);
    form_.Button1Click(nullptr);
    const std::vector<std::uint32_t> first(Surface().Pixels(), Surface().Pixels() + 401 * 299);
    form_.Button1Click(nullptr);
    const std::vector<std::uint32_t> second(Surface().Pixels(), Surface().Pixels() + 401 * 299);
    EXPECT_EQ(first, second);
    std::set<std::uint32_t> colours(first.begin(), first.end());
    EXPECT_FALSE(colours.count(raster::kRed.ToPixel()));
}

// Odd and tiny sizes: row 0 and column 0 keep their content wherever no
// line crosses them, and nothing breaks where the steps become 0 and every
// tick falls on an axis. Where no label box can reach an axis, the axes span
// the whole image.
struct SizeCase {
    int width, height;
    bool labels_clear_of_axes;
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.width << "x" << c.height; }

class SizeTest : public PlotTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SizeTest, RowZeroAndColumnZeroKeepTheirContent) {
    const auto [width, height, clear] = GetParam();
    Resize(width, height);
    MakeSurfaceWithBorder();
    form_.Button1Click(nullptr);
    const raster::Canvas& canvas = Surface();
    const int cx = width / 2, cy = height / 2;
    const bool ticks_reach_row0 = cy <= 5, ticks_reach_column0 = cx <= 5;
    if (!ticks_reach_row0) {
        for (int x = 1; x < width; ++x) {
            if (x != cx) {
                EXPECT_EQ(canvas.PixelAt(x, 0), kBorder) << x;
            }
        }
    }
    if (!ticks_reach_column0) {
        for (int y = 1; y < height; ++y) {
            if (y != cy) {
                EXPECT_EQ(canvas.PixelAt(0, y), kBorder) << y;
            }
        }
    }
    if (clear) {
        // Black, but blue where the circle crosses the axis.
        const auto axis = [](raster::Color c) { return c == raster::kBlack || c == raster::kBlue; };
        for (int y = 0; y < height; ++y) EXPECT_TRUE(axis(canvas.PixelAt(cx, y))) << "row " << y;
        for (int x = 0; x < width; ++x) EXPECT_TRUE(axis(canvas.PixelAt(x, cy))) << "column " << x;
    }
    form_.Button2Click(nullptr);  // and the circle, wherever it lands
}

// The smallest square image whose frame has a step of a pixel, found from
// the frame's own rule: the two sizes either side of it are where the steps
// become 0.
int FirstSizeWithAStep() {
    int size = 1;
    while (plot::Frame{size, size}.XStep() == 0 || plot::Frame{size, size}.YStep() == 0) ++size;
    return size;
}

INSTANTIATE_TEST_SUITE_P(Sizes, SizeTest,
                         ::testing::ValuesIn(std::vector<SizeCase>{
                             {597, 501, true},
                             {3, 400, true},
                             {11, 90, false},
                             {FirstSizeWithAStep(), FirstSizeWithAStep(), false},
                             {FirstSizeWithAStep() - 1, FirstSizeWithAStep() - 1, false},
                             {1, 1, true},
                             {0, 0, true}}),
                         expected::CaseName{});

TEST_F(PlotTest, TheSurfaceKeepsItsFirstSizeWhileTheFrameFollowsImage1) {
    Resize(200, 100);
    form_.Button1Click(nullptr);
    Resize(100, 300);
    form_.Button1Click(nullptr);
    EXPECT_EQ(Surface().Width(), 200);
    EXPECT_EQ(Surface().Height(), 100);
    // The new frame's vertical axis is at column 50, drawn down the whole
    // surface (the circle, 60 pixels up from row 150, crosses it at row 90).
    for (int y = 0; y < 100; ++y) EXPECT_EQ(Surface().PixelAt(50, y), y == 90 ? raster::kBlue : raster::kBlack) << y;
    // Columns past the new width were cleared only up to it.
    EXPECT_EQ(Surface().PixelAt(150, 10), raster::kWhite);
}

TEST_F(PlotTest, SaveAndExitAskTheApplicationToTerminate) {
    for (ui::Button* button : {form_.save, form_.save1}) {
        ui::Application application;
        EXPECT_FALSE(application.Terminated());
        button->Click();
        EXPECT_TRUE(application.Terminated());
    }
}

TEST(Implicit, FIsTheCircleOfRadiusTwo) {
    EXPECT_EQ(F(2, 0), 0);
    EXPECT_EQ(F(0, -2), 0);
    EXPECT_EQ(F(0, 0), -4);
    EXPECT_EQ(F(3, 4), 21);
}

}  // namespace
