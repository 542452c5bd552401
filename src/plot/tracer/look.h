#pragma once

// The first look at the samples: which need a closer look (Reasons), and
// the vectorised look that finds those sooner (LookAtRow). A row of samples
// is a pointer to its column 0, with the margin's at -1 and width.

#include <cmath>
#include <cstdint>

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

// A look at columns first .. last - 1 of a row: look[column - first] is not
// 0 wherever Reasons may be (and may be elsewhere). One width, each test straight into a double: it vectorises.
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

}  // namespace plot::tracer
