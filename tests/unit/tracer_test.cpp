// The implicit-curve tracer on its own: the circle against the pixels its
// formula gives, then a table of curves that defeat naive tracers, each with
// the outcome the curve itself implies.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <queue>
#include <set>

#include "plot/implicit_tracer.h"
#include "support/expected_picture.h"
#include "support/sign_changes.h"
#include "support/traced_pixels.h"
#include "support/case_name.h"

namespace {

using Pixel = std::pair<int, int>;
using expected::PixelSet;

using Function = std::function<double(double, double)>;

PixelSet Trace(const Function& f, int width, int height, plot::TraceStats* stats = nullptr) {
    return expected::TracedPixels(f, plot::Frame{width, height}, width, height, stats);
}

double Circle(double x, double y) { return x * x + y * y - 4; }

// 8-connected components of a pixel set.
int Components(const PixelSet& pixels) {
    std::set<Pixel> seen;
    int components = 0;
    for (const Pixel& start : pixels) {
        if (seen.count(start)) continue;
        ++components;
        std::queue<Pixel> queue;
        queue.push(start);
        seen.insert(start);
        while (!queue.empty()) {
            const auto [x, y] = queue.front();
            queue.pop();
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const Pixel next{x + dx, y + dy};
                    if (pixels.count(next) && seen.insert(next).second) queue.push(next);
                }
        }
    }
    return components;
}

int Neighbours(const PixelSet& pixels, const Pixel& p) {
    int n = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if ((dx || dy) && pixels.count({p.first + dx, p.second + dy})) ++n;
    return n;
}

PixelSet CircleReference(int width, int height) {
    const auto pixels = expected::CircleCrossings(width, height);
    return PixelSet(pixels.begin(), pixels.end());
}

class CircleTest : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(CircleTest, OneSimpleLoopWithinHalfAPixelOfTheCurve) {
    const auto [width, height] = GetParam();
    const PixelSet pixels = Trace(Circle, width, height);
    const int cx = width / 2, cy = height / 2;
    const double a = 2.0 * (width / 10), b = 2.0 * (height / 10);
    ASSERT_FALSE(pixels.empty());
    // Along its row or its column, the curve passes within half a pixel.
    EXPECT_TRUE(expected::EveryPixel(pixels, [&](int x, int y) {
        const double v = (cy - y) / b, u = (x - cx) / a;
        const double along_row = std::fabs(v) <= 1 ? std::fabs(std::fabs(x - cx) - a * std::sqrt(1 - v * v)) : 1e9;
        const double along_column = std::fabs(u) <= 1 ? std::fabs(std::fabs(y - cy) - b * std::sqrt(1 - u * u)) : 1e9;
        return std::min(along_row, along_column) <= 0.5;
    })) << "pixels farther than half a pixel from the circle";
    EXPECT_TRUE(expected::EveryPixel(pixels, [&](int x, int y) {
        return Neighbours(pixels, {x, y}) == 2;
    })) << "pixels without exactly two neighbours: the loop is not simple";
    EXPECT_EQ(Components(pixels), 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CircleTest,
                         ::testing::Values(std::make_pair(596, 500), std::make_pair(597, 333),
                                           std::make_pair(800, 600), std::make_pair(120, 90)),
                         expected::CaseName{});

TEST(Circle, AtTheDesignSizeMatchesTheCrossingRuleExactly) {
    EXPECT_TRUE(expected::SamePixels(Trace(Circle, 596, 500), CircleReference(596, 500)));
}

TEST(Circle, SizesBelowTenPixelsDrawNothing) {
    const Function vertical = [](double x, double) { return x; }, horizontal = [](double, double y) { return y; };
    for (const auto& [w, h] : std::vector<Pixel>{{9, 500}, {596, 9}, {1, 1}, {0, 0}}) {
        EXPECT_TRUE(Trace(Circle, w, h).empty()) << w << "x" << h;
        // Lines that a step of 0 along the other axis would not hide.
        EXPECT_TRUE(Trace(vertical, w, h).empty()) << w << "x" << h;
        EXPECT_TRUE(Trace(horizontal, w, h).empty()) << w << "x" << h;
    }
}

TEST(Circle, DrawsInThePenColorAndNothingElse) {
    raster::Canvas canvas(596, 500, raster::kWhite);
    canvas.SetPenColor(raster::kBlue);
    plot::TraceImplicitCurve(Circle, plot::Frame{596, 500}, canvas);
    PixelSet blue;
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 596; ++x) {
            const raster::Color c = canvas.PixelAt(x, y);
            ASSERT_TRUE(c == raster::kWhite || c == raster::kBlue);
            if (c == raster::kBlue) blue.insert({x, y});
        }
    EXPECT_EQ(blue, CircleReference(596, 500));
    EXPECT_EQ(canvas.PenColor(), raster::kBlue);
}

// Curves that break naive tracers, at the design size (x unit 59 px, y unit
// 50 px, origin at (298, 250)).
constexpr int kW = 596, kH = 500, kCx = 298, kCy = 250;
constexpr double kXs = 59, kYs = 50;

struct CurveCase {
    const char* name;
    Function f;
    std::function<void(const PixelSet&)> check;
};

void ExpectNothing(const PixelSet& pixels) { EXPECT_TRUE(pixels.empty()) << pixels.size() << " pixels painted"; }

void ExpectTheCircle(const PixelSet& pixels) { EXPECT_TRUE(expected::SamePixels(pixels, CircleReference(kW, kH))); }

// Every painted pixel lies within half a pixel, along its row or column, of
// a point where `y_of_x` or `x_of_y` (all branches) puts the curve.
void ExpectNear(const PixelSet& pixels, const std::function<std::vector<double>(double)>& ys_of_x,
                const std::function<std::vector<double>(double)>& xs_of_y) {
    EXPECT_TRUE(expected::EveryPixel(pixels, [&](int px, int py) {
        const double x = (px - kCx) / kXs, y = (kCy - py) / kYs;
        bool near = false;
        for (double cy : ys_of_x(x)) near |= std::fabs(cy - y) * kYs <= 0.5 + 1e-6;
        for (double cx : xs_of_y(y)) near |= std::fabs(cx - x) * kXs <= 0.5 + 1e-6;
        return near;
    })) << "pixels farther than half a pixel from the curve";
}

// Something painted, and all of it near the vertical lines x = line(k) for
// k = first .. last.
std::function<void(const PixelSet&)> ExpectVerticalLines(double (*line)(int), int first, int last) {
    return [=](const PixelSet& p) {
        EXPECT_FALSE(p.empty());
        ExpectNear(
            p, [](double) { return std::vector<double>{}; },
            [=](double) {
                std::vector<double> xs;
                for (int k = first; k <= last; ++k) xs.push_back(line(k));
                return xs;
            });
    };
}

// Every pair of neighbouring samples (pixel centres) with opposite signs
// has one of its two pixels painted: what marching squares would show.
void ExpectEverySignChangePainted(const Function& f, const PixelSet& p) {
    const plot::Frame frame{kW, kH};
    const auto sample = [&](int c, int r) { return f(frame.PixelToX(c), frame.PixelToY(r)); };
    const auto painted = [&](int c, int r) { return p.count({c, r}) != 0; };
    EXPECT_EQ(expected::UnpaintedSignChanges(kW, kH, sample, painted).size(), 0u)
        << "sign changes with neither pixel painted";
}

const std::vector<CurveCase>& Curves() {
    static const std::vector<CurveCase> cases{
        {"CircleSquared", [](double x, double y) { return std::pow(x * x + y * y - 4, 2); }, ExpectTheCircle},
        // Values near the bottom of the double range: products of two of
        // them underflow to zero, so signs must be compared, not multiplied.
        {"CircleAtTinyScale", [](double x, double y) { return (x * x + y * y - 4) * 1e-300; }, ExpectTheCircle},
        {"CircleAbsolute", [](double x, double y) { return std::fabs(x * x + y * y - 4); }, ExpectTheCircle},
        {"LemniscateWithItsNode", [](double x, double y) { return std::pow(x * x + y * y, 2) - 4 * (x * x - y * y); },
         [](const PixelSet& p) {
             EXPECT_TRUE(p.count({kCx, kCy})) << "the node";
             EXPECT_TRUE(p.count({kCx + 2 * 59, kCy}));
             EXPECT_TRUE(p.count({kCx - 2 * 59, kCy}));
             EXPECT_EQ(Components(p), 1);
         }},
        {"BothDiagonals", [](double x, double y) { return x * x - y * y; },
         [](const PixelSet& p) {
             PixelSet on_the_diagonals;
             for (int px = 0; px < kW; ++px) {
                 const double x = (px - kCx) / kXs;
                 for (double y : {x, -x}) {
                     const int row = kCy - static_cast<int>(std::nearbyint(y * kYs));
                     if (row >= 0 && row < kH) on_the_diagonals.insert({px, row});
                 }
             }
             EXPECT_TRUE(expected::HasPixels(p, on_the_diagonals));
             EXPECT_EQ(Components(p), 1);
         }},
        {"CuspReachesTheOrigin", [](double x, double y) { return y * y - x * x * x; },
         [](const PixelSet& p) {
             EXPECT_TRUE(p.count({kCx, kCy}));
             EXPECT_EQ(Components(p), 1);
         }},
        {"SubPixelOvals", [](double x, double y) { return std::sin(10 * x) * std::sin(10 * y) - 0.999; },
         [](const PixelSet& p) {
             EXPECT_EQ(Components(p), 512);
             EXPECT_LE(p.size(), 512u * 4);
         }},
        {"TinyCircle", [](double x, double y) { return x * x + y * y - 0.004 * 0.004; },
         [](const PixelSet& p) {
             EXPECT_TRUE(expected::SamePixels(p, {{kCx, kCy}}));
         }},
        {"PoleOnly", [](double x, double) { return 1 / (x - 0.5); }, ExpectNothing},
        {"TangentWithPoles", [](double x, double y) { return y - std::tan(x); },
         [](const PixelSet& p) {
             EXPECT_FALSE(p.empty());
             ExpectNear(
                 p, [](double x) { return std::vector<double>{std::tan(x)}; },
                 [](double y) {
                     std::vector<double> xs;
                     for (int k = -2; k <= 2; ++k) xs.push_back(std::atan(y) + k * M_PI);
                     return xs;
                 });
         }},
        {"DenseTangent", [](double x, double) { return std::tan(35.6 * x); },
         ExpectVerticalLines([](int k) { return k * M_PI / 35.6; }, -60, 60)},
        {"HalfParabolaThroughNaN", [](double x, double y) { return y - std::sqrt(x); },
         [](const PixelSet& p) {
             EXPECT_TRUE(p.count({kCx, kCy}));
             for (const auto& [px, py] : p) EXPECT_GE(px, kCx);
             ExpectNear(
                 p, [](double x) { return x >= 0 ? std::vector<double>{std::sqrt(x)} : std::vector<double>{}; },
                 [](double y) { return y >= 0 ? std::vector<double>{y * y} : std::vector<double>{}; });
             EXPECT_EQ(Components(p), 1);
         }},
        {"NoRealPoints", [](double x, double y) { return x * x + y * y + 1; }, ExpectNothing},
        {"NearlyTouching", [](double x, double y) { return std::pow(x * x + y * y - 4, 2) + 1e-4; }, ExpectNothing},
        {"TwoCirclesTouching",
         [](double x, double y) { return ((x - 1) * (x - 1) + y * y - 1) * ((x + 1) * (x + 1) + y * y - 1); },
         [](const PixelSet& p) {
             EXPECT_TRUE(p.count({kCx, kCy}));
             EXPECT_EQ(Components(p), 1);
         }},
        {"IdenticallyZeroPaintsEverything", [](double, double) { return 0.0; },
         [](const PixelSet& p) { EXPECT_EQ(p.size(), std::size_t(kW) * kH); }},
    };
    return cases;
}

// A jump is no zero: f changes sign across it without passing through 0,
// like a pole. Only the zeros are drawn.
const std::vector<CurveCase>& JumpCurves() {
    static const std::vector<CurveCase> cases{
        {"StaircaseIsFlatTreads", [](double x, double y) { return y - std::floor(x); },
         [](const PixelSet& p) {
             EXPECT_FALSE(p.empty());
             // y = k on x in [k, k + 1): the treads, each a row within a pixel of k.
             ExpectNear(
                 p, [](double x) { return std::vector<double>{std::floor(x)}; },
                 [](double) { return std::vector<double>{}; });
         }},
        {"SignFlipWithoutZero", [](double x, double y) { return (x < 0.3 ? -1.0 : 1.0) * (1 + y * y); },
         ExpectNothing},
        {"SawtoothCrossesHalfWayOnly", [](double x, double) { return x - std::floor(x) - 0.5; },
         ExpectVerticalLines([](int k) { return k + 0.5; }, -6, 6)},
    };
    return cases;
}

PixelSet WholeRow(int row) {
    PixelSet line;
    for (int x = 0; x < kW; ++x) line.insert({x, row});
    return line;
}

PixelSet WholeColumn(int column) {
    PixelSet line;
    for (int y = 0; y < kH; ++y) line.insert({column, y});
    return line;
}

// Zeros that f touches without changing sign, exactly half-way between two
// rows or columns of pixel centres: the two samples beside them are equal.
const std::vector<CurveCase>& HalfWayTouchCurves() {
    // Half-way between rows 100 and 101, and between columns 200 and 201.
    static const double row_half = (kCy - 100.5) / kYs, column_half = (200.5 - kCx) / kXs;
    static const std::vector<CurveCase> cases{
        {"DoubleLineBetweenRows", [](double, double y) { return (y - row_half) * (y - row_half); },
         [](const PixelSet& p) {
             PixelSet line;  // 100.5 rounds to the even row
             for (int x = 0; x < kW; ++x) line.insert({x, 100});
             EXPECT_TRUE(expected::SamePixels(p, line));
         }},
        // The first rows can afford their searches as well as row 100 can.
        {"DoubleLineBetweenRowsZeroAndOne", [](double, double y) { return std::pow(y - (kCy - 0.5) / kYs, 2); },
         [](const PixelSet& p) { EXPECT_TRUE(expected::SamePixels(p, WholeRow(0))); }},
        // Rows 0 and 1 are near each other; only the margin row above shows the dip.
        {"DoubleLineJustAboveHalfWayBelowRowZero", [](double, double y) { return std::pow(y - (kCy - 0.49) / kYs, 2); },
         [](const PixelSet& p) { EXPECT_TRUE(expected::SamePixels(p, WholeRow(0))); }},
        {"DoubleLineBetweenColumns", [](double x, double) { return (x - column_half) * (x - column_half); },
         [](const PixelSet& p) {
             PixelSet line;
             for (int y = 0; y < kH; ++y) line.insert({200, y});
             EXPECT_TRUE(expected::SamePixels(p, line));
         }},
        // A circle of 0.3 pixel around the corner of four pixels passes
        // through all four, and through no other.
        {"ThinOvalCentredBetweenFourCentres",
         [](double x, double y) {
             const double u = (x - column_half) * kXs, v = (y - row_half) * kYs;  // in pixels
             return u * u + v * v - 0.3 * 0.3;
         },
         [](const PixelSet& p) {
             EXPECT_TRUE(expected::SamePixels(p, {{200, 100}, {201, 100}, {200, 101}, {201, 101}}));
         }},
    };
    return cases;
}

// An infinite value has a sign: ln x - y is -infinity on the axis x = 0,
// and its curve y = ln x comes within a pixel of that axis at the bottom.
const std::vector<CurveCase>& InfinityCurves() {
    static const std::vector<CurveCase> cases{
        {"LogarithmReachesTheAxis", [](double x, double y) { return std::log(x) - y; },
         [](const PixelSet& p) {
             PixelSet on_the_curve;
             for (int row = 0; row < kH; ++row) {
                 // The curve's own column on this row, from the formula.
                 const double column = kCx + std::exp((kCy - row) / kYs) * kXs;
                 if (column < kW) on_the_curve.insert({static_cast<int>(std::nearbyint(column)), row});
             }
             EXPECT_TRUE(expected::HasPixels(p, on_the_curve));
         }},
        {"PoleOnASampleIsStillAPole", [](double x, double) { return 1 / x; }, ExpectNothing},
        {"InfiniteStepIsNoZero", [](double x, double) { return x < 0.25 ? -HUGE_VAL : HUGE_VAL; }, ExpectNothing},
        // The sample beside the pole is huge, the other moderate: no zero.
        {"PoleAHairFromASample", [](double x, double) { return 1 / (x - (200 + 1e-7 - kCx) / kXs); }, ExpectNothing},
        // f >= 2 everywhere, falling towards column 200 and infinite on its
        // samples: the dips beside it are no zeros.
        {"DoublePoleOnASampleColumn",
         [](double x, double) {
             const double pole = plot::Frame{kW, kH}.PixelToX(200), u = (x - pole) * kXs;
             return 2 + u * u + 1e-30 / ((x - pole) * (x - pole));
         },
         ExpectNothing},
    };
    return cases;
}

double DenseGrid(double x, double y) { return std::sin(M_PI * kXs / 1.1 * x) * std::sin(M_PI * kYs / 1.1 * y); }

// d^2 at a distance d (in pixels) from a touching zero, nine times steeper
// on the side where d > 0.
double Steeper(double d) { return d * d * (d > 0 ? 9 : 1); }

// Shapes that only the samples around the canvas, or a second look, tell.
const std::vector<CurveCase>& EdgeCurves() {
    static const std::vector<CurveCase> cases{
        // A touching zero 0.3 pixel outside the centres of the first or
        // the last column or row, steeper on the inner side: the lowest
        // sample is the margin's, and the zero is the edge pixel's.
        // Half-way between the margin's samples and the first column's or
        // row's: on the edge pixel's outer boundary, which rounds to it.
        {"DoubleLineHalfWayLeftOfColumnZero", [](double x, double) { return std::pow(x * kXs + kCx + 0.5, 2); },
         [](const PixelSet& p) { EXPECT_TRUE(expected::SamePixels(p, WholeColumn(0))); }},
        {"DoubleLineHalfWayAboveRowZero", [](double, double y) { return std::pow(kCy - y * kYs + 0.5, 2); },
         [](const PixelSet& p) { EXPECT_TRUE(expected::SamePixels(p, WholeRow(0))); }},
        {"TouchingLineOutsideTheFirstColumn", [](double x, double) { return Steeper(x * kXs + kCx + 0.3); },
         [](const PixelSet& p) { EXPECT_TRUE(expected::SamePixels(p, WholeColumn(0))); }},
        {"TouchingLineOutsideTheLastColumn", [](double x, double) { return Steeper(kW - 1 + 0.3 - (x * kXs + kCx)); },
         [](const PixelSet& p) { EXPECT_TRUE(expected::SamePixels(p, WholeColumn(kW - 1))); }},
        {"TouchingLineOutsideTheFirstRow", [](double, double y) { return Steeper(kCy - y * kYs + 0.3); },
         [](const PixelSet& p) { EXPECT_TRUE(expected::SamePixels(p, WholeRow(0))); }},
        {"TouchingLineOutsideTheLastRow", [](double, double y) { return Steeper(kH - 1 + 0.3 - (kCy - y * kYs)); },
         [](const PixelSet& p) { EXPECT_TRUE(expected::SamePixels(p, WholeRow(kH - 1))); }},
        // A zero 0.1 pixel right of column 200's centre; between the samples
        // |f| rises far above both of them before it comes down to 1.
        {"OvershootIsNoPole",
         [](double x, double) {
             const double d = x * kXs + kCx - 200.1;  // in pixels from the zero
             return d + d * d + 30 * d * std::exp(-std::pow((d - 0.5) / 0.08, 2));
         },
         [](const PixelSet& p) {
             PixelSet column_200;
             for (int y = 0; y < kH; ++y) column_200.insert({200, y});
             EXPECT_TRUE(expected::HasPixels(p, column_200));
         }},
    };
    return cases;
}

// Whether the pixel of a zero at position `at` (in pixels) along row or
// column `fixed` is painted; a zero within 1e-6 pixel of the boundary
// between two pixels may be in either.
bool PaintedZero(const PixelSet& p, double at, int fixed, bool along_row) {
    const auto has = [&](int s) { return p.count(along_row ? Pixel{s, fixed} : Pixel{fixed, s}) != 0; };
    const int below = static_cast<int>(std::floor(at));
    if (std::fabs(at - below - 0.5) < 1e-6) return has(below) || has(below + 1);
    return has(static_cast<int>(std::lround(at)));
}

// The pixels of zero lines every 1.1 pixels from the centre, both ways: in
// every row, each vertical line's; in every column, each horizontal one's.
void ExpectTheGridsLines(const PixelSet& p) {
    int missing = 0;
    for (int k = -300; k <= 300; ++k) {
        const double column = kCx + 1.1 * k, row = kCy - 1.1 * k;
        for (int r = 0; column > -0.5 && column < kW - 0.5 && r < kH; ++r) missing += !PaintedZero(p, column, r, true);
        for (int c = 0; row > -0.5 && row < kH - 0.5 && c < kW; ++c) missing += !PaintedZero(p, row, c, false);
    }
    EXPECT_EQ(missing, 0);
}

// The rings x^2 + y^2 = k pi / 40 where they cross a row or a column more
// than a pixel from any other zero on it (closer, two zeros can share a
// pair of samples and cancel): the crossing's pixel.
void ExpectTheResolvedRings(const PixelSet& p) {
    int missing = 0, checked = 0;
    for (const bool along_row : {true, false}) {
        const int lines = along_row ? kH : kW;
        const double scale = along_row ? kXs : kYs;  // pixels a unit along the line
        for (int line = 0; line < lines; ++line) {
            const double across = along_row ? (kCy - line) / kYs : (line - kCx) / kXs;
            std::vector<double> zeros;  // positions along the line, in units from the centre
            for (int k = 0; k * M_PI / 40 <= 40; ++k) {
                const double squared = k * M_PI / 40 - across * across;
                if (squared < 0) continue;
                zeros.push_back(std::sqrt(squared));
                zeros.push_back(-std::sqrt(squared));
            }
            std::sort(zeros.begin(), zeros.end());
            for (std::size_t i = 0; i < zeros.size(); ++i) {
                const double gap_before = i > 0 ? zeros[i] - zeros[i - 1] : 1e9;
                const double gap_after = i + 1 < zeros.size() ? zeros[i + 1] - zeros[i] : 1e9;
                if (std::min(gap_before, gap_after) * scale <= 1) continue;
                const double at = along_row ? kCx + zeros[i] * kXs : kCy - zeros[i] * kYs;
                if (at <= -0.5 || at >= (along_row ? kW : kH) - 0.5) continue;
                ++checked;
                missing += !PaintedZero(p, at, line, along_row);
            }
        }
    }
    EXPECT_GT(checked, 10000);
    EXPECT_EQ(missing, 0) << "of " << checked;
}

// sin^2(40 x + 3 y) touches 0 along the lines 40 x + 3 y = k pi, 4.6
// pixels apart along a row: in every row, the pixel of each line.
void ExpectTheRipplesLines(const PixelSet& p) {
    int missing = 0;
    for (int row = 0; row < kH; ++row) {
        const double y = (kCy - row) / kYs;
        for (int k = -200; k <= 200; ++k) {
            const double column = kCx + (k * M_PI - 3 * y) / 40 * kXs;
            if (column > -0.5 && column < kW - 0.5) missing += !PaintedZero(p, column, row, true);
        }
    }
    EXPECT_EQ(missing, 0);
}

// y = floor(20 x) / 20: in each column, the tread over its centre, and no
// other pixel (the risers are jumps, not zeros).
void ExpectTheTreads(const PixelSet& p) {
    const plot::Frame frame{kW, kH};
    int missing = 0;
    std::map<int, double> tread;  // column -> the tread's row position
    for (int c = 0; c < kW; ++c) {
        const double row = kCy - kYs * std::floor(20 * frame.PixelToX(c)) / 20;
        tread[c] = row;
        if (row > -0.5 && row < kH - 0.5) missing += !PaintedZero(p, row, c, false);
    }
    EXPECT_EQ(missing, 0);
    EXPECT_TRUE(expected::EveryPixel(p, [&](int c, int r) { return std::fabs(r - tread[c]) <= 0.5 + 1e-6; }))
        << "pixels off their tread";
}

// Functions that oscillate, with or without zeros: however they do, the
// whole trace costs at most four evaluations per pixel.
const std::vector<CurveCase>& CostlyCurves() {
    static const std::vector<CurveCase> cases{
        {"RipplesWithoutZero", [](double x, double y) { return 1.0001 + std::sin(60 * x) * std::sin(60 * y); },
         ExpectNothing},
        {"TouchingRipplesEverywhere", [](double x, double y) { return std::pow(std::sin(40 * x + 3 * y), 2); },
         ExpectTheRipplesLines},
        {"DenseRings", [](double x, double y) { return std::sin(40 * (x * x + y * y)); }, ExpectTheResolvedRings},
        {"StaircaseOfManySteps", [](double x, double y) { return y - std::floor(20 * x) / 20; }, ExpectTheTreads},
        // A zero line every 1.1 pixels both ways: more crossings than the
        // budget can refine, and every one of them shown.
        {"DenseGridOfLines", DenseGrid,
         [](const PixelSet& p) {
             ExpectEverySignChangePainted(DenseGrid, p);
             ExpectTheGridsLines(p);
         }},
    };
    return cases;
}

struct Table {
    const char* name;
    const std::vector<CurveCase>& (*cases)();
};

struct FaultCase {
    Table table;
    std::size_t index;
    const CurveCase& Curve() const { return table.cases()[index]; }
    std::string Name() const { return std::string(table.name) + "_" + Curve().name; }
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.Name(); }

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, GivesTheCurvesOwnOutcomeWithinFourEvaluationsAPixel) {
    const CurveCase& c = GetParam().Curve();
    plot::TraceStats stats;
    c.check(Trace(c.f, kW, kH, &stats));
    EXPECT_LE(stats.evaluations, 4u * kW * kH) << c.name;
}

std::vector<FaultCase> FaultCases() {
    std::vector<FaultCase> all;
    for (const Table& table : {Table{"Jump", JumpCurves}, Table{"HalfWay", HalfWayTouchCurves},
                               Table{"Infinity", InfinityCurves}, Table{"Edge", EdgeCurves},
                               Table{"Cost", CostlyCurves}}) {
        for (std::size_t i = 0; i < table.cases().size(); ++i) all.push_back({table, i});
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest, ::testing::ValuesIn(FaultCases()),
                         [](const auto& info) { return info.param.Name(); });

// The lattice around a dip runs only where both searches, along the row and
// down the column, found nothing: a touching point 0.3 pixel from the sample
// at (200, 100) along one of them is found by that search, and the dip's
// lattice (kLatticeSide^2 = 289 evaluations) is not paid for. With the
// point 0.3 pixel off along both, neither search finds it, and the lattice
// does.
TEST(Lattice, RunsOnlyWhereNeitherSearchFoundAZero) {
    const double x0 = (200 - kCx) / kXs, y0 = (kCy - 100) / kYs;  // the sample's own place
    struct {
        double du, dv;  // the point's offset from the sample, in pixels
        bool lattice;
    } cases[] = {{0.3, 0, false}, {0, 0.3, false}, {0.3, 0.3, true}};
    for (const auto& c : cases) {
        // Steeper across the search that must not find it, so that both
        // samples' dips are flagged and the point is the sample's alone.
        const Function f = [&](double x, double y) {
            const double u = (x - x0) * kXs - c.du, v = (y - y0) * kYs + c.dv;
            return u * u + v * v + (c.lattice ? 0.0 : 3 * (c.du == 0 ? u * u : v * v));
        };
        plot::TraceStats stats;
        const PixelSet pixels = Trace(f, kW, kH, &stats);
        const std::size_t extras = stats.evaluations - stats.samples;
        if (c.lattice) {
            EXPECT_GE(extras, std::size_t(plot::tracer::kLatticeSide * plot::tracer::kLatticeSide));
        } else {
            EXPECT_TRUE(expected::SamePixels(pixels, {{200, 100}})) << c.du << "," << c.dv;
            EXPECT_LT(extras, std::size_t(plot::tracer::kLatticeSide * plot::tracer::kLatticeSide))
                << c.du << "," << c.dv;
        }
    }
}

// The lattice runs only at a sample that dips both along its row and down
// its column. An oval in the quadrant right of and below the sample at
// (200, 100), crossing no line of samples: f = a (p - 0.45)^2 +
// b (q - 0.45)^2 + c in pixels from the sample. Steep along the row and
// shallow down the column (a = 20, b = 1), |f| at the sample (4.06) lies
// below all eight neighbours but above the column's second difference (2):
// a dip along the row alone, and the oval (0.19 by 0.87 pixel) is not
// looked for. Equally steep both ways (a = b = 20), it dips both ways, and
// the lattice finds the oval in the four pixels it passes through.
TEST(Lattice, RunsOnlyWhereTheSampleDipsBothWays) {
    const double x0 = (200 - kCx) / kXs, y0 = (kCy - 100) / kYs;
    const struct {
        const char* name;
        double a, b, c;
        PixelSet pixels;
    } cases[] = {
        {"a dip along the row alone", 20, 1, -0.19, {}},
        {"a dip both ways", 20, 20, -3, {{200, 100}, {201, 100}, {200, 101}, {201, 101}}},
    };
    for (const auto& c : cases) {
        const Function f = [&](double x, double y) {
            const double p = (x - x0) * kXs - 0.45, q = (y0 - y) * kYs - 0.45;
            return c.a * p * p + c.b * q * q + c.c;
        };
        EXPECT_TRUE(expected::SamePixels(Trace(f, kW, kH), c.pixels)) << c.name;
    }
}

// A sign change between neighbours so small that their product underflows
// (to -0) is still looked at. Steep lines, 1e-161 a pixel across them and
// 1e-166 a pixel along them, cross between the samples at column 100
// (row 80) and the next one, nearer the next: the sample before the line
// is neither the smallest of its row nor of its column, so only its
// product with the next one (-1e-324, which is -0) flags it, and its
// product with its other neighbour (1e-322) does not underflow. Every path
// paints the line's pixel in every row (column), as the plain path, which
// compares signs, does.
constexpr double kAcross = 1.01e-161, kAlong = 1e-166;

TEST(Look, NeighboursWhoseProductUnderflowsStillChangeSign) {
    const auto across_rows = [](auto x, auto y) {
        return kAcross * ((kCx + kXs * x) - 100.99) + kAlong * ((kCy - kYs * y) - kCy);
    };
    const auto across_columns = [](auto x, auto y) {
        return kAcross * ((kCy - kYs * y) - 80.99) + kAlong * ((kCx + kXs * x) - kCx);
    };
    PixelSet column_101, row_81;
    for (int row = 0; row < kH; ++row) column_101.insert({101, row});
    for (int column = 0; column < kW; ++column) row_81.insert({column, 81});
    const auto expect_everywhere = [](auto f, const PixelSet& pixels, const char* name) {
        const plot::Frame frame{kW, kH};
        EXPECT_TRUE(expected::SamePixels(expected::TracedPixels<true>(f, frame, kW, kH), pixels))
            << name << ", accelerated";
        EXPECT_TRUE(expected::SamePixels(expected::TracedPixels<false>(f, frame, kW, kH), pixels)) << name << ", plain";
        EXPECT_TRUE(expected::SamePixels(expected::TracedPixelsOnCells(f, f, frame, kW, kH), pixels))
            << name << ", open cells";
    };
    expect_everywhere(across_rows, column_101, "a line across the rows");
    expect_everywhere(across_columns, row_81, "a line across the columns");
}

// A margin sample of the other sign than its neighbour on the canvas is a
// crossing's, never a margin dip's: the line x = (column -0.7) changes sign
// between the margin and column 0 on every row, nearer the margin. Each row
// narrows its crossing (whose zero lies in the margin's pixel, off the
// canvas), and no margin dip takes its sample beyond, at column -2.
TEST(MarginDips, OnlyWhereTheMarginKeepsTheSign) {
    const plot::Frame frame{kW, kH};
    const double edge = frame.PixelToX(-0.7), margin = frame.PixelToX(-1), column0 = frame.PixelToX(0);
    std::size_t beyond = 0, in_crossings = 0;
    const Function f = [&](double x, double) {
        beyond += x < margin;
        in_crossings += x > margin && x < column0;
        return x - edge;
    };
    EXPECT_TRUE(Trace(f, kW, kH).empty());
    EXPECT_EQ(beyond, 0u);
    EXPECT_GE(in_crossings, std::size_t(kH));
}

// A crossing between the last two columns (rows) has the margin's sample as
// the sample beyond it, as every other crossing has the next one: a pole a
// quarter pixel right of column W - 2 (below row H - 2) costs each row
// (column) the probes inside its bracket that the narrowing gives with that
// sample, not those it gives without (NaN beyond). The probes are counted
// where they fall, inside the bracket: the margins' own samples lie outside.
TEST(Crossings, AtTheLastColumnAndRowSeeTheMarginBeyond) {
    const plot::Frame frame{kW, kH};
    const double pole_x = frame.PixelToX(kW - 2 + 0.25), pole_y = frame.PixelToY(kH - 2 + 0.25);
    const auto narrowing = [](const std::function<double(double)>& along, int s0, bool margin_seen) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        int used = 0;
        const auto g = [&](double s) -> std::optional<double> { return ++used, along(s); };
        plot::tracer::Crossing(g, s0, along(s0), along(s0 + 1), along(s0 - 1), margin_seen ? along(s0 + 2) : nan,
                               false, false);
        return std::size_t(used);
    };
    std::size_t in_bracket = 0;
    const auto counted = [&](double v, double lo, double hi) {
        in_bracket += v > std::min(lo, hi) && v < std::max(lo, hi);
        return v;
    };
    const double x0 = frame.PixelToX(kW - 2), x1 = frame.PixelToX(kW - 1);
    const double y0 = frame.PixelToY(kH - 2), y1 = frame.PixelToY(kH - 1);
    const struct {
        const char* name;
        Function f;
        std::function<double(double)> along;
        int s0, lines;  // the crossing's place, and how many rows (columns) have it
    } cases[] = {
        {"the last column", [&](double x, double) { return 1 / (counted(x, x0, x1) - pole_x); },
         [&](double s) { return 1 / (frame.PixelToX(s) - pole_x); }, kW - 2, kH},
        {"the last row", [&](double, double y) { return 1 / (counted(y, y0, y1) - pole_y); },
         [&](double s) { return 1 / (frame.PixelToY(s) - pole_y); }, kH - 2, kW},
    };
    for (const auto& c : cases) {
        in_bracket = 0;
        EXPECT_TRUE(Trace(c.f, kW, kH).empty()) << c.name;
        const std::size_t seen = narrowing(c.along, c.s0, true), unseen = narrowing(c.along, c.s0, false);
        ASSERT_NE(seen, unseen) << c.name << ": the case must tell the margin's sample apart";
        EXPECT_EQ(in_bracket, seen * c.lines) << c.name;
    }
}

// Each row is granted the budget up to its own share: where every row asks
// for more than it can have (dips everywhere, no zero), the trace spends
// the whole budget, short of it by less than one row's share.
TEST(Budget, EachRowIsGrantedItsOwnShare) {
    const Function ripples = [](double x, double y) { return 1.0001 + std::sin(60 * x) * std::sin(60 * y); };
    plot::TraceStats stats;
    Trace(ripples, kW, kH, &stats);
    const double total = plot::tracer::kEvaluationsPerPixel * double(kW) * kH - double(kW + 2) * (kH + 2);
    const double share = (1 - plot::tracer::kOpenFromStart) * total / kH;
    const double extras = double(stats.evaluations - stats.samples);
    EXPECT_TRUE(stats.budget_exhausted);
    EXPECT_LE(extras, total);
    EXPECT_GT(extras, total - share);
}

// A crossing whose two pixels are painted already cannot change the
// picture: on a grid whose lines across the rows paint every pixel, the
// crossings down the columns cost no evaluation between the rows.
TEST(Crossings, WithBothPixelsPaintedCostNothing) {
    std::size_t between_rows = 0;
    // Zero lines a quarter of a pixel right of every column of centres and
    // three tenths of a pixel below every row of them.
    const auto f = [&](double x, double y) {
        const double column = x * kXs + kCx, row = kCy - y * kYs;
        if (row > 0 && row < kH - 1 && std::fabs(row - std::round(row)) > 1e-6) ++between_rows;
        return std::sin(M_PI * (column - 0.25)) * std::sin(M_PI * (row - 0.3));
    };
    EXPECT_EQ(Trace(f, kW, kH).size(), std::size_t{kW} * kH);
    EXPECT_EQ(between_rows, 0u);
}

class CurveTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CurveTest, GivesTheCurvesOwnOutcome) {
    const CurveCase& c = Curves()[GetParam()];
    plot::TraceStats stats;
    const PixelSet pixels = Trace(c.f, kW, kH, &stats);
    c.check(pixels);
    EXPECT_FALSE(stats.budget_exhausted) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Curves, CurveTest, ::testing::Range<std::size_t>(0, Curves().size()),
                         [](const auto& info) { return std::string(Curves()[info.param].name); });

// The sieve and the marks only find sooner what Reasons on every sample
// finds: the plain path paints the same pixels at the same cost, on every
// curve of every table.
class PlainPathTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(PlainPathTest, PaintsTheSameAtTheSameCost) {
    const CurveCase& c = GetParam().Curve();
    plot::TraceStats stats, plain_stats;
    const plot::Frame frame{kW, kH};
    EXPECT_TRUE(expected::SamePixels(expected::TracedPixels<false>(c.f, frame, kW, kH, &plain_stats),
                                     expected::TracedPixels<true>(c.f, frame, kW, kH, &stats)));
    EXPECT_EQ(plain_stats.evaluations, stats.evaluations);
}

std::vector<FaultCase> EveryCase() {
    std::vector<FaultCase> all = FaultCases();
    for (std::size_t i = 0; i < Curves().size(); ++i) all.push_back({Table{"Curve", Curves}, i});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Tables, PlainPathTest, ::testing::ValuesIn(EveryCase()),
                         [](const auto& info) { return info.param.Name(); });

}  // namespace
