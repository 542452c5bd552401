#include "plot/implicit_tracer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "plot/candidate_flags.h"

namespace plot {

namespace {

constexpr int kSubdivision = 8;           // finer lattice: 8 x 8 per cell
constexpr double kRootTolerancePx = 1e-4;  // crossings to a ten-thousandth of a pixel
constexpr double kProbePx = 1.0 / 128;     // the look past a first estimate
constexpr double kTouchToleranceRatio = 1e-6;
constexpr std::size_t kRefineBudgetFactor = 4;  // extra evaluations <= 4 x the samples

bool Finite(double v) { return std::isfinite(v); }

// For crossings that must reach the tolerance.
constexpr auto kNever = [](double, double) { return false; };

using detail::kColumnDip;
using detail::kColumnPair;
using detail::kRowDip;
using detail::kRowPair;
using detail::kZero;

// Opposite signs, both finite. Signs are compared, never multiplied: the
// product of two tiny values underflows to zero.
bool Crosses(double a, double b) { return ((a < 0 && b > 0) || (a > 0 && b < 0)) && Finite(a) && Finite(b); }

class Tracer {
public:
    Tracer(const ImplicitFunction& f, const Frame& frame, int width, int height, TraceStats& stats,
           TraceWorkspace& workspace)
        : f_(f), frame_(frame), width_(width), height_(height), stats_(stats),
          workspace_(workspace) {
        workspace_.painted.clear();
    }

    // Leaves the painted pixels in the workspace, sorted, each once.
    void Run() {
        if (frame_.XStep() != 0 && frame_.YStep() != 0 && width_ != 0 && height_ != 0) Scan();
        std::vector<std::uint32_t>& painted = workspace_.painted;
        std::sort(painted.begin(), painted.end());
        painted.erase(std::unique(painted.begin(), painted.end()), painted.end());
        stats_.pixels = painted.size();
    }

private:
    double Eval(double x, double y) {
        ++stats_.evaluations;
        return f_(x, y);
    }
    double X(double column) const { return frame_.PixelToX(column); }
    double Y(double row) const { return frame_.PixelToY(row); }

    // Samples include a margin: columns -1 .. width, rows -1 .. height. Only
    // three rows are kept, in turn: a row is scanned as soon as the row below
    // it is sampled, while all three are still in the processor's cache.
    // Column 0 (index 1) of every row sits on a 64-byte boundary, so that the
    // vector test reads the samples it centres on in whole cache lines.
    double* Row(int row) {
        return row_base_ + static_cast<std::size_t>((row + 1) % 3) * RowStride();
    }
    std::size_t RowLength() const { return static_cast<std::size_t>(width_) + 2; }
    std::size_t RowStride() const { return (RowLength() + detail::kCandidatePadding + 7) / 8 * 8; }

    void Paint(int column, int row) {
        if (column < 0 || row < 0 || column >= width_ || row >= height_) return;
        // A curve paints a few pixels of the many: a list beats a mask.
        workspace_.painted.push_back(static_cast<std::uint32_t>(row) * static_cast<std::uint32_t>(width_) +
                                     static_cast<std::uint32_t>(column));
    }
    void PaintWorld(double x, double y) { Paint(frame_.XToPixel(x), frame_.YToPixel(y)); }

    void PrepareSampling() {
        workspace_.samples.assign(3 * RowStride() + 8, 0.0);
        const auto address = reinterpret_cast<std::uintptr_t>(workspace_.samples.data() + 1);
        row_base_ = workspace_.samples.data() + (64 - address % 64) % 64 / sizeof(double);
        workspace_.candidates.assign(static_cast<std::size_t>(detail::CandidateWords(width_)), 0);
        std::vector<double>& xs = workspace_.columns;
        xs.resize(RowLength());
        for (int column = -1; column <= width_; ++column) xs[column + 1] = X(column);
    }

    // Row `row` of samples, columns -1 .. width. With `flag`, the row above
    // is flagged word by word while the row is sampled, so that the vector
    // work runs in the shadow of the calls of f. Each word is flagged 64
    // samples late, which measured no slower and in one build faster than
    // flagging it at once.
    template <typename FlagWord>
    void SampleRow(int row, FlagWord&& flag) {
        const ImplicitFunction& f = f_;  // kept in a register across the calls
        const double y = Y(row);
        const double* xs = workspace_.columns.data();
        double* out = Row(row);
        const std::size_t n = RowLength();
        std::size_t done = 0;
        for (int word = 0; word < detail::CandidateWords(width_); ++word) {
            const std::size_t ready = std::min(n, static_cast<std::size_t>(64) * word + 129);
            for (; done < ready; ++done) out[done] = f(xs[done], y);
            flag(word);
        }
        for (; done < n; ++done) out[done] = f(xs[done], y);
        stats_.evaluations += n;
        sampled_ += n;
    }
    void SampleRow(int row) { SampleRow(row, [](int) {}); }

    // Illinois regula falsi for g(a) and g(b) of opposite signs. Returns the
    // crossing, or NaN when |g| grows above both ends on the way (a pole).
    // With a `probe` step, the first estimate is followed by a look one step
    // further towards the crossing: a smooth crossing is then caught within
    // that step at once. Stops early once decided(a, b) says the bracket is
    // enough.
    template <typename G, typename Decided>
    double Crossing(G&& g, double a, double b, double ga, double gb, double tolerance, double probe,
                    Decided&& decided) {
        const double bound = std::max(std::fabs(ga), std::fabs(gb));
        const auto pole = [bound](double v) { return !Finite(v) || std::fabs(v) > bound; };
        int side = 0;
        for (int i = 0; i < 100 && std::fabs(b - a) > tolerance && !decided(a, b); ++i) {
            double c = (a * gb - b * ga) / (gb - ga);
            double gc = g(c);
            if (pole(gc)) return std::nan("");
            if (gc == 0) return c;
            if (i == 0 && probe > 0) {
                const double towards = (gc < 0) == (ga < 0) ? b : a;  // the end across the crossing
                if (std::fabs(towards - c) > 2 * probe) {
                    const double d = towards > c ? c + probe : c - probe;
                    const double gd = g(d);
                    if (pole(gd)) return std::nan("");
                    if (gd == 0) return d;
                    if ((gd < 0) != (gc < 0)) {  // caught: the crossing lies between c and d
                        if (towards == b) {
                            a = c, ga = gc, b = d, gb = gd;
                        } else {
                            b = c, gb = gc, a = d, ga = gd;
                        }
                        continue;
                    }
                    c = d, gc = gd;  // not yet: d is a better end than c
                }
            }
            if ((gc < 0) == (ga < 0)) {
                a = c, ga = gc;
                if (side == -1) gb /= 2;
                side = -1;
            } else {
                b = c, gb = gc;
                if (side == 1) ga /= 2;
                side = 1;
            }
        }
        const double root = 0.5 * (a + b);
        if (pole(g(root))) return std::nan("");
        return root;
    }

    // On a row or column of pixel centres (t in pixels), a bracket decides
    // its pixel once no rounding boundary (a half) lies inside it.
    // A 64th of a pixel is still required, so that the pole test looks close.
    static bool PixelDecided(double a, double b) {
        const double lo = std::min(a, b), hi = std::max(a, b);
        return hi - lo <= 1.0 / 64 && std::floor(lo + 0.5) == std::ceil(hi - 0.5);
    }

    // Golden-section search for the minimum of |g| on [a, b]; true when it
    // comes down to zero against the bracket's ends.
    template <typename G>
    bool TouchesZero(G&& g, double a, double b, double ga, double gb, double tolerance, double* where) {
        constexpr double kInvPhi = 0.6180339887498949;
        double c = b - kInvPhi * (b - a), d = a + kInvPhi * (b - a);
        double gc = std::fabs(g(c)), gd = std::fabs(g(d));
        for (int i = 0; i < 80 && std::fabs(b - a) > tolerance; ++i) {
            if (!(Finite(gc) && Finite(gd))) return false;
            if (gc < gd) {
                b = d, d = c, gd = gc;
                c = b - kInvPhi * (b - a);
                gc = std::fabs(g(c));
            } else {
                a = c, c = d, gc = gd;
                d = a + kInvPhi * (b - a);
                gd = std::fabs(g(d));
            }
        }
        const double best = gc < gd ? c : d;
        const double value = std::min(gc, gd);
        *where = best;
        return value == 0 || value <= kTouchToleranceRatio * std::max(std::fabs(ga), std::fabs(gb));
    }

    // A strict minimum of |f| at `mid` (at t = at) between same-signed
    // neighbours, low enough against its curvature that the function could
    // touch zero within a pixel either side: search it.
    template <typename G, typename PaintAt>
    void CheckDip(double left, double mid, double right, int at, G&& g, PaintAt&& paint) {
        if (!SameSign(left, mid) || !SameSign(mid, right)) return;
        const double l = std::fabs(left), m = std::fabs(mid), r = std::fabs(right);
        if (m > l + r - 2 * m) return;
        double where = 0;
        if (TouchesZero(g, at - 1, at + 1, left, right, 1e-7, &where)) paint(where);
    }

    static bool SameSign(double a, double b) {
        return Finite(a) && Finite(b) && a != 0 && b != 0 && (a < 0) == (b < 0);
    }

    // One pass, row by row: each row is sampled, then the row above it is
    // scanned with its neighbours above and below while all three are still
    // in the processor's cache. A branch-free pass flags the few columns that
    // may need a closer look; most rows of a smooth function have a handful.
    void Scan() {
        const std::size_t sample_count = RowLength() * (static_cast<std::size_t>(height_) + 2);
        refine_budget_ = kRefineBudgetFactor * sample_count;
        refine_start_ = stats_.evaluations;
        PrepareSampling();
        SampleRow(-1);
        SampleRow(0);
        for (int column = 0; column < width_; ++column) {  // the margin row: its pairs with row 0
            const double a = Row(-1)[column + 1], b = Row(0)[column + 1];
            if (Crosses(a, b)) VerticalPair(column, -1, a, b);
        }
        static const detail::CandidateWordFunction candidate_word = detail::ChooseCandidateWord();
        for (int row = 0; row < height_; ++row) {
            const double* above = Row(row - 1);  // [k] is column k - 1
            const double* here = Row(row);
            const double* below = Row(row + 1);
            SampleRow(row + 1, [&](int word) {
                workspace_.candidates[word] = candidate_word(above, here, below, width_, word);
            });
            // Column -1 (the margin) only pairs with column 0.
            if (Crosses(here[0], here[1])) RowPair(row, -1, here[0], here[1]);
            const std::vector<std::uint64_t>& candidates = workspace_.candidates;
            for (std::size_t word = 0; word < candidates.size(); ++word) {
                for (std::uint64_t bits = candidates[word]; bits != 0; bits &= bits - 1) {
                    Inspect(row, static_cast<int>(word * 64) + std::countr_zero(bits) + 1, above, here, below);
                }
            }
        }
    }

    // A closer look at index k (column k - 1) of a row of samples.
    void Inspect(int row, int k, const double* above, const double* here, const double* below) {
        const unsigned mark = detail::Reasons(above, here, below, k);
        if (mark == 0) return;
        const int column = k - 1;
        const double mid = here[k];
        if ((mark & kRowPair) && Crosses(mid, here[k + 1])) RowPair(row, column, mid, here[k + 1]);
        if ((mark & kColumnPair) && Crosses(mid, below[k])) VerticalPair(column, row, mid, below[k]);
        if (mark & kZero) {
            Paint(column, row);
            return;
        }
        const double y = Y(row), x = X(column);
        if (mark & kRowDip) {
            CheckDip(
                here[k - 1], mid, here[k + 1], column, [&](double t) { return Eval(X(t), y); },
                [&](double t) { Paint(frame_.XToPixel(X(t)), row); });
        }
        if (mark & kColumnDip) {
            CheckDip(
                above[k], mid, below[k], row, [&](double t) { return Eval(x, Y(t)); },
                [&](double t) { Paint(column, frame_.YToPixel(Y(t))); });
        }
        if ((mark & kRowDip) && (mark & kColumnDip) && IsolatedDip(above + k - 1, here + k - 1, below + k - 1)) {
            const std::size_t extra = stats_.evaluations - refine_start_ - sampled_;
            if (extra + 4 * (kSubdivision + 1) * (kSubdivision + 1) > refine_budget_) {
                stats_.refinement_capped = true;
                return;
            }
            for (int dr = -1; dr <= 0; ++dr)
                for (int dc = -1; dc <= 0; ++dc) RefineCell(column + dc, row + dr);
            stats_.refined_cells += 4;
        }
    }

    // Two neighbouring samples a and b of opposite signs on a row (at
    // columns column and column + 1) or a column: a crossing, unless it is a
    // pole. Solved in world units, so that no evaluation pays for a division;
    // the pixel test maps the bracket back.
    void RowPair(int row, int column, double a, double b) {
        const double y = Y(row), step = frame_.XStep(), centre = frame_.CentreX();
        const double* xs = workspace_.columns.data() + 1;  // [c] is X(c)
        const auto g = [&](double x) { return Eval(x, y); };
        double x = QuickCrossing(g, xs[column], xs[column + 1], a, b, X(column + 0.5));
        if (std::isnan(x)) {
            x = Crossing(g, xs[column], xs[column + 1], a, b, kRootTolerancePx / step, kProbePx / step,
                         [&](double lo, double hi) { return PixelDecided(centre + lo * step, centre + hi * step); });
        }
        if (!std::isnan(x)) Paint(frame_.XToPixel(x), row);
    }

    void VerticalPair(int column, int row, double a, double b) {
        const double x = X(column), step = frame_.YStep(), centre = frame_.CentreY();
        const auto g = [&](double y) { return Eval(x, y); };
        double y = QuickCrossing(g, Y(row), Y(row + 1), a, b, Y(row + 0.5));
        if (std::isnan(y)) {
            y = Crossing(g, Y(row), Y(row + 1), a, b, kRootTolerancePx / step, kProbePx / step,
                         [&](double lo, double hi) { return PixelDecided(centre - lo * step, centre - hi * step); });
        }
        if (!std::isnan(y)) Paint(column, frame_.YToPixel(y));
    }

    // Between two pixel centres a and b, the pixel of a crossing depends only
    // on its side of the boundary `half` between them. A first estimate
    // where |g| has fallen below both ends is no pole (|g| only grows towards
    // one); its sign, and at most one value at the boundary, then decide the
    // pixel. Returns a point of the crossing's pixel, or NaN to leave the
    // case to Crossing.
    template <typename G>
    double QuickCrossing(G&& g, double a, double b, double ga, double gb, double half) {
        const double c = (a * gb - b * ga) / (gb - ga);
        const double gc = g(c);
        if (!(std::fabs(gc) < std::min(std::fabs(ga), std::fabs(gb)))) return std::nan("");
        if (gc == 0) return c;
        // The crossing lies strictly between c and the end of the other sign.
        const bool towards_b = (gc < 0) == (ga < 0);
        double lo = c, hi = towards_b ? b : a, g_lo = gc;
        if (lo > hi) std::swap(lo, hi), g_lo = towards_b ? gb : ga;
        if (hi <= half || lo >= half) return 0.5 * (lo + hi);
        const double at_half = g(half);
        if (!Finite(at_half) || std::fabs(at_half) > std::max(std::fabs(ga), std::fabs(gb))) return std::nan("");
        if (at_half == 0) return half;
        return (at_half < 0) == (g_lo < 0) ? 0.5 * (half + hi) : 0.5 * (lo + half);
    }

    // The centre of a 3 x 3 block (rows a, h, b, each from column - 1) is a
    // strict minimum of |f| with every neighbour of its sign, and its depth
    // is within reach of the curvature: a small closed curve or a sliver may
    // hide between the samples around it. Slopes towards poles never qualify.
    static bool IsolatedDip(const double* a, const double* h, const double* b) {
        const double centre = h[1];
        const double m = std::fabs(centre);
        const double ring[8] = {a[0], a[1], a[2], h[0], h[2], b[0], b[1], b[2]};
        for (double v : ring) {
            if (!SameSign(v, centre) || std::fabs(v) <= m) return false;
        }
        const double curvature = std::max({std::fabs(h[0] - 2 * centre + h[2]), std::fabs(a[1] - 2 * centre + b[1]),
                                           std::fabs(a[0] - 2 * centre + b[2]), std::fabs(a[2] - 2 * centre + b[0])});
        return m <= curvature;
    }

    void RefineCell(int column, int row) {
        constexpr int n = kSubdivision;
        double sub[n + 1][n + 1];
        for (int j = 0; j <= n; ++j) {
            for (int i = 0; i <= n; ++i) {
                sub[j][i] = Eval(X(column + double(i) / n), Y(row + double(j) / n));
            }
        }
        for (int j = 0; j <= n; ++j) {
            const double y = Y(row + double(j) / n);
            for (int i = 0; i < n; ++i) {
                if (sub[j][i] == 0) PaintWorld(X(column + double(i) / n), y);
                if (!Crosses(sub[j][i], sub[j][i + 1])) continue;
                const double t = Crossing([&](double s) { return Eval(X(column + s / n), y); }, i, i + 1, sub[j][i],
                                          sub[j][i + 1], kRootTolerancePx * n, 0.0, kNever);
                if (!std::isnan(t)) PaintWorld(X(column + t / n), y);
            }
        }
        for (int i = 0; i <= n; ++i) {
            const double x = X(column + double(i) / n);
            for (int j = 0; j < n; ++j) {
                if (!Crosses(sub[j][i], sub[j + 1][i])) continue;
                const double t = Crossing([&](double s) { return Eval(x, Y(row + s / n)); }, j, j + 1, sub[j][i],
                                          sub[j + 1][i], kRootTolerancePx * n, 0.0, kNever);
                if (!std::isnan(t)) PaintWorld(x, Y(row + t / n));
            }
        }
    }

    const ImplicitFunction& f_;
    const Frame frame_;
    const int width_, height_;
    TraceStats& stats_;
    TraceWorkspace& workspace_;
    std::size_t sampled_ = 0;  // evaluations on the pixel-centre lattice so far
    double* row_base_ = nullptr;
    std::size_t refine_start_ = 0, refine_budget_ = 0;
};

}  // namespace

std::vector<unsigned char> ImplicitCurvePixels(const ImplicitFunction& f, const Frame& frame, int width, int height,
                                               TraceStats* stats) {
    TraceStats local;
    TraceWorkspace workspace;
    width = std::max(width, 0);
    height = std::max(height, 0);
    Tracer(f, frame, width, height, stats ? *stats : local, workspace).Run();
    std::vector<unsigned char> mask(static_cast<std::size_t>(width) * height, 0);
    for (std::uint32_t index : workspace.painted) mask[index] = 1;
    return mask;
}

TraceStats TraceImplicitCurve(const ImplicitFunction& f, const Frame& frame, raster::Canvas& canvas,
                              TraceWorkspace& workspace) {
    TraceStats stats;
    Tracer(f, frame, canvas.Width(), canvas.Height(), stats, workspace).Run();
    // Horizontal runs through the canvas's own line: end point excluded.
    const std::vector<std::uint32_t>& painted = workspace.painted;
    const auto width = static_cast<std::uint32_t>(canvas.Width());
    for (std::size_t i = 0; i < painted.size();) {
        const std::uint32_t start = painted[i], row = start / width;
        std::size_t end = i + 1;
        while (end < painted.size() && painted[end] == painted[end - 1] + 1 && painted[end] / width == row) ++end;
        const int x = static_cast<int>(start % width), y = static_cast<int>(row);
        canvas.Line(x, y, x + static_cast<int>(end - i), y);
        i = end;
    }
    return stats;
}

}  // namespace plot
