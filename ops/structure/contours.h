// Boundary tracing of the first object of a region, chain codes, polygonal
// approximation, Fourier descriptors and boundary features.
//
// The tracer (square tracing, the "turtle"): it starts on the region's first
// object pixel in raster order facing east; on an object pixel it turns
// left, on background right, then steps one pixel: direction codes 0 east
// (column + 1), 1 north (row - 1), 2 west (column - 1), 3 south (row + 1).
// Object pixels are the non-zero ones, for boundary_point_list those equal
// to 1. Positions outside the region read as background (their memory is
// never touched), so the tracer stays within the region and the ring of
// pixels around it; leaving that frame is -93 (it cannot happen with an
// image that stays as it is during the trace).
// The walk ends when it is back on the start pixel, except when it arrives
// there moving west while the pixel below the start is object: then a lone
// pixel at the top of a larger object (a disc, a diamond) has only been
// walked around, and the walk goes on; the same test is made at every later
// return. A single object pixel gives the chain 1, 0, 3, 2; the walk always
// ends, at the latest when it is back at its first step.
//
//   boundary_chain_code(image, codes, &start_row, &start_col, capacity, r0, c0, r1, c1)
//       the code of every step, appended to the list (made anew), and the start pixel
//   chain_code_draw(image, first, end, start_row, start_col, r0, c0, r1, c1)
//       from the start, steps by each code of the list first..end and sets each pixel
//       reached to 1; the walk is made first, so nothing is written when it fails
//   chain_code_pack(first, end, packed)
//       four codes a byte (bits 0-1 the first, 2-3, 4-5, 6-7 the fourth) into the list
//       packed (made anew); a last group of fewer than four is dropped
//   chain_code_unpack(first, end, codes)
//       the four codes of every byte, bits 0-1 first, into the list codes (made anew)
//   boundary_to_points(image, points, &count, capacity, r0, c0, r1, c1)
//       the pixel reached by each step as a point (row << 16 | column) at points[1],
//       points[2], ... (the last is the start pixel); count = the number of points
//   boundary_point_list(image, list, r0, c0, r1, c1)
//       every object pixel the tracer stands on (the start first), appended to the list
//       (made anew); a pixel stood on twice is there twice
//   point_line_distance(a, b, c)
//       the distance of point b from the line through a and c; 0 when a = b or a = c
//   polygon_split(points, list, n, threshold)
//       recursive subdivision of points[1..n]: point 1 when the list is empty; then, when
//       some point k of 3..n-2 is further than threshold from the line through points 1
//       and n (the first of the furthest), the subdivision of 1..k, point k and the
//       subdivision of k+1..n (points 2 and n-1 are never tested, point n never appended)
//   polygon_sequential(points, list, n, threshold)
//       point 1 when the list is empty; from point s = 1, the first p = s+1, s+2, ... whose
//       segment s..p has a point further than threshold from the line through s and p, or
//       n; p is appended and the run goes on from p until n
//   boundary_fourier(image, re, im, &count, m, r0, c0, r1, c1)
//       the points of boundary_to_points, rows into re and columns into im from index 0,
//       zeros up to m - 1, then fft1d(re, im, m, +1)
//   boundary_from_fourier(re, im, image, count, m, r0, c0, r1, c1)
//       fft1d(re, im, m, -1), then for each of the first min(count, m) entries the pixel
//       (floor(re + 0.5), floor(im + 0.5)) set to 1 when it lies in the region
//   boundary_perimeter(first, end)         sum of the distances of consecutive points
//   boundary_bending_energy(first, end)    sum of |p + r - 2q|^2 over consecutive p, q, r
//   boundary_features(first, end, &p, &bending, &norm_bending, &compactness,
//                     &norm_compactness, area)
//       P, E/P, 1 - (2 pi)^2 / (E P), C = P^2 / (4 pi area), 1 - 1/C with pi = 3.14159;
//       a value whose divisor is 0 is 0
//
// Lists and point arrays belong to the caller. A list made anew is emptied
// first (its storage kept for the new nodes); when the routine fails after
// that it is left empty. Capacities and counts are 32-bit.
//
// Statuses, checked in this order; a routine that fails writes nothing else:
//   boundary_chain_code   -1 image null; -2 list or an output null; -21 region;
//                         -95 no object in the region; -93; -94 more steps than capacity;
//                         -10 no memory for the list
//   chain_code_draw       -1; -21; -90 a code above 3; -93 the start or a step leaves the
//                         region and the ring around it
//   chain_code_pack       -2 output list null; -10
//   chain_code_unpack     -2; -10
//   boundary_to_points    -1; -2 points or count null; -21; -95; -93; -96 a point would go
//                         to index capacity or beyond
//   boundary_point_list   -1; -2; -21; -95; -93; -10
//   polygon_split         -2 points or list null; -10 no work memory (the list as it was)
//                         or none for a node (the list freed)
//   polygon_sequential    -2; -10 no memory for a node (the list freed)
//   boundary_fourier      -1 image, re or im null; -2 count null; -21; -33 m not a power
//                         of two in 1..16384; -95; -93; -96 more than m points; then
//                         fft1d's status (-10: re and im hold the points untransformed)
//   boundary_from_fourier -1; -21; -33; then fft1d's status (nothing drawn)
//   boundary_features     -2 an output null
#pragma once

#include <cstdint>

#include "ops/structure/lists.h"

// The longest Fourier boundary.
constexpr int32_t kMaxFourierLength = 16384;

int16_t boundary_chain_code(uint8_t** image, CodeList* codes, int16_t* start_row, int16_t* start_col,
                            int32_t capacity, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t chain_code_draw(uint8_t** image, const CodeNode* first, const CodeNode* end, int16_t start_row,
                        int16_t start_col, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t chain_code_pack(const CodeNode* first, const CodeNode* end, CodeList* packed);
int16_t chain_code_unpack(const CodeNode* first, const CodeNode* end, CodeList* codes);
int16_t boundary_to_points(uint8_t** image, int32_t* points, int32_t* count, int32_t capacity, int16_t r0,
                           int16_t c0, int16_t r1, int16_t c1);
int16_t boundary_point_list(uint8_t** image, PointList* list, int16_t r0, int16_t c0, int16_t r1, int16_t c1);

double point_line_distance(int32_t a, int32_t b, int32_t c);
int16_t polygon_split(const int32_t* points, PointList* list, int32_t n, double threshold);
int16_t polygon_sequential(const int32_t* points, PointList* list, int32_t n, double threshold);

int16_t boundary_fourier(uint8_t** image, float* re, float* im, int32_t* count, int32_t m, int16_t r0,
                         int16_t c0, int16_t r1, int16_t c1);
int16_t boundary_from_fourier(float* re, float* im, uint8_t** image, int32_t count, int32_t m, int16_t r0,
                              int16_t c0, int16_t r1, int16_t c1);

double boundary_perimeter(const PointNode* first, const PointNode* end);
double boundary_bending_energy(const PointNode* first, const PointNode* end);
int16_t boundary_features(const PointNode* first, const PointNode* end, float* perimeter, float* bending,
                          float* norm_bending, float* compactness, float* norm_compactness, double area);
