#pragma once

// What the scan keeps besides its samples: the pixels it has painted near
// the row being scanned, and the budget of evaluations beyond the samples.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plot::tracer {

// The pixels painted in rows row - 1 .. row + 1 around the row being
// scanned, a bit each: a crossing whose pixels are painted already cannot
// change the picture. Off the canvas nothing is painted.
class PaintedRows {
public:
    PaintedRows(int width, int height)
        : width_(width), height_(height), words_(static_cast<std::size_t>(width + 63) / 64), bits_(3 * words_) {}

    // Row `row` is about to be scanned: the slot of row + 1 held row - 2.
    void Begin(int row) {
        const auto next = bits_.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>((row + 1) % 3) * words_);
        std::fill(next, next + static_cast<std::ptrdiff_t>(words_), 0);
    }
    bool Painted(int column, int row) const {
        const std::size_t bit = Bit(column, row);
        return bit != kOff && (bits_[bit / 64] >> (bit % 64) & 1) != 0;
    }
    void Record(int column, int row) {
        const std::size_t bit = Bit(column, row);
        if (bit != kOff) bits_[bit / 64] |= std::uint64_t(1) << (bit % 64);
    }

private:
    static constexpr std::size_t kOff = ~std::size_t(0);
    std::size_t Bit(int column, int row) const {
        if (row < 0 || row >= height_ || column < 0 || column >= width_) return kOff;
        return static_cast<std::size_t>(row % 3) * words_ * 64 + static_cast<std::size_t>(column);
    }
    const int width_, height_;
    const std::size_t words_;  // a row's words
    std::vector<std::uint64_t> bits_;
};

// Evaluations a pixel, the samples included, that a trace may spend: one
// sample, and three more for crossings, touching zeros and small curves.
// Bisection alone decides a crossing's side in one probe; three covers
// about one crossing and one dip a pixel on a busy curve (the dense rings
// spend 3.1, bench/README.md).
constexpr int kEvaluationsPerPixel = 4;
// The part of the budget open from the start, so that costly first rows can
// be afforded (the touching lines between rows 0 and 1 in the tests); the
// rest is granted row by row, so that a costly region cannot starve the rest.
constexpr double kOpenFromStart = 0.25;

// All evaluations beyond the samples share one budget. A row spends it on
// its crossings first, then on its dips.
class Budget {
public:
    Budget(int width, int height, std::size_t samples)
        : height_(height), total_(std::max(0.0, kEvaluationsPerPixel * double(width) * height - double(samples))) {}

    // What rows up to `row` may have spent: the open part, and equal shares
    // a row of the rest.
    void Grant(int row) {
        const double open = kOpenFromStart * total_;
        allowed_ = static_cast<std::size_t>(open + (total_ - open) * (row + 1) / height_);
    }
    // Whether `count` evaluations are affordable; if so they are spent.
    bool Spend(std::size_t count) {
        if (used_ + count > allowed_) {
            exhausted_ = true;
            return false;
        }
        used_ += count;
        return true;
    }
    bool Exhausted() const { return exhausted_; }

private:
    const int height_;
    const double total_;
    std::size_t used_ = 0, allowed_ = 0;
    bool exhausted_ = false;
};

}  // namespace plot::tracer
