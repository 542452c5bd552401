// The tracer's interval arithmetic: over random boxes, every point's value,
// exact (in double-double arithmetic, which holds these products, sums and
// quotients a hundred bits closer than a double step) and in doubles, lies
// inside; and what it cannot enclose is not offered at all.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "plot/implicit_tracer.h"
#include "plot/interval.h"

namespace {

using plot::Interval;
constexpr double kInf = std::numeric_limits<double>::infinity();

// What fails to compile rather than prove something false.
template <typename T>
concept Divides = requires(T a, T b) { a / b; };
template <typename T>
concept DividesADouble = requires(T a) { 2.0 / a; };
template <typename T>
concept HasQuotients = requires(T a) { a * a / 9 + a / -4.0 - 1; };
template <typename T>
concept Compares = requires(T a, T b) { a < b; };
template <typename T>
concept HasSine = requires(T a) { std::sin(a); };
template <typename T>
concept HasAbsolute = requires(T a) { std::fabs(a); };
template <typename T>
concept HasPolynomials = requires(T a) { a * a + 4 - a * 2.5 - -a; };
static_assert(!std::is_convertible_v<Interval, double>);
static_assert(!Divides<Interval> && !Compares<Interval> && !HasSine<Interval> && !HasAbsolute<Interval>);
static_assert(HasPolynomials<Interval> && HasQuotients<Interval> && !DividesADouble<Interval>);

// The exact reference: a value as the unevaluated sum of two doubles, about
// 106 bits, the same on every machine (a long double is only a double on
// armhf). Each step is an error-free transformation (the rounding error of
// a sum by Knuth's TwoSum, of a product by one fused multiply-add), so
// nothing here may be contracted: the build never is (-ffp-contract=off).
class DoubleDouble {
public:
    DoubleDouble(double value) : hi_(value), lo_(0) {}  // NOLINT: constants of the expressions convert

    friend DoubleDouble operator-(const DoubleDouble& a) { return {-a.hi_, -a.lo_}; }
    friend DoubleDouble operator+(const DoubleDouble& a, const DoubleDouble& b) {
        const double sum = a.hi_ + b.hi_, b_part = sum - a.hi_;
        const double error = (a.hi_ - (sum - b_part)) + (b.hi_ - b_part);
        return Normalised(sum, error + a.lo_ + b.lo_);
    }
    friend DoubleDouble operator-(const DoubleDouble& a, const DoubleDouble& b) { return a + -b; }
    friend DoubleDouble operator*(const DoubleDouble& a, const DoubleDouble& b) {
        const double product = a.hi_ * b.hi_, error = std::fma(a.hi_, b.hi_, -product);
        return Normalised(product, error + a.hi_ * b.lo_ + a.lo_ * b.hi_);
    }
    friend DoubleDouble operator/(const DoubleDouble& a, double b) {
        const double first = a.hi_ / b;
        const DoubleDouble rest = a - DoubleDouble(first) * b;
        return Normalised(first, rest.hi_ / b);
    }
    // Whether a <= this value, and this value <= b.
    bool AtLeast(double a) const { return a < hi_ || (a == hi_ && lo_ >= 0); }
    bool AtMost(double b) const { return hi_ < b || (hi_ == b && lo_ <= 0); }
    double Approximately() const { return hi_; }

private:
    DoubleDouble(double hi, double lo) : hi_(hi), lo_(lo) {}
    static DoubleDouble Normalised(double hi, double lo) {
        const double sum = hi + lo;
        return {sum, lo - (sum - hi)};
    }
    double hi_, lo_;
};

TEST(DoubleDouble, HoldsWhatADoubleRoundsAway) {
    // (1 + 2^-60)^2 = 1 + 2^-59 + 2^-120: a double keeps 1, the pair keeps 2^-59.
    const DoubleDouble one_and_a_bit = DoubleDouble(1) + DoubleDouble(0x1p-60);
    EXPECT_FALSE(one_and_a_bit.AtMost(1.0));
    EXPECT_TRUE((one_and_a_bit * one_and_a_bit - 1).AtLeast(0x1p-59));
    EXPECT_FALSE((one_and_a_bit * one_and_a_bit - 1).AtLeast(std::nextafter(0x1p-59, 1.0)));
    // A third, times three, is one to the pair's precision, and not a double's third.
    const DoubleDouble third = DoubleDouble(1) / 3;
    EXPECT_TRUE((third * 3 - 1).AtLeast(-0x1p-100) && (third * 3 - 1).AtMost(0x1p-100));
    EXPECT_FALSE((third - 1.0 / 3).AtMost(0) && (third - 1.0 / 3).AtLeast(0));
}

// An expression written once for doubles, the exact reference and intervals.
struct Expression {
    std::string name;
    std::function<double(double, double)> in_doubles;
    std::function<DoubleDouble(DoubleDouble, DoubleDouble)> exact;
    std::function<Interval(const Interval&, const Interval&)> over;
};

#define PLANECURVE_EXPRESSION(name, body)                                                                    \
    Expression {                                                                                             \
        name, [](double x, double y) { return body; }, [](DoubleDouble x, DoubleDouble y) { return body; }, \
            [](const Interval& x, const Interval& y) { return body; }                                        \
    }

const std::vector<Expression>& Expressions() {
    static const std::vector<Expression> all{
        PLANECURVE_EXPRESSION("circle", x * x + y * y - 4),
        PLANECURVE_EXPRESSION("lemniscate", (x * x + y * y) * (x * x + y * y) - 4 * (x * x - y * y)),
        PLANECURVE_EXPRESSION("cusp", y * y - x * x * x),
        PLANECURVE_EXPRESSION("negated difference", -(x - y) * (x + 0.1) + y),
        PLANECURVE_EXPRESSION("cancelling", (x + 1e8) * (x - 1e8) + y * 3.7 - 1e-3),
        PLANECURVE_EXPRESSION("ellipse", x * x / 9 + y * y / 4 - 1),
        PLANECURVE_EXPRESSION("thirds and a negative divisor", (x - y) / 3 * x + y / -7 - (x * y) / 1e-3),
    };
    return all;
}

// A random box around the origin at scales from 1e-3 to 1e3, some across 0.
Interval RandomSide(std::mt19937_64& random) {
    std::uniform_real_distribution<double> unit(-1, 1);
    const double scale = std::exp2(std::uniform_real_distribution<double>(-10, 10)(random));
    const double a = unit(random) * scale, b = unit(random) * scale;
    return Interval::Between(std::min(a, b), std::max(a, b));
}

TEST(Interval, HoldsTheExactAndTheDoubleValueAtEveryPointOfRandomBoxes) {
    std::mt19937_64 random(20261217);
    for (const Expression& e : Expressions()) {
        for (int box = 0; box < 2000; ++box) {
            const Interval x = RandomSide(random), y = RandomSide(random);
            const Interval v = e.over(x, y);
            for (int point = 0; point < 20; ++point) {
                // The corners, where the bounds are met, and points inside.
                const auto inside = [&](const Interval& side) {
                    const double t = std::uniform_real_distribution<double>(0, 1)(random);
                    return std::clamp(side.Lo() + t * (side.Hi() - side.Lo()), side.Lo(), side.Hi());
                };
                const double px = point < 4 ? (point & 1 ? x.Hi() : x.Lo()) : inside(x);
                const double py = point < 4 ? (point & 2 ? y.Hi() : y.Lo()) : inside(y);
                const double in_doubles = e.in_doubles(px, py);
                const DoubleDouble exact = e.exact(px, py);
                ASSERT_TRUE(v.Contains(in_doubles)) << e.name << " at " << px << "," << py;
                ASSERT_TRUE(exact.AtLeast(v.Lo()) && exact.AtMost(v.Hi()))
                    << e.name << " at " << px << "," << py << ": about " << exact.Approximately() << ", not in ["
                    << v.Lo() << ", " << v.Hi() << "]";
            }
        }
    }
}

TEST(Interval, AQuantityTimesItselfIsItsSquare) {
    const Interval x = Interval::Between(-1, 2), other = Interval::Between(-1, 2);
    // The same quantity twice: never negative.
    EXPECT_EQ((x * x).Lo(), std::nextafter(0.0, -kInf));
    EXPECT_EQ((x * x).Hi(), std::nextafter(4.0, kInf));
    EXPECT_EQ(Square(x).Lo(), (x * x).Lo());
    // Two quantities that merely range alike: their product can be -2.
    EXPECT_LT((x * other).Lo(), -2);
    // Away from 0 the square's low bound is the smaller end's square.
    EXPECT_EQ(Square(Interval::Between(-3, -2)).Lo(), std::nextafter(4.0, -kInf));
    EXPECT_EQ(Square(Interval::Between(2, 3)).Hi(), std::nextafter(9.0, kInf));
    EXPECT_EQ(plot::Square(1.5), 2.25);
    // A function of x and y, even one that takes them by reference, is
    // handed two quantities where its caller passes one object for both:
    // x * y over that box reaches -2.
    auto product = plot::WithIntervals([](const auto& a, const auto& b) { return a * b; });
    EXPECT_LT(product(x, x).Lo(), -2);
}

TEST(Interval, OneStepOutwardAndNoFurther) {
    // Exact sums still step once: the bounds are the neighbours of the value.
    const Interval sum = Interval(1.0) + Interval(2.0);
    EXPECT_EQ(sum.Lo(), std::nextafter(3.0, 0.0));
    EXPECT_EQ(sum.Hi(), std::nextafter(3.0, kInf));
    const Interval difference = Interval::Between(1, 2) - Interval::Between(0.5, 0.75);
    EXPECT_EQ(difference.Lo(), std::nextafter(0.25, 0.0));
    EXPECT_EQ(difference.Hi(), std::nextafter(1.5, kInf));
    // A quotient likewise, exact (1 / 2) or not (1 / 3); a negative divisor
    // swaps the bounds.
    const Interval half = Interval(1.0) / 2, third = Interval(1.0) / 3;
    EXPECT_EQ(half.Lo(), std::nextafter(0.5, 0.0));
    EXPECT_EQ(half.Hi(), std::nextafter(0.5, 1.0));
    EXPECT_EQ(third.Lo(), std::nextafter(1.0 / 3, 0.0));
    EXPECT_EQ(third.Hi(), std::nextafter(1.0 / 3, 1.0));
    const Interval negative = Interval::Between(1, 2) / -4;
    EXPECT_EQ(negative.Lo(), std::nextafter(-0.5, -1.0));
    EXPECT_EQ(negative.Hi(), std::nextafter(-0.25, 0.0));
    // Negation is exact.
    EXPECT_EQ((-Interval::Between(1, 2)).Lo(), -2);
    EXPECT_EQ((-Interval::Between(1, 2)).Hi(), -1);
}

TEST(Interval, WhatHasNoValueProvesNothing) {
    const Interval huge = Interval::Between(1e300, kInf);
    // NaN from one bound alone (infinity - infinity there) is no value either.
    for (const Interval& v : {huge - huge, Interval(0.0) * huge, Interval::Between(2, 1), Interval(1.0) / 0.0,
                              Interval(1.0) / -0.0, Interval::Between(-1, 1) / std::nan(""), huge / kInf,
                              Interval::Between(std::nan(""), 1), Interval::Between(0, kInf) - Interval(kInf),
                              Interval(kInf) + Interval::Between(-kInf, 0)}) {
        EXPECT_EQ(v.Lo(), -kInf);
        EXPECT_EQ(v.Hi(), kInf);
    }
    // An overflow keeps its infinite bound.
    EXPECT_EQ((Interval::Between(1e200, 1e300) * Interval(1e300)).Hi(), kInf);
}

}  // namespace
