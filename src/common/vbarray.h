// Arrays with an upper bound, indexed from 0 to ubound(), as the shared tables use them (entry 0
// exists and stays empty). Access is bounds-checked and raises "Subscript out of range" (9).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/errors.h"

namespace varnick {

template <class T>
class VbArray {
  public:
    VbArray() = default;
    explicit VbArray(int32_t ubound) { redim(ubound, false); }

    int32_t ubound() const { return static_cast<int32_t>(v_.size()) - 1; }

    // Sizes the array to entries 0..ubound. Without keep every entry is reset; with keep the
    // entries below the bound stay and new ones start as T{}.
    void redim(int32_t ubound, bool keep) {
        if (ubound < 0) raise(errSubscript);
        if (!keep) {
            v_.assign(static_cast<size_t>(ubound) + 1, T{});
        } else {
            v_.resize(static_cast<size_t>(ubound) + 1);
        }
    }
    void fill(const T& value) { v_.assign(v_.size(), value); }
    // Makes room for entries 0..ubound without adding any: later redims up to it move nothing.
    void reserve(int32_t ubound) { v_.reserve(static_cast<size_t>(ubound) + 1); }

    T& operator[](int32_t i) {
        if (static_cast<uint32_t>(i) >= v_.size()) raise(errSubscript);
        return v_[static_cast<size_t>(i)];
    }
    const T& operator[](int32_t i) const {
        if (static_cast<uint32_t>(i) >= v_.size()) raise(errSubscript);
        return v_[static_cast<size_t>(i)];
    }

    T* data() { return v_.data(); }
    const T* data() const { return v_.data(); }
    std::vector<T>& vec() { return v_; }
    const std::vector<T>& vec() const { return v_; }

  private:
    std::vector<T> v_;
};

// A two-dimensional array with a fixed number of rows (0..Rows-1) and a resizable second
// dimension, addressed (row, column) as the tables address (column kind, file index). Each row
// is stored contiguously.
template <class T, int Rows>
class VbArray2D {
  public:
    int32_t ubound() const { return rows_[0].ubound(); }
    void redim(int32_t ubound, bool keep) {
        for (auto& r : rows_) r.redim(ubound, keep);
    }
    void reserve(int32_t ubound) {
        for (auto& r : rows_) r.reserve(ubound);
    }
    T& operator()(int row, int32_t i) { return rowRef(row)[i]; }
    const T& operator()(int row, int32_t i) const { return rowRef(row)[i]; }
    VbArray<T>& row(int r) { return rowRef(r); }
    const VbArray<T>& row(int r) const { return rowRef(r); }

  private:
    VbArray<T>& rowRef(int r) {
        if (r < 0 || r >= Rows) raise(errSubscript);
        return rows_[static_cast<size_t>(r)];
    }
    const VbArray<T>& rowRef(int r) const {
        if (r < 0 || r >= Rows) raise(errSubscript);
        return rows_[static_cast<size_t>(r)];
    }
    std::array<VbArray<T>, Rows> rows_;
};

}  // namespace varnick
