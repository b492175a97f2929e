#include "ops/parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

class Parallel : public ::testing::Test {
  protected:
    void TearDown() override {
        set_thread_count(0);
        set_band_work_minimum(kDefaultBandWorkNs);
    }
};

// Every band runs once, the bands tile the rows in order, whatever the
// thread count and however unevenly the rows divide; each runs in a slot
// below band_slots, and no two threads share a slot.
TEST_F(Parallel, BandsTileTheRowsOnceEachInSlotsOfTheirOwn) {
    struct Case {
        int r0, r1, bands;
    };
    const Case cases[] = {{0, 1, 1},     {5, 6, 3},   {0, 7, 7},  {3, 100, 7},
                          {0, 1000, 13}, {10, 11, 2}, {0, 64, 64}};
    for (int threads : {1, 2, 3, 7, machine_thread_count()}) {
        set_thread_count(threads);
        for (const Case& c : cases) {
            std::vector<std::atomic<int>> hits(std::size_t(c.r1));
            std::mutex m;
            std::vector<std::pair<int, int>> spans;
            std::vector<std::thread::id> owner(std::size_t(band_slots(c.bands)));
            bool slots_kept = true;
            run_bands(c.bands, c.r0, c.r1, [&](int slot, int first, int end) {
                std::lock_guard<std::mutex> lock(m);
                spans.emplace_back(first, end);
                if (slot < 0 || slot >= int(owner.size())) {
                    slots_kept = false;
                } else {
                    if (owner[std::size_t(slot)] == std::thread::id())
                        owner[std::size_t(slot)] = std::this_thread::get_id();
                    slots_kept = slots_kept && owner[std::size_t(slot)] == std::this_thread::get_id();
                }
                for (int r = first; r < end; ++r) hits[std::size_t(r)].fetch_add(1);
            });
            EXPECT_TRUE(slots_kept) << threads << " threads, " << c.bands << " bands";
            for (int r = 0; r < c.r1; ++r)
                EXPECT_EQ(hits[std::size_t(r)].load(), r >= c.r0 ? 1 : 0) << threads << " threads, row " << r;
            std::sort(spans.begin(), spans.end());
            ASSERT_EQ(int(spans.size()), c.bands);
            EXPECT_EQ(spans.front().first, c.r0);
            EXPECT_EQ(spans.back().second, c.r1);
            for (int k = 0; k + 1 < c.bands; ++k)
                EXPECT_EQ(spans[std::size_t(k)].second, spans[std::size_t(k + 1)].first);
        }
    }
}

TEST_F(Parallel, BandCountFollowsThreadsRowsAndWork) {
    set_thread_count(4);
    set_band_work_minimum(1000);
    EXPECT_EQ(band_count(100, 1999), 1);                       // less than two bands' worth
    EXPECT_EQ(band_count(100, 3000), 12);                      // a quarter of the least work each
    EXPECT_EQ(band_count(100, 1000000), 4 * kBandsPerThread);  // a few bands per thread
    EXPECT_EQ(band_count(2, 1000000), 2);                      // no more than rows
    EXPECT_EQ(band_count(1, 1000000), 1);
    EXPECT_EQ(band_slots(band_count(100, 1000000)), 4);
    EXPECT_EQ(band_slots(3), 3);
    EXPECT_EQ(window_band_count(1000, 3, 1000000), 4 * kBandsPerThread);  // bands of 62 rows
    EXPECT_EQ(window_band_count(1000, 15, 1000000), 8);                   // 8 * 15 rows high at the least
    EXPECT_EQ(window_band_count(100, 15, 1000000), 4);                    // but one per thread
    set_band_work_minimum(0);
    EXPECT_EQ(band_count(3, 0), 3);
    set_thread_count(1);
    EXPECT_EQ(band_count(100, 1000000), 1);
    set_thread_count(0);
    EXPECT_EQ(thread_count(), machine_thread_count());
}

TEST_F(Parallel, OneThreadRunsEverythingOnTheCaller) {
    set_thread_count(1);
    const std::thread::id me = std::this_thread::get_id();
    std::atomic<int> elsewhere{0};
    run_bands(8, 0, 80, [&](int, int, int) {
        if (std::this_thread::get_id() != me) elsewhere.fetch_add(1);
    });
    EXPECT_EQ(elsewhere.load(), 0);
}

TEST_F(Parallel, SeveralThreadsShareTheBands) {
    set_thread_count(4);
    std::mutex m;
    std::set<std::thread::id> ids;
    std::atomic<int> waiting{0};
    // Each band waits until four have started, so four threads must run them.
    run_bands(4, 0, 4, [&](int, int, int) {
        waiting.fetch_add(1);
        while (waiting.load() < 4) std::this_thread::yield();
        std::lock_guard<std::mutex> lock(m);
        ids.insert(std::this_thread::get_id());
    });
    EXPECT_EQ(ids.size(), 4u);
}

// A band that cuts work of its own, and two callers at once: both run to the
// end, the inner or later job on the thread that posted it.
TEST_F(Parallel, NestedAndConcurrentJobsComplete) {
    set_thread_count(3);
    std::atomic<int> rows{0};
    run_bands(3, 0, 30, [&](int, int first, int end) {
        run_bands(4, first, end, [&](int, int a, int b) { rows.fetch_add(b - a); });
    });
    EXPECT_EQ(rows.load(), 30);

    std::atomic<int> total{0};
    auto caller = [&] {
        for (int k = 0; k < 50; ++k) run_bands(5, 0, 100, [&](int, int a, int b) { total.fetch_add(b - a); });
    };
    std::thread other(caller);
    caller();
    other.join();
    EXPECT_EQ(total.load(), 2 * 50 * 100);
}

// Jobs one after another of changing band counts and thread counts: every
// band of every job runs once and each job ends (a worker late for one job
// must never take part in the next).
TEST_F(Parallel, ManyJobsInARowRunEveryBandOnce) {
    const int counts[] = {1, 2, 3, 7, machine_thread_count()};
    for (int it = 0; it < 3000; ++it) {
        const int threads = counts[(it / 37) % 5];
        set_thread_count(threads);
        const int rows = 1 + it % 40;
        const int bands = 1 + (it * 7) % (kBandsPerThread * threads);
        std::vector<std::atomic<int>> hit(static_cast<std::size_t>(rows));
        run_bands(bands, 0, rows, [&](int, int a, int b) {
            for (int r = a; r < b; ++r) hit[std::size_t(r)].fetch_add(1);
        });
        for (int r = 0; r < rows; ++r)
            ASSERT_EQ(hit[std::size_t(r)].load(), 1) << "job " << it << " row " << r;
    }
}

TEST_F(Parallel, ThreadCountChangesBetweenJobs) {
    set_band_work_minimum(0);
    std::atomic<int> rows{0};
    for (int threads : {2, 7, 1, 3, 0, 2}) {
        set_thread_count(threads);
        parallel_rows(0, 500, 0, [&](int a, int b) { rows.fetch_add(b - a); });
    }
    EXPECT_EQ(rows.load(), 6 * 500);
}

// Which pairs of row-pointer arrays leave every band its own rows.
TEST_F(Parallel, RowsApartTellsSharedRows) {
    std::vector<uint8_t> block(100 * 16);
    std::vector<uint8_t*> a(10), b(10), shifted(10), same(10), overlapping(10), interleaved_a(10),
        interleaved_b(10);
    for (int r = 0; r < 10; ++r) {
        a[r] = block.data() + 16 * r;                // rows 0..9 of the block
        b[r] = block.data() + 16 * (50 + r);         // rows 50..59
        shifted[r] = block.data() + 16 * (r + 1);    // a's rows one further down
        same[r] = a[r];                              // another array over a's rows
        overlapping[r] = block.data() + 16 * r + 8;  // halfway into a's rows
        interleaved_a[r] = block.data() + 32 * r;    // every other row
        interleaved_b[r] = block.data() + 32 * r + 16;
    }
    EXPECT_TRUE(rows_apart(a.data(), b.data(), 0, 10, 0, 16));
    EXPECT_TRUE(rows_apart(interleaved_a.data(), interleaved_b.data(), 0, 10, 0, 16));
    EXPECT_FALSE(rows_apart(a.data(), a.data(), 0, 10, 0, 16));
    EXPECT_FALSE(rows_apart(a.data(), same.data(), 0, 10, 0, 16));
    EXPECT_FALSE(rows_apart(a.data(), shifted.data(), 0, 10, 0, 16));
    EXPECT_FALSE(rows_apart(a.data(), overlapping.data(), 0, 10, 0, 16));
    EXPECT_TRUE(rows_apart(a.data(), overlapping.data(), 0, 10, 0, 8));  // the columns that do not meet
    EXPECT_TRUE(rows_apart(a.data(), shifted.data(), 3, 4, 0, 16));      // one row meets no other
    EXPECT_TRUE(rows_apart_but_in_place(a.data(), a.data(), 0, 10, 0, 16));
    EXPECT_TRUE(rows_apart_but_in_place(a.data(), same.data(), 0, 10, 0, 16));
    EXPECT_FALSE(rows_apart_but_in_place(a.data(), shifted.data(), 0, 10, 0, 16));
    EXPECT_FALSE(rows_apart_but_in_place(a.data(), overlapping.data(), 0, 10, 0, 16));
    // Blocks of different sizes, only the rows each has looked at (a has 10).
    EXPECT_TRUE(blocks_apart(a.data(), 0, 3, 0, 16, a.data(), 5, 10, 0, 16));
    EXPECT_FALSE(blocks_apart(a.data(), 0, 3, 0, 16, shifted.data(), 1, 4, 0, 4));
    EXPECT_TRUE(blocks_apart(a.data(), 0, 10, 0, 8, a.data(), 0, 10, 8, 16));  // two halves of each row
    EXPECT_FALSE(blocks_apart(a.data(), 0, 2, 0, 9, a.data(), 0, 2, 8, 16));
    EXPECT_TRUE(blocks_apart(a.data(), 0, 10, 0, 16, b.data(), 0, 1, 0, 1));
}

}  // namespace
