// The implicit-curve tracer against an independent reference, over
// thousands of random functions on small images. Each function is an
// expression that evaluates both in doubles (what the tracer sees) and in
// interval arithmetic (the reference). Per function:
//  - no false pixel: where intervals over a 16 x 16 grid of boxes prove a
//    pixel free of the curve (|f| above what the tracer may take for a
//    touching zero), the tracer paints nothing;
//  - nothing the samples show is lost: wherever two neighbouring samples
//    have opposite signs, with no pole or jump between them, one of their
//    two pixels is painted (marching squares on the same samples paints
//    one of them; the tracer may place the zero more exactly);
//  - at most four evaluations a pixel;
//  - the plain path (every sample looked at in full) paints the same pixels
//    at the same cost.
// Over budget, a crossing is placed by its samples alone, so a pole can be
// painted there: such a pixel, on a pair of samples with a pole between
// them, is excused where the trace says its budget ran out, and counted.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plot/implicit_tracer.h"
#include "support/sign_changes.h"
#include "support/traced_pixels.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A closed interval that contains every value an expression can take on a
// box, and the double evaluation's result too: each bound is pushed out by
// a few units in the last place after every operation.
struct Interval {
    double lo, hi;
    // Whether a pole, a jump or a value outside a domain may lie in the box.
    bool singular = false;
};

double Down(double v) { return std::isfinite(v) ? v - std::fabs(v) * 0x1p-50 - 0x1p-1000 : v; }
double Up(double v) { return std::isfinite(v) ? v + std::fabs(v) * 0x1p-50 + 0x1p-1000 : v; }
Interval Out(double lo, double hi, bool singular) {
    if (std::isnan(lo) || std::isnan(hi)) return {-kInf, kInf, true};
    return {Down(lo), Up(hi), singular};
}

enum class Op { kX, kY, kConstant, kAdd, kMul, kDiv, kSin, kAbs, kSquare, kLog, kFloor };

// An expression in the pixel coordinates px (right) and py (down); the
// tracer's world coordinates are turned into them by the frame.
struct Expr {
    Op op;
    double value = 0;
    std::shared_ptr<const Expr> a, b;

    double operator()(double px, double py) const {
        switch (op) {
            case Op::kX: return px;
            case Op::kY: return py;
            case Op::kConstant: return value;
            case Op::kAdd: return (*a)(px, py) + (*b)(px, py);
            case Op::kMul: return (*a)(px, py) * (*b)(px, py);
            case Op::kDiv: return (*a)(px, py) / (*b)(px, py);
            case Op::kSin: return std::sin((*a)(px, py));
            case Op::kAbs: return std::fabs((*a)(px, py));
            case Op::kSquare: {
                const double v = (*a)(px, py);
                return v * v;
            }
            case Op::kLog: return std::log(std::fabs((*a)(px, py)));
            case Op::kFloor: return std::floor((*a)(px, py));
        }
        return 0;
    }

    Interval On(const Interval& x, const Interval& y) const {
        switch (op) {
            case Op::kX: return x;
            case Op::kY: return y;
            case Op::kConstant: return {value, value};
            case Op::kAdd: {
                const Interval u = a->On(x, y), v = b->On(x, y);
                return Out(u.lo + v.lo, u.hi + v.hi, u.singular || v.singular);
            }
            case Op::kMul: {
                const Interval u = a->On(x, y), v = b->On(x, y);
                const double p[] = {u.lo * v.lo, u.lo * v.hi, u.hi * v.lo, u.hi * v.hi};
                for (double q : p) {
                    if (std::isnan(q)) return {-kInf, kInf, true};
                }
                return Out(*std::min_element(p, p + 4), *std::max_element(p, p + 4), u.singular || v.singular);
            }
            case Op::kDiv: {
                const Interval u = a->On(x, y), v = b->On(x, y);
                if (v.lo <= 0 && v.hi >= 0) return {-kInf, kInf, true};
                const double p[] = {u.lo / v.lo, u.lo / v.hi, u.hi / v.lo, u.hi / v.hi};
                for (double q : p) {
                    if (std::isnan(q)) return {-kInf, kInf, true};
                }
                return Out(*std::min_element(p, p + 4), *std::max_element(p, p + 4), u.singular || v.singular);
            }
            case Op::kSin: {
                const Interval u = a->On(x, y);
                if (!std::isfinite(u.lo) || !std::isfinite(u.hi) || u.hi - u.lo >= 2 * M_PI) {
                    return {-1, 1, u.singular};
                }
                double lo = std::min(std::sin(u.lo), std::sin(u.hi)), hi = std::max(std::sin(u.lo), std::sin(u.hi));
                // The peaks pi/2 + 2k pi and the troughs -pi/2 + 2k pi inside.
                if (std::floor((u.hi - M_PI / 2) / (2 * M_PI)) != std::floor((u.lo - M_PI / 2) / (2 * M_PI))) hi = 1;
                if (std::floor((u.hi + M_PI / 2) / (2 * M_PI)) != std::floor((u.lo + M_PI / 2) / (2 * M_PI))) lo = -1;
                return Out(lo, hi, u.singular);
            }
            case Op::kAbs: {
                const Interval u = a->On(x, y);
                if (u.lo >= 0) return u;
                if (u.hi <= 0) return {-u.hi, -u.lo, u.singular};
                return {0, std::max(-u.lo, u.hi), u.singular};
            }
            case Op::kSquare: {
                const Interval u = a->On(x, y);
                const double l = std::fabs(u.lo), h = std::fabs(u.hi);
                const double low = (u.lo <= 0 && u.hi >= 0) ? 0 : std::min(l, h) * std::min(l, h);
                return Out(low, std::max(l, h) * std::max(l, h), u.singular);
            }
            case Op::kLog: {
                const Interval u = Expr{Op::kAbs, 0, a, nullptr}.On(x, y);
                if (u.lo <= 0) return Out(-kInf, std::log(u.hi), true);
                return Out(std::log(u.lo), std::log(u.hi), u.singular);
            }
            case Op::kFloor: {
                const Interval u = a->On(x, y);
                const double lo = std::floor(u.lo), hi = std::floor(u.hi);
                return {lo, hi, u.singular || lo != hi};
            }
        }
        return {-kInf, kInf, true};
    }
};

using E = std::shared_ptr<const Expr>;
E Leaf(Op op, double value = 0) { return std::make_shared<const Expr>(Expr{op, value, nullptr, nullptr}); }
E Node(Op op, E a, E b = nullptr) { return std::make_shared<const Expr>(Expr{op, 0, std::move(a), std::move(b)}); }
E operator+(E a, E b) { return Node(Op::kAdd, std::move(a), std::move(b)); }
E operator*(E a, E b) { return Node(Op::kMul, std::move(a), std::move(b)); }
E operator/(E a, E b) { return Node(Op::kDiv, std::move(a), std::move(b)); }
E operator+(E a, double c) { return a + Leaf(Op::kConstant, c); }
E operator*(double c, E a) { return Leaf(Op::kConstant, c) * a; }

// Random functions of many families, placed at random sub-pixel offsets,
// near the edges and the first rows as often as in the middle.
class Families {
public:
    Families(std::uint64_t seed, int width, int height) : random_(seed), width_(width), height_(height) {}

    E Next(std::string* name) {
        // 5: a pole along a line, 6: a double pole, 7: tan, 8: stairs,
        // 9: corners, 10: logarithms, 11: squares (touching zeros).
        const int family = static_cast<int>(random_() % 12);
        std::ostringstream out;
        E f;
        switch (family) {
            case 0: f = Line(out); break;
            case 1: f = Conic(out); break;
            case 2: f = Node(Op::kMul, Conic(out), Line(out)); break;
            case 3: f = Node(Op::kSin, Waves(out)); break;                              // up to 3 lines a pixel
            case 4: f = Ovals(out); break;
            case 5: f = Line(out) / Line(out); break;  // a pole along a line
            case 6: f = Leaf(Op::kConstant, 1) / Node(Op::kSquare, Line(out)) + -Uniform(0.01, 4); break;
            case 7: {  // tan: roots and poles
                const E w = Waves(out);
                f = Node(Op::kSin, w) / Node(Op::kSin, w + M_PI / 2);
                break;
            }
            case 8: f = Stairs(out); break;
            case 9: f = Node(Op::kAbs, Pick(out)) + -Uniform(0, 0.3) * Small(); break;  // corners
            case 10: f = Node(Op::kLog, Conic(out)) + -Uniform(-3, 3); break;
            default: f = Node(Op::kSquare, Pick(out)); out << " squared"; break;        // touching zeros
        }
        if (random_() % 4 == 0) {  // any scale
            const double scale = std::exp2(Uniform(-300, 300));
            f = scale * f;
            out << " x" << scale;
        }
        *name = "family " + std::to_string(family) + ": " + out.str();
        return f;
    }

private:
    double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random_); }
    double Small() { return random_() % 2 ? 1.0 : 0.0; }
    // A place anywhere on the canvas or just off it, in pixels.
    double PlaceX() { return Uniform(-1.5, width_ + 0.5); }
    double PlaceY() { return random_() % 3 == 0 ? Uniform(-1.5, 2.5) : Uniform(-1.5, height_ + 0.5); }
    E Dx(double x0) { return Leaf(Op::kX) + -x0; }
    E Dy(double y0) { return Leaf(Op::kY) + -y0; }

    E Line(std::ostream& out) {
        const double angle = Uniform(0, M_PI);
        const double x0 = PlaceX(), y0 = PlaceY();
        out << "line(" << angle << " at " << x0 << "," << y0 << ") ";
        return std::cos(angle) * Dx(x0) + std::sin(angle) * Dy(y0);
    }
    E Conic(std::ostream& out) {
        const double x0 = PlaceX(), y0 = PlaceY();
        const double a = Uniform(-1, 1), b = Uniform(-1, 1), c = Uniform(-1, 1);
        const double r = random_() % 3 == 0 ? Uniform(-0.05, 0.3) : Uniform(-30, 300);  // ovals down to sub-pixel
        out << "conic(" << a << "," << b << "," << c << " r " << r << " at " << x0 << "," << y0 << ") ";
        const E dx = Dx(x0), dy = Dy(y0);
        return a * Node(Op::kSquare, dx) + b * Node(Op::kSquare, dy) + c * (dx * dy) + -r;
    }
    // Parallel zero lines, up to three a pixel.
    E Waves(std::ostream& out) {
        const double angle = Uniform(0, M_PI), frequency = std::exp2(Uniform(-4, std::log2(3 * M_PI)));
        const double phase = Uniform(0, 2 * M_PI);
        out << "waves(" << angle << " f " << frequency << " p " << phase << ") ";
        return frequency * std::cos(angle) * Leaf(Op::kX) + frequency * std::sin(angle) * Leaf(Op::kY) + phase;
    }
    E Ovals(std::ostream& out) {
        const double fx = Uniform(0.2, 3), fy = Uniform(0.2, 3), level = Uniform(0.5, 1.0);
        const double px = Uniform(0, 7), py = Uniform(0, 7);
        out << "ovals(" << fx << "," << fy << " level " << level << ") ";
        return Node(Op::kSin, fx * Leaf(Op::kX) + px) * Node(Op::kSin, fy * Leaf(Op::kY) + py) + -level;
    }
    E Stairs(std::ostream& out) {
        const double steps = Uniform(0.05, 1), x0 = PlaceX(), y0 = PlaceY(), rise = Uniform(0.3, 4);
        out << "stairs(" << steps << " rise " << rise << " at " << x0 << "," << y0 << ") ";
        return Dy(y0) + -rise * Node(Op::kFloor, steps * Dx(x0));
    }
    E Pick(std::ostream& out) {
        switch (random_() % 4) {
            case 0: return Line(out);
            case 1: return Conic(out);
            case 2: return Node(Op::kSin, Waves(out));
            default: return Ovals(out);
        }
    }

    std::mt19937_64 random_;
    const int width_, height_;
};

// The function as the tracer sees it, in world coordinates.
struct World {
    const Expr* expr;
    plot::Frame frame;
    double operator()(double x, double y) const {
        return (*expr)(frame.CentreX() + x * frame.XStep(), frame.CentreY() - y * frame.YStep());
    }
};

// f over intervals of world coordinates, for the trace over open cells:
// the reference's intervals over the pixel positions World forms.
struct WorldBox {
    const Expr* expr;
    plot::Frame frame;
    plot::Interval operator()(const plot::Interval& x, const plot::Interval& y) const {
        const double cx = frame.CentreX(), cy = frame.CentreY(), sx = frame.XStep(), sy = frame.YStep();
        const Interval v = expr->On(Out(cx + x.Lo() * sx, cx + x.Hi() * sx, false),
                                    Out(cy - y.Hi() * sy, cy - y.Lo() * sy, false));
        return plot::Interval::Between(v.lo, v.hi);
    }
};

using PixelSet = std::set<std::pair<int, int>>;

struct Finding {
    std::vector<std::string> false_pixels, lost_pairs;
    int excused = 0;  // poles painted over budget
};

// The samples' positions in pixels are whole numbers; the tracer forms
// them through the frame, so they are taken the same way here.
double SampleAt(const World& f, int column, int row) {
    return f(f.frame.PixelToX(column), f.frame.PixelToY(row));
}

// Whether the segment from pixel position (x0, y0) to (x1, y1) may hold a
// pole or a jump, or leave f's domain: intervals over pieces of it down to
// 1/2^depth of its length.
bool Singular(const World& f, double x0, double y0, double x1, double y1, int depth = 6) {
    const Interval x{std::min(x0, x1), std::max(x0, x1)}, y{std::min(y0, y1), std::max(y0, y1)};
    if (!f.expr->On(x, y).singular) return false;
    if (depth == 0) return true;
    const double xm = 0.5 * (x0 + x1), ym = 0.5 * (y0 + y1);
    return Singular(f, x0, y0, xm, ym, depth - 1) || Singular(f, xm, ym, x1, y1, depth - 1);
}

// Whether a pair of samples with opposite signs and a pole or a jump
// between them has this pixel as one of its two.
bool OnSingularPair(const World& f, int column, int row) {
    const double v = SampleAt(f, column, row);
    for (const auto& [dc, dr] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
        const double w = SampleAt(f, column + dc, row + dr);
        if (expected::SignsDiffer(v, w) && Singular(f, column, row, column + dc, row + dr)) return true;
    }
    return false;
}

// Whether intervals prove that |f| > tolerance on the whole box, splitting
// it into quarters down to 1/2^depth of its sides where they cannot yet.
bool ProvedFree(const Expr& f, const Interval& x, const Interval& y, double tolerance, int depth) {
    const Interval v = f.On(x, y);
    if (v.lo > tolerance || v.hi < -tolerance) return true;
    if (depth == 0) return false;
    const double xm = 0.5 * (x.lo + x.hi), ym = 0.5 * (y.lo + y.hi);
    for (const Interval& qx : {Interval{x.lo, xm}, Interval{xm, x.hi}}) {
        for (const Interval& qy : {Interval{y.lo, ym}, Interval{ym, y.hi}}) {
            if (!ProvedFree(f, qx, qy, tolerance, depth - 1)) return false;
        }
    }
    return true;
}

void CheckNoFalsePixel(const World& f, const PixelSet& painted, bool budget_spent, Finding& finding) {
    for (const auto& [column, row] : painted) {
        // What the tracer may take for a touching zero: kTouch of the
        // samples up to two pixels away.
        double size = 0;
        for (int r = row - 2; r <= row + 2; ++r) {
            for (int c = column - 2; c <= column + 2; ++c) {
                const double v = SampleAt(f, c, r);
                if (std::isfinite(v)) size = std::max(size, std::fabs(v));
            }
        }
        // Boxes down to 1/16 pixel.
        const bool free =
            ProvedFree(*f.expr, {column - 0.5, column + 0.5}, {row - 0.5, row + 0.5}, plot::tracer::kTouch * size, 4);
        if (free && budget_spent && OnSingularPair(f, column, row)) {
            ++finding.excused;
        } else if (free) {
            finding.false_pixels.push_back(std::to_string(column) + "," + std::to_string(row));
        }
    }
}


// Whether every sign change and zero along the segment from position s0 to
// s0 + 1 lies on the side of the half-way point away from position `off`
// (a margin position): only then is the canvas's pixel the zero's.
bool ZerosOnlyAwayFrom(const World& f, bool along_row, int fixed, int s0, int off) {
    constexpr int kPoints = 64;
    double previous = 0;
    for (int i = 0; i <= kPoints; ++i) {
        const double s = s0 + double(i) / kPoints;
        const double v = along_row ? f(f.frame.PixelToX(s), f.frame.PixelToY(fixed))
                                   : f(f.frame.PixelToX(fixed), f.frame.PixelToY(s));
        const bool near_off = std::fabs(s - off) <= 0.5 + 1.0 / kPoints;
        if (i > 0 && near_off && !(previous * v > 0)) return false;
        previous = v;
    }
    return true;
}

void CheckNothingLost(const World& f, const PixelSet& painted, Finding& finding) {
    const int width = f.frame.width, height = f.frame.height;
    const auto on_canvas = [&](int c, int r) { return c >= 0 && r >= 0 && c < width && r < height; };
    const auto sample = [&](int c, int r) { return SampleAt(f, c, r); };
    const auto is_painted = [&](int c, int r) { return painted.count({c, r}) != 0; };
    // Pairs over the samples with their margin: a pole or a jump between
    // them is no zero, and a pair with a margin sample counts where
    // marching squares puts its zero on the canvas and every zero between
    // the samples is there.
    const auto excused = [&](const expected::SamplePair& p) {
        const int c = p.column, r = p.row, c1 = p.Column1(), r1 = p.Row1();
        if (!on_canvas(c, r) && !on_canvas(c1, r1)) return true;
        if (Singular(f, c, r, c1, r1)) return true;
        if (on_canvas(c, r) && on_canvas(c1, r1)) return false;
        const bool first_on = on_canvas(c, r);
        const double v = sample(c, r), w = sample(c1, r1);
        const double t = v / (v - w);  // the linear zero, from the first sample
        if (first_on ? t >= 0.5 : t <= 0.5) return true;
        const int off = p.along_row ? (first_on ? c1 : c) : (first_on ? r1 : r);
        return !ZerosOnlyAwayFrom(f, p.along_row, p.along_row ? r : c, p.along_row ? c : r, off);
    };
    for (const expected::SamplePair& p : expected::UnpaintedSignChanges(-1, width, -1, height, sample, is_painted,
                                                                         excused)) {
        finding.lost_pairs.push_back(std::to_string(p.column) + "," + std::to_string(p.row) +
                                     (p.along_row ? " >" : " v"));
    }
}

std::string FirstFew(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < std::min<std::size_t>(items.size(), 5); ++i) text += items[i] + "; ";
    return text + "(" + std::to_string(items.size()) + ")";
}

// The 10,000 functions in kParts parts of the same sequence, so that ctest
// can run the parts side by side; each part starts its draws where the
// parts before it left off.
constexpr int kFunctions = 10000, kParts = 4;

class TracerAgainstReference : public ::testing::TestWithParam<int> {};

TEST_P(TracerAgainstReference, RandomFunctionsOfManyFamilies) {
    const int first = GetParam() * kFunctions / kParts, last = (GetParam() + 1) * kFunctions / kParts;
    std::mt19937_64 sizes(20261216);
    sizes.discard(3 * static_cast<unsigned long long>(first));  // three draws a function
    int with_pixels = 0, failures = 0, excused = 0, differing_over_budget = 0;
    const char* only = std::getenv("PLANECURVE_TRACER_FUNCTION");  // one function's number: it alone
    for (int i = first; i < last && failures < 10; ++i) {
        const int width = 10 + static_cast<int>(sizes() % 55), height = 10 + static_cast<int>(sizes() % 39);
        Families families(sizes(), width, height);
        if (only && i != std::atoi(only)) continue;
        std::string name;
        const E expr = families.Next(&name);
        const World f{expr.get(), plot::Frame{width, height}};
        plot::TraceStats stats, plain_stats;
        const PixelSet painted = expected::TracedPixels<true>(f, f.frame, width, height, &stats);
        const PixelSet plain = expected::TracedPixels<false>(f, f.frame, width, height, &plain_stats);
        plot::TraceStats cell_stats;
        const PixelSet on_cells = expected::TracedPixelsOnCells(f, WorldBox{expr.get(), f.frame}, f.frame, width,
                                                                height, &cell_stats);
        Finding finding;
        CheckNoFalsePixel(f, painted, stats.budget_exhausted, finding);
        excused += finding.excused;
        CheckNothingLost(f, painted, finding);
        const bool within_budget = stats.evaluations <= 4u * width * height;
        const bool same = plain == painted && plain_stats.evaluations == stats.evaluations;
        // Over open cells: the same pixels wherever the trace over every
        // sample kept within its budget; beyond it, searches skipped there
        // may run, so only the checks of the curve hold.
        bool cells_agree = cell_stats.evaluations <= stats.evaluations;
        if (!stats.budget_exhausted) {
            cells_agree = cells_agree && on_cells == painted;
        } else if (on_cells != painted) {
            ++differing_over_budget;
            CheckNoFalsePixel(f, on_cells, cell_stats.budget_exhausted, finding);
            CheckNothingLost(f, on_cells, finding);
        }
        with_pixels += !painted.empty();
        if (!finding.false_pixels.empty() || !finding.lost_pairs.empty() || !within_budget || !same ||
            !cells_agree) {
            ++failures;
            ADD_FAILURE() << "function " << i << " on " << width << "x" << height << ", " << name
                          << "\n  false pixels: " << FirstFew(finding.false_pixels)
                          << "\n  lost pairs: " << FirstFew(finding.lost_pairs)
                          << "\n  evaluations a pixel: " << double(stats.evaluations) / (width * height)
                          << "\n  plain path the same: " << same << "\n  open cells agree: " << cells_agree;
        }
    }
    std::printf("functions %d to %d, %d with a curve on the canvas; %d pixels of poles painted over budget; "
                "%d pictures over open cells differ over budget\n",
                first, last - 1, with_pixels, excused, differing_over_budget);
    if (!only) {
        EXPECT_GT(with_pixels, (last - first) / 2) << "most random functions should have a curve on the canvas";
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, TracerAgainstReference, ::testing::Range(0, kParts));

}  // namespace
