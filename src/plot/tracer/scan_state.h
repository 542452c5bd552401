#pragma once

// What the scan keeps besides its samples: the pixels painted near the row
// being scanned, and the budget of evaluations beyond the samples.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace plot::tracer {

// The pixels painted in rows row - 1 .. row + 1 around the row being
// scanned: a crossing whose pixels are painted already cannot change the
// picture. Off the canvas nothing is painted. A row is cleared where it was
// painted, not over its width: a trace over open cells alone touches a
// row's few columns, and clearing every row whole would cost it as much as
// the rest of its work.
class PaintedRows {
public:
    PaintedRows(int width, int height) : width_(width), height_(height), painted_(3 * std::size_t(width)) {}

    // Row `row` is about to be scanned: the slot of row + 1 held row - 2.
    void Begin(int row) {
        const std::size_t slot = Slot(row + 1);
        for (const int column : marked_[slot]) painted_[slot * std::size_t(width_) + std::size_t(column)] = 0;
        marked_[slot].clear();
    }
    bool Painted(int column, int row) const {
        return On(column, row) && painted_[Slot(row) * std::size_t(width_) + std::size_t(column)] != 0;
    }
    void Record(int column, int row) {
        if (!On(column, row)) return;
        unsigned char& pixel = painted_[Slot(row) * std::size_t(width_) + std::size_t(column)];
        if (!pixel) marked_[Slot(row)].push_back(column);
        pixel = 1;
    }

private:
    bool On(int column, int row) const { return row >= 0 && row < height_ && column >= 0 && column < width_; }
    static std::size_t Slot(int row) { return std::size_t(row % 3); }
    const int width_, height_;
    std::vector<unsigned char> painted_;  // three rows, a byte a pixel
    std::vector<int> marked_[3];          // each row's painted columns
};

// Evaluations a pixel, the samples included: three placed over-budget
// crossings a pixel off on curved functions (bench/README.md).
constexpr int kEvaluationsPerPixel = 4;
// The part of the budget open from the start, so that costly first rows can
// be afforded (a touching line along rows 0 and 1 searches every pixel); the
// rest comes in equal shares a row, so that every row keeps at least three
// quarters of its share whatever the rows before it spent.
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
    bool Spend(std::size_t count) {  // whether `count` more are affordable; if so, spent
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
