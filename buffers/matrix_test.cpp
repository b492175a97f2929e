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
        before_ = platform_memory_stats();
    }
    void TearDown() override {
        platform_fail_allocation(0);
        store_reset();
    }
    long live_delta() const { return platform_memory_stats().live - before_.live; }
    MemoryStats before_{};
};

int handles_used(const BufferHandles& record) {
    int n = 0;
    for (HGLOBAL h : record.h) n += h != 0;
    return n;
}

enum class Kind { Byte, Float, Int };

struct LayoutCase {
    const char* name;
    Kind kind;
    int16_t rows, cols;
    int16_t blocks;          // expected B
    int32_t rows_per_block;  // expected P
};

class BufferLayout : public MatrixTest, public ::testing::WithParamInterface<LayoutCase> {};

// Rows are packed P to a block; each block starts a new row, every other row
// follows its predecessor directly, and the last block holds what remains.
template <typename T>
void check_layout(T** m, const BufferHandles& record, const LayoutCase& c) {
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(handles_used(record), c.blocks + 1);
    EXPECT_EQ(static_cast<void*>(m), GlobalLock(record.h[0]));
    for (int b = 1; b <= c.blocks; ++b) {
        const int first = (b - 1) * c.rows_per_block;
        EXPECT_EQ(static_cast<void*>(m[first]), GlobalLock(record.h[b])) << "block " << b;
        const int end = b == c.blocks ? c.rows : first + c.rows_per_block;
        for (int r = first + 1; r < end; ++r) ASSERT_EQ(m[r], m[r - 1] + c.cols) << "row " << r;
    }
    for (int r = 0; r < c.rows; ++r)
        for (int col = 0; col < c.cols; ++col) ASSERT_EQ(m[r][col], T{0});
}

TEST_P(BufferLayout, BlocksRowsAndZeroFill) {
    const LayoutCase& c = GetParam();
    BufferHandles record;
    const int32_t elements = c.kind == Kind::Byte    ? kByteBlockElements
                             : c.kind == Kind::Float ? kFloatBlockElements
                                                     : kIntBlockElements;
    ASSERT_EQ(buffer_block_count(c.rows, c.cols, elements), c.blocks);
    switch (c.kind) {
        case Kind::Byte:
            check_layout(byte_buffer_alloc(record, c.blocks, c.rows, c.cols), record, c);
            byte_buffer_free(record, c.blocks);
            break;
        case Kind::Float:
            check_layout(float_buffer_alloc(record, c.blocks, c.rows, c.cols), record, c);
            float_buffer_free(record, c.blocks);
            break;
        case Kind::Int:
            check_layout(int_buffer_alloc(record, c.blocks, c.rows, c.cols), record, c);
            int_buffer_free(record, c.blocks);
            break;
    }
    EXPECT_EQ(live_delta(), 0);
    EXPECT_EQ(platform_memory_stats().frees, c.blocks + 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, BufferLayout,
                         ::testing::Values(LayoutCase{"grey256", Kind::Byte, 256, 256, 2, 252},
                                           LayoutCase{"grey252ExactBlock", Kind::Byte, 252, 256, 1, 252},
                                           LayoutCase{"grey480x640", Kind::Byte, 480, 640, 5, 100},
                                           LayoutCase{"float256", Kind::Float, 256, 256, 5, 62},
                                           LayoutCase{"int256", Kind::Int, 256, 256, 3, 124},
                                           LayoutCase{"oneByOne", Kind::Byte, 1, 1, 1, 64512}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MatrixTest, BufferDefaultsToStoreSizes) {
    image_rows = 10;
    image_cols = 20;
    BufferHandles record;
    uint8_t** m = byte_buffer_alloc(record, 1, 0, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m[9], m[0] + 9 * 20);
    byte_buffer_free(record, 1);
}

// More than nine data blocks do not fit the ten-handle record; a block count
// that cannot hold the rows would leave row pointers unset. Both are refused
// before any memory is taken.
TEST_F(MatrixTest, RefusesBlockCountsThatDoNotFitBeforeAllocating) {
    EXPECT_EQ(buffer_block_count(1024, 1024, kByteBlockElements), 17);
    struct Case {
        int16_t blocks, rows, cols;
    } cases[] = {{17, 1024, 1024}, {10, 762, 762}, {0, 10, 10}, {5, 10, 10}};
    for (const Case& c : cases) {
        BufferHandles record;
        EXPECT_EQ(byte_buffer_alloc(record, c.blocks, c.rows, c.cols), nullptr) << c.blocks;
        EXPECT_EQ(handles_used(record), 0);
    }
    EXPECT_EQ(platform_memory_stats().allocations, 0);
}

TEST_F(MatrixTest, FailedBufferAllocationReleasesItsBlocks) {
    for (long fail_at = 1; fail_at <= 6; ++fail_at) {
        platform_reset_memory_stats();
        platform_fail_allocation(fail_at);
        BufferHandles record;
        EXPECT_EQ(float_buffer_alloc(record, 5, 256, 256), nullptr) << fail_at;
        EXPECT_EQ(handles_used(record), 0);
        EXPECT_EQ(live_delta(), 0) << fail_at;
        platform_fail_allocation(0);
    }
}

TEST_F(MatrixTest, ByteMatrixNewWithRowsZeroTakesImageSize) {
    image_rows = 8;
    image_cols = 5;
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
