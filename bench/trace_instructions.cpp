// One trace of a curve, for counting its instructions under callgrind (which
// do not drift with the machine's load, as times do): `trace_instructions
// CURVE WIDTH HEIGHT PATH`, PATH one of cells (f written for intervals, as
// "Plot_Imp" traces), every (the same f as a plain callable: every sample)
// or floor (one inline evaluation a pixel centre and margin). Only
// MeasuredTrace is counted (run-benchmarks passes --toggle-collect).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "plot/implicit_tracer.h"

namespace {

using plot::Square;

template <typename F>
__attribute__((noinline)) void MeasuredTrace(F&& f, int width, int height, raster::Canvas& canvas) {
    plot::TraceImplicitCurve(f, plot::Frame{width, height}, canvas);
}

template <typename F>
__attribute__((noinline)) void MeasuredFloor(const F& f, int width, int height, std::vector<double>& row) {
    const plot::Frame frame{width, height};
    for (int r = -1; r <= height; ++r) {
        const double y = frame.PixelToY(r);
        for (int c = -1; c <= width; ++c) row[std::size_t(c + 1)] = f(frame.PixelToX(c), y);
        asm volatile("" : : "r"(row.data()) : "memory");  // the row is used
    }
}

template <typename F>
int Run(const F& f, int width, int height, const std::string& path) {
    raster::Canvas canvas(width, height, raster::kWhite);
    std::vector<double> row(std::size_t(width) + 2);
    if (path == "cells") {
        MeasuredTrace(plot::WithIntervals(f), width, height, canvas);
    } else if (path == "every") {
        MeasuredTrace([&](double x, double y) { return f(x, y); }, width, height, canvas);
    } else if (path == "floor") {
        MeasuredFloor([&](double x, double y) { return f(x, y); }, width, height, row);
    } else {
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: %s circle|lemniscate|two_circles|touching|rose WIDTH HEIGHT cells|every|floor\n",
                     argv[0]);
        return 2;
    }
    const std::string curve = argv[1], path = argv[4];
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    if (curve == "circle") return Run([](auto x, auto y) { return x * x + y * y - 4; }, width, height, path);
    if (curve == "lemniscate") {
        return Run([](auto x, auto y) { return Square(x * x + y * y) - 4 * (x * x - y * y); }, width, height, path);
    }
    if (curve == "two_circles") {
        return Run([](auto x, auto y) { return ((x - 1) * (x - 1) + y * y - 4) * ((x + 1) * (x + 1) + y * y - 4); },
                   width, height, path);
    }
    if (curve == "touching") return Run([](auto x, auto y) { return Square(x * x + y * y - 4); }, width, height, path);
    // The four-leaf rose r = 2 sin 2t: its petals meet at the origin, and
    // the band the intervals leave open about them is wide.
    if (curve == "rose") {
        return Run([](auto x, auto y) { return Square(x * x + y * y) * (x * x + y * y) - 16 * (x * x) * (y * y); },
                   width, height, path);
    }
    return 2;
}
