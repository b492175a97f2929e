// What the non-linear filters and the morphology share besides the window
// check (moving_window_invalid, ops/filters/rank.h): whether a destination
// shares rows with a source, and a copy of a source's region, so that a
// routine given one buffer twice gives the result of distinct buffers.
// Internal to ops/filters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ops/work_memory.h"

namespace veltra_filters {

// True when a and b share any row of r0..r1-1.
inline bool shares_rows(uint8_t* const* a, uint8_t* const* b, int r0, int r1) {
    if (a == b) return true;
    for (int r = r0; r < r1; ++r)
        if (a[r] == b[r]) return true;
    return false;
}

// A work_array (ops/work_memory.h) that can be moved and made anew, freed
// with its owner.
template <typename T>
class WorkBuffer {
  public:
    WorkBuffer() = default;
    ~WorkBuffer() { work_free(p_); }
    WorkBuffer(WorkBuffer&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    WorkBuffer& operator=(WorkBuffer&& o) noexcept {
        T* p = p_;
        p_ = o.p_;
        o.p_ = p;
        return *this;
    }
    WorkBuffer(const WorkBuffer&) = delete;
    WorkBuffer& operator=(const WorkBuffer&) = delete;

    // count elements (the old ones freed); false when they cannot be had.
    bool make(std::size_t count) {
        work_free(p_);
        p_ = work_array<T>(count);
        return p_ != nullptr;
    }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T& operator[](std::size_t i) const { return p_[i]; }

  private:
    T* p_ = nullptr;
};

// Rows r0..r1-1, columns c0..c1-1 of a matrix in storage of their own
// (work memory), read with the matrix's row and column numbers
// (rows()[r][c]).
class RegionCopy {
  public:
    RegionCopy() = default;
    RegionCopy(const RegionCopy&) = delete;
    RegionCopy& operator=(const RegionCopy&) = delete;
    ~RegionCopy() {
        work_free(pixels_);
        work_free(rows_);
    }
    // Copies the region; false when the storage cannot be had.
    bool make(uint8_t* const* m, int r0, int c0, int r1, int c1) {
        const std::size_t width = std::size_t(c1);
        pixels_ = work_array<uint8_t>(std::size_t(r1 - r0) * width + 1);
        rows_ = pixels_ != nullptr ? work_array<uint8_t*>(std::size_t(r1) + 1) : nullptr;
        if (rows_ == nullptr) return false;
        for (int r = 0; r < r1; ++r) rows_[std::size_t(r)] = nullptr;
        for (int r = r0; r < r1; ++r) {
            uint8_t* row = pixels_ + std::size_t(r - r0) * width;
            std::memcpy(row + c0, m[r] + c0, std::size_t(c1 - c0));
            rows_[std::size_t(r)] = row;
        }
        return true;
    }
    uint8_t** rows() { return rows_; }

  private:
    uint8_t* pixels_ = nullptr;
    uint8_t** rows_ = nullptr;
};

// The source a routine reads: the matrix itself, or a copy of its region
// when the destination shares rows with it. ok() is false when the copy was
// needed and its storage could not be had.
class SourceView {
  public:
    SourceView(uint8_t** src, uint8_t* const* dst, int r0, int c0, int r1, int c1) : rows_(src) {
        if (shares_rows(src, dst, r0, r1)) {
            ok_ = copy_.make(src, r0, c0, r1, c1);
            rows_ = copy_.rows();
        }
    }
    bool ok() const { return ok_; }
    uint8_t** rows() const { return rows_; }

  private:
    RegionCopy copy_;
    uint8_t** rows_;
    bool ok_ = true;
};

}  // namespace veltra_filters
