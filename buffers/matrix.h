// Row-pointer matrices and their allocators.
//
// Small matrices (windows, masks, window lists, work matrices) give every row
// a block of its own on the far heap; their contents are not initialised.
// Buffer matrices (the image buffers of the store) are one global block each,
// locked for the life of the buffer: the row-pointer table first, then the
// rows one after another, the first row aligned to 64 bytes, all zero.
//
//   routine               element   returns            on failure
//   byte_matrix_alloc     uint8_t   rows x cols         null, rows freed
//   byte_matrix_new       uint8_t   rows/cols <= 0 -> Y x X
//   float_matrix_alloc    float     rows x cols
//   float_matrix_new      float     rows/cols <= 0 -> Y x X
//   int_matrix_alloc      int16_t   rows x cols
//   int_matrix_new        int16_t   as int_matrix_alloc (no replacement)
//   float_vector_new      float     length <= 0 -> vector_length
//   *_matrix_free         frees rows 0..rows-1, then the array
//   byte_buffer_alloc     uint8_t   rows/cols <= 0 -> Y, X
//   float_buffer_alloc    float     rows/cols <= 0 -> float size
//   int_buffer_alloc      int16_t   rows/cols <= 0 -> integer size
//   *_buffer_free         frees the block and empties the record
//
// A buffer of any size up to 32767 x 32767 is one allocation; one the memory
// cannot give returns null and leaves the record empty.
#pragma once

#include <cstdint>

#include "platform/win.h"

// The largest number of rows or columns of a buffer: coordinates are 16-bit.
constexpr int32_t kMaxBufferSide = 32767;

// The block of one buffer matrix; 0 while there is none.
struct BufferRecord {
    HGLOBAL block = 0;
};

// The bytes one buffer of rows x cols elements of `element` bytes takes:
// its row-pointer table and its rows (0 for an empty size).
uint64_t buffer_bytes(int32_t rows, int32_t cols, size_t element);

uint8_t** byte_matrix_alloc(int16_t rows, int16_t cols);
uint8_t** byte_matrix_new(int16_t rows, int16_t cols);
void byte_matrix_free(uint8_t** m, int16_t rows);
float** float_matrix_alloc(int16_t rows, int16_t cols);
float** float_matrix_new(int16_t rows, int16_t cols);
void float_matrix_free(float** m, int16_t rows);
int16_t** int_matrix_alloc(int16_t rows, int16_t cols);
int16_t** int_matrix_new(int16_t rows, int16_t cols);
void int_matrix_free(int16_t** m, int16_t rows);
float* float_vector_new(int16_t length);
void float_vector_free(float* v);

uint8_t** byte_buffer_alloc(BufferRecord& record, int16_t rows, int16_t cols);
float** float_buffer_alloc(BufferRecord& record, int16_t rows, int16_t cols);
int16_t** int_buffer_alloc(BufferRecord& record, int16_t rows, int16_t cols);
void byte_buffer_free(BufferRecord& record);
void float_buffer_free(BufferRecord& record);
void int_buffer_free(BufferRecord& record);
