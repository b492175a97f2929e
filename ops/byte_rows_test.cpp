#include "ops/byte_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "hwy/targets.h"

namespace {

// Every vector target (and the widest one, chosen by default) against the
// plain loops, at lengths around the vector widths.
TEST(ByteRows, EveryTargetGivesThePlainLoopsResult) {
    std::mt19937 rng(5);
    std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
    targets.push_back(0);  // the default choice, which may be a target the list above leaves out
    for (int64_t target : targets) {
        hwy::SetSupportedTargetsForTest(target);
        for (int n : {0, 1, 15, 16, 17, 63, 64, 65, 127, 128, 200, 255, 256, 257, 1000}) {
            std::vector<uint8_t> table(256), src(std::size_t(n) + 1), dst(std::size_t(n) + 1, 0xEE);
            for (uint8_t& v : table) v = uint8_t(rng());
            for (uint8_t& v : src) v = uint8_t(rng());
            bytes_lookup(src.data(), dst.data(), n, table.data());
            for (int j = 0; j < n; ++j)
                ASSERT_EQ(dst[std::size_t(j)], table[src[std::size_t(j)]]) << n << " " << j;
            EXPECT_EQ(dst[std::size_t(n)], 0xEE) << "written past the row";
            std::vector<uint8_t> same = src;
            bytes_lookup(same.data(), same.data(), n, table.data());
            for (int j = 0; j < n; ++j) ASSERT_EQ(same[std::size_t(j)], table[src[std::size_t(j)]]);

            // One byte above the limit at each place in turn, and none.
            std::vector<uint8_t> row(std::size_t(n), 1);
            EXPECT_EQ(bytes_first_above(row.data(), n, 1), -1);
            for (int at : {0, n / 2, n - 1}) {
                if (n == 0) break;
                std::vector<uint8_t> r = row;
                r[std::size_t(at)] = 2;
                if (at + 1 < n) r[std::size_t(n - 1)] = 200;
                EXPECT_EQ(bytes_first_above(r.data(), n, 1), at) << n;
                std::vector<uint8_t> b = row;
                b[std::size_t(at)] = 0;
                EXPECT_EQ(bytes_first_difference(row.data(), b.data(), n), at) << n;
            }
            EXPECT_EQ(bytes_first_difference(src.data(), src.data(), n), n);
        }
    }
    hwy::SetSupportedTargetsForTest(0);
}

}  // namespace
