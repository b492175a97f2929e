// Printer streams for a binary image (pixels 0 and 1): a 0 pixel prints a
// dot, a 1 pixel leaves the paper white. Both routines write the whole
// stream to the named file.
//
// Dot-matrix (ESC/P, Star LC-10 class): ESC @, ESC 0 (1/8 inch line
// spacing), then for every band of 8 rows from r0 while the band starts
// below r1: ESC K nL nH (n = c1 - c0 columns), one byte per column with the
// band's top row in the most significant bit and a bit set for every 0
// pixel, then LF CR. Band rows at or past r1 print nothing (bit clear) and
// are never read.
//
// Laser (PCL): ESC E, ESC *t<d>R, ESC *p<x>X, ESC *p<y>Y, ESC *r1A, then for
// every row ESC *b<m>W and m bytes (m = (c1 - c0) / 8, the leftmost pixel in
// the most significant bit, a bit set for every 0 pixel), ESC *rB, ESC E.
// The last (c1 - c0) mod 8 columns are not printed. Numbers are decimal.
//
//   routine                statuses, in the order they are checked
//   dot_matrix_print_file  -1 image null; -21 region invalid; -100 a region
//   laser_print_file       pixel neither 0 nor 1; -300 file cannot be created;
//                          -301 a write failed (errno tells why)
#pragma once

#include <cstdint>

#include "ops/contract.h"

int16_t dot_matrix_print_file(uint8_t** image, const char* name, int16_t r0, int16_t c0, int16_t r1,
                              int16_t c1);
int16_t laser_print_file(uint8_t** image, const char* name, int16_t d, int16_t y, int16_t x, int16_t r0,
                         int16_t c0, int16_t r1, int16_t c1);
