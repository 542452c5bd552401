// Arithmetic compiled as the program's own files are (see tests/CMakeLists.txt:
// not at the test programs' -O1), for the checks of what those flags allow.

#include "unit/program_arithmetic.h"

namespace program_arithmetic {

double ProductPlusSum(double a, double b, double c) { return a * b + c; }

}  // namespace program_arithmetic
