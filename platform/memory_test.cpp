/*
 * Checks the handle blocks, the counters and the failure hook of the memory layer through its
 * public calls. Hook and counters are shared by the whole process, so the fixture turns the hook
 * off before and after each test and clears the counters before it. That reset keeps the live
 * count, so the exact live values expected here hold only while nothing allocated earlier is still
 * held.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win.h"

class MemoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform_fail_allocation(0);
        platform_reset_memory_stats();
    }
    // Runs even after a failed ASSERT, so an armed hook does not reach the next test.
    void TearDown() override { platform_fail_allocation(0); }
};

TEST_F(MemoryTest, BlocksKeepTheirAddressAndContent) {
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 65536);
    ASSERT_NE(g, 0u);
    auto* p = static_cast<unsigned char*>(GlobalLock(g));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 65536; ++i) EXPECT_EQ(p[i], 0) << i;
    p[65535] = 7;
    GlobalUnlock(g);
    EXPECT_EQ(GlobalLock(g), p);
    EXPECT_EQ(p[65535], 7);
    GlobalUnlock(g);
    EXPECT_EQ(GlobalFree(g), 0u);
    EXPECT_EQ(GlobalLock(g), nullptr);  // a freed handle locks nothing

    HLOCAL l = LocalAlloc(LMEM_FIXED, 0);  // zero bytes still give a usable block
    ASSERT_NE(l, 0u);
    // The request is raised to one byte, since malloc(0) may return null and would then look like
    // a failure.
    EXPECT_NE(LocalLock(l), nullptr);
    LocalUnlock(l);
    EXPECT_EQ(LocalFree(l), 0u);
    EXPECT_GT(GlobalCompact(0), 0u);
}

TEST_F(MemoryTest, CountersCoverAllThreeHeaps) {
    HGLOBAL g = GlobalAlloc(GMEM_FIXED, 10);
    HLOCAL l = LocalAlloc(LMEM_FIXED, 10);
    void* f = far_alloc(10);
    MemoryStats s = platform_memory_stats();
    EXPECT_EQ(s.allocations, 3);
    EXPECT_EQ(s.live, 3);
    GlobalFree(g);
    LocalFree(l);
    far_free(f);
    // Null is skipped before the counting, so frees stays at 3 below.
    far_free(nullptr);
    s = platform_memory_stats();
    EXPECT_EQ(s.frees, 3);
    EXPECT_EQ(s.live, 0);
    EXPECT_EQ(s.failed, 0);
    EXPECT_EQ(s.stale_frees, 0);
    // A handle freed a second time frees nothing and is counted.
    EXPECT_EQ(GlobalFree(g), g);
    EXPECT_EQ(LocalFree(l), l);
    // Handle 0 is returned without being counted, so only the two repeated frees above make up
    // stale_frees.
    EXPECT_EQ(GlobalFree(0), 0u);
    s = platform_memory_stats();
    EXPECT_EQ(s.frees, 3);
    EXPECT_EQ(s.stale_frees, 2);
}

TEST_F(MemoryTest, FailureHookHitsTheNthAllocation) {
    struct Case {
        long n;
        bool after;
        std::vector<bool> ok;  // outcome of five allocations in a row
    };
    // With n = 3 the countdown runs 2, 1, 0 and the third call fails. At 0 it is off, so the
    // fourth succeeds unless `after` keeps the hook failing. With n = 0 `after` has no effect.
    const Case cases[] = {
        {1, false, {false, true, true, true, true}},
        {3, false, {true, true, false, true, true}},
        {3, true, {true, true, false, false, false}},
        {0, true, {true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        platform_reset_memory_stats();
        platform_fail_allocation(c.n, c.after);
        std::vector<bool> got;
        void* far = far_alloc(4);
        got.push_back(far != nullptr);
        HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 4);
        got.push_back(g != 0);
        HLOCAL l = LocalAlloc(LMEM_FIXED, 4);
        got.push_back(l != 0);
        void* far2 = far_alloc(4);
        got.push_back(far2 != nullptr);
        HGLOBAL g2 = GlobalAlloc(GMEM_FIXED, 4);
        got.push_back(g2 != 0);
        EXPECT_EQ(got, c.ok) << "n=" << c.n << " after=" << c.after;
        long failed = 0;
        for (bool b : c.ok) failed += b ? 0 : 1;
        EXPECT_EQ(platform_memory_stats().failed, failed);
        far_free(far);
        far_free(far2);
        if (g) GlobalFree(g);
        if (g2) GlobalFree(g2);
        if (l) LocalFree(l);
        EXPECT_EQ(platform_memory_stats().live, 0);
        platform_fail_allocation(0);
    }
}
