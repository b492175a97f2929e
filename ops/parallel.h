// Bands of rows on all cores.
//
// An operation whose output rows depend on source pixels only (point and
// logical operations, conversions, filters into a distinct buffer, detectors,
// rotation, resampling, histograms with partial counts) cuts its region into
// bands of whole rows and runs the bands at the same time on all threads.
// Each band computes exactly what the one-thread scan computes for its rows,
// so the result is the same bits whatever the number of threads. Calls into
// the same buffer whose windows must see the pixels already replaced (the
// recursive filters) stay on one thread.
//
// The pool is our own: std::jthread workers that sleep between jobs and
// claim bands from a shared counter; the calling thread works on bands too.
// There are a few bands per thread, so that a thread the machine gives to
// someone else for a while leaves its share to the others. The pool is made
// on first use and remade when the count changes. A job posted while
// another runs (another thread, or a band that calls an operation itself)
// is run on the calling thread, band after band, so jobs never wait for
// each other and never deadlock.
//
// Work storage is taken by the caller before the bands start, one set per
// slot: each thread that takes part in a job runs its bands in a slot of
// its own, 0 .. band_slots(bands) - 1, one band after another. The memory
// hooks of ops/work_memory.h are only ever called from the thread that
// called the operation.
//
//   set_thread_count(n)        n < 1: the machine's count; 1: everything on the calling thread
//   thread_count()             the count in force (at least 1)
//   machine_thread_count()     what the machine offers (at least 1)
//   set_band_work_minimum(ns)  the least estimated work, in nanoseconds, that a band is worth;
//                              jobs smaller than two bands' worth run on one thread. Tests
//                              set 0 so that every image, however small, is cut.
//   band_count(rows, ns)       the bands a job of `rows` rows and `ns` nanoseconds of work is
//                              cut into: 1 .. min(kBandsPerThread * thread_count(), rows)
//   band_slots(bands)          the slots the bands may run in: min(bands, thread_count())
//   window_band_count(rows, h, ns)
//                              band_count for a moving window h rows high (fewer, taller bands)
//   band_first(r0, r1, k, n)   first row of band k of n over rows r0..r1-1; band k ends where
//                              band k + 1 begins, and no two bands differ by more than a row
//   run_bands(n, r0, r1, body) body(slot, first, end) for the n bands over r0..r1-1; returns
//                              when every band is done
//   parallel_rows(r0, r1, ns, body)
//                              band_count and run_bands in one, for `ns` nanoseconds of work
//                              over the rows: body(first, end)
//   work_ns(pixels, ps)        the estimate of `pixels` pixels at `ps` picoseconds each
//   rows_apart(a, b, r0, r1, c0, c1)
//                              true when no row r0..r1-1 of b shares an element of columns
//                              c0..c1-1 with any such row of a: a routine that reads a and
//                              writes b may then cut its rows into bands, as no row it
//                              writes is one another band reads
//   rows_apart_but_in_place(a, b, r0, r1, c0, c1)
//                              the same, where row r of b may also be row r of a
//   blocks_apart(a, ar0, ar1, ac0, ac1, b, br0, br1, bc0, bc1)
//                              true when the two blocks, each of its own size, share no element
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

void set_thread_count(int n);
int thread_count();
int machine_thread_count();

// About the time it takes to wake the workers and collect them again, a few
// times over, so that a cut job is never slower than the uncut one.
constexpr int64_t kDefaultBandWorkNs = 40000;
void set_band_work_minimum(int64_t ns);
int64_t band_work_minimum();

constexpr int kBandsPerThread = 4;
int band_count(int rows, int64_t work_ns);
int band_slots(int bands);

inline int band_first(int r0, int r1, int k, int n) {
    return r0 + int(int64_t(r1 - r0) * k / n);
}

using BandFunction = void (*)(void* context, int slot, int first, int end);
void run_bands_erased(int bands, int r0, int r1, BandFunction f, void* context);

template <class F>
void run_bands(int bands, int r0, int r1, F&& body) {
    using Body = std::remove_reference_t<F>;
    if (bands <= 1) {
        body(0, r0, r1);
        return;
    }
    run_bands_erased(
        bands, r0, r1,
        [](void* c, int slot, int first, int end) { (*static_cast<Body*>(c))(slot, first, end); },
        const_cast<void*>(static_cast<const void*>(&body)));
}

// band_count for output rows of a moving window h rows high: every band
// restarts its window h - 1 rows above its first row, so bands beyond one
// per thread are made only while they stay 8 h rows high or more.
inline int window_band_count(int rows, int h, int64_t work_ns) {
    const int bands = band_count(rows, work_ns);
    const int tall = h > 0 ? rows / (8 * h) : rows;
    return bands < band_slots(bands)
               ? bands
               : (tall > band_slots(bands) ? (tall < bands ? tall : bands) : band_slots(bands));
}

template <class F>
void parallel_rows(int r0, int r1, int64_t ns, F&& body) {
    const int bands = band_count(r1 - r0, ns);
    run_bands(bands, r0, r1, [&body](int, int first, int end) { body(first, end); });
}

constexpr int64_t work_ns(int64_t pixels, int64_t ps) {
    return pixels * ps / 1000;
}

// Bytes a_first .. a_first + a_length - 1 of rows a[0 .. a_rows-1] and
// b_first .. b_first + b_length - 1 of rows b[0 .. b_rows-1]: true when none
// of the one meets any of the other (with same_row_allowed, a[r] may be b[r]
// at the same bytes where both have a row r).
bool row_spans_apart(const void* const* a, int a_rows, std::size_t a_first, std::size_t a_length,
                     const void* const* b, int b_rows, std::size_t b_first, std::size_t b_length,
                     bool same_row_allowed);

template <typename A, typename B>
bool rows_apart(A* const* a, B* const* b, int r0, int r1, int c0, int c1) {
    static_assert(sizeof(A) == sizeof(B));
    if (r1 <= r0) return true;
    const std::size_t first = std::size_t(c0) * sizeof(A), length = std::size_t(c1 - c0) * sizeof(A);
    return row_spans_apart(reinterpret_cast<const void* const*>(a + r0), r1 - r0, first, length,
                           reinterpret_cast<const void* const*>(b + r0), r1 - r0, first, length, false);
}

// As rows_apart, but row r of a may be row r of b: the bands of a routine
// that reads only the pixel it writes (a point operation) stay apart then.
template <typename A, typename B>
bool rows_apart_but_in_place(A* const* a, B* const* b, int r0, int r1, int c0, int c1) {
    static_assert(sizeof(A) == sizeof(B));
    if (r1 <= r0) return true;
    const std::size_t first = std::size_t(c0) * sizeof(A), length = std::size_t(c1 - c0) * sizeof(A);
    return row_spans_apart(reinterpret_cast<const void* const*>(a + r0), r1 - r0, first, length,
                           reinterpret_cast<const void* const*>(b + r0), r1 - r0, first, length, true);
}

// Whether the block of rows ar0..ar1-1, columns ac0..ac1-1 of a and that of
// rows br0..br1-1, columns bc0..bc1-1 of b share no element (a resampling
// that reads the one and writes the other).
template <typename A, typename B>
bool blocks_apart(A* const* a, int ar0, int ar1, int ac0, int ac1, B* const* b, int br0, int br1, int bc0,
                  int bc1) {
    if (ar1 <= ar0 || br1 <= br0 || ac1 <= ac0 || bc1 <= bc0) return true;
    return row_spans_apart(reinterpret_cast<const void* const*>(a + ar0), ar1 - ar0,
                           std::size_t(ac0) * sizeof(A), std::size_t(ac1 - ac0) * sizeof(A),
                           reinterpret_cast<const void* const*>(b + br0), br1 - br0,
                           std::size_t(bc0) * sizeof(B), std::size_t(bc1 - bc0) * sizeof(B), false);
}

// rows_apart for the block of rows r0..r1-1, columns c0..c1-1 of a that
// lands at rows dr.., columns dc.. of b (a copy with an offset).
template <typename A, typename B>
bool block_apart(A* const* a, B* const* b, int dr, int dc, int r0, int c0, int r1, int c1) {
    static_assert(sizeof(A) == sizeof(B));
    return blocks_apart(a, r0, r1, c0, c1, b, dr, dr + (r1 - r0), dc, dc + (c1 - c0));
}
