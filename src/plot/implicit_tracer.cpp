#include "plot/implicit_tracer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace plot {

namespace {

constexpr int kSubdivision = 8;           // finer lattice: 8 x 8 per cell
constexpr double kRootTolerancePx = 1e-4;  // crossings to a ten-thousandth of a pixel
constexpr double kTouchToleranceRatio = 1e-6;
constexpr std::size_t kRefineBudgetFactor = 4;  // extra evaluations <= 4 x the samples

bool Finite(double v) { return std::isfinite(v); }

enum : unsigned char { kRowPair = 1, kColumnPair = 2, kZero = 4, kRowDip = 8, kColumnDip = 16 };

// What needs a closer look at index k of a row of samples (with the rows
// above and below; index k is column k - 1): a sign change to the right or
// below, an exact zero, a strict minimum of |f| along the row or the column.
inline unsigned Mark(const double* above, const double* here, const double* below, int k) {
    const double m = here[k], am = std::fabs(m);
    const unsigned row_pair = (m < 0) != (here[k + 1] < 0);  // a candidate; Crosses decides
    const unsigned column_pair = (m < 0) != (below[k] < 0);
    const unsigned zero = m == 0;
    const unsigned row_dip = (am < std::fabs(here[k - 1])) & (am < std::fabs(here[k + 1]));
    const unsigned column_dip = (am < std::fabs(above[k])) & (am < std::fabs(below[k]));
    return row_pair | column_pair << 1 | zero << 2 | row_dip << 3 | column_dip << 4;
}

// Flags (0 or 1) the indices 1 .. width of a row where Mark is not 0; most
// are not. Branch-free so that it vectorises; this loop is most of the
// tracer's own cost, so it is also built for AVX2 and picked at run time
// where the processor has it.
#if defined(__clang__)
#define PLANECURVE_VECTORISE __attribute__((target_clones("avx2", "default")))
#else
#define PLANECURVE_VECTORISE __attribute__((target_clones("avx2", "default"), optimize("tree-vectorize")))
#endif
PLANECURVE_VECTORISE void FlagRow(
    const double* above, const double* here, const double* below, unsigned char* flags, int width) {
    for (int k = 1; k <= width; ++k) {
        const double m = here[k], am = std::fabs(m);
        const bool interesting = ((m < 0) != (here[k + 1] < 0)) | ((m < 0) != (below[k] < 0)) | (m == 0) |
                                 ((am < std::fabs(here[k - 1])) & (am < std::fabs(here[k + 1]))) |
                                 ((am < std::fabs(above[k])) & (am < std::fabs(below[k])));
        flags[k] = interesting;
    }
}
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
        if (frame_.XStep() != 0 && frame_.YStep() != 0 && width_ != 0 && height_ != 0) {
            Sample();
            Scan();
        }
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

    // Samples include a margin: columns -1 .. width, rows -1 .. height.
    double& At(int column, int row) {
        return workspace_.samples[static_cast<std::size_t>(row + 1) * (width_ + 2) + (column + 1)];
    }
    std::size_t SampleCount() const { return static_cast<std::size_t>(width_ + 2) * (height_ + 2);
    }

    void Paint(int column, int row) {
        if (column < 0 || row < 0 || column >= width_ || row >= height_) return;
        // A curve paints a few pixels of the many: a list beats a mask.
        workspace_.painted.push_back(static_cast<std::uint32_t>(row) * static_cast<std::uint32_t>(width_) +
                                     static_cast<std::uint32_t>(column));
    }
    void PaintWorld(double x, double y) { Paint(frame_.XToPixel(x), frame_.YToPixel(y)); }

    void Sample() {
        workspace_.samples.resize(SampleCount());
        std::vector<double>& xs = workspace_.columns;
        xs.resize(static_cast<std::size_t>(width_) + 2);
        for (int column = -1; column <= width_; ++column) xs[column + 1] = X(column);
        for (int row = -1; row <= height_; ++row) {
            const double y = Y(row);
            double* out = &At(-1, row);
            for (std::size_t k = 0; k < xs.size(); ++k) out[k] = f_(xs[k], y);
        }
        stats_.evaluations += SampleCount();
    }

    // Illinois regula falsi for g(a) and g(b) of opposite signs, after one
    // bisection step. Returns the crossing, or NaN when |g| grows towards it
    // (a pole). With `pixel_steps` (t in pixels) it stops as soon as the
    // crossing's pixel is decided.
    template <typename G>
    double Crossing(G&& g, double a, double b, double ga, double gb, double tolerance, bool pixel_steps = false) {
        const double bound = std::max(std::fabs(ga), std::fabs(gb));
        // A pole shows at once: |g| halfway is above both ends.
        const double middle = 0.5 * (a + b);
        const double halfway = g(middle);
        if (!Finite(halfway) || std::fabs(halfway) > bound) return std::nan("");
        if (halfway == 0) return middle;
        if ((halfway < 0) == (ga < 0)) {
            a = middle, ga = halfway;
        } else {
            b = middle, gb = halfway;
        }
        int side = 0;
        for (int i = 0; i < 100 && std::fabs(b - a) > tolerance && !(pixel_steps && PixelDecided(a, b)); ++i) {
            const double c = (a * gb - b * ga) / (gb - ga);
            const double gc = g(c);
            if (!Finite(gc) || std::fabs(gc) > bound) return std::nan("");  // climbing a pole
            if (gc == 0) return c;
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
        const double at_root = g(root);
        if (!Finite(at_root) || std::fabs(at_root) > bound) return std::nan("");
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

    // Two neighbouring samples a (at t = lo) and b (at lo + 1) of opposite
    // signs on a row or a column: a crossing, unless it is a pole.
    template <typename G, typename PaintAt>
    void CheckPair(double a, double b, int lo, G&& g, PaintAt&& paint) {
        const double t = Crossing(g, lo, lo + 1, a, b, kRootTolerancePx, true);
        if (!std::isnan(t)) paint(t);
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

    // One pass over the samples, row by row, reading each row with its
    // neighbours above and below, so every access is sequential. A first,
    // branch-free loop marks the few columns that need a closer look; most
    // rows of a smooth function have only a handful.
    void Scan() {
        const std::size_t budget = kRefineBudgetFactor * SampleCount();
        const std::size_t start = stats_.evaluations;
        std::vector<unsigned char>& marks = workspace_.marks;
        marks.resize(static_cast<std::size_t>(width_) + 1);
        for (int column = 0; column < width_; ++column) {  // the margin row: its pairs with row 0
            const double a = At(column, -1), b = At(column, 0);
            if (Crosses(a, b)) VerticalPair(column, -1, a, b);
        }
        for (int row = 0; row < height_; ++row) {
            const double* above = &At(-1, row - 1);  // [k] is column k - 1
            const double* here = &At(-1, row);
            const double* below = &At(-1, row + 1);
            FlagRow(above, here, below, marks.data(), width_);
            marks[0] = (here[0] < 0) != (here[1] < 0);

            const double y = Y(row);
            const auto along_row = [&](double t) { return Eval(X(t), y); };
            const auto paint_row = [&](double t) { Paint(frame_.XToPixel(X(t)), row); };
            for (int k = 0; k <= width_; ++k) {
                std::uint64_t eight;  // most marks are 0: skip them eight at a time
                if (k + 8 <= width_ + 1 && (std::memcpy(&eight, &marks[k], 8), eight == 0)) {
                    k += 7;
                    continue;
                }
                if (!marks[k]) continue;
                const unsigned mark = k == 0 ? unsigned{kRowPair} : Mark(above, here, below, k);
                const int column = k - 1;
                const double mid = here[k];
                if ((mark & kRowPair) && Crosses(mid, here[k + 1])) CheckPair(mid, here[k + 1], column, along_row, paint_row);
                if (column < 0) continue;
                if ((mark & kColumnPair) && Crosses(mid, below[k])) VerticalPair(column, row, mid, below[k]);
                if (mark & kZero) {
                    Paint(column, row);
                    continue;
                }
                if (mark & kRowDip) CheckDip(here[k - 1], mid, here[k + 1], column, along_row, paint_row);
                if (mark & kColumnDip) {
                    const double x = X(column);
                    CheckDip(
                        above[k], mid, below[k], row, [&](double t) { return Eval(x, Y(t)); },
                        [&](double t) { Paint(column, frame_.YToPixel(Y(t))); });
                }
                if ((mark & kRowDip) && (mark & kColumnDip) && IsolatedDip(above + k - 1, here + k - 1, below + k - 1)) {
                    if (stats_.evaluations - start + 4 * (kSubdivision + 1) * (kSubdivision + 1) > budget) {
                        stats_.refinement_capped = true;
                        continue;
                    }
                    for (int dr = -1; dr <= 0; ++dr)
                        for (int dc = -1; dc <= 0; ++dc) RefineCell(column + dc, row + dr);
                    stats_.refined_cells += 4;
                }
            }
        }
    }

    void VerticalPair(int column, int row, double a, double b) {
        const double x = X(column);
        CheckPair(
            a, b, row, [&](double t) { return Eval(x, Y(t)); },
            [&](double t) { Paint(column, frame_.YToPixel(Y(t))); });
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
                                          sub[j][i + 1], kRootTolerancePx * n);
                if (!std::isnan(t)) PaintWorld(X(column + t / n), y);
            }
        }
        for (int i = 0; i <= n; ++i) {
            const double x = X(column + double(i) / n);
            for (int j = 0; j < n; ++j) {
                if (!Crosses(sub[j][i], sub[j + 1][i])) continue;
                const double t = Crossing([&](double s) { return Eval(x, Y(row + s / n)); }, j, j + 1, sub[j][i],
                                          sub[j + 1][i], kRootTolerancePx * n);
                if (!std::isnan(t)) PaintWorld(x, Y(row + t / n));
            }
        }
    }

    const ImplicitFunction& f_;
    const Frame frame_;
    const int width_, height_;
    TraceStats& stats_;
    TraceWorkspace& workspace_;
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
