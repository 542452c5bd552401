#pragma once

// What marching squares shows, as an oracle for the tracer: wherever two
// neighbouring samples have opposite signs, the curve passes between them
// (or a pole, or a jump), and one of their two pixels is painted. Written
// apart from the tracer's own sign test, so that a fault there shows here.

#include <cmath>
#include <vector>

namespace expected {

// Both non-zero numbers, of opposite signs.
inline bool SignsDiffer(double a, double b) {
    return a != 0 && b != 0 && !std::isnan(a) && !std::isnan(b) && std::signbit(a) != std::signbit(b);
}

// A sample and its neighbour to the right (along_row) or below.
struct SamplePair {
    int column, row;
    bool along_row;
    int Column1() const { return along_row ? column + 1 : column; }
    int Row1() const { return along_row ? row : row + 1; }
};

// The pairs of neighbouring samples within columns first_column ..
// last_column and rows first_row .. last_row whose signs differ, neither of
// whose pixels is painted, and that `excused` does not excuse.
template <typename Sample, typename Painted, typename Excused>
std::vector<SamplePair> UnpaintedSignChanges(int first_column, int last_column, int first_row, int last_row,
                                             Sample&& sample, Painted&& painted, Excused&& excused) {
    std::vector<SamplePair> lost;
    for (int row = first_row; row <= last_row; ++row) {
        for (int column = first_column; column <= last_column; ++column) {
            const double v = sample(column, row);
            for (const bool along_row : {true, false}) {
                const SamplePair pair{column, row, along_row};
                if (pair.Column1() > last_column || pair.Row1() > last_row) continue;
                if (!SignsDiffer(v, sample(pair.Column1(), pair.Row1()))) continue;
                if (painted(column, row) || painted(pair.Column1(), pair.Row1()) || excused(pair)) continue;
                lost.push_back(pair);
            }
        }
    }
    return lost;
}

template <typename Sample, typename Painted>
std::vector<SamplePair> UnpaintedSignChanges(int width, int height, Sample&& sample, Painted&& painted) {
    return UnpaintedSignChanges(0, width - 1, 0, height - 1, sample, painted, [](const SamplePair&) { return false; });
}

}  // namespace expected
