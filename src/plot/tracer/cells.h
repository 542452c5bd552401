#pragma once

// The interval pass: before any sample, f over boxes of pixels proves where
// no rule of the scan can paint, so that the scan samples and looks only at
// the rest (the open cells), and its cost follows the curve, not the area.
//
// The proof. A cell is proven where, over the box of the cell grown by
// kProofReach pixels, the interval of f excludes 0 and its smallest |f| is
// above kTouch times its largest (NothingToPaint). A sample looked at in the
// cell then has no consequence:
//  - it is no zero, and no sign change lies between it and its neighbours
//    (all in the box), so no crossing starts there;
//  - a dip's search (Touch) probes only between its two neighbours, and
//    paints where |f| is at most kTouch times the smaller of them: below
//    the box's smallest |f|, which no probe in the box reaches;
//  - the lattice around a dip spans the 3 x 3 pixels around it and paints
//    only sign changes and zeros.
// So skipping its look changes nothing but the budget: the dips the scan no
// longer searches leave more of it to the rest. The pictures are the same
// wherever the scan over every sample stayed within its budget; beyond it,
// searches skipped there may run (a crossing narrowed instead of placed by
// its secant), never fewer searches. The pictures may then differ either
// way, by crossings placed a pixel apart. A stricter proof, that no sample in the cell is a
// dip, would keep even the spending the same, but it asks for intervals of
// differences of neighbours, several times the pass's cost, for pictures
// that differ only once the budget has run out.
//
// The box's bounds are the frame's mapping of its first and last positions,
// the same mapping the scan evaluates f at, samples and probes alike: its
// rounding is monotone, so every position in reach lies inside the box as
// doubles too, and the Interval holds f's double evaluation there.
//
// The margins' searches (the edge rows and columns) run whatever the cells
// hold: those samples are taken in full, O(width + height) of them.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "plot/frame.h"
#include "plot/interval.h"
#include "plot/tracer/touch.h"

namespace plot::tracer {

// The smallest cell's side in pixels: the open area is the curve's length
// times about a cell and a half, and each open cell costs a proof and its
// band's bookkeeping. 16 took the fewest instructions for the circle from
// 596 x 500 to 8000 x 8000 (8: up to 1 % more, its proofs cost what its
// smaller band saves; 32: 17 to 21 % more; bench/README.md).
constexpr int kCell = 16;
// How far from a sample its look's consequences reach: its neighbours, the
// crossing towards one, a dip's search between them, its 3 x 3 lattice.
constexpr int kProofReach = 1;
// How far from a sample looked at the scan reads other samples: a
// crossing's samples beyond its pair, one past the neighbour.
constexpr int kSampleReach = 2;

// Whether no rule can paint where f takes values in `v` (the proof above).
// Only a finite bound proves anything: against an infinite one no smallest
// |f| is above kTouch times the largest. That is what keeps a bound the
// intervals could not keep finite, as Square(Interval::Whole()) gives
// [-2^-1074, inf], from proving a box free of zeros.
inline bool NothingToPaint(const Interval& v) {
    const bool positive = v.Lo() > 0;
    const double low = positive ? v.Lo() : -v.Hi(), high = positive ? v.Hi() : -v.Lo();
    return low > 0 && low > kTouch * high;
}

// World x over columns begin .. end - 1 grown by kProofReach; likewise y
// over rows (y grows upward).
inline Interval CellColumns(const Frame& frame, int begin, int end) {
    return Interval::Between(frame.PixelToX(begin - kProofReach), frame.PixelToX(end - 1 + kProofReach));
}
inline Interval CellRows(const Frame& frame, int begin, int end) {
    return Interval::Between(frame.PixelToY(end - 1 + kProofReach), frame.PixelToY(begin - kProofReach));
}

// Columns begin .. end - 1 of a row.
struct Span {
    int begin, end;
    bool operator==(const Span&) const = default;
};

class OpenCells {
public:
    // `enclose(Interval x, Interval y)`: an Interval holding f's values,
    // exact and in doubles, over the box. The height is at least 10.
    template <typename Enclose>
    OpenCells(Enclose&& enclose, const Frame& frame, int width, int height)
        : frame_(frame), width_(width), height_(height), looks_(std::size_t(height + kCell - 1) / kCell) {
        int top = kCell;
        while (top < width || top < height) top *= 2;
        Split(enclose, 0, 0, top);
        // The open cells of a band came in the quadtree's order: sorted and
        // joined, they are its spans (no pass over every cell).
        for (std::vector<Span>& spans : looks_) {
            std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
            Join(spans);
        }
    }

    // The columns to look at in row `row` (0 .. height - 1).
    const std::vector<Span>& LookSpans(int row) const { return looks_[std::size_t(row / kCell)]; }

    // The columns to sample in row `row` (-1 .. height), into `out`: those
    // within kSampleReach of a column looked at in a row within kSampleReach,
    // the margin's and the edge's, and the edge rows whole.
    void SampleSpans(int row, std::vector<Span>& out) const {
        out.clear();
        if (row <= 0 || row >= height_ - 1) {
            out.push_back({-1, width_ + 1});
            return;
        }
        out.push_back({-1, 1});
        const int first = std::max(row - kSampleReach, 0) / kCell,
                  last = std::min(row + kSampleReach, height_ - 1) / kCell;
        for (int band = first; band <= last; ++band) {
            for (const Span& s : looks_[std::size_t(band)]) {
                out.push_back({std::max(s.begin - kSampleReach, -1), std::min(s.end + kSampleReach, width_ + 1)});
            }
        }
        out.push_back({width_ - 1, width_ + 1});
        if (first != last) {
            std::sort(out.begin(), out.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
        }
        Join(out);
    }

    bool Open(int column, int row) const {
        for (const Span& s : LookSpans(row)) {
            if (column >= s.begin && column < s.end) return true;
        }
        return false;
    }
    std::size_t BoxEvaluations() const { return box_evaluations_; }

private:
    // The cell of `size` from (column, row), in quarters down to kCell.
    template <typename Enclose>
    void Split(Enclose& enclose, int column, int row, int size) {
        if (column >= width_ || row >= height_) return;
        const int end_column = std::min(column + size, width_), end_row = std::min(row + size, height_);
        ++box_evaluations_;
        if (NothingToPaint(enclose(CellColumns(frame_, column, end_column), CellRows(frame_, row, end_row)))) return;
        if (size == kCell) {
            looks_[std::size_t(row / kCell)].push_back({column, end_column});
            return;
        }
        const int half = size / 2;
        for (const int r : {row, row + half}) {
            for (const int c : {column, column + half}) Split(enclose, c, r, half);
        }
    }

    // Sorted spans, overlapping or touching, joined into one.
    static void Join(std::vector<Span>& spans) {
        if (spans.empty()) return;
        std::size_t joined = 0;  // spans[0 .. joined] are apart
        for (std::size_t i = 1; i < spans.size(); ++i) {
            if (spans[i].begin <= spans[joined].end) {
                spans[joined].end = std::max(spans[joined].end, spans[i].end);
            } else {
                spans[++joined] = spans[i];
            }
        }
        spans.resize(joined + 1);
    }

    const Frame frame_;
    const int width_, height_;
    std::vector<std::vector<Span>> looks_;  // each band's open columns
    std::size_t box_evaluations_ = 0;
};

}  // namespace plot::tracer
