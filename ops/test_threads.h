// Test helper: the thread counts the threaded forms are checked with, and a
// scope that runs operations on n threads with every region cut into bands
// however small it is (the pool's own rule would keep test images whole).
//
//   for (int n : test_thread_counts()) {
//       ThreadsForTest threads(n);
//       ... the operation, compared with its one-thread result or its reference
//   }
//
// Header-only; for tests, never for the program.
#pragma once

#include <vector>

#include "ops/parallel.h"

// One thread, counts that cut regions unevenly, and the machine's count.
inline std::vector<int> test_thread_counts() {
    return {1, 2, 3, 7, machine_thread_count()};
}

class ThreadsForTest {
  public:
    explicit ThreadsForTest(int n) {
        set_thread_count(n);
        set_band_work_minimum(0);
    }
    ~ThreadsForTest() {
        set_thread_count(0);
        set_band_work_minimum(kDefaultBandWorkNs);
    }
    ThreadsForTest(const ThreadsForTest&) = delete;
    ThreadsForTest& operator=(const ThreadsForTest&) = delete;
};
