#include "plot/implicit_tracer.h"

#include <algorithm>
#include <cmath>

namespace plot {

namespace {

constexpr int kSubdivision = 8;           // finer lattice: 8 x 8 per cell
constexpr double kRootTolerancePx = 1e-4;  // crossings to a ten-thousandth of a pixel
constexpr double kTouchToleranceRatio = 1e-6;
constexpr std::size_t kRefineBudgetFactor = 4;  // extra evaluations <= 4 x the samples

bool Finite(double v) { return std::isfinite(v); }
bool OppositeSigns(double a, double b) { return Finite(a) && Finite(b) && ((a < 0 && b > 0) || (a > 0 && b < 0)); }

class Tracer {
public:
    Tracer(const ImplicitFunction& f, const Frame& frame, int width, int height, TraceStats& stats)
        : f_(f), frame_(frame), width_(width), height_(height), stats_(stats),
          mask_(static_cast<std::size_t>(width) * height, 0) {}

    std::vector<unsigned char> Run() {
        if (frame_.XStep() == 0 || frame_.YStep() == 0 || width_ == 0 || height_ == 0) return std::move(mask_);
        Sample();
        ScanRowsAndColumns();
        Refine();
        return std::move(mask_);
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
        return samples_[static_cast<std::size_t>(row + 1) * (width_ + 2) + (column + 1)];
    }

    void Paint(int column, int row) {
        if (column < 0 || row < 0 || column >= width_ || row >= height_) return;
        unsigned char& cell = mask_[static_cast<std::size_t>(row) * width_ + column];
        if (!cell) ++stats_.pixels;
        cell = 1;
    }
    void PaintWorld(double x, double y) { Paint(frame_.XToPixel(x), frame_.YToPixel(y)); }

    void Sample() {
        samples_.resize(static_cast<std::size_t>(width_ + 2) * (height_ + 2));
        for (int row = -1; row <= height_; ++row) {
            const double y = Y(row);
            for (int column = -1; column <= width_; ++column) At(column, row) = Eval(X(column), y);
        }
    }

    // Illinois regula falsi for g(a) and g(b) of opposite signs. Returns the
    // crossing, or NaN when |g| grows towards it (a pole).
    template <typename G>
    double Crossing(G&& g, double a, double b, double ga, double gb, double tolerance) {
        const double bound = std::max(std::fabs(ga), std::fabs(gb));
        int side = 0;
        for (int i = 0; i < 100 && std::fabs(b - a) > tolerance; ++i) {
            const double c = (a * gb - b * ga) / (gb - ga);
            const double gc = g(c);
            if (!Finite(gc)) return std::nan("");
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

    // Along one line of samples v[-1 .. n] (index i at pixel i): exact zeros,
    // sign changes and touching zeros. `paint(t)` paints the pixel for a
    // zero at pixel coordinate t on that line; `g(t)` evaluates there.
    template <typename Get, typename G, typename PaintAt>
    void ScanLine(int n, Get&& v, G&& g, PaintAt&& paint) {
        for (int i = -1; i < n; ++i) {
            const double a = v(i), b = v(i + 1);
            if (OppositeSigns(a, b)) {
                const double t = Crossing(g, i, i + 1, a, b, kRootTolerancePx);
                if (!std::isnan(t)) paint(t);
            }
        }
        for (int i = 0; i < n; ++i) {
            const double left = v(i - 1), mid = v(i), right = v(i + 1);
            if (!(Finite(left) && Finite(mid) && Finite(right)) || mid == 0) continue;
            if ((left < 0) != (mid < 0) || (right < 0) != (mid < 0) || left == 0 || right == 0) continue;
            const double l = std::fabs(left), m = std::fabs(mid), r = std::fabs(right);
            // A strict minimum of |f| low enough against its curvature that
            // the function could touch zero within a pixel either side.
            if (!(m < l && m < r) || m > l + r - 2 * m) continue;
            double where = 0;
            if (TouchesZero(g, i - 1, i + 1, left, right, 1e-7, &where)) paint(where);
        }
    }

    void ScanRowsAndColumns() {
        for (int row = 0; row < height_; ++row) {
            for (int column = 0; column < width_; ++column) {
                if (At(column, row) == 0) Paint(column, row);
            }
        }
        for (int row = 0; row < height_; ++row) {
            const double y = Y(row);
            ScanLine(
                width_, [&](int c) { return At(c, row); }, [&](double t) { return Eval(X(t), y); },
                [&](double t) { Paint(frame_.XToPixel(X(t)), row); });
        }
        for (int column = 0; column < width_; ++column) {
            const double x = X(column);
            ScanLine(
                height_, [&](int r) { return At(column, r); }, [&](double t) { return Eval(x, Y(t)); },
                [&](double t) { Paint(column, frame_.YToPixel(Y(t))); });
        }
    }

    // A cell whose four corners share a sign can still hold a small closed
    // curve or a thin sliver. It is resampled when the smallest |f| at its
    // corners is within reach of the function's local curvature.
    void Refine() {
        const std::size_t budget = kRefineBudgetFactor * samples_.size();
        const std::size_t start = stats_.evaluations;
        for (int row = -1; row < height_; ++row) {
            for (int column = -1; column < width_; ++column) {
                if (!MayHideZero(column, row)) continue;
                if (stats_.evaluations - start + (kSubdivision + 1) * (kSubdivision + 1) > budget) {
                    stats_.refinement_capped = true;
                    return;
                }
                ++stats_.refined_cells;
                RefineCell(column, row);
            }
        }
    }

    // True when the cell's corner of smallest |f| is an isolated dip: a
    // strict minimum of |f| among its eight neighbours, none of which has the
    // other sign (a crossing there has been found already), and low enough
    // against the local curvature that the function could reach zero before
    // the next sample. Steep slopes towards a pole never qualify.
    bool MayHideZero(int column, int row) {
        int best_c = column, best_r = row;
        double best = std::fabs(At(column, row));
        for (int dr = 0; dr <= 1; ++dr) {
            for (int dc = 0; dc <= 1; ++dc) {
                const double v = At(column + dc, row + dr);
                if (!Finite(v) || v == 0) return false;
                if (std::fabs(v) < best) best = std::fabs(v), best_c = column + dc, best_r = row + dr;
            }
        }
        const double centre = At(best_c, best_r);
        double curvature = 0;
        for (int dr = -1; dr <= 1; ++dr) {
            for (int dc = -1; dc <= 1; ++dc) {
                const int c = best_c + dc, r = best_r + dr;
                if ((dc == 0 && dr == 0) || c < -1 || c > width_ || r < -1 || r > height_) continue;
                const double v = At(c, r);
                if (!Finite(v) || v == 0 || (v < 0) != (centre < 0) || std::fabs(v) <= best) return false;
                if (dc >= 0 && dr >= 0 && (dc == 0) != (dr == 0)) {
                    const int c2 = best_c - dc, r2 = best_r - dr;
                    if (c2 >= -1 && r2 >= -1 && c2 <= width_ && r2 <= height_) {
                        curvature = std::max(curvature, std::fabs(v - 2 * centre + At(c2, r2)));
                    }
                }
            }
        }
        return best <= curvature;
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
                if (!OppositeSigns(sub[j][i], sub[j][i + 1])) continue;
                const double t = Crossing([&](double s) { return Eval(X(column + s / n), y); }, i, i + 1, sub[j][i],
                                          sub[j][i + 1], kRootTolerancePx * n);
                if (!std::isnan(t)) PaintWorld(X(column + t / n), y);
            }
        }
        for (int i = 0; i <= n; ++i) {
            const double x = X(column + double(i) / n);
            for (int j = 0; j < n; ++j) {
                if (!OppositeSigns(sub[j][i], sub[j + 1][i])) continue;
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
    std::vector<double> samples_;
    std::vector<unsigned char> mask_;
};

}  // namespace

std::vector<unsigned char> ImplicitCurvePixels(const ImplicitFunction& f, const Frame& frame, int width, int height,
                                               TraceStats* stats) {
    TraceStats local;
    return Tracer(f, frame, std::max(width, 0), std::max(height, 0), stats ? *stats : local).Run();
}

TraceStats TraceImplicitCurve(const ImplicitFunction& f, const Frame& frame, raster::Canvas& canvas) {
    TraceStats stats;
    const std::vector<unsigned char> mask = ImplicitCurvePixels(f, frame, canvas.Width(), canvas.Height(), &stats);
    // Horizontal runs through the canvas's own line: end point excluded.
    for (int y = 0; y < canvas.Height(); ++y) {
        const unsigned char* row = mask.data() + static_cast<std::size_t>(y) * canvas.Width();
        for (int x = 0; x < canvas.Width();) {
            if (!row[x]) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < canvas.Width() && row[x]) ++x;
            canvas.Line(start, y, x, y);
        }
    }
    return stats;
}

}  // namespace plot
