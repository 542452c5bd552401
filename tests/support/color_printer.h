#pragma once

// A colour in a failure message: #RRGGBB, with its name where the program
// has one ("#0000FF (blue)"), not googletest's bytes ("3-byte object <00-00 FF>").

#include <cstdio>
#include <ostream>

#include "raster/color.h"

namespace raster {

inline void PrintTo(Color color, std::ostream* out) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", color.red, color.green, color.blue);
    *out << hex;
    const struct {
        Color color;
        const char* name;
    } names[] = {{kWhite, "white"}, {kBlack, "black"}, {kRed, "red"}, {kBlue, "blue"}};
    for (const auto& n : names) {
        if (n.color == color) *out << " (" << n.name << ")";
    }
}

}  // namespace raster
