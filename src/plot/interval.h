#pragma once

// Interval arithmetic for the tracer's proofs: an Interval holds every value
// an expression of +, -, x and division by a constant can take over a box,
// both the exact value and the one its double evaluation gives at any point
// of it where that is not NaN (a NaN lies in no interval; the tracer's rules
// draw nothing for one).
//
// Each bound is computed in the default rounding (to nearest) and then moved
// one double outward. The exact bound differs from its rounding by at most
// half a step, so one step out encloses it. Rounding to nearest never
// reverses an order, so a double evaluation at a point, rounded after each
// operation like the bounds, lies between the rounded bounds, which the step
// outward keeps. No rounding mode is changed: the program's other
// arithmetic, and the compiler's, stay as they are.
//
// What it leaves out, so that using it fails to compile instead of proving
// something false: division by an interval (which may hold 0), comparisons,
// conversion to double, and every function of <cmath>. Division by a
// double is there (x * x / 9): by 0, or by a NaN, it proves nothing. A
// bound that would be NaN (infinity - infinity, 0 x infinity) makes the
// whole line, which proves nothing.

#include <algorithm>
#include <cmath>
#include <limits>

namespace plot {

class Interval {
public:
    // A double is the interval of that one value (the constants of f: the
    // double evaluation uses the same double).
    constexpr Interval(double value) : lo_(value), hi_(value) {}  // NOLINT: a constant in f converts
    // The smallest interval holding lo and hi; empty or NaN bounds give the
    // whole line.
    static Interval Between(double lo, double hi) {
        if (!(lo <= hi)) return Whole();
        return Interval(lo, hi);
    }
    static Interval Whole() {
        constexpr double kInf = std::numeric_limits<double>::infinity();
        return Interval(-kInf, kInf);
    }

    double Lo() const { return lo_; }
    double Hi() const { return hi_; }
    bool Contains(double value) const { return lo_ <= value && value <= hi_; }

    friend Interval operator-(const Interval& a) { return Interval(-a.hi_, -a.lo_); }  // exact
    friend Interval operator+(const Interval& a, const Interval& b) { return Out(a.lo_ + b.lo_, a.hi_ + b.hi_); }
    friend Interval operator-(const Interval& a, const Interval& b) { return Out(a.lo_ - b.hi_, a.hi_ - b.lo_); }
    // The product's bounds are among the four products of bounds. The same
    // interval object twice is one quantity squared (x * x): a box across
    // x = 0 gives [0, max^2] stepped outward, [-2^-1074, next(max^2)], not
    // [lo * hi, max^2].
    friend Interval operator*(const Interval& a, const Interval& b) {
        if (&a == &b) return Square(a);
        const double p[] = {a.lo_ * b.lo_, a.lo_ * b.hi_, a.hi_ * b.lo_, a.hi_ * b.hi_};
        for (double q : p) {
            if (std::isnan(q)) return Whole();
        }
        return Out(*std::min_element(p, p + 4), *std::max_element(p, p + 4));
    }
    // The quotient's bounds are the bounds' quotients, swapped by a negative
    // divisor; a NaN divisor makes NaN bounds, which Out turns into Whole.
    friend Interval operator/(const Interval& a, double b) {
        if (b == 0) return Whole();
        return b > 0 ? Out(a.lo_ / b, a.hi_ / b) : Out(a.hi_ / b, a.lo_ / b);
    }
    friend Interval Square(const Interval& a) {
        const double low = std::min(std::fabs(a.lo_), std::fabs(a.hi_)),
                     high = std::max(std::fabs(a.lo_), std::fabs(a.hi_));
        const bool across_zero = a.lo_ <= 0 && a.hi_ >= 0;
        return Out(across_zero ? 0.0 : low * low, high * high);
    }

private:
    constexpr Interval(double lo, double hi) : lo_(lo), hi_(hi) {}
    // Rounded bounds, one double outward (exact ones too: telling them apart
    // would cost more than the step); NaN (inf - inf) proves nothing.
    static Interval Out(double lo, double hi) {
        if (std::isnan(lo) || std::isnan(hi)) return Whole();
        constexpr double kInf = std::numeric_limits<double>::infinity();
        return Interval(std::nextafter(lo, -kInf), std::nextafter(hi, kInf));
    }

    double lo_, hi_;
};

// x * x for the doubles f is also evaluated in, so that one f written with
// Square serves both.
inline double Square(double x) { return x * x; }

}  // namespace plot
