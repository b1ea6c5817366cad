#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace medianame::postprocess {

// A stable in-place sort whose order is fixed also for a comparator that is
// not transitive: blocks of 20 are insertion-sorted, then merged pairwise
// with the symmetric merge, block size doubling. std::stable_sort may give
// another order for such a comparator, and std::sort is undefined with it.
template <typename T, typename Less>
class StableSorter {
 public:
  StableSorter(std::vector<T>& data, Less less) : data_(data), less_(less) {}

  void Sort() {
    const size_t n = data_.size();
    size_t block = 20;
    size_t a = 0, b = block;
    for (; b <= n; a = b, b += block) InsertionSort(a, b);
    InsertionSort(a, n);
    for (; block < n; block *= 2) {
      a = 0;
      b = 2 * block;
      for (; b <= n; a = b, b += 2 * block) SymMerge(a, a + block, b);
      if (a + block < n) SymMerge(a, a + block, n);
    }
  }

 private:
  bool LessAt(size_t i, size_t j) const { return less_(data_[i], data_[j]); }
  void Swap(size_t i, size_t j) { std::swap(data_[i], data_[j]); }

  void InsertionSort(size_t a, size_t b) {
    for (size_t i = a + 1; i < b; ++i) {
      for (size_t j = i; j > a && LessAt(j, j - 1); --j) Swap(j, j - 1);
    }
  }

  // Merges the sorted runs [a, m) and [m, b).
  void SymMerge(size_t a, size_t m, size_t b) {
    if (m - a == 1) {
      size_t i = m, j = b;
      while (i < j) {
        size_t h = (i + j) / 2;
        if (LessAt(h, a)) {
          i = h + 1;
        } else {
          j = h;
        }
      }
      for (size_t k = a; k + 1 < i; ++k) Swap(k, k + 1);
      return;
    }
    if (b - m == 1) {
      size_t i = a, j = m;
      while (i < j) {
        size_t h = (i + j) / 2;
        if (!LessAt(m, h)) {
          i = h + 1;
        } else {
          j = h;
        }
      }
      for (size_t k = m; k > i; --k) Swap(k, k - 1);
      return;
    }
    const size_t mid = (a + b) / 2;
    const size_t n = mid + m;
    size_t start, r;
    if (m > mid) {
      start = n - b;
      r = mid;
    } else {
      start = a;
      r = m;
    }
    const size_t p = n - 1;
    while (start < r) {
      size_t c = (start + r) / 2;
      if (!LessAt(p - c, c)) {
        start = c + 1;
      } else {
        r = c;
      }
    }
    const size_t end = n - start;
    if (start < m && m < end) Rotate(start, m, end);
    if (a < start && start < mid) SymMerge(a, start, mid);
    if (mid < end && end < b) SymMerge(mid, end, b);
  }

  // Exchanges the blocks [a, m) and [m, b).
  void Rotate(size_t a, size_t m, size_t b) {
    size_t i = m - a, j = b - m;
    while (i != j) {
      if (i > j) {
        SwapRange(m - i, m, j);
        i -= j;
      } else {
        SwapRange(m - i, m + j - i, i);
        j -= i;
      }
    }
    SwapRange(m - i, m, i);
  }

  void SwapRange(size_t a, size_t b, size_t n) {
    for (size_t i = 0; i < n; ++i) Swap(a + i, b + i);
  }

  std::vector<T>& data_;
  Less less_;
};

template <typename T, typename Less>
void StableSort(std::vector<T>& data, Less less) {
  StableSorter<T, Less>(data, less).Sort();
}

}  // namespace medianame::postprocess
