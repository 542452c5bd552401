// The image control's proportional display without a display: the size a
// picture is shown at, and the picture shrunk to it.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "raster/canvas.h"
#include "raster/shrink.h"
#include "support/case_name.h"
#include "ui/components.h"

namespace {

struct SizeCase {
    const char* what;
    int picture_width, picture_height, area_width, area_height;
    int shown_width, shown_height;
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.what; }

class ProportionalSizeTest : public ::testing::TestWithParam<SizeCase> {};

// The width becomes the area's and the height follows it (integer
// division); where that height is still too tall, the height becomes the
// area's and the width follows it.
TEST_P(ProportionalSizeTest, ShrinksToFitKeepingTheAspectRatio) {
    const SizeCase c = GetParam();
    const ui::ShownSize shown = ui::ProportionalSize(c.picture_width, c.picture_height, c.area_width, c.area_height);
    EXPECT_EQ(shown.width, c.shown_width);
    EXPECT_EQ(shown.height, c.shown_height);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProportionalSizeTest,
    ::testing::ValuesIn(std::vector<SizeCase>{
        {"a picture that fits keeps its size", 596, 500, 800, 700, 596, 500},
        {"exactly the area's size", 596, 500, 596, 500, 596, 500},
        {"too wide: the width decides", 596, 500, 300, 300, 300, 500 * 300 / 596},  // 251
        {"too tall: the height decides", 596, 500, 596, 250, 596 * 250 / 500, 250},
        {"wider than the area only", 596, 500, 500, 600, 500, 500 * 500 / 596},
        {"a 1 x 1 area", 596, 500, 1, 1, 1, 500 * 1 / 596},  // 1 x 0: nothing shows
        {"a 0 x 0 area", 596, 500, 0, 0, 0, 0},
        {"no picture", 0, 0, 300, 300, 0, 0},
    }),
    expected::CaseName{});

std::uint32_t Grey(int level) {
    const auto v = static_cast<std::uint8_t>(level);
    return raster::Color{v, v, v}.ToPixel();
}

// A picture of the given grey levels, row by row, shrunk to `shown`.
std::vector<std::uint32_t> Shrunk(int width, int height, const std::vector<int>& levels, ui::ShownSize shown) {
    raster::Canvas picture(width, height, raster::kWhite);
    for (int i = 0; i < width * height; ++i) picture.Pixels()[i] = Grey(levels[static_cast<std::size_t>(i)]);
    std::vector<std::uint32_t> out(std::size_t(shown.width) * shown.height);
    for (int y = 0; y < shown.height; ++y)
        raster::ShrinkRow(picture, shown.width, shown.height, y, out.data() + std::size_t(y) * shown.width);
    return out;
}

TEST(ShrinkPicture, AveragesTheBlockBehindEachShownPixelRoundingHalvesUp) {
    EXPECT_EQ(Shrunk(2, 2, {0, 1, 1, 1}, {1, 1}), std::vector<std::uint32_t>{Grey(1)});  // 3 / 4 rounds to 1
    EXPECT_EQ(Shrunk(2, 2, {0, 0, 0, 1}, {1, 1}), std::vector<std::uint32_t>{Grey(0)});  // 1 / 4 rounds to 0
    EXPECT_EQ(Shrunk(2, 2, {0, 0, 1, 1}, {1, 1}), std::vector<std::uint32_t>{Grey(1)});  // a half rounds up
}

// Shown column x covers picture columns x * 3 div 2 up to (x + 1) * 3 div 2:
// three columns into two give column 0 alone, then columns 1 and 2.
TEST(ShrinkPicture, MapsThreeColumnsIntoTwo) {
    EXPECT_EQ(Shrunk(3, 1, {10, 20, 40}, {2, 1}), (std::vector<std::uint32_t>{Grey(10), Grey(30)}));
}

// Rows map as columns do: three rows into two give row 0 alone, then rows 1 and 2.
TEST(ShrinkPicture, MapsThreeRowsIntoTwo) {
    EXPECT_EQ(Shrunk(1, 3, {10, 20, 40}, {1, 2}), (std::vector<std::uint32_t>{Grey(10), Grey(30)}));
}

// Each channel is averaged from its own bits: a red, a green and a blue
// pixel shrunk beside white give each colour's own mean, so that a red
// circle shown shrunk stays red.
TEST(ShrinkPicture, AveragesEachChannelOnItsOwn) {
    raster::Canvas picture(6, 1, raster::kWhite);
    picture.Pixels()[0] = raster::kRed.ToPixel();
    picture.Pixels()[2] = raster::Color{0, 255, 0}.ToPixel();
    picture.Pixels()[4] = raster::kBlue.ToPixel();
    std::vector<std::uint32_t> out(3);
    raster::ShrinkRow(picture, 3, 1, 0, out.data());
    const std::vector<std::uint32_t> expected{raster::Color{255, 128, 128}.ToPixel(),
                                              raster::Color{128, 255, 128}.ToPixel(),
                                              raster::Color{128, 128, 255}.ToPixel()};
    EXPECT_EQ(out, expected);
}

}  // namespace
