#pragma once

// The order of X request serials, which wrap.

#include <concepts>
#include <type_traits>

namespace ui {

// Whether the request numbered `serial` was made at or after the one
// numbered `first`. Xlib counts requests in an unsigned long, which wraps
// at 2^32 where that type has 32 bits (i386, armhf): a plain >= would put
// a request made just after the wrap before one made just before it. As
// Xlib does, the order is the sign of the difference, so it holds for
// any two requests less than half the counter's range apart.
template <std::unsigned_integral Serial>
constexpr bool SerialAtOrAfter(Serial serial, Serial first) {
    return static_cast<std::make_signed_t<Serial>>(serial - first) >= 0;
}

}  // namespace ui
