#pragma once

// The first look at the samples: which need a closer look (Reasons), and
// two accelerations that find those sooner (Quiet, then LookAtRow). A row of
// samples is a pointer to its column 0, with the margin's at -1 and width.

#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

namespace plot::tracer {

// Why a sample needs a closer look: an exact zero, a change of sign towards
// the next sample to the right (a row pair) or below (a column pair), a dip
// of |f| along the row or the column.
enum Flag : std::uint8_t { kZero = 1, kRowPair = 2, kColumnPair = 4, kRowDip = 8, kColumnDip = 16 };
constexpr std::uint8_t kSearches = kRowDip | kColumnDip;

// Signs are compared, never multiplied: the product of two tiny values
// underflows to 0. 0 and NaN have no sign; an infinity has its sign.
inline bool Opposite(double a, double b) { return (a < 0 && b > 0) || (a > 0 && b < 0); }
inline bool SameSign(double a, double b) { return (a < 0 && b < 0) || (a > 0 && b > 0); }

// |f| at `middle` strictly below `before` and not above `after` (ties go to
// the first in reading order: a zero half-way between two samples is searched
// once), all three of one sign, and no deeper than the second difference: a
// touching zero c(t - t0)^2 within half a sample of the middle gives it
// c t0^2 <= c / 4 against a second difference of 2c.
inline bool IsDip(double before, double middle, double after) {
    const double ab = std::fabs(before), am = std::fabs(middle), aa = std::fabs(after);
    return SameSign(before, middle) && SameSign(middle, after) && am < ab && am <= aa && am <= ab + aa - 2 * am;
}

// Why the sample at `column` of row `here` needs a closer look, with the
// rows above and below: a set of Flags, 0 for none.
inline std::uint8_t Reasons(const double* above, const double* here, const double* below, int column) {
    const double l = here[column - 1], m = here[column], r = here[column + 1], u = above[column], d = below[column];
    return static_cast<std::uint8_t>((m == 0 ? kZero : 0) | (Opposite(m, r) ? kRowPair : 0) |
                                     (Opposite(m, d) ? kColumnPair : 0) | (IsDip(l, m, r) ? kRowDip : 0) |
                                     (IsDip(u, m, d) ? kColumnDip : 0));
}

// A look at columns first .. last - 1 of a row that Quiet did not pass over:
// look[column - first] is not 0 wherever Reasons may be (and may be
// elsewhere). One width, each test straight into a double: it vectorises.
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

// Samples that Quiet passes over together: a power of two, so that its loop
// has no remainder; near a curve a block is looked at whole, at 32 about 5 %
// of the circle's samples (bench/README.md).
constexpr int kBlock = 32;

// A double's bit pattern, read as an integer, is its exponent followed by a
// straight-line stand-in for log2 of its mantissa: exact at powers of two,
// never off by more than 0.09 between them. A dip needs a neighbour at least
// 1.5 times its size (IsDip: ab + aa >= 3 am), and 1.5 times a mantissa m
// lies 0.5 m further on, or across a power of two 1 - m / 4: at least half
// an exponent step either way. So patterns that differ by less than kNear,
// half a step, are near, and no dip is near all its neighbours; at a whole
// step 1.5 would pass. A block is near when adding kNear to every
// difference leaves nothing of kFar.
constexpr std::uint64_t kNear = std::uint64_t(1) << 51;
constexpr std::uint64_t kFar = ~(2 * kNear - 1);
// The first sample's size must lie between these: the others, at most
// kBlock + 1 near steps from it (a factor below 2^0.59 each, 2^20 in all),
// are then finite, normal and not 0. (Denormals are linear in their bits,
// and 0 is near them.)
constexpr double kQuietLow = 0x1p-1000, kQuietHigh = 0x1p1000;

// Whether no sample of the kBlock from `here` can have Reasons: each near
// its neighbours along the row (here[-1] and here[kBlock] too) and below,
// `up` saying the same of those above, the first between kQuietLow and
// kQuietHigh. `up` then takes what the row below will need. Integer
// subtractions in a plain loop, which the compiler vectorises.
inline bool Quiet(const double* here, const double* below, std::uint64_t& up) {
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    std::uint64_t across = bits(here[kBlock]) - bits(here[kBlock - 1]) + kNear;
    std::uint64_t down = 0;
    for (int k = 0; k < kBlock; ++k) {
        const std::uint64_t base = bits(here[k]) - kNear;
        across |= bits(here[k - 1]) - base;
        down |= bits(below[k]) - base;
    }
    const std::uint64_t previous = std::exchange(up, down);
    const double size = std::fabs(here[0]);
    return ((across | down | previous) & kFar) == 0 && size >= kQuietLow && size <= kQuietHigh;
}

}  // namespace plot::tracer
