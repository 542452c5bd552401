// The canvas on its own, with no display. Every surface starts in a sentinel
// colour, so any pixel an operation should not touch shows up.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <stdexcept>

#include "raster/canvas.h"
#include "raster/pango_text.h"
#include "support/case_name.h"
#include "support/expected_picture.h"
#include "support/pixel_sets.h"

namespace {

using raster::Canvas;
using raster::Color;

constexpr Color kSentinel{0xcc, 0xcc, 0xcc};
constexpr Color kInk{10, 200, 30};

std::set<std::pair<int, int>> PixelsOf(const Canvas& canvas, Color color) {
    std::set<std::pair<int, int>> found;
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x)
            if (canvas.PixelAt(x, y) == color) found.insert({x, y});
    return found;
}

struct FillCase {
    int left, top, right, bottom;
};

void PrintTo(const FillCase& c, std::ostream* out) {
    *out << "fill " << c.left << "," << c.top << " to " << c.right << "," << c.bottom;
}

class FillTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillTest, PaintsTheHalfOpenRectangleClippedToTheSurface) {
    const FillCase c = GetParam();
    Canvas canvas(20, 10, kSentinel);
    canvas.SetBrushColor(kInk);
    canvas.FillRect(c.left, c.top, c.right, c.bottom);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
            ASSERT_EQ(canvas.PixelAt(x, y), inside ? kInk : kSentinel) << "at " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Edges, FillTest,
                         ::testing::ValuesIn(std::vector<FillCase>{
                             {1, 1, 20, 10},              // the clearing: row 0 and column 0 stay
                             {3, 2, 4, 3},                // a single pixel
                             {5, 5, 5, 9},                // right == left: nothing
                             {5, 5, 9, 4},                // bottom < top: nothing
                             {9, 2, 5, 6},                // right < left, bottom > top: nothing
                             {-5, -5, 3, 3},              // clipped at the top-left
                             {15, 8, 40, 40},             // clipped at the bottom-right
                             {INT_MIN, INT_MIN, INT_MAX, INT_MAX},  // everything
                         }),
                         expected::CaseName{});

struct LineCase {
    int x1, y1, x2, y2;
};

void PrintTo(const LineCase& c, std::ostream* out) {
    *out << "line " << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
}

class LineOctantTest : public ::testing::TestWithParam<LineCase> {};

// In every octant: start painted, end not, max(|dx|, |dy|) pixels, one per
// step of the major axis, each within half a pixel of the true line.
TEST_P(LineOctantTest, PaintsFromStartUpToButExcludingEnd) {
    const LineCase c = GetParam();
    Canvas canvas(40, 40, kSentinel);
    canvas.SetPenColor(kInk);
    canvas.Line(c.x1, c.y1, c.x2, c.y2);
    const auto painted = PixelsOf(canvas, kInk);
    const int dx = c.x2 - c.x1, dy = c.y2 - c.y1;
    const int n = std::max(std::abs(dx), std::abs(dy));
    EXPECT_EQ(painted.size(), static_cast<std::size_t>(n));
    EXPECT_TRUE(painted.count({c.x1, c.y1}));
    EXPECT_FALSE(painted.count({c.x2, c.y2}));
    std::set<int> majors;
    for (const auto& [x, y] : painted) {
        const bool x_major = std::abs(dx) >= std::abs(dy);
        const double t = x_major ? double(x - c.x1) / dx : double(y - c.y1) / dy;
        EXPECT_GE(t, 0.0);
        EXPECT_LT(t, 1.0);
        const double minor_ideal = x_major ? c.y1 + t * dy : c.x1 + t * dx;
        EXPECT_LE(std::abs((x_major ? y : x) - minor_ideal), 0.5) << x << "," << y;
        majors.insert(x_major ? x : y);
    }
    EXPECT_EQ(majors.size(), painted.size()) << "two pixels on one step of the major axis";

    // Exactly the pixels of the line's rule, halves included.
    const auto rule = expected::LinePixels({c.x1, c.y1, c.x2, c.y2});
    const std::set<std::pair<int, int>> expected(rule.begin(), rule.end());
    EXPECT_EQ(painted, expected);
}

INSTANTIATE_TEST_SUITE_P(Octants, LineOctantTest,
                         ::testing::ValuesIn(std::vector<LineCase>{
                             {10, 10, 30, 17}, {10, 10, 17, 30}, {30, 10, 10, 17}, {17, 10, 10, 30},
                             {10, 30, 30, 23}, {10, 30, 17, 10}, {30, 30, 10, 23}, {30, 30, 23, 10},
                             {5, 20, 35, 20},  {20, 35, 20, 5},  {5, 5, 35, 35},   {35, 35, 5, 5},
                             {416 - 400, 250 - 230, 415 - 400, 240 - 230},  // the circle's first segment, moved
                             // Halves in every octant: i * 2 / 4 is 1/2 at i = 1.
                             {20, 20, 24, 22}, {20, 20, 22, 24}, {20, 20, 16, 22}, {20, 20, 18, 24},
                             {20, 20, 24, 18}, {20, 20, 22, 16}, {20, 20, 16, 18}, {20, 20, 18, 16},
                         }),
                         expected::CaseName{});

TEST(Line, ZeroLengthPaintsNothing) {
    Canvas canvas(8, 8, kSentinel);
    canvas.SetPenColor(kInk);
    canvas.Line(3, 3, 3, 3);
    EXPECT_TRUE(PixelsOf(canvas, kInk).empty());
}

TEST(Plot, PaintsWhatAOnePixelLinePaintsOnAndOffTheSurface) {
    for (const auto& [x, y] :
         std::vector<std::pair<int, int>>{{0, 0}, {7, 7}, {3, 5}, {-1, 2}, {8, 2}, {2, -1}, {2, 8}}) {
        Canvas plotted(8, 8, kSentinel), lined(8, 8, kSentinel);
        plotted.SetPenColor(kInk);
        lined.SetPenColor(kInk);
        plotted.Plot(x, y);
        lined.Line(x, y, x + 1, y);
        EXPECT_TRUE(expected::SamePixels(PixelsOf(plotted, kInk), PixelsOf(lined, kInk))) << x << "," << y;
    }
}

TEST(Line, DirectionMattersOnlyForWhichEndIsLeftOut) {
    Canvas forward(40, 40, kSentinel), backward(40, 40, kSentinel);
    forward.SetPenColor(kInk);
    backward.SetPenColor(kInk);
    forward.Line(2, 3, 30, 9);
    backward.Line(30, 9, 2, 3);
    EXPECT_TRUE(PixelsOf(forward, kInk).count({2, 3}));
    EXPECT_FALSE(PixelsOf(backward, kInk).count({2, 3}));
    EXPECT_TRUE(PixelsOf(backward, kInk).count({30, 9}));
}

// A clipped line paints exactly the on-surface part of the same line drawn
// on a surface large enough to hold it whole.
TEST(Line, ClippingKeepsThePixelsOfTheWholeLine) {
    const LineCase cases[] = {{-30, -7, 50, 41}, {45, -20, -12, 33}, {-3, 15, 60, 14},
                              {7, -50, 8, 80},   {-100, 5, 5, 6},    {19, 19, -40, -41}};
    constexpr int kOffset = 200;
    for (const LineCase& c : cases) {
        Canvas small(20, 20, kSentinel), large(400, 400, kSentinel);
        small.SetPenColor(kInk);
        large.SetPenColor(kInk);
        small.Line(c.x1, c.y1, c.x2, c.y2);
        large.Line(c.x1 + kOffset, c.y1 + kOffset, c.x2 + kOffset, c.y2 + kOffset);
        std::set<std::pair<int, int>> visible;
        for (const auto& [x, y] : PixelsOf(large, kInk))
            if (x - kOffset >= 0 && x - kOffset < 20 && y - kOffset >= 0 && y - kOffset < 20)
                visible.insert({x - kOffset, y - kOffset});
        EXPECT_TRUE(expected::SamePixels(PixelsOf(small, kInk), visible))
            << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
    }
}

// Lines between points near the ends of the 32-bit range must be clipped
// before they are walked: each of these would take billions of steps.
TEST(Line, ExtremeCoordinatesReturnAtOnce) {
    Canvas canvas(64, 48, kSentinel);
    canvas.SetPenColor(kInk);
    canvas.Line(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    canvas.Line(INT_MAX, INT_MIN, INT_MIN, INT_MAX);
    canvas.Line(INT_MIN, 20, INT_MAX, 20);
    canvas.Line(30, INT_MAX, 30, INT_MIN);
    canvas.Line(INT_MIN, INT_MIN, INT_MIN + 1, INT_MAX);  // entirely off the surface
    EXPECT_TRUE(PixelsOf(canvas, kInk).count({0, 20}));
    EXPECT_TRUE(PixelsOf(canvas, kInk).count({63, 20}));
    EXPECT_TRUE(PixelsOf(canvas, kInk).count({30, 0}));
    EXPECT_TRUE(PixelsOf(canvas, kInk).count({30, 47}));
    // The diagonal through the middle of the range passes (-1, -1) -> off by one.
    EXPECT_TRUE(PixelsOf(canvas, kInk).count({10, 10}) || PixelsOf(canvas, kInk).count({10, 11}) ||
                PixelsOf(canvas, kInk).count({11, 10}));
}

// Lines across the whole 32-bit range, clipped to a small surface, paint
// exactly their rule's pixels there: the rule's offsets computed in 128-bit
// arithmetic, independent of the canvas's 64-bit clipping and walk.
TEST(Line, ClippedLinesAcrossTheWholeRangeFollowTheRule) {
#ifndef __SIZEOF_INT128__
    GTEST_SKIP() << "no 128-bit integers on this machine for the reference; the 64-bit machines check it";
#else
    using Wide = __int128;
    constexpr int kWidth = 64, kHeight = 48;
    std::mt19937_64 random(20261218);
    const auto any = [&]() -> int {
        switch (random() % 3) {
            case 0: return static_cast<int>(random() % 200) - 70;  // on and around the surface
            case 1: return static_cast<int>(random() % 2 ? INT_MIN + random() % 3 : INT_MAX - random() % 3);
            default: return static_cast<int>(static_cast<std::uint32_t>(random()));
        }
    };
    for (int trial = 0; trial < 2000; ++trial) {
        const int x1 = any(), y1 = any(), x2 = any(), y2 = any();
        Canvas canvas(kWidth, kHeight, kSentinel);
        canvas.SetPenColor(kInk);
        canvas.Line(x1, y1, x2, y2);
        const Wide dx = Wide{x2} - x1, dy = Wide{y2} - y1;
        const Wide adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy, n = std::max(adx, ady);
        std::set<std::pair<int, int>> expected;
        // One pixel for each step i whose major coordinate is on the surface.
        const bool x_major = adx >= ady;
        const Wide major0 = x_major ? x1 : y1, minor0 = x_major ? y1 : x1;
        const Wide major_dir = (x_major ? dx : dy) < 0 ? -1 : 1, minor_dir = (x_major ? dy : dx) < 0 ? -1 : 1;
        const Wide d = x_major ? ady : adx;
        for (int major = 0; major < (x_major ? kWidth : kHeight); ++major) {
            const Wide i = (major - major0) * major_dir;
            if (i < 0 || i >= n) continue;
            const Wide minor = minor0 + minor_dir * ((2 * i * d + n) / (2 * n));
            const int x = static_cast<int>(x_major ? major : minor), y = static_cast<int>(x_major ? minor : major);
            if (x_major ? minor >= 0 && minor < kHeight : minor >= 0 && minor < kWidth) expected.insert({x, y});
        }
        ASSERT_EQ(PixelsOf(canvas, kInk), expected)
            << "line " << x1 << "," << y1 << " to " << x2 << "," << y2 << " on " << kWidth << " x " << kHeight;
    }
#endif
}

// A surface whose words this machine cannot address is refused as memory
// that cannot be had (bad_alloc, the one error the program tells as "out of
// memory"), not with a container's length error nor with a count that
// wrapped (INT_MAX squared wraps to 1 in 32 bits). The first such height
// for the widest surface comes from the address space's bound.
TEST(Canvas, ASurfaceBeyondTheAddressSpaceIsOutOfMemory) {
    constexpr std::uint64_t kMaxWords = std::uint64_t{PTRDIFF_MAX} / sizeof(std::uint32_t);
    const int first_beyond = static_cast<int>(kMaxWords / INT_MAX + 1);
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{INT_MAX, INT_MAX}, {INT_MAX, first_beyond}}) {
        try {
            Canvas canvas(width, height, kSentinel);
            ADD_FAILURE() << width << " x " << height << " was made";
        } catch (const std::bad_alloc&) {
        } catch (const std::exception& error) {
            ADD_FAILURE() << width << " x " << height << " threw \"" << error.what() << "\", not bad_alloc";
        }
    }
}

TEST(Canvas, EmptyAndNegativeSizesAcceptEveryOperation) {
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 0}, {-5, 7}, {7, 0}}) {
        Canvas canvas(w, h, kSentinel, raster::MakePangoTextRenderer("Sans 10"));
        canvas.FillRect(0, 0, 10, 10);
        canvas.Line(0, 0, 10, 10);
        canvas.TextOut(0, 0, "-4");
        EXPECT_EQ(canvas.Width() * canvas.Height(), 0);
    }
}

// A renderer with a fixed box that paints its whole box in the ink colour,
// so the canvas's own part of text-out can be checked exactly.
class BoxRenderer final : public raster::TextRenderer {
public:
    raster::TextExtent Measure(std::string_view text) override { return {static_cast<int>(text.size()) * 4, 6}; }
    void Draw(Canvas& canvas, int x, int y, std::string_view text, Color ink) override {
        const Color brush = canvas.BrushColor();
        canvas.SetBrushColor(ink);
        canvas.FillRect(x + 1, y + 1, x + static_cast<int>(text.size()) * 4 - 1, y + 5);
        canvas.SetBrushColor(brush);
    }
};

TEST(TextOut, FillsTheLineBoxWithTheBrushThenDrawsBlackWhateverThePen) {
    Canvas canvas(30, 20, kSentinel, std::make_unique<BoxRenderer>());
    canvas.SetPenColor(raster::kRed);
    canvas.SetBrushColor(raster::kWhite);
    canvas.TextOut(5, 7, "-4");  // box 8 x 6 at (5, 7)
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 30; ++x) {
            const bool box = x >= 5 && x < 13 && y >= 7 && y < 13;
            const bool ink = x >= 6 && x < 12 && y >= 8 && y < 12;
            ASSERT_EQ(canvas.PixelAt(x, y), ink ? raster::kBlack : box ? raster::kWhite : kSentinel) << x << "," << y;
        }
    }
    EXPECT_EQ(canvas.PenColor(), raster::kRed);
    EXPECT_EQ(canvas.BrushColor(), raster::kWhite);
}

// The real renderer: a label's ink stays in its box, is black or grey on a
// white brush, and really is there (a missing font draws nothing at all).
TEST(TextOut, PangoLabelsAreBlackOnTheBrushInsideTheirBox) {
    for (const char* text : {"0", "-1", "4", "-4"}) {
        Canvas canvas(60, 40, kSentinel, raster::MakePangoTextRenderer("Sans 10"));
        canvas.SetPenColor(raster::kBlue);
        canvas.TextOut(10, 5, text);
        const raster::TextExtent box = canvas.TextExtentOf(text);
        EXPECT_GT(box.width, 0);
        EXPECT_GE(box.height, 10) << "a 10-point line is at least 10 pixels high";
        EXPECT_LE(box.width, 55);
        EXPECT_LE(box.height, 47);
        int dark = 0;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 60; ++x) {
                const Color c = canvas.PixelAt(x, y);
                const bool inside = x >= 10 && x < 10 + box.width && y >= 5 && y < 5 + box.height;
                if (!inside) {
                    ASSERT_EQ(c, kSentinel) << text << " at " << x << "," << y;
                    continue;
                }
                ASSERT_TRUE(c.red == c.green && c.green == c.blue) << text << " at " << x << "," << y;
                if (c.red < 128) ++dark;
            }
        }
        EXPECT_GE(dark, 5) << "no glyph drawn for " << text << ": is a font installed?";
    }
}

}  // namespace
