#pragma once

// The implicit-curve tracer: paints the pixels where f(x, y) = 0 under a
// frame's mapping, for any function f it can evaluate, with the limits
// listed below. A template on f, so that f is compiled into its loops.
//
// What it costs. A function written once for any number type, of +, -, x,
// constants and division by them (plot/interval.h), and handed over as
// WithIntervals(f), is traced over open cells (tracer/cells.h): intervals
// prove where nothing can be painted, and only the rest is sampled, so the
// cost follows the curve's length (a band of about a cell and a half along
// it), plus the margins' O(width + height) samples. Any other callable of two doubles is
// sampled at every pixel centre: its cost follows the canvas's area. Both
// paint the same pixels wherever the trace over every sample keeps within
// its budget; beyond it a crossing may fall a pixel apart (tracer/cells.h).
//
// f identically 0 paints every pixel; a frame step of 0 pixels (an image
// narrower or lower than 10 pixels) draws nothing.
//
// Known limits, and the trades made with their thresholds:
//  - A touching zero between samples that show no dip (behind a steeper
//    slope, or narrower than the samples' spacing): not found.
//  - A jump whose sides come within a tenth of the smaller sample of 0
//    (kComeDown) is drawn as a zero.
//  - A root flatter than |d|^0.083 (not down to a tenth within kJumpWidth =
//    2^-40 pixel) is taken for a jump; beyond column or row 4096 the doubles
//    are coarser and the bound rises (|d|^0.1 at 2^20).
//  - A positive minimum below a millionth of its smaller neighbour (kTouch)
//    is drawn as a touching zero. A cusp |d|^p, p < 1, is found only where
//    the give-up rule lets the search reach its tip.
//  - A closed curve smaller than about a tenth of a pixel, or whose centre
//    sample is not below all eight neighbours, is found in part or not at
//    all. Nor is the lattice run where a search found a zero: an oval of 0.3
//    pixel touching its sample's row shows 1 of its 4 pixels. Run there, it
//    would spend a touching curve's budget (sin^2(40x + 3y): 4.0 evaluations
//    a pixel, not 1.8, and half its pixels lost) and cost the squared circle
//    15 % more.
//  - Over budget (more than about one zero line a pixel along a region),
//    crossings are placed by the samples' secant: a pixel off where f is far
//    from linear, and a pole or a jump taken for a zero there.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "plot/frame.h"
#include "plot/interval.h"
#include "plot/tracer/cells.h"
#include "plot/tracer/crossing.h"
#include "plot/tracer/look.h"
#include "plot/tracer/scan_state.h"
#include "plot/tracer/small_curves.h"
#include "plot/tracer/touch.h"
#include "raster/canvas.h"

namespace plot {

// What a trace cost.
struct TraceStats {
    std::size_t evaluations = 0;      // calls of f, samples included
    std::size_t samples = 0;          // of those, the samples (pixel centres and the margin)
    std::size_t box_evaluations = 0;  // calls of f over intervals (the cells' proof)
    bool budget_exhausted = false;    // some searches were skipped
};

// f written once for any number type: called with doubles for the samples
// and with Intervals for the cells' proof. Made by WithIntervals; a plain
// callable of doubles is traced over every sample.
template <typename F>
struct OverIntervals {
    F f;
    double operator()(double x, double y) { return f(x, y); }
    // By value: x and y are two objects here whatever the caller passed, so
    // that x * y is never taken for a square (Interval's operator*).
    Interval operator()(Interval x, Interval y) { return f(x, y); }
};

// Marks f as written for Interval too (only +, -, x, constants and division
// by them: see plot/interval.h), so that TraceImplicitCurve proves where the
// curve is not and its cost follows the curve's length rather than the
// canvas's area.
template <typename F>
OverIntervals<std::decay_t<F>> WithIntervals(F&& f) {
    return {std::forward<F>(f)};
}

template <typename F>
constexpr bool kOverIntervals = false;
template <typename F>
constexpr bool kOverIntervals<OverIntervals<F>> = true;

namespace tracer {
// `Accelerated` false looks at every sample with Reasons alone: the plain
// path that the accelerations must match. `Poisoned` (for tests) makes every
// sample the open cells do not take NaN, where the scan must never read.
template <typename F, bool Accelerated = true, bool Poisoned = false>
class Tracer;
}  // namespace tracer

// Paints the curve f(x, y) = 0 on the canvas in its pen colour.
template <typename F>
TraceStats TraceImplicitCurve(F&& f, const Frame& frame, raster::Canvas& canvas) {
    using Function = std::remove_reference_t<F>;
    const int width = canvas.Width(), height = canvas.Height();
    const auto paint = [&](int column, int row) { canvas.Plot(column, row); };
    if constexpr (kOverIntervals<std::remove_cv_t<Function>>) {
        return tracer::Tracer<Function>::RunOnCells(f, f, frame, width, height, paint);
    } else {
        return tracer::Tracer<Function>::Run(f, frame, width, height, paint);
    }
}

// ---- The tracer itself ----

namespace tracer {

// How it works, a stage a file under plot/tracer/:
// 0. The open cells (cells.h), for f written for intervals.
// 1. The look (look.h): f at every pixel centre (of the open cells) and a
//    margin of one pixel around the canvas; the samples that need a closer
//    look (a zero, a sign change to the right or below, a dip of |f|), found
//    sooner by a vectorised look that Tracer<F, false>, the plain path,
//    checks.
// 2. The scan (here): four rows of samples at a time. A row's zeros and its
//    crossings along it first, then those down into it from the row above
//    (which by then find many of their pixels painted), then its dips, and
//    the margin's: where |f| falls towards the margin, a sample beyond it
//    tells whether a touching zero lies in the edge pixel.
// 3. Crossings (crossing.h): a bracket narrowed until the side of the pixel
//    boundary is known and |f| has come down; jumps and poles are no zeros.
// 4. Touching zeros (touch.h): at a dip, a minimisation of |f|.
// 5. Small closed curves (small_curves.h): a finer lattice around an
//    isolated dip where no zero was found.
// 6. The scan's state (scan_state.h): the pixels painted near the scan, and
//    the budget, four evaluations a pixel with the samples. Over budget a
//    crossing is painted on the side its bracket has settled on, or where
//    the samples' secant puts it: what the samples show is never dropped (a
//    pole there is painted too, as marching squares would). Searches it
//    cannot pay for are skipped, and the stats say so.

// Samples looked at by LookAtRow in one go: 4 KB of looks, which stay in
// the first-level cache while they are read back.
constexpr int kLookChunk = 512;

template <typename F, bool Accelerated, bool Poisoned>
class Tracer {
public:
    // `paint(column, row)` for each pixel of the curve, possibly more than
    // once, and possibly for a pixel just off the canvas.
    template <typename Paint>
    static TraceStats Run(F& f, const Frame& frame, int width, int height, Paint&& paint) {
        return Run(f, frame, width, height, nullptr, paint);
    }

    // The same, sampling and looking only at the open cells: `enclose(x, y)`
    // gives f over intervals (OpenCells).
    template <typename Enclose, typename Paint>
    static TraceStats RunOnCells(F& f, Enclose&& enclose, const Frame& frame, int width, int height, Paint&& paint) {
        width = std::max(width, 0);
        height = std::max(height, 0);
        if (frame.XStep() == 0 || frame.YStep() == 0 || width == 0 || height == 0) return {};
        const OpenCells cells(enclose, frame, width, height);
        TraceStats stats = Run(f, frame, width, height, &cells, paint);
        stats.box_evaluations = cells.BoxEvaluations();
        return stats;
    }

private:
    template <typename Paint>
    static TraceStats Run(F& f, const Frame& frame, int width, int height, const OpenCells* cells, Paint& paint) {
        Tracer tracer(f, frame, std::max(width, 0), std::max(height, 0), cells);
        if (frame.XStep() != 0 && frame.YStep() != 0 && tracer.width_ > 0 && tracer.height_ > 0) {
            auto recorded = [&](int column, int row) {
                tracer.painted_.Record(column, row);
                paint(column, row);
            };
            tracer.Scan(recorded);
        }
        tracer.stats_.budget_exhausted = tracer.budget_.Exhausted();
        return tracer.stats_;
    }

    Tracer(F& f, const Frame& frame, int width, int height, const OpenCells* cells)
        : f_(f), cells_(cells), frame_(frame), width_(width), height_(height), stride_(std::size_t(width) + 2),
          painted_(width, height), budget_(width, height, stride_ * (std::size_t(height) + 2)) {}

    // World coordinates of any position in pixels, samples (pixel centres,
    // at whole numbers) and probes between them alike: one mapping, whose
    // rounding is monotone, so every position lies in a cell's box exactly.
    double X(double column) const { return frame_.PixelToX(column); }
    double Y(double row) const { return frame_.PixelToY(row); }
    double SampleX(int column) const { return xs_[static_cast<std::size_t>(column + 1)]; }

    // Row `row`'s samples at [-1 .. width] (the margin at both ends). Four
    // rows are kept: a row's crossings downwards look at the sample beyond
    // the row below.
    double* Row(int row) { return samples_.data() + static_cast<std::size_t>((row + 1) % 4) * stride_ + 1; }

    void SampleRow(int row) {
        const double y = frame_.PixelToY(row);
        if (cells_) {  // the open cells' columns alone; the rest is never read
            cells_->SampleSpans(row, spans_);
            double* out = Row(row);
            if constexpr (Poisoned) std::fill(out - 1, out - 1 + stride_, std::numeric_limits<double>::quiet_NaN());
            for (const Span& span : spans_) {
                for (int k = span.begin; k < span.end; ++k) out[k] = f_(xs_[std::size_t(k + 1)], y);
                stats_.evaluations += std::size_t(span.end - span.begin);
                stats_.samples += std::size_t(span.end - span.begin);
            }
            return;
        }
        double* out = Row(row) - 1;
        // Unrolled: a loop of a few instructions (a polynomial f) otherwise
        // runs at a speed that hangs on where it lies, 0.05 to 0.12 ms for
        // the same 300,000 samples here (bench/README.md).
#pragma GCC unroll 4
        for (std::size_t k = 0; k < stride_; ++k) out[k] = f_(xs_[k], y);
        stats_.evaluations += stride_;
        stats_.samples += stride_;
    }

    // An evaluation beyond the samples, if the budget allows.
    std::optional<double> Extra(double x, double y) {
        if (!budget_.Spend(1)) return std::nullopt;
        ++stats_.evaluations;
        return f_(x, y);
    }

    template <typename Paint>
    void Scan(Paint& paint) {
        samples_.assign(4 * stride_, Poisoned ? std::numeric_limits<double>::quiet_NaN() : 0.0);
        look_.assign(kLookChunk + 4, 0.0);
        xs_.resize(stride_);
        for (int column = -1; column <= width_; ++column) xs_[column + 1] = frame_.PixelToX(column);

        for (int row = -1; row <= 1; ++row) SampleRow(row);  // the height is at least 10
        for (int column = 0; column < width_; ++column) {  // the margin row pairs with row 0 only
            if (Opposite(Row(-1)[column], Row(0)[column])) down_.push_back(column);
        }
        for (int row = 0; row < height_; ++row) {
            painted_.Begin(row);
            budget_.Grant(row);
            along_.clear();
            dips_.clear();
            std::swap(down_, above_);  // the crossings down from the row above, not yet narrowed
            down_.clear();
            if (cells_) {
                for (const Span& span : cells_->LookSpans(row)) LookAt(row, span.begin, span.end, paint);
            } else if constexpr (Accelerated) {
                LookAt(row, 0, width_, paint);
            } else {
                for (int column = 0; column < width_; ++column) Visit(row, column, paint);
            }
            // Crossings and zeros have the first claim on the budget: those
            // along the row, then those down into it from the row above.
            if (Opposite(Row(row)[-1], Row(row)[0])) RowCrossing(row, -1, paint);  // the margin column
            for (const int column : along_) RowCrossing(row, column, paint);
            for (const int column : above_) ColumnCrossing(row - 1, column, paint);
            if (row + 2 <= height_) SampleRow(row + 2);  // in the place of row - 2, needed until now
            for (const auto& [column, flag] : dips_) Dip(row, column, flag, paint);
            MarginDips(row, paint);
        }
        for (const int column : down_) ColumnCrossing(height_ - 1, column, paint);  // into the margin row
    }

    // Gives every sample of row `row` at columns from .. to - 1 its reasons.
    template <typename Paint>
    void LookAt(int row, int from, int to, Paint& paint) {
        for (int first = from; first < to; first += kLookChunk) {
            const int last = std::min(first + kLookChunk, to);
            LookAtRow(Row(row - 1), Row(row), Row(row + 1), first, last, look_.data());
            const double* look = look_.data();  // look[i] for column first + i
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

    // The sample at `column` of row `row`: its zero now, the rest for later.
    template <typename Paint>
    void Visit(int row, int column, Paint& paint) {
        const std::uint8_t flag = Reasons(Row(row - 1), Row(row), Row(row + 1), column);
        if (flag & kZero) paint(column, row);
        if (flag & kRowPair) along_.push_back(column);
        if (flag & kColumnPair) down_.push_back(column);
        if (flag & kSearches) dips_.emplace_back(column, flag);
    }

    // The crossing between columns `column` and `column` + 1 of row `row`.
    template <typename Paint>
    void RowCrossing(int row, int column, Paint& paint) {
        const bool lo_painted = painted_.Painted(column, row), hi_painted = painted_.Painted(column + 1, row);
        if (lo_painted && hi_painted) return;  // nothing it could paint is new
        const double* here = Row(row);
        const double y = frame_.PixelToY(row);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double before = column >= 0 ? here[column - 1] : nan,
                     after = column + 2 <= width_ ? here[column + 2] : nan;
        const auto at = Crossing([&](double s) { return Extra(X(s), y); }, column, here[column], here[column + 1],
                                 before, after, lo_painted, hi_painted);
        if (at) paint(*at, row);
    }

    // The crossing between rows `row` and `row` + 1 at `column`.
    template <typename Paint>
    void ColumnCrossing(int row, int column, Paint& paint) {
        const bool lo_painted = painted_.Painted(column, row), hi_painted = painted_.Painted(column, row + 1);
        if (lo_painted && hi_painted) return;  // nothing it could paint is new
        const double x = SampleX(column), nan = std::numeric_limits<double>::quiet_NaN();
        const double before = row >= 0 ? Row(row - 1)[column] : nan;
        const double after = row + 2 <= height_ ? Row(row + 2)[column] : nan;
        const auto at = Crossing([&](double s) { return Extra(x, Y(s)); }, row, Row(row)[column], Row(row + 1)[column],
                                 before, after, lo_painted, hi_painted);
        if (at) paint(column, *at);
    }

    // A dip at `column` of row `row`: a touching zero along the row or the
    // column, and a small closed curve around it.
    template <typename Paint>
    void Dip(int row, int column, std::uint8_t flag, Paint& paint) {
        const double *above = Row(row - 1), *here = Row(row), *below = Row(row + 1);
        const double x = SampleX(column), y = frame_.PixelToY(row);
        std::optional<int> along, down;
        if (flag & kRowDip) {
            along = Touch([&](double s) { return Extra(X(s), y); }, column, here[column - 1], here[column],
                          here[column + 1]);
        }
        if (flag & kColumnDip) {
            down = Touch([&](double s) { return Extra(x, Y(s)); }, row, above[column], here[column], below[column]);
        }
        if (along) paint(*along, row);
        if (down) paint(column, *down);
        // Nothing on the row or the column through the sample: look around it.
        if (!along && !down && (flag & kSearches) == kSearches &&
            Isolated(above + column - 1, here + column - 1, below + column - 1) &&
            budget_.Spend(kLatticeSide * kLatticeSide)) {
            stats_.evaluations += kLatticeSide * kLatticeSide;
            Resample(column, row, [&](double s_column, double s_row) { return f_(X(s_column), Y(s_row)); }, paint);
        }
    }

    // The margin's dips along the row (left and right) and, on the first
    // and the last row, along the columns (above and below).
    template <typename Paint>
    void MarginDips(int row, Paint& paint) {
        const double y = frame_.PixelToY(row);
        const double* here = Row(row);
        const auto along_row = [&](double s) { return Extra(X(s), y); };
        const auto on_row = [&](int at) { paint(at, row); };
        MarginDip(along_row, -1, here[0], here[-1], on_row);
        MarginDip(along_row, width_, here[width_ - 1], here[width_], on_row);
        if (row != 0 && row != height_ - 1) return;
        const int margin = row == 0 ? -1 : height_;
        for (int column = 0; column < width_; ++column) {
            const double x = SampleX(column);
            MarginDip([&](double s) { return Extra(x, Y(s)); }, margin, here[column], Row(margin)[column],
                      [&](int at) { paint(column, at); });
        }
    }

    // The margin sample at `s` beside `inner`: where |f| falls towards it (a tie
    // to the first in reading order), the sample beyond tells a dip, Touch a zero.
    template <typename G, typename Mark>
    static void MarginDip(G&& g, int s, double inner, double margin, Mark&& mark) {
        const int outward = s < 0 ? -1 : 1;
        const double am = std::fabs(margin), ai = std::fabs(inner);
        if (!SameSign(inner, margin) || (outward < 0 ? am > ai : am >= ai)) return;
        const std::optional<double> beyond = g(s + outward);
        if (!beyond) return;
        const double before = outward < 0 ? *beyond : inner, after = outward < 0 ? inner : *beyond;
        if (!IsDip(before, margin, after)) return;
        const auto at = Touch(g, s, before, margin, after);
        if (at) mark(*at);
    }

    F& f_;
    const OpenCells* const cells_;  // nullptr: every sample
    const Frame frame_;
    const int width_, height_;
    const std::size_t stride_;  // samples a row, the margin's included
    std::vector<double> samples_;        // four rows
    std::vector<double> xs_;             // world x of columns -1 .. width
    std::vector<double> look_;           // the first look at part of a row, read four at a time
    std::vector<int> along_, down_, above_;  // a row's crossings: along it, down from it, down into it
    std::vector<std::pair<int, std::uint8_t>> dips_;  // one row's dips, searched after its crossings
    std::vector<Span> spans_;                         // the columns of the row being sampled
    PaintedRows painted_;
    Budget budget_;
    TraceStats stats_;
};

}  // namespace tracer

}  // namespace plot
