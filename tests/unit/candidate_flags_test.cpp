// The tracer's first look at a row: every form (portable, and the vector
// forms this processor has) must flag at least every sample the exact test
// would look at, flag nothing past the row, and agree with the others.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "plot/candidate_flags.h"

namespace {

using namespace plot::detail;

struct Form {
    std::string name;
    CandidateWordFunction flag;
};

// The portable form must stay first: ExpectSound takes the first form's words as the reference for
// the others. The vector forms are listed only where the processor has them, so their functions
// are not called elsewhere.
std::vector<Form> AvailableForms() {
    std::vector<Form> forms{{"portable", FlagCandidateWordPortable}};
    if (FlagCandidatesVectorAvailable()) forms.push_back({"vector", FlagCandidateWordVector});
    if (FlagCandidatesWideAvailable()) forms.push_back({"wide", FlagCandidateWordWide});
    return forms;
}

// Three rows of samples 0 .. count + 1 with the padding the forms read.
struct Rows {
    // Length() reads count, so count has to stay declared before the vectors, as members are
    // initialised in declaration order.
    explicit Rows(int count) : count(count), above(Length(), 0.0), here(Length(), 0.0), below(Length(), 0.0) {}
    std::size_t Length() const { return static_cast<std::size_t>(count) + 2 + kCandidatePadding; }
    std::vector<std::uint64_t> Flags(CandidateWordFunction flag) const {
        std::vector<std::uint64_t> words;
        for (int word = 0; word < CandidateWords(count); ++word)
            words.push_back(flag(above.data(), here.data(), below.data(), count, word));
        return words;
    }
    int count;
    std::vector<double> above, here, below;
};

// Samples count from 1 and bits from 0: k = 64 is bit 63 of word 0, k = 65 is bit 0 of word 1. k =
// 0 has no bit.
bool Flagged(const std::vector<std::uint64_t>& words, int k) { return (words[(k - 1) / 64] >> ((k - 1) % 64)) & 1; }

// The check against Reasons runs one way only: a flag without an exact reason passes here,
// provided all forms give it.
void ExpectSound(const Rows& rows, const std::string& what) {
    std::vector<std::uint64_t> reference;
    for (const Form& form : AvailableForms()) {
        const std::vector<std::uint64_t> words = rows.Flags(form.flag);
        for (int k = 1; k <= rows.count; ++k) {
            if (Reasons(rows.above.data(), rows.here.data(), rows.below.data(), k) != 0) {
                ASSERT_TRUE(Flagged(words, k)) << form.name << ", " << what << ": index " << k << " missed";
            }
        }
        // With count 65 the last word holds one sample, so its bits 1 to 63 must be clear. A
        // multiple of 64 leaves no spare bits.
        if (rows.count % 64 != 0) {
            EXPECT_EQ(words.back() >> (rows.count % 64), 0u) << form.name << ": past the row";
        }
        if (reference.empty()) reference = words;
        EXPECT_EQ(words, reference) << form.name << " disagrees with portable, " << what;
    }
}

TEST(CandidateFlags, NeverMissAnExactReasonAmongAwkwardValues) {
    const double inf = std::numeric_limits<double>::infinity();
    const double awkward[] = {0.0,    -0.0,    1.0,     -1.0,  2.0,   -2.0,    1e-300, -1e-300, 5e-324,
                              -5e-324, 1e308,  -1e308,  inf,   -inf,  std::nan(""), -std::nan(""), 0.5,  -0.5};
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(awkward) - 1);
    // 63, 64 and 65 lie around the end of the first word; 150 fills two words and 22 bits of a
    // third.
    for (const int count : {1, 3, 63, 64, 65, 150}) {
        for (int trial = 0; trial < 200; ++trial) {
            Rows rows(count);
            for (std::vector<double>* row : {&rows.above, &rows.here, &rows.below})
                for (int k = 0; k < count + 2; ++k) (*row)[k] = awkward[pick(random)];
            ExpectSound(rows, "count " + std::to_string(count) + ", trial " + std::to_string(trial));
            // A failed ASSERT returns only from ExpectSound, so the loops have to be stopped here.
            if (HasFatalFailure()) return;
        }
    }
}

TEST(CandidateFlags, NeverMissAnExactReasonOnSmoothRows) {
    // Rows across a circle and its centre: crossings, minima of |f| along
    // the row and the column, ties between mirrored samples.
    for (const double y : {-2.5, -2.0, -1.0, 0.0, 0.005, 1.99}) {
        Rows rows(130);
        for (int k = 0; k < rows.count + 2; ++k) {
            // Sample 65 lies at x = 0, and samples 5 and 125 at -2 and 2, where the row y = 0 is
            // exactly zero.
            const double x = (k - 65) / 30.0;
            rows.above[k] = x * x + (y + 0.01) * (y + 0.01) - 4;
            rows.here[k] = x * x + y * y - 4;
            rows.below[k] = x * x + (y - 0.01) * (y - 0.01) - 4;
        }
        ExpectSound(rows, "circle row at y = " + std::to_string(y));
    }
}

// ExpectSound would accept forms that all flag everything; this test would not. Values rise along
// the row and down the columns and stay positive, while the padding after them remains 0.0 and
// must raise no flag at sample 200.
TEST(CandidateFlags, AMonotoneRowOfOneSignHasNoCandidates) {
    Rows rows(200);
    for (int k = 0; k < rows.count + 2; ++k) {
        rows.above[k] = 10.0 + k;
        rows.here[k] = 11.0 + k;
        rows.below[k] = 12.0 + k;
    }
    for (const Form& form : AvailableForms()) {
        for (const std::uint64_t word : rows.Flags(form.flag)) EXPECT_EQ(word, 0u) << form.name;
    }
}

}  // namespace
