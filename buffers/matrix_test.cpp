/*
 * Checks the matrix and buffer allocators by looking at both the memory they return and the
 * platform layer's allocation counters. A shared fixture resets the store, whose sizes serve as
 * defaults for the allocators, and takes a snapshot of the counters, so a test can show that what
 * it took was given back. The buffer layout check runs once for each listed element type and size;
 * the other tests cover default sizes, refused requests and failures part way through a matrix.
 */
#include "buffers/matrix.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "buffers/store.h"

namespace {

class MatrixTest : public ::testing::Test {
  protected:
    void SetUp() override {
        store_reset();
        platform_fail_allocation(0);
        platform_reset_memory_stats();
        // The snapshot comes last, after the reset has freed what an earlier test left, so
        // live_delta counts only the test's own blocks.
        before_ = platform_memory_stats();
    }
    void TearDown() override {
        platform_fail_allocation(0);
        store_reset();
    }
    long live_delta() const { return platform_memory_stats().live - before_.live; }
    MemoryStats before_{};
};

enum class Kind { Byte, Float, Int };

struct LayoutCase {
    const char* name;
    Kind kind;
    int16_t rows, cols;
};

class BufferLayout : public MatrixTest, public ::testing::WithParamInterface<LayoutCase> {};

// One block holds the row table and the rows: rows follow one another from
// a 64-byte boundary, every element is zero and the last one is there.
template <typename T>
void check_layout(T** m, const BufferRecord& record, const LayoutCase& c) {
    ASSERT_NE(m, nullptr);
    ASSERT_NE(record.block, 0u);
    // The block is already locked, so locking it again gives the same address and only raises the
    // lock count; the unlock below balances it.
    EXPECT_EQ(static_cast<void*>(m), GlobalLock(record.block));
    GlobalUnlock(record.block);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m[0]) % 64, 0u);
    EXPECT_GE(reinterpret_cast<const char*>(m[0]), reinterpret_cast<const char*>(m + c.rows));
    for (int r = 1; r < c.rows; ++r) ASSERT_EQ(m[r], m[r - 1] + c.cols) << "row " << r;
    // Large buffers are sampled: 761 rows give a step of 108 and so the eight rows 0, 108, up to
    // 756. With eight rows or fewer the step is 1.
    for (int r = 0; r<c.rows; r += c.rows> 8 ? c.rows / 7 : 1)
        for (int col = 0; col < c.cols; ++col) ASSERT_EQ(m[r][col], T{0});
    m[c.rows - 1][c.cols - 1] = T{1};
    // The end of the last row, measured from the table, must lie within the size buffer_bytes
    // announced, alignment gap included.
    EXPECT_LE(static_cast<uint64_t>(reinterpret_cast<const char*>(m[c.rows - 1] + c.cols) -
                                    reinterpret_cast<const char*>(m)),
              buffer_bytes(c.rows, c.cols, sizeof(T)));
}

TEST_P(BufferLayout, OneBlockOfRowsAndZeroFill) {
    const LayoutCase& c = GetParam();
    BufferRecord record;
    switch (c.kind) {
        case Kind::Byte:
            check_layout(byte_buffer_alloc(record, c.rows, c.cols), record, c);
            byte_buffer_free(record);
            break;
        case Kind::Float:
            check_layout(float_buffer_alloc(record, c.rows, c.cols), record, c);
            float_buffer_free(record);
            break;
        case Kind::Int:
            check_layout(int_buffer_alloc(record, c.rows, c.cols), record, c);
            int_buffer_free(record);
            break;
    }
    EXPECT_EQ(record.block, 0u);
    EXPECT_EQ(live_delta(), 0);
    EXPECT_EQ(platform_memory_stats().allocations, 1);
    EXPECT_EQ(platform_memory_stats().frees, 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, BufferLayout,
                         ::testing::Values(LayoutCase{"oneByOne", Kind::Byte, 1, 1},
                                           LayoutCase{"grey761x762", Kind::Byte, 761, 762},
                                           LayoutCase{"float3x5", Kind::Float, 3, 5},
                                           LayoutCase{"int1024x33", Kind::Int, 1024, 33}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MatrixTest, BufferDefaultsToStoreSizes) {
    image_rows = 10;
    image_cols = 20;
    BufferRecord record;
    uint8_t** m = byte_buffer_alloc(record, 0, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m[9], m[0] + 9 * 20);
    byte_buffer_free(record);
}

// A side of 0 (or below) takes the default, which may be 0 itself, and a
// side beyond 16 bits never reaches the memory; a block the memory cannot
// give, by the failure hook or because it is larger than the memory
// available, leaves the record empty and nothing held.
TEST_F(MatrixTest, RefusedBuffersTakeNothing) {
    BufferRecord record;
    float_rows = float_cols = 0;
    EXPECT_EQ(float_buffer_alloc(record, 0, 0), nullptr);
    // An empty size is refused before the platform is asked, so neither the successes nor the
    // failures move.
    EXPECT_EQ(platform_memory_stats().allocations + platform_memory_stats().failed, 0);

    platform_fail_allocation(1);
    EXPECT_EQ(byte_buffer_alloc(record, 256, 256), nullptr);
    platform_set_memory_available(uint64_t{100} << 20);
    // At four bytes an element this needs about 4 GB against the 100 MB set above, so it is the
    // second of the two failures counted below.
    EXPECT_EQ(float_buffer_alloc(record, 32767, 32767), nullptr);
    platform_set_memory_available(0);
    EXPECT_EQ(record.block, 0u);
    EXPECT_EQ(live_delta(), 0);
    EXPECT_EQ(platform_memory_stats().failed, 2);
    byte_buffer_free(record);  // an empty record frees nothing
    EXPECT_EQ(platform_memory_stats().stale_frees, 0);
}

TEST_F(MatrixTest, BufferBytesHoldTheTableAndTheRows) {
    EXPECT_EQ(buffer_bytes(0, 10, 1), 0u);
    EXPECT_GE(buffer_bytes(32767, 32767, 4), uint64_t{32767} * 32767 * 4 + 32767 * sizeof(void*));
    // Rounding the table up adds at most 63 bytes and the room for alignment 64, so 128 bounds the
    // extra. With 8-byte pointers the table grows from 262136 to 262144 bytes, which makes 72
    // extra in all.
    EXPECT_LE(buffer_bytes(32767, 32767, 4), uint64_t{32767} * 32767 * 4 + 32767 * sizeof(void*) + 128);
}

TEST_F(MatrixTest, ByteMatrixNewWithRowsZeroTakesImageSize) {
    image_rows = 8;
    image_cols = 5;
    // One side that is not positive replaces both, so the 15 is dropped and the matrix is 8 x 5:
    // one array and eight rows.
    uint8_t** m = byte_matrix_new(0, 15);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(platform_memory_stats().allocations, 1 + 8);
    m[7][4] = 1;  // the last element of an 8 x 5 matrix is there
    byte_matrix_free(m, 8);
    EXPECT_EQ(live_delta(), 0);
}

TEST_F(MatrixTest, IntMatrixNewWithRowsZeroAllocatesOnlyTheArray) {
    int16_t** m = int_matrix_new(0, 15);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(platform_memory_stats().allocations, 1);
    int_matrix_free(m, 0);
    EXPECT_EQ(live_delta(), 0);
}

TEST_F(MatrixTest, SmallMatrixFailingAtRowKFreesTheRowsBefore) {
    for (long k = 0; k < 4; ++k) {
        platform_reset_memory_stats();
        // The hook counts allocations from 1. For k = 2 the fourth one fails, after the array and
        // rows 0 and 1, so three blocks were taken and three must be freed.
        platform_fail_allocation(k + 2);  // the array and rows 0..k-1 succeed
        EXPECT_EQ(float_matrix_alloc(4, 3), nullptr);
        const MemoryStats s = platform_memory_stats();
        EXPECT_EQ(s.allocations, k + 1);
        EXPECT_EQ(s.frees, k + 1);
        EXPECT_EQ(live_delta(), 0);
        platform_fail_allocation(0);
    }
}

TEST_F(MatrixTest, VectorLengthZeroTakesConfiguredLength) {
    vector_length = 300;
    float* v = float_vector_new(0);
    ASSERT_NE(v, nullptr);
    v[299] = 1.0f;
    float_vector_free(v);
    EXPECT_EQ(live_delta(), 0);
}

}  // namespace
