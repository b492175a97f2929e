// Row-pointer matrices and their allocators.
//
// Small matrices (windows, masks, window lists, work matrices) give every row
// a block of its own on the far heap; their contents are not initialised.
// Buffer matrices (the image buffers of the store) pack whole rows into at most
// nine global blocks of just under 64 KiB that stay locked for the life of the
// buffer, recorded in a ten-handle record: handle 0 is the row-pointer array,
// handles 1..B the data blocks in row order. Buffer contents start at zero.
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
//   byte_buffer_alloc     uint8_t   rows/cols <= 0 -> Y, X; blocks of 64512 bytes
//   float_buffer_alloc    float     rows/cols <= 0 -> float size; blocks of 63488 bytes
//   int_buffer_alloc      int16_t   rows/cols <= 0 -> integer size; blocks of 63488 bytes
//   *_buffer_free         frees data blocks B..1, then the row-pointer block
//
// A buffer allocation that fails releases every block it had taken and leaves
// the record empty; a block count outside 1..9, or one that does not hold the
// requested rows, is refused before anything is allocated.
#pragma once

#include <cstdint>

#include "platform/win.h"

constexpr int kMaxDataBlocks = 9;
constexpr int32_t kByteBlockElements = 64512;   // 0xFC00 bytes
constexpr int32_t kFloatBlockElements = 15872;  // 0xF800 bytes
constexpr int32_t kIntBlockElements = 31744;    // 0xF800 bytes

struct BufferHandles {
    HGLOBAL h[kMaxDataBlocks + 1] = {};
};

// Block count of a buffer: ceil(rows * cols / elements per block), the product
// in 32 bits. 0 for an empty size.
int16_t buffer_block_count(int32_t rows, int32_t cols, int32_t block_elements);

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

uint8_t** byte_buffer_alloc(BufferHandles& record, int16_t blocks, int16_t rows, int16_t cols);
float** float_buffer_alloc(BufferHandles& record, int16_t blocks, int16_t rows, int16_t cols);
int16_t** int_buffer_alloc(BufferHandles& record, int16_t blocks, int16_t rows, int16_t cols);
void byte_buffer_free(BufferHandles& record, int16_t blocks);
void float_buffer_free(BufferHandles& record, int16_t blocks);
void int_buffer_free(BufferHandles& record, int16_t blocks);
