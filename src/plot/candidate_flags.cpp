#include "plot/candidate_flags.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PLANECURVE_HAVE_VECTOR_FORMS 1
#endif

namespace plot::detail {

// The test looks at sign bits only, so that it needs no branch and a single
// comparison (for an exact zero):
//  - a change of sign towards r or d: m ^ r, m ^ d;
//  - a strict minimum of |f| at m between l and r of m's sign: |f| falls
//    from l to m when m - l has the other sign than m, and does not rise
//    from m to r when r - m has the other sign than m too. Where the signs
//    of l, m and r differ the answer does not matter: only dips between
//    samples of one sign are searched, and a change of sign is flagged
//    anyway. Along the column likewise, with u and d.
// NaN gives some sign bit, so it may flag an index Reasons turns down.

namespace {

std::uint64_t Bits(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

std::uint64_t ValidBits(int count, int word) {
    const int last = count - 64 * word;  // bit of index count, the last pixel
    return last >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << last) - 1;
}

}  // namespace

// The same test, a flag per byte without a branch, then eight bytes at a
// time into bits by one multiplication.
std::uint64_t FlagCandidateWordPortable(const double* above, const double* here, const double* below, int count,
                                        int word) {
    unsigned char flags[64];
    const double* m = here + 64 * word + 1;
    const double* u = above + 64 * word + 1;
    const double* d = below + 64 * word + 1;
    for (int i = 0; i < 64; ++i) {
        const std::uint64_t s = Bits(m[i]);
        const std::uint64_t change = (s ^ Bits(m[i + 1])) | (s ^ Bits(d[i]));
        const std::uint64_t row_dip = (Bits(m[i] - m[i - 1]) ^ s) & ~(Bits(m[i + 1] - m[i]) ^ s);
        const std::uint64_t column_dip = (Bits(m[i] - u[i]) ^ s) & ~(Bits(d[i] - m[i]) ^ s);
        const std::uint64_t zero = m[i] == 0;
        flags[i] = static_cast<unsigned char>((change | row_dip | column_dip) >> 63 | zero);
    }
    std::uint64_t bits = 0;
    for (int j = 0; j < 8; ++j) {
        std::uint64_t eight = 0;  // bytes of 0 or 1, the first in the lowest byte on any byte order
        for (int i = 7; i >= 0; --i) eight = eight << 8 | flags[8 * j + i];
        bits |= (eight * 0x0102040810204080ULL) >> 56 << (8 * j);
    }
    return bits & ValidBits(count, word);
}

#ifdef PLANECURVE_HAVE_VECTOR_FORMS

bool FlagCandidatesVectorAvailable() { return __builtin_cpu_supports("avx"); }

// Four samples per step, unrolled so that every shift is a constant; one
// mask per step.
__attribute__((target("avx"))) std::uint64_t FlagCandidateWordVector(const double* above, const double* here,
                                                                      const double* below, int count, int word) {
    std::uint64_t bits = 0;
#pragma GCC unroll 16
    for (int step = 0; step < 16; ++step) {
        const int k = 64 * word + 4 * step + 1;
        const __m256d m = _mm256_loadu_pd(here + k);
        const __m256d l = _mm256_loadu_pd(here + k - 1);
        const __m256d r = _mm256_loadu_pd(here + k + 1);
        const __m256d u = _mm256_loadu_pd(above + k);
        const __m256d d = _mm256_loadu_pd(below + k);
        const __m256d change = _mm256_or_pd(_mm256_xor_pd(m, r), _mm256_xor_pd(m, d));
        const __m256d row_dip = _mm256_andnot_pd(_mm256_xor_pd(_mm256_sub_pd(r, m), m),
                                                 _mm256_xor_pd(_mm256_sub_pd(m, l), m));
        const __m256d column_dip = _mm256_andnot_pd(_mm256_xor_pd(_mm256_sub_pd(d, m), m),
                                                    _mm256_xor_pd(_mm256_sub_pd(m, u), m));
        const __m256d zero = _mm256_cmp_pd(m, _mm256_setzero_pd(), _CMP_EQ_OQ);
        const __m256d flag = _mm256_or_pd(_mm256_or_pd(change, zero), _mm256_or_pd(row_dip, column_dip));
        bits |= static_cast<std::uint64_t>(_mm256_movemask_pd(flag)) << (4 * step);
    }
    return bits & ValidBits(count, word);
}

bool FlagCandidatesWideAvailable() { return __builtin_cpu_supports("avx512f"); }

// Eight samples per step; three-way logic in one instruction each.
__attribute__((target("avx512f"))) std::uint64_t FlagCandidateWordWide(const double* above, const double* here,
                                                                        const double* below, int count, int word) {
    const __m512i sign = _mm512_set1_epi64(static_cast<long long>(0x8000000000000000ULL));
    std::uint64_t bits = 0;
#pragma GCC unroll 8
    for (int step = 0; step < 8; ++step) {
        const int k = 64 * word + 8 * step + 1;
        const __m512d m = _mm512_loadu_pd(here + k);
        const __m512d r = _mm512_loadu_pd(here + k + 1);
        const __m512d d = _mm512_loadu_pd(below + k);
        const __m512i mi = _mm512_castpd_si512(m);
        // Truth tables over (a, b, c): 0x7e is (a ^ b) | (a ^ c); 0x18 is
        // (a ^ c) & ~(b ^ c); 0xfe is a | b | c.
        const __m512i change = _mm512_ternarylogic_epi64(mi, _mm512_castpd_si512(r), _mm512_castpd_si512(d), 0x7e);
        const __m512i row_dip =
            _mm512_ternarylogic_epi64(_mm512_castpd_si512(_mm512_sub_pd(m, _mm512_loadu_pd(here + k - 1))),
                                      _mm512_castpd_si512(_mm512_sub_pd(r, m)), mi, 0x18);
        const __m512i column_dip =
            _mm512_ternarylogic_epi64(_mm512_castpd_si512(_mm512_sub_pd(m, _mm512_loadu_pd(above + k))),
                                      _mm512_castpd_si512(_mm512_sub_pd(d, m)), mi, 0x18);
        const __m512i any = _mm512_ternarylogic_epi64(change, row_dip, column_dip, 0xfe);
        const __mmask8 flag = _mm512_test_epi64_mask(any, sign) |
                              _mm512_cmp_pd_mask(m, _mm512_setzero_pd(), _CMP_EQ_OQ);
        bits |= static_cast<std::uint64_t>(flag) << (8 * step);
    }
    return bits & ValidBits(count, word);
}

#else

bool FlagCandidatesVectorAvailable() { return false; }
bool FlagCandidatesWideAvailable() { return false; }

std::uint64_t FlagCandidateWordVector(const double* above, const double* here, const double* below, int count,
                                      int word) {
    return FlagCandidateWordPortable(above, here, below, count, word);
}

std::uint64_t FlagCandidateWordWide(const double* above, const double* here, const double* below, int count,
                                    int word) {
    return FlagCandidateWordPortable(above, here, below, count, word);
}

#endif

CandidateWordFunction ChooseCandidateWord() {
    if (FlagCandidatesWideAvailable()) return FlagCandidateWordWide;
    return FlagCandidatesVectorAvailable() ? FlagCandidateWordVector : FlagCandidateWordPortable;
}

}  // namespace plot::detail
