// The history's byte runs: copied aside, compared and exchanged exactly at
// any length and any alignment of either side.
#include "shell/history_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr size_t kGuard = 80;  // bytes around each run that must stay as they were

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = static_cast<uint8_t>(gen());
    return v;
}

// Lengths about the vector, line and page sizes, at offsets that put either
// side off its alignment; a copy told of more room than it writes (the rows
// that follow) writes only its own bytes.
TEST(HistoryBytes, RunsOfAnyLengthAndAlignment) {
    for (size_t n : {0, 1, 31, 63, 64, 65, 127, 129, 1000, 4096 * 5 + 17, 70000})
        for (size_t from_at : {0, 1, 17, 63})
            for (size_t to_at : {0, 5, 32}) {
                SCOPED_TRACE(testing::Message() << n << " bytes from +" << from_at << " to +" << to_at);
                const size_t size = n + 2 * kGuard;
                std::vector<uint8_t> from = random_bytes(size, uint32_t(n + from_at));
                std::vector<uint8_t> to = random_bytes(size, uint32_t(n + to_at + 99));
                const std::vector<uint8_t> to_before = to;
                uint8_t* a = from.data() + from_at;
                uint8_t* b = to.data() + to_at;
                bytes_copy_aside(b, a, n, n + kGuard);
                bytes_copied();
                ASSERT_EQ(std::memcmp(a, b, n), 0);
                ASSERT_EQ(std::memcmp(to.data(), to_before.data(), to_at), 0) << "before the run";
                ASSERT_EQ(std::memcmp(b + n, to_before.data() + to_at + n, size - to_at - n), 0)
                    << "after it";

                EXPECT_TRUE(bytes_equal(a, b, n));
                for (size_t at : {size_t{0}, n / 2, n - 1}) {
                    if (n == 0) break;
                    b[at] ^= 0x10;
                    EXPECT_FALSE(bytes_equal(a, b, n)) << "difference at " << at;
                    b[at] ^= 0x10;
                }

                const std::vector<uint8_t> c = random_bytes(n + 1, uint32_t(n + 7));
                std::memcpy(b, c.data(), n);
                const std::vector<uint8_t> a_was(a, a + n + 1);
                bytes_swap(a, b, n);
                EXPECT_EQ(std::memcmp(a, c.data(), n), 0);
                EXPECT_EQ(std::memcmp(b, a_was.data(), n), 0);
                EXPECT_EQ(std::memcmp(b + n, to_before.data() + to_at + n, size - to_at - n), 0);
            }
}

}  // namespace
