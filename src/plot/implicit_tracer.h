#pragma once

// The implicit-curve tracer: paints the pixels where f(x, y) = 0 under a
// frame's mapping, for any function f. A template on f, so that f is
// compiled into the sampling loop.
//
// How it finds the curve, in the order of this file:
//
// 1. Samples. f is evaluated once at every pixel centre, with a margin of one
//    pixel around the canvas (columns -1 .. W, rows -1 .. H). Three rows are
//    kept at a time: row r is looked at once row r + 1 has been sampled.
//
// 2. A look at each row, in three sieves of falling reach and rising cost.
//    Blocks of 32 samples where every sample is within a factor of 1.26 of
//    its neighbours along the row and the column, and all are of one sign,
//    finite and not 0, are passed over: none can have a reason below (a dip
//    needs a neighbour 1.5 times its size). The test compares bit patterns
//    as integers, in which a double of either sign is its exponent plus a
//    straight-line stand-in for log2 of its mantissa (never off by more than
//    0.09), so a plain loop of subtractions checks a block. In the other
//    blocks, a plain loop marks the samples that may need a closer look (a
//    product with a neighbour that is not positive, a minimum of |f| with
//    ties); an exact test then gives each marked sample its reasons:
//     - an exact zero;
//     - a change of sign towards the next sample to the right or below;
//     - a dip of |f| along the row or the column: a minimum between samples
//       of its own sign, no deeper than the second difference around it
//       (deep enough, against the curvature, to touch 0 between samples).
//    NaN has no sign; an infinity has its sign. Between equal neighbours
//    the minimum goes to the first in reading order, so that a zero exactly
//    half-way between two centres (where the samples either side are
//    equal) is still found, once.
//
// 3. Crossings. Between two samples of opposite signs a continuous f has a
//    zero, and its pixel depends only on which side of the half-way
//    boundary it lies. A secant step, the value at the boundary if need be,
//    then Illinois regula falsi with a bisection every third step narrow the
//    bracket until the side is known AND |f| has come down to 1% of the
//    ends' values. A pole makes |f| grow above the ends: rejected at once. A
//    jump keeps its values apart however narrow the bracket: rejected when
//    the bracket is down to 2^-40 pixel. An infinite end is narrowed by
//    bisection until both ends are finite.
//
// 4. Touching zeros. At a dip, Brent's minimisation of |f| over the two
//    pixels around it, starting with the parabola through the three samples
//    (which a smooth touching zero fits at once): a zero when |f| comes down
//    to 1e-6 of the dip's neighbours. It gives up on a positive minimum:
//    when |f| stays above four times the neighbours' size times the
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
//    changes painted. An oval narrower than about a tenth of a pixel may
//    slip through that lattice too: such curves are found only in part.
//
// 6. Budget. All evaluations beyond the samples share one budget: with the
//    samples, 4 per pixel, granted row by row as the rows are scanned, so a
//    costly region cannot starve the rest. A row spends it on its
//    crossings and zeros first, then on its dips. Once the budget is spent,
//    what is left is skipped and the stats say so.
//
// f identically 0 paints every pixel: every point is on that curve. A frame
// step of 0 pixels (an image narrower or lower than 10 pixels) draws nothing.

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
constexpr double kComeDown = 0.01;          // |f| at a crossing, against its ends
constexpr double kJumpWidth = 0x1p-40;      // a bracket this narrow that has not come down is a jump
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

inline bool Opposite(double a, double b) { return (a < 0 && b > 0) || (a > 0 && b < 0); }
inline bool SameSign(double a, double b) { return (a < 0 && b < 0) || (a > 0 && b > 0); }

// Whether no sample of the block of kBlock samples from `here` can have
// Reasons: each is near its neighbours along the row (here[-1] and
// here[kBlock] included) and the sample below, `up` says the same of the
// samples above, and the first lies between 2^-1000 and 2^1000, so that
// all, at most 33 near steps from it, are finite, not 0 and of its sign.
// `up` then takes what this block's samples below will need. A plain loop of
// integer subtractions, which the compiler vectorises.
inline bool Quiet(const double* here, const double* below, std::uint64_t& up) {
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    std::uint64_t across = bits(here[kBlock]) - bits(here[kBlock - 1]) + kNear, down = 0;
    for (int k = 0; k < kBlock; ++k) {
        const std::uint64_t base = bits(here[k]) - kNear;
        across |= bits(here[k - 1]) - base;
        down |= bits(below[k]) - base;
    }
    const std::uint64_t previous = std::exchange(up, down);
    const double size = std::fabs(here[0]);
    return ((across | down | previous) & kFar) == 0 && size >= 0x1p-1000 && size <= 0x1p1000;
}

// Why index k of row `here` (column k - 1) needs a closer look, with the
// rows above and below: a set of Flags, 0 for none.
inline std::uint8_t Reasons(const double* above, const double* here, const double* below, int k) {
    const double l = here[k - 1], m = here[k], r = here[k + 1], u = above[k], d = below[k];
    const double am = std::fabs(m);
    // Strictly below the neighbour before it, not above the one after it,
    // no deeper than the second difference, all of one sign.
    const auto dip = [&](double before, double after) {
        const double ab = std::fabs(before), aa = std::fabs(after);
        return SameSign(before, m) && SameSign(m, after) && am < ab && am <= aa && am <= ab + aa - 2 * am;
    };
    return static_cast<std::uint8_t>((m == 0 ? kZero : 0) | (Opposite(m, r) ? kRowPair : 0) |
                                     (Opposite(m, d) ? kColumnPair : 0) | (dip(l, r) ? kRowDip : 0) |
                                     (dip(u, d) ? kColumnDip : 0));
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

template <typename F>
class Tracer {
public:
    // `paint(column, row)` is called for each pixel of the curve on the
    // canvas, possibly more than once for a pixel.
    template <typename Paint>
    static TraceStats Run(F& f, const Frame& frame, int width, int height, Paint&& paint) {
        Tracer tracer(f, frame, std::max(width, 0), std::max(height, 0));
        if (frame.XStep() != 0 && frame.YStep() != 0 && tracer.width_ > 0 && tracer.height_ > 0) {
            tracer.Scan(paint);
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
          padded_(blocks_ * kBlock + 2) {}

    // World coordinates of pixel positions (pixel centres at whole numbers).
    double X(double column) const { return frame_.PixelToX(column); }
    double Y(double row) const { return frame_.PixelToY(row); }
    static int PixelOf(double position) { return static_cast<int>(RoundHalfEven(position)); }

    // Samples of row `row`, columns -1 .. width at [0 .. width + 1], then
    // copies of the last up to whole blocks.
    double* Row(int row) { return samples_.data() + static_cast<std::size_t>((row + 1) % 3) * padded_; }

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

    void SampleRow(int row) {
        const double y = Y(row);
        double* out = Row(row);
        for (std::size_t k = 0; k < stride_; ++k) out[k] = f_(xs_[k], y);
        std::fill(out + stride_, out + padded_, out[stride_ - 1]);
        stats_.evaluations += stride_;
    }

    template <typename Paint>
    void Scan(Paint& paint) {
        samples_.assign(3 * padded_, 0.0);
        look_.assign(kLookChunk + 4, 0.0);
        up_.assign(blocks_, ~std::uint64_t(0));  // far: row 0 is looked at in full
        xs_.resize(stride_);
        for (int column = -1; column <= width_; ++column) xs_[column + 1] = X(column);
        const double pixels = double(width_) * height_;
        const double samples = double(stride_) * (height_ + 2);
        const double budget = std::max(0.0, kEvaluationsPerPixel * pixels - samples);

        SampleRow(-1);
        SampleRow(0);
        extra_allowed_ = static_cast<std::size_t>(budget / height_);  // row 0's share, for its pairs with the margin
        for (int column = 0; column < width_; ++column) {  // the margin row pairs with row 0 only
            const double a = Row(-1)[column + 1], b = Row(0)[column + 1];
            if (Opposite(a, b)) ColumnCrossing(column, -1, a, b, paint);
        }
        for (int row = 0; row < height_; ++row) {
            SampleRow(row + 1);
            extra_allowed_ = static_cast<std::size_t>(budget * (row + 1) / height_);
            const double* above = Row(row - 1);
            const double* here = Row(row);
            const double* below = Row(row + 1);
            if (Opposite(here[0], here[1])) RowCrossing(row, -1, here[0], here[1], paint);  // the margin column
            // Crossings and zeros first: they have the first claim on the budget.
            dips_.clear();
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
            for (const auto& [k, flag] : dips_) Dip(row, k, flag, above, here, below, paint);
        }
    }

    // Gives every sample of row `row` at indices from .. to - 1 its reasons:
    // paints its zero and crossings, keeps its dips for later.
    template <typename Paint>
    void LookAt(int row, int from, int to, Paint& paint) {
        const double *above = Row(row - 1), *here = Row(row), *below = Row(row + 1);
        for (int first = from; first < to; first += kLookChunk) {
            const int last = std::min(first + kLookChunk, to);
            LookAtRow(above, here, below, first, last, look_.data());
            ForLooked(first, last, [&](int k) {
                const std::uint8_t flag = Reasons(above, here, below, k);
                const int column = k - 1;
                if (flag & kZero) paint(column, row);
                if (flag & kRowPair) RowCrossing(row, column, here[k], here[k + 1], paint);
                if (flag & kColumnPair) ColumnCrossing(column, row, here[k], below[k], paint);
                if (flag & kSearches) dips_.emplace_back(k, flag);
            });
        }
    }

    // Calls visit(k) for every index first .. last - 1 that LookAtRow
    // marked, passing over four quiet samples at a time.
    template <typename Visit>
    void ForLooked(int first, int last, Visit&& visit) {
        const double* look = look_.data();  // look[i] for index first + i
        const int count = last - first;
        for (int i = 0; i < count; i += 4) {
            if (look[i] + look[i + 1] + look[i + 2] + look[i + 3] == 0) continue;
            for (int j = i; j < std::min(i + 4, count); ++j) {
                if (look[j] != 0) visit(first + j);
            }
        }
    }

    template <typename Paint>
    void RowCrossing(int row, int column, double a, double b, Paint& paint) {
        const double y = Y(row);
        const auto at = Crossing([&](double s) { return Extra(X(s), y); }, column, a, b);
        if (at) paint(*at, row);
    }

    template <typename Paint>
    void ColumnCrossing(int column, int row, double a, double b, Paint& paint) {
        const double x = X(column);
        const auto at = Crossing([&](double s) { return Extra(x, Y(s)); }, row, a, b);
        if (at) paint(column, *at);
    }

    // The pixel of the zero of g between positions s0 and s0 + 1, where
    // g(s0) = g0 and g(s0 + 1) = g1 have opposite signs; nothing for a pole,
    // a jump, a NaN on the way, or a spent budget.
    template <typename G>
    std::optional<int> Crossing(G&& g, int s0, double g0, double g1) {
        double lo = s0, hi = s0 + 1.0, g_lo = g0, g_hi = g1;
        const double half = s0 + 0.5;
        // The ends' size: |f| must come down well below it, and a pole goes above it.
        double size = 0;
        for (double v : {g0, g1}) {
            if (std::isfinite(v)) size = std::max(size, std::fabs(v));
        }
        if (size == 0) return std::nullopt;  // both ends infinite: nothing to measure against
        const bool finite_ends = std::isfinite(g0) && std::isfinite(g1);
        double secant_lo = g_lo, secant_hi = g_hi;  // Illinois halves a stale end's value here
        int kept = 0;  // +1: lo kept last time, -1: hi kept
        for (int step = 0; step < 200; ++step) {
            const bool decided = hi <= half || lo >= half;
            if (decided && std::min(std::fabs(g_lo), std::fabs(g_hi)) <= kComeDown * size) {
                return hi <= half ? s0 : s0 + 1;
            }
            if (hi - lo < kJumpWidth) return std::nullopt;
            double c;
            if (step == 1 && !decided) {
                c = half;  // the side of the boundary decides the pixel
            } else if (step % 3 == 2 || !std::isfinite(secant_lo) || !std::isfinite(secant_hi)) {
                c = 0.5 * (lo + hi);
            } else {
                c = lo + (hi - lo) * secant_lo / (secant_lo - secant_hi);
            }
            if (!(c > lo && c < hi)) c = 0.5 * (lo + hi);
            const std::optional<double> value = g(c);
            if (!value || std::isnan(*value)) return std::nullopt;
            const double gc = *value;
            if (gc == 0) return PixelOf(c);
            if (finite_ends && std::fabs(gc) > size) return std::nullopt;  // a pole
            if (SameSign(gc, g_lo)) {
                lo = c, g_lo = secant_lo = gc;
                if (kept == 1) secant_hi /= 2;
                kept = 1;
            } else {
                hi = c, g_hi = secant_hi = gc;
                if (kept == -1) secant_lo /= 2;
                kept = -1;
            }
        }
        return std::nullopt;
    }

    // A dip at index k of row `row`: a touching zero along the row or the
    // column, and a small closed curve around it.
    template <typename Paint>
    void Dip(int row, int k, std::uint8_t flag, const double* above, const double* here, const double* below,
             Paint& paint) {
        const int column = k - 1;
        bool found = false;
        if (flag & kRowDip) {
            const double y = Y(row);
            const auto at =
                Touch([&](double s) { return Extra(X(s), y); }, column, here[k - 1], here[k], here[k + 1]);
            if (at) paint(*at, row), found = true;
        }
        if (flag & kColumnDip) {
            const double x = X(column);
            const auto at = Touch([&](double s) { return Extra(x, Y(s)); }, row, above[k], here[k], below[k]);
            if (at) paint(column, *at), found = true;
        }
        // Nothing on the row or the column through the sample: look around it.
        if (!found && (flag & kRowDip) && (flag & kColumnDip) && Isolated(above + k - 1, here + k - 1, below + k - 1)) {
            Resample(column, row, paint);
        }
    }

    // Brent's minimisation of |g| on [s - 1, s + 1], from the dip at s
    // between neighbours `before` and `after` (its first step is the
    // parabola through the three samples, which a smooth touching zero
    // fits): the pixel where |g| comes down to zero, if it does.
    template <typename G>
    std::optional<int> Touch(G&& g, int s, double before, double middle, double after) {
        constexpr double kGolden = 0.3819660112501051;
        const double scale = std::max(std::fabs(before), std::fabs(after));
        double a = s - 1.0, b = s + 1.0;
        double x = s, w = s + 1.0, v = s - 1.0;
        double fx = std::fabs(middle), fw = std::fabs(after), fv = std::fabs(before);
        double d = 0, e = 1;
        int agreed = 0;
        for (int i = 0; i < 60; ++i) {
            if (fx <= kTouch * scale) return TouchPixel(g, x);
            // Towards a zero |g| falls at least as fast as the bracket
            // narrows: a minimum above that is a positive one.
            if (fx > 4 * (b - a) * scale || b - a < 1e-9) return std::nullopt;
            const double m = 0.5 * (a + b), tol = 1e-10;
            bool parabolic = false;
            if (std::fabs(e) > tol) {
                double r = (x - w) * (fx - fv), q = (x - v) * (fx - fw), p = (x - v) * q - (x - w) * r;
                q = 2 * (q - r);
                if (q > 0) p = -p;
                q = std::fabs(q);
                const double previous = e;
                e = d;
                if (std::fabs(p) < std::fabs(0.5 * q * previous) && p > q * (a - x) && p < q * (b - x)) {
                    d = p / q;
                    parabolic = true;
                }
            }
            if (!parabolic) {
                e = (x < m ? b : a) - x;
                d = kGolden * e;
            }
            const double u = x + (std::fabs(d) >= tol ? d : (d > 0 ? tol : -tol));
            const std::optional<double> value = g(u);
            if (!value || !std::isfinite(*value)) return std::nullopt;
            const double fu = std::fabs(*value);
            // Where |g| is twice running the parabola fitted to it, at a
            // clearly positive value, and rises on both sides of that point,
            // the minimum is that value: no zero. (A corner such as |h| can
            // pass for a parabola along one of its sides, but falls towards
            // its tip.)
            const bool agrees = parabolic && fu > kNoTouch * scale &&
                                std::fabs(fu - Parabola(v, fv, w, fw, x, fx, u)) <= 0.25 * fu;
            agreed = agrees ? agreed + 1 : 0;
            if (agreed == 2) {
                const std::optional<double> left = g(u - kMinimumProbe), right = g(u + kMinimumProbe);
                if (!left || !right) return std::nullopt;
                if (std::fabs(*left) >= fu && std::fabs(*right) >= fu) return std::nullopt;
                agreed = 0;
            }
            if (fu <= fx) {
                (u < x ? b : a) = x;
                v = w, fv = fw, w = x, fw = fx, x = u, fx = fu;
            } else {
                (u < x ? a : b) = u;
                if (fu <= fw || w == x) {
                    v = w, fv = fw, w = u, fw = fu;
                } else if (fu <= fv || v == x || v == w) {
                    v = u, fv = fu;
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

    F& f_;
    const Frame frame_;
    const int width_, height_;
    const std::size_t stride_, blocks_, padded_;
    std::vector<double> samples_;  // three rows
    std::vector<double> xs_;       // world x of columns -1 .. width
    std::vector<double> look_;  // the first look at part of a row, read four at a time
    std::vector<std::uint64_t> up_;  // each block's nearness to the row below, for that row
    std::vector<std::pair<int, std::uint8_t>> dips_;  // one row's dips, searched after its crossings
    std::size_t extra_used_ = 0, extra_allowed_ = 0;
    TraceStats stats_;
};

}  // namespace tracer

// Paints the curve f(x, y) = 0 on the canvas in its pen colour.
template <typename F>
TraceStats TraceImplicitCurve(F&& f, const Frame& frame, raster::Canvas& canvas) {
    const int width = canvas.Width(), height = canvas.Height();
    return tracer::Tracer<std::remove_reference_t<F>>::Run(f, frame, width, height, [&](int column, int row) {
        if (column >= 0 && row >= 0 && column < width && row < height) canvas.Line(column, row, column + 1, row);
    });
}

}  // namespace plot
