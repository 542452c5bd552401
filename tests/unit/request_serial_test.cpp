// The order of X request serials at both widths Xlib counts them in: 32
// bits (i386, armhf) and 64, across the counter's wrap.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "ui/request_serial.h"

namespace {

template <class Serial>
class RequestSerialTest : public ::testing::Test {};
using Widths = ::testing::Types<std::uint32_t, std::uint64_t>;
TYPED_TEST_SUITE(RequestSerialTest, Widths);

TYPED_TEST(RequestSerialTest, OrdersRequestsAcrossTheWrap) {
    using Serial = TypeParam;
    constexpr Serial kLast = std::numeric_limits<Serial>::max();
    struct Case {
        const char* what;
        Serial serial, first;
        bool at_or_after;
    };
    const Case cases[] = {
        {"the trap's first request", 10, 10, true},
        {"a later request", 11, 10, true},
        {"a request before the trap", 9, 10, false},
        {"a trap begun just before the wrap, an error after it", 3, kLast - 1, true},
        {"a trap begun just after the wrap, an error before it", kLast - 1, 3, false},
        {"the last serial before the wrap", kLast, kLast - 1, true},
        {"the first after the wrap", 0, kLast, true},
        // The order holds up to half the counter's range apart.
        {"half the range less one later", 10 + kLast / 2, 10, true},
        {"half the range later: before, as a signed difference reads it", Serial(10 + kLast / 2 + 1), 10, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::SerialAtOrAfter(c.serial, c.first), c.at_or_after)
            << c.what << ": serial " << c.serial << ", trap's first " << c.first;
}

}  // namespace
