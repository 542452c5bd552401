#pragma once

// The implicit-curve tracer: paints the pixels where f(x, y) = 0 under a
// frame's mapping, for any function f. A template on f, so that f is
// compiled into the sampling loop.
//
// How it finds the curve, in the order of this file:
//
// 1. The look at a sample. f is evaluated once at every pixel centre, with a
//    margin of one pixel around the canvas. A sample needs a closer look for
//    one of these reasons (Reasons):
//     - an exact zero;
//     - a change of sign towards the next sample to the right or below;
//     - a dip of |f| along the row or the column: a minimum between samples
//       of its own sign, no deeper than the second difference around it
//       (deep enough, against the curvature, to touch 0 between samples).
//    NaN has no sign; an infinity has its sign. Between equal neighbours
//    the minimum goes to the first in reading order, so that a zero exactly
//    half-way between two centres (where the samples either side are
//    equal) is still found, once.
//    Two accelerations find those samples sooner, and give exactly the
//    pixels that Reasons on every sample gives (Tracer<F, false> is that
//    plain path, for the tests). Quiet passes over blocks of 32 samples
//    where every sample is within a factor of 1.26 of its neighbours along
//    the row and the column, all of one sign, finite and not 0: none can
//    have a reason (a dip needs a neighbour 1.5 times its size). It compares
//    bit patterns as integers, in which a double of either sign is its
//    exponent plus a straight-line stand-in for log2 of its mantissa (never
//    off by more than 0.09). In the other blocks, LookAtRow marks in a
//    plain loop the samples that may have reasons (a product with a
//    neighbour that is not positive, a minimum of |f| with ties).
//
// 2. The scan. Four rows of samples are kept at a time: row r is looked at
//    once row r + 1 has been sampled. A row's zeros and its crossings along
//    it are settled first, then the crossings down into it from the row
//    above (which by then find many of their pixels painted), then its dips
//    are searched. The margin's samples are not pixels, but a dip there can
//    be a touching zero inside the canvas's first or last pixel: where |f|
//    falls towards the margin, one more sample beyond it tells whether the
//    margin's sample is a dip.
//
// 3. Crossings. Between two samples of opposite signs a continuous f has a
//    zero, and its pixel depends only on which side of the half-way
//    boundary it lies. A first step, the value at the boundary if need be,
//    then inverse quadratic steps through the bracket's ends and the point
//    last dropped (Illinois regula falsi where they fall outside, a
//    bisection whenever two steps have not halved the bracket) narrow the
//    bracket until the side is known AND |f| at an end has come down to a
//    tenth of the smaller sample. The first step is the secant's, or where
//    the crossings before on the same curve (the same pair of columns in
//    the rows above, the same pair of rows in the columns before) put the
//    zero, on the line through the last two, if that is near the secant's:
//    nudged towards the boundary, a good guess lands just past the zero and
//    settles the bracket at once.
//    A pole is told by |f| that keeps growing as the bracket narrows. After
//    a value above the end it replaces where 1/f at the three points is
//    nearly straight (as at a simple pole, and not where an oscillation
//    swings past its samples), or from the start where the samples beyond
//    the bracket show |f| growing towards it from both sides, the next
//    value is aimed by the secant through 1/f. Three values in a row that
//    at least double the end they replace and pass every value before them,
//    the last above 16 times the larger sample, make a pole. A value above
//    the samples alone is no pole: a continuous f may overshoot, and an
//    oscillation stays within its amplitude.
//    A jump keeps its values apart however narrow the bracket: rejected when
//    the bracket is down to 2^-40 pixel, unless |f| there is down to
//    rounding against the samples. An infinite end is narrowed by bisection
//    until both ends are finite.
//    Where both of a crossing's pixels are painted already it cannot change
//    the picture, and it is not narrowed; nor any further once its bracket
//    lies on the side of a painted pixel.
//
// 4. Touching zeros. At a dip, Brent's minimisation of |f| over the two
//    pixels around it, starting with the parabola through the three samples
//    (which a smooth touching zero fits at once): a zero when |f| comes down
//    to 1e-6 of the dip's smaller neighbour. It gives up on a positive
//    minimum: when |f| stays above four times the neighbours' size times the
//    bracket's width in pixels (towards a zero |f| falls at least as fast as
//    the bracket narrows: linearly at a corner such as |g|, faster where f
//    is smooth), or when |f| twice running matches the parabola fitted to it
//    at a value clearly above zero and rises on both sides of that point. A
//    zero within 0.05 pixel of the boundary between two pixels goes to the
//    side where |f| falls.
//
// 5. Small closed curves. Where a dip is one along the row and the column
//    and below all eight neighbours, and neither search found a zero, a
//    closed curve smaller than a pixel may hide around it: the four pixels
//    around the sample are resampled on a lattice of 1/8 pixel and its sign
//    changes painted.
//
// 6. Budget. All evaluations beyond the samples share one budget: with the
//    samples, 4 per pixel. A quarter of it is open from the start, so that
//    costly first rows can be afforded; the rest is granted row by row as
//    the rows are scanned, so that a costly region cannot starve the rest.
//    A row spends it on its crossings first, then on its dips. A crossing
//    the budget cannot pay for is still painted: on the side its bracket
//    has settled on, or else where the secant through its samples puts it.
//    What the samples show is never dropped (a pole there is painted too,
//    as marching squares would). Searches for touching zeros that the
//    budget cannot pay for are skipped, and the stats say so.
//
// f identically 0 paints every pixel: every point is on that curve. A frame
// step of 0 pixels (an image narrower or lower than 10 pixels) draws nothing.
//
// Known limits: what one sample per pixel cannot decide, and what happens.
//  - A touching zero (a minimum of |f| at 0) between samples that do not
//    show a dip, such as one behind a steeper slope, or a dip narrower than
//    the samples' spacing: not found.
//  - A cusp such as |d|^p with p < 1 falls faster than any parabola: found
//    only where the bracket's give-up rule still lets Brent reach it; a
//    positive minimum that is a cusp of that kind may be taken for a zero
//    when it is below 1e-6 of its neighbours.
//  - A closed curve smaller than about a tenth of a pixel, or one whose
//    centre sample is not below all eight neighbours: found in part or
//    not at all.
//  - Over budget (more than about one zero line per pixel along a whole
//    region), crossings are placed by the secant through the samples, not
//    refined: a pixel off where f is far from linear, and a pole or a jump
//    taken for a zero there.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "plot/frame.h"
#include "raster/canvas.h"

namespace plot {

// What a trace cost.
struct TraceStats {
    std::size_t evaluations = 0;    // calls of f, samples included
    bool budget_exhausted = false;  // some searches were skipped
};

namespace tracer {

enum Flag : std::uint8_t { kZero = 1, kRowPair = 2, kColumnPair = 4, kRowDip = 8, kColumnDip = 16 };
constexpr std::uint8_t kSearches = kRowDip | kColumnDip;

constexpr int kEvaluationsPerPixel = 4;
constexpr double kOpenFromStart = 0.25;     // the part of the budget the first row may spend
constexpr double kComeDown = 0.1;           // |f| at a crossing, against the smaller sample
constexpr double kJumpWidth = 0x1p-40;      // a bracket this narrow that has not come down is a jump
constexpr double kRounding = 0x1p-30;       // ... or, at that width, |f| against the larger sample
constexpr double kPoleGrowth = 2;           // a pole: |f| grows this much on the end it replaces ...
constexpr int kPoleProbes = 3;              // ... this many times in a row,
constexpr double kPoleAbove = 16;           // ... to this many times the larger sample
constexpr double kPoleLine = 0.25;          // 1/f this near a line, against its change, may be a pole
constexpr double kGuessNear = 0.5;          // a guessed zero this near the secant's, in pixels, is tried first
constexpr double kGuessNudge = 1e-4;        // ... this far towards the boundary between the pixels
constexpr double kTouch = 1e-6;             // |f| at a touching zero, against its neighbours
constexpr double kNoTouch = 1e-3;           // ... and a minimum clearly above zero
constexpr double kTouchSide = 0.05;         // a touching zero this close to a pixel boundary...
constexpr double kTouchProbe = 1e-7;        // ... is placed by |f| this far either side of it
constexpr double kMinimumProbe = 1e-3;      // a positive minimum rises this far either side of it
constexpr int kLattice = 8;                 // resampling steps per pixel
constexpr int kLookChunk = 512;             // samples looked at in one go: 4 KB of looks
constexpr int kBlock = 32;                  // samples passed over or looked at together
// Two doubles of one sign whose bit patterns differ by less than kNear are
// within 2^(0.25 + 0.09) = 1.26 of each other. A block is near when adding
// kNear to every difference leaves nothing of kFar.
constexpr std::uint64_t kNear = std::uint64_t(1) << 50;
constexpr std::uint64_t kFar = ~(2 * kNear - 1);
constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();  // a sample that was not taken

inline bool Opposite(double a, double b) { return (a < 0 && b > 0) || (a > 0 && b < 0); }
inline bool SameSign(double a, double b) { return (a < 0 && b < 0) || (a > 0 && b > 0); }

// |f| at `middle` is strictly below `before`, not above `after`, no deeper
// than the second difference, and all three have one sign.
inline bool IsDip(double before, double middle, double after) {
    const double ab = std::fabs(before), am = std::fabs(middle), aa = std::fabs(after);
    return SameSign(before, middle) && SameSign(middle, after) && am < ab && am <= aa && am <= ab + aa - 2 * am;
}

// Why index k of row `here` (column k - 1) needs a closer look, with the
// rows above and below: a set of Flags, 0 for none.
inline std::uint8_t Reasons(const double* above, const double* here, const double* below, int k) {
    const double l = here[k - 1], m = here[k], r = here[k + 1], u = above[k], d = below[k];
    return static_cast<std::uint8_t>((m == 0 ? kZero : 0) | (Opposite(m, r) ? kRowPair : 0) |
                                     (Opposite(m, d) ? kColumnPair : 0) | (IsDip(l, m, r) ? kRowDip : 0) |
                                     (IsDip(u, m, d) ? kColumnDip : 0));
}

// A look at indices first .. last - 1 of a row that Quiet did not pass
// over, cheaper than Reasons: look[k - first] is not 0 wherever Reasons may
// be (it may be elsewhere too). A plain loop in one width, with each test
// straight into a double, so that the compiler can vectorise it.
inline void LookAtRow(const double* above, const double* here, const double* below, int first, int last,
                      double* look) {
    for (int k = first; k < last; ++k) {
        const double m = here[k], r = here[k + 1], d = below[k], am = std::fabs(m);
        const double al = std::fabs(here[k - 1]), ar = std::fabs(r), au = std::fabs(above[k]), ad = std::fabs(d);
        const double row_low = al < ar ? al : ar, column_low = au < ad ? au : ad;
        // A product that is not positive: a change of sign, a zero, or an
        // underflow (looked at needlessly). A minimum with ties: the same.
        look[k - first] = (m == 0 ? 1.0 : 0.0) + (m * r <= 0 ? 1.0 : 0.0) + (m * d <= 0 ? 1.0 : 0.0) +
                          (am <= row_low ? 1.0 : 0.0) + (am <= column_low ? 1.0 : 0.0);
    }
}

// Whether no sample of the block of kBlock samples from `here` can have
// Reasons: each is near its neighbours along the row (here[-1] and
// here[kBlock] included) and the sample below, `up` says the same of the
// samples above, and the first lies between 2^-1000 and 2^1000, so that
// all, at most 33 near steps from it, are finite, not 0 and of its sign.
// `up` then takes what this block's samples below will need. A plain loop of
// integer subtractions, which the compiler vectorises.
inline bool Quiet(const double* here, const double* below, std::uint64_t& up) {
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    std::uint64_t across = bits(here[kBlock]) - bits(here[kBlock - 1]) + kNear;
    std::uint64_t down = 0;
    for (int k = 0; k < kBlock; ++k) {
        const std::uint64_t base = bits(here[k]) - kNear;
        across |= bits(here[k - 1]) - base;
        down |= bits(below[k]) - base;
    }
    const std::uint64_t previous = std::exchange(up, down);
    const double size = std::fabs(here[0]);
    return ((across | down | previous) & kFar) == 0 && size >= 0x1p-1000 && size <= 0x1p1000;
}

// `Accelerated` false looks at every sample with Reasons alone: the plain
// path that the accelerations must match.
template <typename F, bool Accelerated = true>
class Tracer {
public:
    // `paint(column, row)` is called for each pixel of the curve on the
    // canvas, possibly more than once for a pixel, and possibly for a pixel
    // just off it.
    template <typename Paint>
    static TraceStats Run(F& f, const Frame& frame, int width, int height, Paint&& paint) {
        Tracer tracer(f, frame, std::max(width, 0), std::max(height, 0));
        if (frame.XStep() != 0 && frame.YStep() != 0 && tracer.width_ > 0 && tracer.height_ > 0) {
            auto recorded = [&](int column, int row) {
                tracer.Record(column, row);
                paint(column, row);
            };
            tracer.Scan(recorded);
        }
        return tracer.stats_;
    }

private:
    Tracer(F& f, const Frame& frame, int width, int height)
        : f_(f),
          frame_(frame),
          width_(width),
          height_(height),
          stride_(static_cast<std::size_t>(width) + 2),
          blocks_(static_cast<std::size_t>((width + kBlock - 1) / kBlock)),
          padded_(blocks_ * kBlock + 2),
          painted_stride_(static_cast<std::size_t>(width + 63) / 64),
          per_column_(1.0 / frame.XStep()),
          per_row_(1.0 / frame.YStep()) {}

    // World coordinates of positions between the samples (pixel centres at
    // whole numbers): a multiplication, where the frame divides. The samples
    // themselves are the frame's.
    double X(double column) const { return (column - frame_.CentreX()) * per_column_; }
    double Y(double row) const { return (frame_.CentreY() - row) * per_row_; }
    static int PixelOf(double position) { return static_cast<int>(RoundHalfEven(position)); }

    // ---- 2. The scan ----

    // Samples of row `row`, columns -1 .. width at [0 .. width + 1], then
    // copies of the last up to whole blocks. Four rows are kept: a row's
    // crossings downwards look at the sample beyond the row below.
    double* Row(int row) { return samples_.data() + static_cast<std::size_t>((row + 1) % 4) * padded_; }

    void SampleRow(int row) {
        const double y = frame_.PixelToY(row);
        double* out = Row(row);
        // Unrolled: a loop of a few instructions (a polynomial f) otherwise
        // runs at a speed that hangs on where it lies, 0.05 to 0.12 ms for
        // the same 300,000 samples here.
#pragma GCC unroll 4
        for (std::size_t k = 0; k < stride_; ++k) out[k] = f_(xs_[k], y);
        std::fill(out + stride_, out + padded_, out[stride_ - 1]);
        stats_.evaluations += stride_;
    }

    // Row `row`'s sample at index k, NaN for the rows that are not sampled
    // (above the margin and below it).
    double SampleAt(int row, int k) { return row >= -1 && row <= height_ ? Row(row)[k] : kUnknown; }

    template <typename Paint>
    void Scan(Paint& paint) {
        samples_.assign(4 * padded_, 0.0);
        painted_.assign(3 * painted_stride_, 0);
        look_.assign(kLookChunk + 4, 0.0);
        up_.assign(blocks_, ~std::uint64_t(0));  // far: row 0 is looked at in full
        xs_.resize(stride_);
        along_trails_.assign(stride_, Trail{});
        for (int column = -1; column <= width_; ++column) xs_[column + 1] = frame_.PixelToX(column);
        const double pixels = double(width_) * height_;
        const double samples = double(stride_) * (height_ + 2);
        budget_ = std::max(0.0, kEvaluationsPerPixel * pixels - samples);

        for (int row = -1; row <= 1; ++row) SampleRow(row);  // the height is at least 10
        for (int k = 1; k <= width_; ++k) {  // the margin row pairs with row 0 only
            if (Opposite(Row(-1)[k], Row(0)[k])) down_.push_back(k);
        }
        for (int row = 0; row < height_; ++row) {
            const auto next = painted_.begin() + static_cast<std::ptrdiff_t>((row + 1) % 3 * painted_stride_);
            std::fill(next, next + static_cast<std::ptrdiff_t>(painted_stride_), 0);  // it held row - 2
            Grant(row);
            // Crossings and zeros first: they have the first claim on the budget.
            along_.clear();
            dips_.clear();
            std::swap(down_, above_);  // the crossings down from the row above, not yet narrowed
            down_.clear();
            if constexpr (Accelerated) {
                const double *here = Row(row), *below = Row(row + 1);
                int from = 0;  // the first index of blocks still to be looked at, 0 for none
                for (int b = 0, k = 1; k <= width_; ++b, k += kBlock) {
                    if (!Quiet(here + k, below + k, up_[static_cast<std::size_t>(b)])) {
                        if (from == 0) from = k;
                    } else if (from != 0) {
                        LookAt(row, from, k, paint);
                        from = 0;
                    }
                }
                if (from != 0) LookAt(row, from, width_ + 1, paint);
            } else {
                for (int k = 1; k <= width_; ++k) Visit(row, k, paint);
            }
            // The crossings along the row, then those down into it from the
            // row above, which by then find many of their pixels painted.
            if (Opposite(Row(row)[0], Row(row)[1])) RowCrossing(row, 0, paint);  // the margin column
            for (const int k : along_) RowCrossing(row, k, paint);
            down_trail_ = Trail{};
            for (const int k : above_) ColumnCrossing(row - 1, k, paint);
            if (row + 2 <= height_) SampleRow(row + 2);  // in the place of row - 2, needed until now
            for (const auto& [k, flag] : dips_) Dip(row, k, flag, paint);
            MarginDips(row, paint);
        }
        down_trail_ = Trail{};
        for (const int k : down_) ColumnCrossing(height_ - 1, k, paint);  // into the margin row
    }

    // Gives every sample of row `row` at indices from .. to - 1 its reasons.
    template <typename Paint>
    void LookAt(int row, int from, int to, Paint& paint) {
        for (int first = from; first < to; first += kLookChunk) {
            const int last = std::min(first + kLookChunk, to);
            LookAtRow(Row(row - 1), Row(row), Row(row + 1), first, last, look_.data());
            const double* look = look_.data();  // look[i] for index first + i
            const int count = last - first;
            // Four quiet samples at a time are passed over.
            for (int i = 0; i < count; i += 4) {
                if (look[i] + look[i + 1] + look[i + 2] + look[i + 3] == 0) continue;
                for (int j = i; j < std::min(i + 4, count); ++j) {
                    if (look[j] != 0) Visit(row, first + j, paint);
                }
            }
        }
    }

    // Index k of row `row`: paints its zero and crossings, keeps its dips
    // for later.
    template <typename Paint>
    void Visit(int row, int k, Paint& paint) {
        const std::uint8_t flag = Reasons(Row(row - 1), Row(row), Row(row + 1), k);
        if (flag & kZero) paint(k - 1, row);
        if (flag & kRowPair) along_.push_back(k);
        if (flag & kColumnPair) down_.push_back(k);
        if (flag & kSearches) dips_.emplace_back(k, flag);
    }

    // The crossing between indices k and k + 1 of row `row`.
    template <typename Paint>
    void RowCrossing(int row, int k, Paint& paint) {
        const double* here = Row(row);
        const double y = frame_.PixelToY(row);
        const double before = k > 0 ? here[k - 1] : kUnknown;
        const double after = k + 2 < static_cast<int>(stride_) ? here[k + 2] : kUnknown;
        Trail& trail = along_trails_[static_cast<std::size_t>(k)];
        const bool first_painted = Painted(k - 1, row), second_painted = Painted(k, row);
        double zero = kUnknown;
        if (!first_painted || !second_painted) {  // else nothing it could paint is new
            const auto at = Crossing([&](double s) { return Extra(X(s), y); }, k - 1, here[k], here[k + 1], before,
                                     after, first_painted, second_painted, k - 1 + trail.Guess(row), zero);
            if (at) paint(*at, row);
        }
        trail.Note(row, zero - (k - 1));
    }

    // The crossing between rows `row` and `row` + 1 at index k.
    template <typename Paint>
    void ColumnCrossing(int row, int k, Paint& paint) {
        const double x = xs_[static_cast<std::size_t>(k)];
        const bool first_painted = Painted(k - 1, row), second_painted = Painted(k - 1, row + 1);
        double zero = kUnknown;
        if (!first_painted || !second_painted) {  // else nothing it could paint is new
            const auto at = Crossing([&](double s) { return Extra(x, Y(s)); }, row, Row(row)[k], Row(row + 1)[k],
                                     SampleAt(row - 1, k), SampleAt(row + 2, k), first_painted, second_painted,
                                     row + down_trail_.Guess(k), zero);
            if (at) paint(k - 1, *at);
        }
        down_trail_.Note(k, zero - row);
    }

    // The margin's dips along the row (left and right) and, on the first
    // and the last row, along the columns (above and below).
    template <typename Paint>
    void MarginDips(int row, Paint& paint) {
        const double y = frame_.PixelToY(row);
        const double* here = Row(row);
        const auto along_row = [&](double s) { return Extra(X(s), y); };
        const auto on_row = [&](int at) { paint(at, row); };
        MarginDip(along_row, -1, here[1], here[0], on_row);
        MarginDip(along_row, width_, here[width_], here[width_ + 1], on_row);
        if (row == 0) MarginRowDips(row, -1, paint);
        if (row == height_ - 1) MarginRowDips(row, height_, paint);
    }

    // The dips along the columns of the margin row `margin` (-1 or height),
    // beside row `row`.
    template <typename Paint>
    void MarginRowDips(int row, int margin, Paint& paint) {
        const double *here = Row(row), *beside = Row(margin);
        for (int k = 1; k <= width_; ++k) {
            const double x = xs_[static_cast<std::size_t>(k)];
            MarginDip([&](double s) { return Extra(x, Y(s)); }, margin, here[k], beside[k],
                      [&](int at) { paint(k - 1, at); });
        }
    }

    // The margin sample at position `s` with `inner` beside it: where |f|
    // falls towards the margin, the sample beyond tells whether it is a dip,
    // and Touch whether the dip is a zero.
    template <typename G, typename Mark>
    void MarginDip(G&& g, int s, double inner, double margin, Mark&& mark) {
        if (!SameSign(inner, margin) || !(std::fabs(margin) < std::fabs(inner))) return;
        const int outward = s < 0 ? -1 : 1;
        const std::optional<double> beyond = g(s + outward);
        if (!beyond) return;
        const double before = outward < 0 ? *beyond : inner, after = outward < 0 ? inner : *beyond;
        if (!IsDip(before, margin, after)) return;
        const auto at = Touch(g, s, before, margin, after);
        if (at) mark(*at);
    }

    // ---- 3. Crossings ----

    // Where the last two crossings of a curve found their zeros, each keyed
    // by the row or the index it was at, and measured from its bracket's
    // lower end: the next one, a key further on, is guessed on the line
    // through them, or at the last alone.
    struct Trail {
        int key = -2, key_before = -2;
        double at = 0, at_before = 0;
        double Guess(int next) const {
            if (key != next - 1) return kUnknown;
            return key_before == next - 2 ? 2 * at - at_before : at;
        }
        void Note(int k, double zero) {
            key_before = key;
            at_before = at;
            key = k;
            at = zero;
        }
    };

    // Whether the scan has painted a pixel of rows row - 1 .. row + 1 around
    // the row being scanned (a bit each); Record notes one.
    bool Painted(int column, int row) const {
        const std::size_t bit = PaintedBit(column, row);
        return bit != kOffCanvas && (painted_[bit / 64] >> (bit % 64) & 1) != 0;
    }
    void Record(int column, int row) {
        const std::size_t bit = PaintedBit(column, row);
        if (bit != kOffCanvas) painted_[bit / 64] |= std::uint64_t(1) << (bit % 64);
    }
    static constexpr std::size_t kOffCanvas = ~std::size_t(0);
    std::size_t PaintedBit(int column, int row) const {
        if (row < 0 || row >= height_ || column < 0 || column >= width_) return kOffCanvas;
        return static_cast<std::size_t>(row % 3) * painted_stride_ * 64 + static_cast<std::size_t>(column);
    }

    // The pixel of the zero of g between positions s0 and s0 + 1, where
    // g(s0) = g0 and g(s0 + 1) = g1 have opposite signs; nothing for a pole,
    // a jump or a NaN on the way, or where its pixel is painted already.
    // `before` and `after` are the samples beyond either end (NaN where
    // there is none); `guess`, where the zero may be (NaN for no guess).
    // `zero` gets where it is, NaN if none was found.
    template <typename G>
    std::optional<int> Crossing(G&& g, int s0, double g0, double g1, double before, double after, bool lo_painted,
                                bool hi_painted, double guess, double& zero) {
        zero = kUnknown;
        double lo = s0, hi = s0 + 1.0, g_lo = g0, g_hi = g1;
        const double half = s0 + 0.5;
        // |f| must come down well below the smaller sample; a pole grows above the larger.
        double smaller = std::numeric_limits<double>::infinity(), larger = 0;
        for (double v : {g0, g1}) {
            if (std::isfinite(v)) {
                smaller = std::min(smaller, std::fabs(v));
                larger = std::max(larger, std::fabs(v));
            }
        }
        if (larger == 0) return std::nullopt;  // both ends infinite: nothing to measure against
        double secant_lo = g_lo, secant_hi = g_hi;  // Illinois halves a stale end's value here
        int kept = 0;                               // +1: lo kept last time, -1: hi kept
        // Where |f| grows towards the bracket from both sides (or the last
        // value grew on the end it replaced), aim where 1/f changes sign.
        bool toward_pole = std::fabs(before) < std::fabs(g0) && std::fabs(after) < std::fabs(g1);
        int growths = 0;           // values in a row at least kPoleGrowth times the end they replaced
        double previous = lo, g_previous = g_lo, last = hi, g_last = g_hi;  // the last two values
        double highest = larger;  // the largest |f| seen
        double width_before = 2, width_last = 2;  // the bracket's width two steps ago and one: halved?
        for (int step = 0; step < 200; ++step) {
            const bool decided = hi <= half || lo >= half;
            if (decided && (hi <= half ? lo_painted : hi_painted)) return std::nullopt;  // its pixel is painted
            const double ends = std::min(std::fabs(g_lo), std::fabs(g_hi));
            if (decided && ends <= kComeDown * smaller) {
                const bool finite = std::isfinite(g_lo) && std::isfinite(g_hi);
                zero = finite ? lo + (hi - lo) * (g_lo / (g_lo - g_hi)) : 0.5 * (lo + hi);
                return hi <= half ? s0 : s0 + 1;
            }
            if (hi - lo < kJumpWidth) {
                // Values this far down against the samples are rounding at a root, not a jump.
                if (decided && ends <= kRounding * larger) return hi <= half ? s0 : s0 + 1;
                return std::nullopt;
            }
            double c;
            if (toward_pole) {
                // The secant through 1/f at the last two values, or where
                // the line through 1/f at the ends changes sign.
                c = last - (last - previous) * (g_previous / (g_previous - g_last));
                if (!(c > lo && c < hi)) c = lo + (hi - lo) * (g_hi / (g_hi - g_lo));
            } else if (step == 0 && guess > lo && guess < hi &&
                       std::fabs(guess - Secant(lo, g_lo, hi, g_hi)) <= kGuessNear) {
                // Nudged towards the boundary: a good guess then lands just
                // past the zero, on the side that settles the bracket.
                c = guess + (guess < half ? kGuessNudge : -kGuessNudge);
            } else if (step == 1 && !decided) {
                c = half;  // the side of the boundary decides the pixel
            } else if (hi - lo > 0.5 * width_before || !std::isfinite(secant_lo) || !std::isfinite(secant_hi)) {
                c = 0.5 * (lo + hi);
            } else if (previous != lo && previous != hi && g_previous != g_lo && g_previous != g_hi &&
                       std::isfinite(g_previous)) {
                c = InverseQuadratic(lo, g_lo, hi, g_hi, previous, g_previous);
                if (!(c > lo && c < hi)) c = Secant(lo, secant_lo, hi, secant_hi);
            } else {
                c = Secant(lo, secant_lo, hi, secant_hi);
            }
            if (!(c > lo && c < hi)) c = 0.5 * (lo + hi);
            width_before = width_last;
            width_last = hi - lo;
            const std::optional<double> value = g(c);
            if (!value) {
                // Over budget: the side the bracket has settled on, or else
                // the pixel that the samples show.
                if (decided) return hi <= half ? s0 : s0 + 1;
                return SecantPixel(s0, g0, g1);
            }
            if (std::isnan(*value)) return std::nullopt;
            const double gc = *value;
            if (gc == 0) {
                zero = c;
                return PixelOf(c);
            }
            previous = last;
            g_previous = g_last;
            last = c;
            g_last = gc;
            const double replaced = std::fabs(SameSign(gc, g_lo) ? g_lo : g_hi);
            toward_pole = std::fabs(gc) > replaced && NearlyStraightInverse(lo, g_lo, hi, g_hi, c, gc);
            // A pole's values grow past every value before them; an
            // oscillation's stay within its amplitude.
            const bool grew = std::fabs(gc) >= kPoleGrowth * replaced && std::fabs(gc) > highest;
            growths = grew ? growths + 1 : 0;
            highest = std::max(highest, std::fabs(gc));
            if (growths >= kPoleProbes && std::fabs(gc) > kPoleAbove * larger) return std::nullopt;  // a pole
            if (SameSign(gc, g_lo)) {
                lo = c;
                g_lo = gc;
                secant_lo = gc;
                if (kept == 1) secant_hi /= 2;
                kept = 1;
            } else {
                hi = c;
                g_hi = gc;
                secant_hi = gc;
                if (kept == -1) secant_lo /= 2;
                kept = -1;
            }
        }
        return std::nullopt;
    }

    // Whether 1/g at c lies near the line through 1/g at a and b, as at a
    // simple pole; an oscillation that swings past its samples does not.
    static bool NearlyStraightInverse(double a, double ga, double b, double gb, double c, double gc) {
        const double ia = 1 / ga, ib = 1 / gb, line = ia + (ib - ia) * ((c - a) / (b - a));
        return std::fabs(1 / gc - line) <= kPoleLine * std::fabs(ib - ia);
    }

    // Where the line through (a, ga) and (b, gb) meets g = 0.
    static double Secant(double a, double ga, double b, double gb) { return a + (b - a) * ga / (ga - gb); }

    // Where the parabola x(g) through three points meets g = 0.
    static double InverseQuadratic(double a, double ga, double b, double gb, double c, double gc) {
        return a * gb * gc / ((ga - gb) * (ga - gc)) + b * ga * gc / ((gb - ga) * (gb - gc)) +
               c * ga * gb / ((gc - ga) * (gc - gb));
    }

    // The pixel of the secant's zero through the samples g0 at s0 and g1 at
    // s0 + 1, as marching squares shows it.
    static int SecantPixel(int s0, double g0, double g1) {
        if (std::isinf(g0)) return s0 + 1;
        if (std::isinf(g1)) return s0;
        return PixelOf(s0 + g0 / (g0 - g1));
    }

    // ---- 4. Touching zeros ----

    // A dip at index k of row `row`: a touching zero along the row or the
    // column, and a small closed curve around it.
    template <typename Paint>
    void Dip(int row, int k, std::uint8_t flag, Paint& paint) {
        const double *above = Row(row - 1), *here = Row(row), *below = Row(row + 1);
        const int column = k - 1;
        bool found = false;
        if (flag & kRowDip) {
            const double y = frame_.PixelToY(row);
            const auto at =
                Touch([&](double s) { return Extra(X(s), y); }, column, here[k - 1], here[k], here[k + 1]);
            if (at) {
                paint(*at, row);
                found = true;
            }
        }
        if (flag & kColumnDip) {
            const double x = xs_[static_cast<std::size_t>(k)];
            const auto at = Touch([&](double s) { return Extra(x, Y(s)); }, row, above[k], here[k], below[k]);
            if (at) {
                paint(column, *at);
                found = true;
            }
        }
        // Nothing on the row or the column through the sample: look around it.
        if (!found && (flag & kRowDip) && (flag & kColumnDip) && Isolated(above + k - 1, here + k - 1, below + k - 1)) {
            Resample(column, row, paint);
        }
    }

    // Brent's minimisation of |g| on [s - 1, s + 1], from the dip at s
    // between neighbours `before` and `after` (its first step is the
    // parabola through the three samples, which a smooth touching zero
    // fits): the pixel where |g| comes down to zero, if it does. It keeps
    // the three lowest points seen: `best`, `second` and `third`, with |g|
    // at each; `step` is the last move and `step_before` the one before,
    // which a parabolic step must undercut by half to be taken.
    template <typename G>
    std::optional<int> Touch(G&& g, int s, double before, double middle, double after) {
        constexpr double kGolden = 0.3819660112501051;  // (3 - sqrt 5) / 2
        constexpr double kTolerance = 1e-10;             // the smallest move, in pixels
        // The smaller neighbour's size: a pole beside the dip makes the other
        // huge or infinite, and says nothing of how deep the dip is.
        const double scale = std::isfinite(before) && std::fabs(before) < std::fabs(after) ? std::fabs(before)
                                                                                           : std::fabs(after);
        if (!std::isfinite(scale)) return std::nullopt;  // poles on both sides
        double low = s - 1.0, high = s + 1.0;
        double best = s, second = s + 1.0, third = s - 1.0;
        double g_best = std::fabs(middle), g_second = std::fabs(after), g_third = std::fabs(before);
        double step = 0, step_before = 1;
        int agreed = 0;
        for (int i = 0; i < 60; ++i) {
            if (g_best <= kTouch * scale) return TouchPixel(g, best);
            // Towards a zero |g| falls at least as fast as the bracket
            // narrows: a minimum above that is a positive one.
            if (g_best > 4 * (high - low) * scale || high - low < 1e-9) return std::nullopt;
            const double middle_of_bracket = 0.5 * (low + high);
            bool parabolic = false;
            if (std::fabs(step_before) > kTolerance) {
                // The parabola through the three points: its vertex is best + numerator / denominator.
                const double r = (best - second) * (g_best - g_third);
                double denominator = (best - third) * (g_best - g_second);
                double numerator = (best - third) * denominator - (best - second) * r;
                denominator = 2 * (denominator - r);
                if (denominator > 0) numerator = -numerator;
                denominator = std::fabs(denominator);
                const double undercut = step_before;
                step_before = step;
                if (std::fabs(numerator) < std::fabs(0.5 * denominator * undercut) &&
                    numerator > denominator * (low - best) && numerator < denominator * (high - best)) {
                    step = numerator / denominator;
                    parabolic = true;
                }
            }
            if (!parabolic) {  // a golden-section step into the larger part
                step_before = (best < middle_of_bracket ? high : low) - best;
                step = kGolden * step_before;
            }
            const double probe = best + (std::fabs(step) >= kTolerance ? step : (step > 0 ? kTolerance : -kTolerance));
            const std::optional<double> value = g(probe);
            if (!value || !std::isfinite(*value)) return std::nullopt;
            const double g_probe = std::fabs(*value);
            // Where |g| is twice running the parabola fitted to it, at a
            // clearly positive value, and rises on both sides of that point,
            // the minimum is that value: no zero. (A corner such as |h| can
            // pass for a parabola along one of its sides, but falls towards
            // its tip.)
            const bool agrees = parabolic && g_probe > kNoTouch * scale &&
                                std::fabs(g_probe - Parabola(third, g_third, second, g_second, best, g_best, probe)) <=
                                    0.25 * g_probe;
            agreed = agrees ? agreed + 1 : 0;
            if (agreed == 2) {
                const std::optional<double> left = g(probe - kMinimumProbe), right = g(probe + kMinimumProbe);
                if (!left || !right) return std::nullopt;
                if (std::fabs(*left) >= g_probe && std::fabs(*right) >= g_probe) return std::nullopt;
                agreed = 0;
            }
            if (g_probe <= g_best) {  // the probe is the new best; the bracket closes on it
                (probe < best ? high : low) = best;
                third = second;
                g_third = g_second;
                second = best;
                g_second = g_best;
                best = probe;
                g_best = g_probe;
            } else {
                (probe < best ? low : high) = probe;
                if (g_probe <= g_second || second == best) {
                    third = second;
                    g_third = g_second;
                    second = probe;
                    g_second = g_probe;
                } else if (g_probe <= g_third || third == best || third == second) {
                    third = probe;
                    g_third = g_probe;
                }
            }
        }
        return std::nullopt;
    }

    // The parabola through three points, at t.
    static double Parabola(double x0, double f0, double x1, double f1, double x2, double f2, double t) {
        const double d01 = (f1 - f0) / (x1 - x0), d12 = (f2 - f1) / (x2 - x1);
        return f0 + d01 * (t - x0) + (d12 - d01) / (x2 - x0) * (t - x0) * (t - x1);
    }

    // The pixel of a touching zero found near x. Close to the boundary
    // between two pixels, which side it lies on is where |g| falls.
    template <typename G>
    std::optional<int> TouchPixel(G&& g, double x) {
        const double boundary = std::floor(x) + 0.5;
        if (std::fabs(x - boundary) > kTouchSide) return PixelOf(x);
        const std::optional<double> left = g(boundary - kTouchProbe), right = g(boundary + kTouchProbe);
        if (!left || !right || std::fabs(*left) == std::fabs(*right)) return PixelOf(x);
        return std::fabs(*left) < std::fabs(*right) ? PixelOf(boundary - kTouchProbe) : PixelOf(boundary + kTouchProbe);
    }

    // ---- 5. Small closed curves ----

    // The centre of a 3 x 3 block (rows a, h, b, each from the column
    // before) lies below all eight neighbours, all of its sign, by no more
    // than the curvature around it: something may hide between them.
    static bool Isolated(const double* a, const double* h, const double* b) {
        const double centre = h[1], m = std::fabs(centre);
        // Ties go to the first in reading order, as for the flags.
        const double before[4] = {a[0], a[1], a[2], h[0]}, after[4] = {h[2], b[0], b[1], b[2]};
        for (double v : before) {
            if (!SameSign(v, centre) || !(std::fabs(v) > m)) return false;
        }
        for (double v : after) {
            if (!SameSign(v, centre) || !(std::fabs(v) >= m)) return false;
        }
        const double curvature = std::max({std::fabs(h[0] - 2 * centre + h[2]), std::fabs(a[1] - 2 * centre + b[1]),
                                           std::fabs(a[0] - 2 * centre + b[2]), std::fabs(a[2] - 2 * centre + b[0])});
        return m <= curvature;
    }

    // The four pixels around (column, row) on a lattice of 1/kLattice pixel:
    // every sign change paints the pixel of its interpolated zero.
    template <typename Paint>
    void Resample(int column, int row, Paint& paint) {
        constexpr int n = 2 * kLattice + 1;
        if (extra_used_ + n * n > extra_allowed_) {
            stats_.budget_exhausted = true;
            return;
        }
        double lattice[n][n];
        const auto at = [](int centre, int i) { return centre - 1 + double(i) / kLattice; };
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) lattice[j][i] = *Extra(X(at(column, i)), Y(at(row, j)));
        }
        const auto mark = [&](double s_column, double s_row) { paint(PixelOf(s_column), PixelOf(s_row)); };
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                const double v = lattice[j][i];
                if (v == 0) mark(at(column, i), at(row, j));
                if (!std::isfinite(v)) continue;
                if (i + 1 < n && std::isfinite(lattice[j][i + 1]) && Opposite(v, lattice[j][i + 1])) {
                    mark(at(column, i) + v / (v - lattice[j][i + 1]) / kLattice, at(row, j));
                }
                if (j + 1 < n && std::isfinite(lattice[j + 1][i]) && Opposite(v, lattice[j + 1][i])) {
                    mark(at(column, i), at(row, j) + v / (v - lattice[j + 1][i]) / kLattice);
                }
            }
        }
    }

    // ---- 6. Budget ----

    // The evaluations beyond the samples that rows up to `row` may have
    // spent: a part open from the start, the rest in equal shares a row.
    void Grant(int row) {
        const double open = kOpenFromStart * budget_;
        extra_allowed_ = static_cast<std::size_t>(open + (budget_ - open) * (row + 1) / height_);
    }

    // An evaluation beyond the samples, if the budget allows.
    std::optional<double> Extra(double x, double y) {
        if (extra_used_ >= extra_allowed_) {
            stats_.budget_exhausted = true;
            return std::nullopt;
        }
        ++extra_used_;
        ++stats_.evaluations;
        return f_(x, y);
    }

    F& f_;
    const Frame frame_;
    const int width_, height_;
    const std::size_t stride_, blocks_, padded_, painted_stride_;
    const double per_column_, per_row_;  // world units a pixel
    std::vector<double> samples_;  // four rows
    std::vector<double> xs_;       // world x of columns -1 .. width
    std::vector<double> look_;     // the first look at part of a row, read four at a time
    std::vector<std::uint64_t> up_;  // each block's nearness to the row below, for that row
    // One row's crossings, after its look: along it, down from it, and
    // down into it from the row above.
    std::vector<int> along_, down_, above_;
    std::vector<std::pair<int, std::uint8_t>> dips_;  // one row's dips, searched after its crossings
    std::vector<std::uint64_t> painted_;  // the pixels painted in rows row - 1 .. row + 1 of the scan
    // The zeros that the crossings before found, a first guess for the next
    // ones on the same curve.
    std::vector<Trail> along_trails_;  // at each pair of indices, along the rows
    Trail down_trail_;                  // down the columns into the row being scanned
    double budget_ = 0;
    std::size_t extra_used_ = 0, extra_allowed_ = 0;
    TraceStats stats_;
};

}  // namespace tracer

// Paints the curve f(x, y) = 0 on the canvas in its pen colour.
template <typename F>
TraceStats TraceImplicitCurve(F&& f, const Frame& frame, raster::Canvas& canvas) {
    const int width = canvas.Width(), height = canvas.Height();
    return tracer::Tracer<std::remove_reference_t<F>>::Run(f, frame, width, height,
                                                            [&](int column, int row) { canvas.Plot(column, row); });
}

}  // namespace plot
