#pragma once

// Arithmetic compiled with the program's optimisation and flags, where a
// compiler allowed to would fuse it (GCC fuses only from -O2 on).
namespace program_arithmetic {

// a * b + c, written as the tracer and the frame write their sums.
double ProductPlusSum(double a, double b, double c);

}  // namespace program_arithmetic
