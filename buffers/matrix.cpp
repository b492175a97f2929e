// Small-matrix and buffer-matrix allocators over the window layer's memory.
#include "buffers/matrix.h"

#include <cmath>
#include <cstring>

#include "buffers/store.h"

int16_t buffer_block_count(int32_t rows, int32_t cols, int32_t block_elements) {
    if (rows <= 0 || cols <= 0) return 0;
    const int32_t elements = rows * cols;
    return static_cast<int16_t>(std::ceil(static_cast<double>(elements) / block_elements));
}

namespace {

template <typename T>
T** small_matrix_alloc(int16_t rows, int16_t cols) {
    const int32_t nrows = rows < 0 ? 0 : rows;
    const int32_t ncols = cols < 0 ? 0 : cols;
    auto** m = static_cast<T**>(far_alloc(static_cast<size_t>(nrows) * sizeof(T*)));
    if (m == nullptr) return nullptr;
    for (int32_t r = 0; r < nrows; ++r) {
        m[r] = static_cast<T*>(far_alloc(static_cast<size_t>(ncols) * sizeof(T)));
        if (m[r] == nullptr) {
            for (int32_t k = 0; k < r; ++k) far_free(m[k]);
            far_free(m);
            return nullptr;
        }
    }
    return m;
}

template <typename T>
void small_matrix_free(T** m, int16_t rows) {
    if (m == nullptr) return;
    for (int32_t r = 0; r < rows; ++r) far_free(m[r]);
    far_free(m);
}

void release_blocks(BufferHandles& record) {
    for (int i = kMaxDataBlocks; i >= 0; --i) {
        if (record.h[i] != 0) {
            GlobalUnlock(record.h[i]);
            GlobalFree(record.h[i]);
            record.h[i] = 0;
        }
    }
}

// Packs `rows` rows of `cols` elements into `blocks` blocks: blocks 1..B-1 of
// `full_bytes` holding P = block_elements / cols rows each, the last block the
// rows that remain. Refuses a block count outside 1..9 or one whose full
// blocks would already hold every row, before allocating anything.
template <typename T>
T** buffer_alloc(BufferHandles& record, int16_t blocks, int32_t rows, int32_t cols, int32_t block_elements) {
    record = BufferHandles{};
    if (rows <= 0 || cols <= 0 || blocks < 1 || blocks > kMaxDataBlocks) return nullptr;
    const int32_t per_block = block_elements / cols;
    const int32_t last_rows = rows - (blocks - 1) * per_block;
    if (last_rows <= 0 || (blocks > 1 && per_block == 0)) return nullptr;

    record.h[0] = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(rows) * sizeof(T*));
    if (record.h[0] == 0) return nullptr;
    auto** m = static_cast<T**>(GlobalLock(record.h[0]));
    if (m == nullptr) {
        release_blocks(record);
        return nullptr;
    }
    const DWORD full_bytes = static_cast<DWORD>(block_elements) * sizeof(T);
    const DWORD row_bytes = static_cast<DWORD>(cols) * sizeof(T);
    for (int b = 1; b <= blocks; ++b) {
        const bool last = b == blocks;
        const int32_t nrows = last ? last_rows : per_block;
        const DWORD bytes = last ? row_bytes * static_cast<DWORD>(last_rows) : full_bytes;
        GlobalCompact(bytes + 100);
        record.h[b] = GlobalAlloc(GMEM_MOVEABLE, bytes);
        auto* base = record.h[b] != 0 ? static_cast<T*>(GlobalLock(record.h[b])) : nullptr;
        if (base == nullptr) {
            release_blocks(record);
            return nullptr;
        }
        const int32_t first = (b - 1) * per_block;
        for (int32_t r = 0; r < nrows; ++r) m[first + r] = base + static_cast<size_t>(r) * cols;
    }
    for (int32_t r = 0; r < rows; ++r) std::memset(m[r], 0, row_bytes);
    return m;
}

// A matrix of rows x cols, or of the image size when either is not positive.
template <typename T>
T** matrix_of_size_or_image(int16_t rows, int16_t cols) {
    if (rows <= 0 || cols <= 0) {
        rows = image_rows;
        cols = image_cols;
    }
    return small_matrix_alloc<T>(rows, cols);
}

}  // namespace

uint8_t** byte_matrix_alloc(int16_t rows, int16_t cols) {
    return small_matrix_alloc<uint8_t>(rows, cols);
}
uint8_t** byte_matrix_new(int16_t rows, int16_t cols) {
    return matrix_of_size_or_image<uint8_t>(rows, cols);
}
void byte_matrix_free(uint8_t** m, int16_t rows) {
    small_matrix_free(m, rows);
}

float** float_matrix_alloc(int16_t rows, int16_t cols) {
    return small_matrix_alloc<float>(rows, cols);
}
float** float_matrix_new(int16_t rows, int16_t cols) {
    return matrix_of_size_or_image<float>(rows, cols);
}
void float_matrix_free(float** m, int16_t rows) {
    small_matrix_free(m, rows);
}

int16_t** int_matrix_alloc(int16_t rows, int16_t cols) {
    return small_matrix_alloc<int16_t>(rows, cols);
}
int16_t** int_matrix_new(int16_t rows, int16_t cols) {
    return int_matrix_alloc(rows, cols);
}
void int_matrix_free(int16_t** m, int16_t rows) {
    small_matrix_free(m, rows);
}

float* float_vector_new(int16_t length) {
    if (length <= 0) length = vector_length;
    return static_cast<float*>(far_alloc(static_cast<size_t>(length) * sizeof(float)));
}
void float_vector_free(float* v) {
    if (v != nullptr) far_free(v);
}

uint8_t** byte_buffer_alloc(BufferHandles& record, int16_t blocks, int16_t rows, int16_t cols) {
    if (rows <= 0) rows = image_rows;
    if (cols <= 0) cols = image_cols;
    return buffer_alloc<uint8_t>(record, blocks, rows, cols, kByteBlockElements);
}
float** float_buffer_alloc(BufferHandles& record, int16_t blocks, int16_t rows, int16_t cols) {
    if (rows <= 0) rows = float_rows;
    if (cols <= 0) cols = float_cols;
    return buffer_alloc<float>(record, blocks, rows, cols, kFloatBlockElements);
}
int16_t** int_buffer_alloc(BufferHandles& record, int16_t blocks, int16_t rows, int16_t cols) {
    if (rows <= 0) rows = int_rows;
    if (cols <= 0) cols = int_cols;
    return buffer_alloc<int16_t>(record, blocks, rows, cols, kIntBlockElements);
}

// The three kinds free alike: data blocks from the last to the first, then
// the row-pointer array. Handles already released are skipped, so a record
// emptied by a failed allocation frees nothing.
void byte_buffer_free(BufferHandles& record, int16_t blocks) {
    (void)blocks;
    release_blocks(record);
}
void float_buffer_free(BufferHandles& record, int16_t blocks) {
    (void)blocks;
    release_blocks(record);
}
void int_buffer_free(BufferHandles& record, int16_t blocks) {
    (void)blocks;
    release_blocks(record);
}
