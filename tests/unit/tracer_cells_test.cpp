// The trace over open cells: intervals prove where nothing can be painted,
// and the scan samples and looks only at the rest. It must paint what the
// scan over every sample paints, with no more evaluations; its proof is
// checked against the exact range of f over each cell, and the columns it
// samples against what the scan's rules read.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "plot/implicit_tracer.h"
#include "support/case_name.h"
#include "support/traced_pixels.h"

namespace {

using plot::Interval;
using plot::Square;
using plot::tracer::Span;

// A curve written once for doubles and intervals.
struct Curve {
    std::string name;
    std::function<double(double, double)> f;
    std::function<Interval(const Interval&, const Interval&)> over;
};

template <typename G>
Curve Make(std::string name, G g) {
    return {std::move(name), [g](double x, double y) { return g(x, y); },
            [g](const Interval& x, const Interval& y) { return g(x, y); }};
}

// Curves of + - x (and / by a constant) that defeat naive tracers (touching zeros, nodes, cusps,
// curves smaller than a pixel, tiny scales), and the touching one that a
// proof by 0 alone would lose: (x^2 + y^2 - 4)^2 + 1e-12 has no zero, but
// its minimum is below a millionth of its neighbours and is drawn.
const std::vector<Curve>& Curves() {
    static const std::vector<Curve> curves{
        Make("Circle", [](auto x, auto y) { return x * x + y * y - 4; }),
        Make("CircleSquaredPlus1e12", [](auto x, auto y) { return Square(x * x + y * y - 4) + 1e-12; }),
        Make("CircleSquaredPlus1e4", [](auto x, auto y) { return Square(x * x + y * y - 4) + 1e-4; }),
        Make("CircleAtTinyScale", [](auto x, auto y) { return (x * x + y * y - 4) * 1e-300; }),
        Make("Lemniscate", [](auto x, auto y) { return Square(x * x + y * y) - 4 * (x * x - y * y); }),
        Make("TwoCrossingCircles",
             [](auto x, auto y) { return ((x - 1) * (x - 1) + y * y - 4) * ((x + 1) * (x + 1) + y * y - 4); }),
        Make("TwoCirclesTouching",
             [](auto x, auto y) { return ((x - 1) * (x - 1) + y * y - 1) * ((x + 1) * (x + 1) + y * y - 1); }),
        Make("BothDiagonals", [](auto x, auto y) { return x * x - y * y; }),
        Make("Cusp", [](auto x, auto y) { return y * y - x * x * x; }),
        Make("TinyCircle", [](auto x, auto y) { return x * x + y * y - 0.004 * 0.004; }),
        Make("NoRealPoints", [](auto x, auto y) { return x * x + y * y + 1; }),
        Make("DoubleParabola", [](auto x, auto y) { return Square(y * y - x); }),
        Make("DoubleLine", [](auto, auto y) { return Square(y - 1.01); }),
        Make("IdenticallyZero", [](auto x, auto) { return x - x; }),
        // Written as a person writes it, with division by constants.
        Make("EllipseByQuotients", [](auto x, auto y) { return x * x / 9 + y * y / 4 - 1; }),
    };
    return curves;
}

struct Size {
    int width, height;
};
void PrintTo(const Size& s, std::ostream* out) { *out << s.width << "x" << s.height; }

struct Case {
    std::size_t curve;
    Size size;
};
void PrintTo(const Case& c, std::ostream* out) {
    *out << Curves()[c.curve].name << "_";
    PrintTo(c.size, out);
}

// Every curve at every size; `large` leaves out the curve that paints every
// pixel (millions of them, all the same to both traces).
std::vector<Case> Cases(std::vector<Size> sizes, bool large = false) {
    std::vector<Case> all;
    for (std::size_t i = 0; i < Curves().size(); ++i) {
        if (large && Curves()[i].name == "IdenticallyZero") continue;
        for (const Size& size : sizes) all.push_back({i, size});
    }
    return all;
}

// The same pixels, with no more samples and no more searches: the open
// cells leave out samples and the fruitless searches at dips in proven
// cells, nothing else. The samples they do not take are NaN in this trace:
// a rule that read one would look at a sample with no sign, and lose or
// move what the trace over every sample paints, or what it spends.
void ExpectTheSameTrace(const Curve& curve, int width, int height) {
    const plot::Frame frame{width, height};
    plot::TraceStats every, open, unpoisoned;
    const auto all_samples = expected::TracedPixels(curve.f, frame, width, height, &every);
    const auto on_cells = expected::TracedPixelsOnCells<true>(curve.f, curve.over, frame, width, height, &open);
    EXPECT_TRUE(expected::SamePixels(on_cells, all_samples));
    expected::TracedPixelsOnCells(curve.f, curve.over, frame, width, height, &unpoisoned);
    EXPECT_EQ(open.evaluations, unpoisoned.evaluations);
    EXPECT_LE(open.samples, every.samples);
    EXPECT_LE(open.evaluations - open.samples, every.evaluations - every.samples);
    if (!every.budget_exhausted) {
        EXPECT_FALSE(open.budget_exhausted);
    }
}

class OnCells : public ::testing::TestWithParam<Case> {};

TEST_P(OnCells, PaintsWhatEverySampleShowsWithNoMoreEvaluations) {
    const Case& c = GetParam();
    ExpectTheSameTrace(Curves()[c.curve], c.size.width, c.size.height);
}

// Below a cell, across a few, and the window's own size; the large sizes
// run with the property tests.
INSTANTIATE_TEST_SUITE_P(Small, OnCells,
                         ::testing::ValuesIn(Cases({{10, 10}, {17, 33}, {63, 47}, {596, 500}})),
                         expected::CaseName{});
INSTANTIATE_TEST_SUITE_P(Large, OnCells, ::testing::ValuesIn(Cases({{1001, 777}, {1920, 1080}, {3000, 3000}}, true)),
                         expected::CaseName{});

// The stats count every call of f over doubles, no more and no fewer, and
// the samples among them: all pixel centres and the margin over every
// sample, fewer over open cells; the proof's calls over intervals apart.
class Counts : public ::testing::TestWithParam<Case> {};

TEST_P(Counts, EveryEvaluation) {
    const Case& c = GetParam();
    const Curve& curve = Curves()[c.curve];
    const int width = c.size.width, height = c.size.height;
    const plot::Frame frame{width, height};
    std::size_t calls = 0, box_calls = 0;
    const auto counted = [&](double x, double y) { return ++calls, curve.f(x, y); };
    const auto box_counted = [&](const Interval& x, const Interval& y) { return ++box_calls, curve.over(x, y); };
    plot::TraceStats every, plain, open;
    expected::TracedPixels<true>(counted, frame, width, height, &every);
    EXPECT_EQ(every.evaluations, calls);
    EXPECT_EQ(every.samples, std::size_t(width + 2) * (height + 2));
    calls = 0;
    expected::TracedPixels<false>(counted, frame, width, height, &plain);
    EXPECT_EQ(plain.evaluations, calls);
    calls = 0;
    expected::TracedPixelsOnCells(counted, box_counted, frame, width, height, &open);
    EXPECT_EQ(open.evaluations, calls);
    EXPECT_EQ(open.box_evaluations, box_calls);
    EXPECT_GE(open.samples, std::size_t(2 * (width + 2) + 2 * height));  // the margins' at least
}

INSTANTIATE_TEST_SUITE_P(Small, Counts, ::testing::ValuesIn(Cases({{10, 10}, {63, 47}, {596, 500}})),
                         expected::CaseName{});

// The 1e-12 curve: what the proof must not lose is there to lose.
TEST(OnCells, TheTouchingMinimumIsDrawn) {
    const Curve& curve = Curves()[1];
    const auto pixels = expected::TracedPixelsOnCells(curve.f, curve.over, plot::Frame{596, 500}, 596, 500);
    EXPECT_GT(pixels.size(), 600u);
}

// A touching zero 0.4 pixel right of a cell's last column: the cell's
// proof must reach the next column, or the dip searched at that last
// column is skipped and the zero lost.
TEST(OnCells, ATouchingZeroBesideACellsEdge) {
    for (const double offset : {-0.4, 0.4, 0.6}) {
        const plot::Frame frame{596, 500};
        const double at = frame.PixelToX(plot::tracer::kCell * 5 - 1 + offset);
        const Curve line = Make("line", [at](auto x, auto) { return Square(x - at); });
        ExpectTheSameTrace(line, 596, 500);
        EXPECT_EQ(expected::TracedPixelsOnCells(line.f, line.over, frame, 596, 500).size(), 500u) << offset;
    }
}

// The program's way in: a plain callable is traced over every sample, one
// made with WithIntervals over the open cells.
TEST(OnCells, OnlyWhatIsWrittenForIntervalsIsTracedOnCells) {
    raster::Canvas plain(596, 500, raster::kWhite), cells(596, 500, raster::kWhite);
    const auto circle = [](auto x, auto y) { return x * x + y * y - 4; };
    const plot::TraceStats a = plot::TraceImplicitCurve([&](double x, double y) { return circle(x, y); },
                                                        plot::Frame{596, 500}, plain);
    const plot::TraceStats b = plot::TraceImplicitCurve(plot::WithIntervals(circle), plot::Frame{596, 500}, cells);
    EXPECT_EQ(a.box_evaluations, 0u);
    EXPECT_EQ(a.samples, 598u * 502u);
    EXPECT_GT(b.box_evaluations, 0u);
    EXPECT_LT(b.samples, a.samples / 10);
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 596; ++x) ASSERT_EQ(plain.PixelAt(x, y), cells.PixelAt(x, y)) << x << "," << y;
}

// The exact range of x^2 + y^2 - 4 over a box, in long double.
struct Range {
    long double low, high;
};
Range CircleRange(long double x0, long double x1, long double y0, long double y1) {
    const auto squares = [](long double a, long double b) {
        const long double high = std::max(a * a, b * b);
        return Range{a <= 0 && b >= 0 ? 0.0L : std::min(a * a, b * b), high};
    };
    const Range x = squares(x0, x1), y = squares(y0, y1);
    return {x.low + y.low - 4, x.high + y.high - 4};
}

// Whether the proof's rule holds for the range of f, or `unsure` where it
// turns on a billionth (the intervals' steps decide those): the circle's
// range within that of 0, or the smallest |f| within that of the part of
// the largest.
bool Provable(const Range& r, const Range& circle, bool& unsure) {
    const bool positive = r.low > 0;
    const long double low = positive ? r.low : -r.high, high = positive ? r.high : -r.low;
    const long double near_zero = (std::fabs(circle.high) + 8) * 1e-9L;
    unsure = std::fabs(circle.low) <= near_zero || std::fabs(circle.high) <= near_zero ||
             std::fabs(low - 1e-6L * high) <= high * 1e-9L;
    return low > 0 && low > 1e-6L * high;
}

struct ProofCase {
    std::string name;
    // The range of f over a box from the circle's range over it.
    std::function<Range(const Range&)> range;
    Curve curve;
};
void PrintTo(const ProofCase& c, std::ostream* out) { *out << c.name; }

class Proof : public ::testing::TestWithParam<ProofCase> {};

// Every cell is open exactly where the exact range of f over the cell grown
// by one pixel (a look's reach: its neighbours, a dip's search between
// them, its lattice) excludes neither 0 nor a touching minimum.
TEST_P(Proof, OpensTheCellsWhoseGrownBoxMayHoldAPaintedPixel) {
    const ProofCase& c = GetParam();
    for (const Size size : {Size{596, 500}, Size{333, 999}, Size{1200, 40}}) {
        const plot::Frame frame{size.width, size.height};
        const plot::tracer::OpenCells cells(c.curve.over, frame, size.width, size.height);
        const long double x_step = frame.XStep(), y_step = frame.YStep();
        int open = 0, unsure_cells = 0;
        for (int row = 0; row < size.height; row += plot::tracer::kCell) {
            for (int column = 0; column < size.width; column += plot::tracer::kCell) {
                const int last_column = std::min(column + plot::tracer::kCell, size.width) - 1;
                const int last_row = std::min(row + plot::tracer::kCell, size.height) - 1;
                const Range circle = CircleRange((column - 1 - frame.CentreX()) / x_step,
                                                 (last_column + 1 - frame.CentreX()) / x_step,
                                                 (frame.CentreY() - last_row - 1) / y_step,
                                                 (frame.CentreY() - row + 1) / y_step);
                bool unsure = false;
                const bool provable = Provable(c.range(circle), circle, unsure);
                unsure_cells += unsure;
                open += cells.Open(column, row);
                if (!unsure) {
                    EXPECT_EQ(cells.Open(column, row), !provable) << c.name << " cell at " << column << "," << row;
                }
            }
        }
        EXPECT_GT(open, 0);
        EXPECT_LT(unsure_cells, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Curves, Proof,
    ::testing::Values(ProofCase{"Circle", [](const Range& r) { return r; }, Curves()[0]},
                      ProofCase{"CircleSquaredPlus1e12",
                                [](const Range& r) {
                                    const long double a = r.low * r.low, b = r.high * r.high;
                                    const long double low = r.low <= 0 && r.high >= 0 ? 0.0L : std::min(a, b);
                                    return Range{low + 1e-12L, std::max(a, b) + 1e-12L};
                                },
                                Curves()[1]}),
    expected::CaseName{});

// The proof's rule on the range of f over a box, either side of each bound:
// a minimum at exactly a millionth of the maximum is a touching zero.
TEST(Proof, NothingToPaintWhereTheRangeKeepsFromZeroAndFromTouching) {
    const double above = std::nextafter(1e-6, 1.0), inf = std::numeric_limits<double>::infinity();
    const struct {
        double lo, hi;
        bool proven;
    } cases[] = {{above, 1, true},   {1e-6, 1, false}, {-1, -above, true},   {-1, -1e-6, false},
                 {0, 1, false},      {-1, 0, false},   {-1, 1, false},       {1, inf, false},
                 {-inf, -1, false},  {2, 3, true},     {1e-300, 1e-295, true}, {5e-324, 1, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(plot::tracer::NothingToPaint(Interval::Between(c.lo, c.hi)), c.proven) << c.lo << " " << c.hi;
    }
}

// The columns sampled in each row are no more than the scan may read: within
// two columns and two rows of a column looked at (a crossing's sample beyond
// its pair), the margin's and the edge's, and the edge rows whole. (That
// they are enough, the traces with the rest poisoned show.)
TEST(SampleSpans, AreWhatTheLooksReadAndNoMore) {
    for (const std::size_t index : {0u, 4u, 5u, 11u}) {
        const Curve& curve = Curves()[index];
        for (const Size size : {Size{596, 500}, Size{50, 37}, Size{10, 10}}) {
            const plot::Frame frame{size.width, size.height};
            const plot::tracer::OpenCells cells(curve.over, frame, size.width, size.height);
            const auto looked = [&](int column, int row) {
                if (row < 0 || row >= size.height) return false;
                for (const Span& s : cells.LookSpans(row)) {
                    if (column >= s.begin && column < s.end) return true;
                }
                return false;
            };
            std::vector<Span> spans;
            for (int row = -1; row <= size.height; ++row) {
                cells.SampleSpans(row, spans);
                std::set<int> sampled;
                for (const Span& s : spans) {
                    for (int column = s.begin; column < s.end; ++column) sampled.insert(column);
                }
                for (int column = -1; column <= size.width; ++column) {
                    bool read = row <= 0 || row >= size.height - 1 || column <= 0 || column >= size.width - 1;
                    for (int r = row - 2; r <= row + 2 && !read; ++r) {
                        for (int c = column - 2; c <= column + 2 && !read; ++c) read = looked(c, r);
                    }
                    ASSERT_EQ(sampled.count(column) != 0, read)
                        << curve.name << " " << size.width << "x" << size.height << " at " << column << "," << row;
                }
                for (std::size_t i = 1; i < spans.size(); ++i) ASSERT_GT(spans[i].begin, spans[i - 1].end);
            }
        }
    }
}

}  // namespace
