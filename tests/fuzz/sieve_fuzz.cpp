// Fuzzes the sieve that lets the tracer pass over quiet blocks of samples:
// wherever it passes over a block, no sample in it may have a reason for a
// closer look. Each input is three rows around one block, every sample a step
// from its neighbour by a factor within a fuzzed spread either side of the
// sieve's limit, or now and then a change of sign or any double at all.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "plot/implicit_tracer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using plot::tracer::kBlock;
    FuzzedDataProvider in(data, size);
    const auto any_double = [&] {
        const std::uint64_t bits = in.ConsumeIntegral<std::uint64_t>();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    };
    const double spread = in.ConsumeIntegral<std::uint8_t>() / 255.0 * 0.7;  // in binary orders of size
    const auto step = [&](double from) {
        const std::uint8_t choice = in.ConsumeIntegral<std::uint8_t>();
        if (choice == 0) return -from;
        if (choice == 1) return any_double();
        return from * std::exp2(spread * (choice / 127.5 - 1));
    };
    std::array<std::array<double, kBlock + 2>, 3> rows;
    double v = in.ConsumeBool() ? any_double() : std::ldexp(1.0, in.ConsumeIntegralInRange(-1100, 1100));
    for (double& sample : rows[1]) sample = v = step(v);
    for (std::size_t k = 0; k < rows[1].size(); ++k) {
        rows[0][k] = step(rows[1][k]);
        rows[2][k] = step(rows[1][k]);
    }

    std::uint64_t up = 0;
    plot::tracer::Quiet(rows[0].data() + 1, rows[1].data() + 1, up);  // the pairs with the row above
    if (!plot::tracer::Quiet(rows[1].data() + 1, rows[2].data() + 1, up)) return 0;
    for (int column = 0; column < kBlock; ++column) {
        if (plot::tracer::Reasons(rows[0].data() + 1, rows[1].data() + 1, rows[2].data() + 1, column) != 0)
            std::abort();
    }
    return 0;
}
