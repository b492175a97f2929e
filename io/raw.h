// Raw images, float matrices, text dumps and list files.
//
// Raw image files have no header: rows x cols bytes, top row first, left
// column first, one byte per pixel. Float matrix files are the same with
// 4-byte little-endian IEEE single-precision elements, copied unchanged.
// The dimensions are never stored; the user types them.
//
// The text files break lines with the two bytes CR LF:
//   image_dump   for every region row: CR LF, then "%4d" per pixel
//                (the file starts with an empty line and has no break after
//                the last row)
//   vector_dump  for i = 0 .. vector_length - 1: CR LF " %3d %10.3f"
//   list files   "%d" CR LF for the two header numbers, every element in list
//                order and the terminator -111
//
// X and Y below are the image size of operation_limits(); the float routines
// check against the same sizes.
//
//   routine             statuses, in the order they are checked
//   raw_image_read      -1 image null; -21 rows/cols < 0 or above Y/X;
//                       -22 dr/dc < 0 or the block leaves the X x Y frame;
//                       -300 file cannot be opened; -10 no row buffer
//   float_matrix_read   as raw_image_read, but -23 for the block
//   raw_image_write     -1; -21 region invalid; -300; -10; -301 a write failed
//   float_matrix_write  as raw_image_write
//   image_dump          -1; -21; -300; -301
//   vector_dump         -2 vector null; -300; -301
//   code_list_save      -300; -301
//   point_list_save     -300; -301
//
// The writers report 0 only when every byte reached the file and it closed
// without error; -301 leaves errno telling why (a full disk, for one).
//
// A file shorter than rows x cols elements is read as far as it goes: the
// elements it does not hold, also the tail of a short row, keep their
// previous values, and the read still returns 0. `elements_read`, when
// given, receives how many elements were read, so the caller can tell.
#pragma once

#include <cstdint>

#include "ops/contract.h"
#include "ops/structure/lists.h"  // CodeNode, PointNode

int16_t raw_image_read(const char* name, uint8_t** image, int16_t dr, int16_t dc, int16_t rows, int16_t cols,
                       int32_t* elements_read = nullptr);
int16_t raw_image_write(uint8_t** image, const char* name, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t float_matrix_read(const char* name, float** matrix, int16_t dr, int16_t dc, int16_t rows,
                          int16_t cols, int32_t* elements_read = nullptr);
int16_t float_matrix_write(float** matrix, const char* name, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t image_dump(uint8_t** image, const char* name, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t vector_dump(const float* vector, const char* name);

// Both list writers walk from first along the next links up to, not
// including, end; a list that ends (null link) before reaching end stops
// there. Point elements are written as their full 32-bit value.
int16_t code_list_save(const char* name, int16_t first_header, int16_t second_header, const CodeNode* first,
                       const CodeNode* end);
int16_t point_list_save(const char* name, int16_t first_header, int16_t second_header, const PointNode* first,
                        const PointNode* end);
