// Grey-level segmentations that paint every region with one grey value:
// quantisation into equal-width bands, seeded region growing and single-pass
// region aggregation.
//
//   image_segment      (src, dst, n, r0, c0, r1, c1)      0, -1, -21, -90
//   image_region_grow  (src, dst, r0, c0, r1, c1, n, t)   0, -1, -21, -10
//   image_region_merge (src, dst, r0, c0, r1, c1, t, f)   s >= 1 regions; -1, -21, -90
//
// Growing and aggregation take the region before their own parameters.
//
// Quantisation: step = 256 / n; each region pixel a becomes step * (a / step),
// the lower edge of its band, so n = 3 gives 0, 85, 170 and 255. n outside
// 1..256 returns -90.
//
// Region growing. On entry dst holds seed labels 1..n over the region (other
// non-zero pixels of the region are set to 0 and take no part; n above 255
// takes every label). A seed's reference is its source value. Front pixels of
// the region's interior (rows r0+1..r1-2, columns c0+1..c1-2) are visited in
// passes in raster order; a front pixel with label k claims each unclaimed
// 3 x 3 neighbour whose |src - reference[k]| < t, in the order dr = -1, 0, 1,
// dc = -1, 0, 1, and a claimed interior pixel joins the front, visited later
// in the same pass when it lies after the visited one, else in the next pass.
// The passes end after one that claims nothing. Ring pixels of the region are
// claimed but never grow. Every label k is then replaced by the integer mean
// of the source over its pixels (64-bit sums); 0 stays 0.
// Each front pixel is processed once, in the order (pass, raster index): a
// front pixel that claims nothing never claims later, since claims and
// thresholds do not change back. Seeds whose references differ by 2t - 1 or
// more cannot reach the same pixel; they are filled span by span instead,
// which gives the same labels.
//
// Region aggregation. dst is cleared over the region; the interior is visited
// in raster order. The first pixel opens region 1; every other pixel a joins,
// among its labelled neighbours (r-1, c-1), (r-1, c), (r-1, c+1), (r, c-1),
// the one with the smallest |a - mean| below t (the earlier on ties), else the
// first region 1..s with |a - mean| < t, else opens region s + 1 while s < f,
// else stays 0. A region's mean (integer part of sum / count) follows every
// pixel that joins. Finally each label is replaced by its region's mean in one
// lookup; the ring stays 0. f < 1 returns -90; f above 255 is taken as 255 so
// that labels stay 8-bit. A region with no interior is cleared and gives 1.
#pragma once

#include <cstdint>

int16_t image_segment(uint8_t** src, uint8_t** dst, int16_t n, int16_t r0, int16_t c0, int16_t r1,
                      int16_t c1);
int16_t image_region_grow(uint8_t** src, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1,
                          int16_t n, int16_t t);
int16_t image_region_merge(uint8_t** src, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1,
                           int16_t t, int16_t f);
