#pragma once

// A name for a parameterised test case, made from how the case prints
// (its PrintTo) and its index, so that every case reads in the test list.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace expected {

struct CaseName {
    template <typename Info>
    std::string operator()(const Info& info) const {
        std::string name = std::to_string(info.index) + "_";
        for (const char c : ::testing::PrintToString(info.param)) {
            if (std::isalnum(static_cast<unsigned char>(c))) {
                name += c;
            } else if (c == '-') {
                name += "minus";
            } else if (name.back() != '_') {
                name += '_';
            }
        }
        while (name.back() == '_') name.pop_back();
        return name;
    }
};

}  // namespace expected
