#pragma once

// Small closed curves: an oval smaller than a pixel can lie between the
// samples without changing the sign of any. Around a sample below all eight
// neighbours where neither touching-zero search found a zero, a finer
// lattice.

#include <algorithm>
#include <cmath>

#include "plot/tracer/crossing.h"
#include "plot/tracer/look.h"

namespace plot::tracer {

// Lattice steps a pixel. An oval is found when it spans a lattice step in
// some direction: at 8, ovals down to about a tenth of a pixel across. It
// costs kLatticeSide^2 = 289 evaluations a search.
constexpr int kLattice = 8;
constexpr int kLatticeSide = 2 * kLattice + 1;

// The centre of a 3 x 3 block (rows a, h, b, each from the column before)
// lies below all eight neighbours, all of its sign, by no more than the
// curvature around it (as IsDip asks along one line): something may hide
// between them.
inline bool Isolated(const double* a, const double* h, const double* b) {
    const double centre = h[1], m = std::fabs(centre);
    // Ties go to the first in reading order, as for the flags.
    const double before[4] = {a[0], a[1], a[2], h[0]}, after[4] = {h[2], b[0], b[1], b[2]};
    for (double v : before) {
        if (!SameSign(v, centre) || !(std::fabs(v) > m)) return false;
    }
    for (double v : after) {
        if (!SameSign(v, centre) || !(std::fabs(v) >= m)) return false;
    }
    const double curvature = std::max({std::fabs(h[0] - 2 * centre + h[2]), std::fabs(a[1] - 2 * centre + b[1]),
                                       std::fabs(a[0] - 2 * centre + b[2]), std::fabs(a[2] - 2 * centre + b[0])});
    return m <= curvature;
}

// The four pixels around (column, row) on a lattice of 1/kLattice pixel,
// with f at a position in pixels given by `at`: every sign change between
// neighbouring lattice points marks the pixel of their midpoint, every exact
// zero its own. kLattice is even, so the pixel boundaries lie on lattice
// lines and a zero between two points lies in their midpoint's pixel.
template <typename At, typename Mark>
void Resample(int column, int row, At&& at, Mark&& mark) {
    double lattice[kLatticeSide][kLatticeSide];
    const auto position = [](int centre, int i) { return centre - 1 + double(i) / kLattice; };
    for (int j = 0; j < kLatticeSide; ++j) {
        for (int i = 0; i < kLatticeSide; ++i) lattice[j][i] = at(position(column, i), position(row, j));
    }
    constexpr double kHalfStep = 0.5 / kLattice;
    const auto pixel = [&](double s_column, double s_row) { mark(PixelOf(s_column), PixelOf(s_row)); };
    for (int j = 0; j < kLatticeSide; ++j) {
        for (int i = 0; i < kLatticeSide; ++i) {
            const double v = lattice[j][i];
            if (v == 0) pixel(position(column, i), position(row, j));
            if (!std::isfinite(v)) continue;
            if (i + 1 < kLatticeSide && std::isfinite(lattice[j][i + 1]) && Opposite(v, lattice[j][i + 1])) {
                pixel(position(column, i) + kHalfStep, position(row, j));
            }
            if (j + 1 < kLatticeSide && std::isfinite(lattice[j + 1][i]) && Opposite(v, lattice[j + 1][i])) {
                pixel(position(column, i), position(row, j) + kHalfStep);
            }
        }
    }
}

}  // namespace plot::tracer
