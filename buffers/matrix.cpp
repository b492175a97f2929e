// Small-matrix and buffer-matrix allocators over the window layer's memory.
#include "buffers/matrix.h"

#include <cstdint>
#include <cstring>

#include "buffers/store.h"

namespace {

constexpr size_t kRowAlignment = 64;

size_t row_table_bytes(int32_t rows) {
    const size_t bytes = static_cast<size_t>(rows) * sizeof(void*);
    return (bytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
}

}  // namespace

uint64_t buffer_bytes(int32_t rows, int32_t cols, size_t element) {
    if (rows <= 0 || cols <= 0) return 0;
    // The block's own start may be as little as 16-byte aligned: room to
    // move the rows to the next 64-byte boundary.
    return row_table_bytes(rows) + kRowAlignment +
           static_cast<uint64_t>(rows) * static_cast<uint64_t>(cols) * element;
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

// One block: the row table at its start, the rows after it from the next
// 64-byte boundary on. The rows are written with zeros, so that the memory
// the buffer holds is taken now and the memory the system reports
// available stays true.
template <typename T>
T** buffer_alloc(BufferRecord& record, int32_t rows, int32_t cols) {
    record = BufferRecord{};
    if (rows <= 0 || cols <= 0 || rows > kMaxBufferSide || cols > kMaxBufferSide) return nullptr;
    const uint64_t bytes = buffer_bytes(rows, cols, sizeof(T));
    if (bytes > SIZE_MAX) return nullptr;
    record.block = GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(bytes));
    if (record.block == 0) return nullptr;
    auto* base = static_cast<unsigned char*>(GlobalLock(record.block));
    if (base == nullptr) {
        GlobalFree(record.block);
        record.block = 0;
        return nullptr;
    }
    auto** m = reinterpret_cast<T**>(base);
    const auto after_table = reinterpret_cast<uintptr_t>(base + row_table_bytes(rows));
    auto* first = reinterpret_cast<T*>((after_table + kRowAlignment - 1) / kRowAlignment * kRowAlignment);
    for (int32_t r = 0; r < rows; ++r) m[r] = first + static_cast<size_t>(r) * static_cast<size_t>(cols);
    std::memset(first, 0, static_cast<size_t>(rows) * static_cast<size_t>(cols) * sizeof(T));
    return m;
}

void buffer_free(BufferRecord& record) {
    if (record.block == 0) return;
    GlobalUnlock(record.block);
    GlobalFree(record.block);
    record.block = 0;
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

uint8_t** byte_buffer_alloc(BufferRecord& record, int16_t rows, int16_t cols) {
    if (rows <= 0) rows = image_rows;
    if (cols <= 0) cols = image_cols;
    return buffer_alloc<uint8_t>(record, rows, cols);
}
float** float_buffer_alloc(BufferRecord& record, int16_t rows, int16_t cols) {
    if (rows <= 0) rows = float_rows;
    if (cols <= 0) cols = float_cols;
    return buffer_alloc<float>(record, rows, cols);
}
int16_t** int_buffer_alloc(BufferRecord& record, int16_t rows, int16_t cols) {
    if (rows <= 0) rows = int_rows;
    if (cols <= 0) cols = int_cols;
    return buffer_alloc<int16_t>(record, rows, cols);
}

// A record emptied already (by a failed allocation, or freed before)
// frees nothing.
void byte_buffer_free(BufferRecord& record) {
    buffer_free(record);
}
void float_buffer_free(BufferRecord& record) {
    buffer_free(record);
}
void int_buffer_free(BufferRecord& record) {
    buffer_free(record);
}
