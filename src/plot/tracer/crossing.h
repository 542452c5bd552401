#pragma once

// A crossing's narrowing: the pixel of the zero between two samples of
// opposite signs, which hangs only on the side of the half-way boundary it
// lies on; nothing for a pole, a jump or a NaN. The bracket is narrowed until
// that side is known AND |f| at an end has come down, which a jump's never
// does. A pole's |f| grows instead; PoleWatch tells it sooner by 1/f, which
// runs to 0 along a line there, where a bump of |f| turns back.

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "plot/frame.h"
#include "plot/tracer/look.h"

namespace plot::tracer {

// |f| at an end, against the smaller sample, that makes a zero: a third let
// the property test's stairs through, a tenth costs a probe a crossing.
constexpr double kComeDown = 0.1;
// A bracket this narrow (pixels) that has not come down is a jump: |d|^p
// comes down within it for p > log2(10) / 40 = 0.083. Beyond column 4096
// no double lies between ends this close, which stops the narrowing too.
constexpr double kJumpWidth = 0x1p-40;
// ... unless an end is down to this part of the larger sample: a sample on
// the curve up to rounding cannot be come down from. A smooth f is 2^-40 of
// it within 2^-40 pixel; 2^-30 leaves f's own rounding 2^10 of room.
constexpr double kRounding = 0x1p-30;
// A backstop: three steps halve the bracket at least, 122 reach kJumpWidth.
constexpr int kMaxSteps = 200;
// A pole: kPoleProbes values in a row each kPoleGrowth times the end they
// replace, 1/f on the line, the last above kPoleAbove times the larger
// sample. Halving the distance to a simple pole doubles |f|; three doublings
// from the larger sample give 8, and 16 asks for one halving more.
constexpr double kPoleGrowth = 2;
constexpr int kPoleProbes = 3;
constexpr double kPoleAbove = 16;
// 1/f this near the line through 1/f at the ends, against its change across
// the bracket: a simple pole's is that line; past a crest 1/f misses it by
// about its whole change.
constexpr double kPoleLine = 0.25;

inline int PixelOf(double position) { return static_cast<int>(RoundHalfEven(position)); }

// Where the line through (a, ga) and (b, gb) meets g = 0.
inline double Secant(double a, double ga, double b, double gb) { return a + (b - a) * ga / (ga - gb); }

// The pixel of the secant's zero through the samples g0 at s0 and g1 at
// s0 + 1, as marching squares shows it.
inline int SecantPixel(int s0, double g0, double g1) {
    if (std::isinf(g0)) return s0 + 1;
    if (std::isinf(g1)) return s0;
    return PixelOf(s0 + g0 / (g0 - g1));
}

// The bracket around a sign change: g at each end, the values the Illinois
// rule halves at an end kept twice running, the last two probes, and the
// widths before the last two.
struct Bracket {
    double lo, hi, g_lo, g_hi;
    double secant_lo = g_lo, secant_hi = g_hi;
    int kept = 0;  // +1: lo kept by the last probe, -1: hi
    double previous = lo, g_previous = g_lo, last = hi, g_last = g_hi;
    double width_before = 2, width_last = 2;

    double Width() const { return hi - lo; }
    double SmallerEndSize() const { return std::min(std::fabs(g_lo), std::fabs(g_hi)); }

    // Where the next probe goes after `step` probes: the boundary `half`
    // while the side is not known after the first, a bisection where two
    // steps have not halved the bracket or an end is infinite, else the
    // Illinois secant (whose halved stale end keeps it from creeping).
    double Next(int step, double half, bool decided) const {
        if (step == 1 && !decided) return half;
        if (Width() > 0.5 * width_before || !std::isfinite(secant_lo) || !std::isfinite(secant_hi)) {
            return 0.5 * (lo + hi);
        }
        return Secant(lo, secant_lo, hi, secant_hi);
    }

    // Takes the probe gc at c as the end of its sign.
    void Take(double c, double gc) {
        width_before = std::exchange(width_last, Width());
        previous = last;
        g_previous = g_last;
        last = c;
        g_last = gc;
        if (SameSign(gc, g_lo)) {
            lo = c;
            g_lo = secant_lo = gc;
            if (kept == 1) secant_hi /= 2;
            kept = 1;
        } else {
            hi = c;
            g_hi = secant_hi = gc;
            if (kept == -1) secant_lo /= 2;
            kept = -1;
        }
    }
};

// Watches a narrowing's values for a pole, and aims the probes at one.
class PoleWatch {
public:
    // `aiming`: the samples beyond show |f| growing towards the bracket.
    PoleWatch(double larger, bool aiming) : larger_(larger), aiming_(aiming) {}

    // Whether the next probe is aimed at a pole: the secant through 1/f at
    // the last two probes, or where the line through 1/f at the ends
    // changes sign (either may fall outside the bracket).
    bool Aiming() const { return aiming_; }
    static double Aim(const Bracket& b) {
        const double c = b.last - (b.last - b.previous) * (b.g_previous / (b.g_previous - b.g_last));
        return c > b.lo && c < b.hi ? c : b.lo + (b.hi - b.lo) * (b.g_hi / (b.g_hi - b.g_lo));
    }

    // Notes the probe gc at c, before the bracket `b` takes it: whether the
    // values so far make a pole.
    bool Note(const Bracket& b, double c, double gc) {
        const double size = std::fabs(gc), replaced = std::fabs(SameSign(gc, b.g_lo) ? b.g_lo : b.g_hi);
        const double to_lo = 1 / b.g_lo, to_hi = 1 / b.g_hi;
        const double line = to_lo + (to_hi - to_lo) * ((c - b.lo) / b.Width());
        const bool on_line = std::fabs(1 / gc - line) <= kPoleLine * std::fabs(to_hi - to_lo);
        aiming_ = size > replaced && on_line;
        const bool grew = on_line && size >= kPoleGrowth * replaced;
        growths_ = grew ? growths_ + 1 : 0;
        return growths_ >= kPoleProbes && size > kPoleAbove * larger_;
    }

private:
    double larger_;  // the larger sample
    bool aiming_;
    int growths_ = 0;  // growths in a row
};

// The pixel of the zero of g between s0 and s0 + 1, where g0 and g1 have
// opposite signs; nothing for a pole, a jump or a NaN on the way, or where
// its side's pixel is painted already. `before` and `after` are the samples
// beyond (NaN for none). g gives no value once the budget is spent: then the
// side the bracket has settled on, or else the samples' secant, is taken.
template <typename G>
std::optional<int> Crossing(G&& g, int s0, double g0, double g1, double before, double after, bool lo_painted,
                            bool hi_painted) {
    const double half = s0 + 0.5;
    double smaller = std::numeric_limits<double>::infinity(), larger = 0;
    for (double v : {g0, g1}) {
        if (std::isfinite(v)) {
            smaller = std::min(smaller, std::fabs(v));
            larger = std::max(larger, std::fabs(v));
        }
    }
    if (larger == 0) return std::nullopt;  // both ends infinite: nothing to measure against
    Bracket b{double(s0), s0 + 1.0, g0, g1};
    PoleWatch pole(larger, std::fabs(before) < std::fabs(g0) && std::fabs(after) < std::fabs(g1));
    for (int step = 0; step < kMaxSteps; ++step) {
        const bool decided = b.hi <= half || b.lo >= half;
        const int side = b.hi <= half ? s0 : s0 + 1;
        if (decided && (side == s0 ? lo_painted : hi_painted)) return std::nullopt;
        if (decided && b.SmallerEndSize() <= kComeDown * smaller) return side;
        const double middle = 0.5 * (b.lo + b.hi);
        if (b.Width() < kJumpWidth || middle == b.lo || middle == b.hi) {
            if (decided && b.SmallerEndSize() <= kRounding * larger) return side;
            return std::nullopt;  // a jump
        }
        double c = pole.Aiming() ? PoleWatch::Aim(b) : b.Next(step, half, decided);
        if (!(c > b.lo && c < b.hi)) c = middle;
        const std::optional<double> value = g(c);
        if (!value) return decided ? side : SecantPixel(s0, g0, g1);
        if (std::isnan(*value)) return std::nullopt;
        if (*value == 0) return PixelOf(c);
        if (pole.Note(b, c, *value)) return std::nullopt;
        b.Take(c, *value);
    }
    return std::nullopt;
}

}  // namespace plot::tracer
