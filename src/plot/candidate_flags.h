#pragma once

// The tracer's first look at a row of samples: which ones need a closer
// look, 64 at a time. Kept apart from the tracer so that the vector and the
// portable forms can be held to the same answer.

#include <cmath>
#include <cstdint>

namespace plot::detail {

enum Reason : unsigned { kRowPair = 1, kColumnPair = 2, kZero = 4, kRowDip = 8, kColumnDip = 16 };

// Why index k of a row of samples needs a closer look (0: it does not), with
// the rows above and below: a change of sign to the right or below (a
// candidate; the caller decides), an exact zero, a strict minimum of |f|
// along the row or the column between neighbours of its own sign (the only
// minima the tracer searches). Reads indices k - 1 .. k + 1.
inline unsigned Reasons(const double* above, const double* here, const double* below, int k) {
    const double m = here[k], am = std::fabs(m);
    const bool s = std::signbit(m);
    const auto dip = [&](double a, double b) {
        return std::signbit(a) == s && std::signbit(b) == s && am < std::fabs(a) && am < std::fabs(b);
    };
    const unsigned row_pair = s != std::signbit(here[k + 1]);
    const unsigned column_pair = s != std::signbit(below[k]);
    const unsigned zero = m == 0;
    const unsigned row_dip = dip(here[k - 1], here[k + 1]);
    const unsigned column_dip = dip(above[k], below[k]);
    return row_pair | column_pair << 1 | zero << 2 | row_dip << 3 | column_dip << 4;
}

// Rows are read in whole words of 64: a row of samples 0 .. count + 1
// needs this many more after it.
constexpr int kCandidatePadding = 64;

// Word `word` of a row's candidates: bit j stands for index k = 64 * word +
// j + 1, for k = 1 .. count; bits past count are 0. Never misses an index
// where Reasons is not 0; may flag a few more (the caller asks Reasons).
using CandidateWordFunction = std::uint64_t (*)(const double* above, const double* here, const double* below,
                                                int count, int word);

std::uint64_t FlagCandidateWordPortable(const double* above, const double* here, const double* below, int count,
                                        int word);
bool FlagCandidatesVectorAvailable();
std::uint64_t FlagCandidateWordVector(const double* above, const double* here, const double* below, int count,
                                      int word);
bool FlagCandidatesWideAvailable();
std::uint64_t FlagCandidateWordWide(const double* above, const double* here, const double* below, int count,
                                    int word);
CandidateWordFunction ChooseCandidateWord();

inline int CandidateWords(int count) { return (count + 63) / 64; }

}  // namespace plot::detail
