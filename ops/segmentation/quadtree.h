// Quadtree segmentations: the region is split into quarters until each block
// is homogeneous, and every final block (leaf) is painted with its mean; the
// split-and-merge forms merge each new leaf at once with a similar region
// around it.
//
//   block_is_homogeneous    (src, r0, c0, r1, c1, t)                          1 or 0; -1, -21
//   image_region_split      (src, dst, r0, c0, r1, c1, n, t)                  0, -1, -2, -21
//   image_split_merge       (src, dst, means, r0, c0, r1, c1, n, t, f)        0, -1, -2, -21, -90, -92
//   image_split_merge_labels(src, dst, means, labels, r0, c0, r1, c1, n, t, f)
//                                                                              0, -1, -2, -21, -90, -92, -10
//
// A block is homogeneous when |max - min| < t over its source pixels (max
// starting at 0, min at 255, so an empty block is homogeneous only for
// t > 255). A block of h >= 2 rows and w >= 2 columns that is not homogeneous
// splits at rm = r0 + h/2, cm = c0 + w/2 into the quarters top-left,
// bottom-left, top-right, bottom-right, processed in that order, depth first;
// any other block is a leaf. A leaf's mean is the integer part of its source
// sum over h * w (64-bit sums). n is the caller's region counter.
//
// Region split: each leaf adds 1 to n and is painted with its mean.
//
// The split-and-merge forms take n up by 1 per leaf; when n would pass f the
// leaf is left unpainted, n is kept and the call returns -92 once all other
// leaves are done. dst must be 0 over the region beforehand: 0 is "not
// painted yet", so a region painted 0 never attracts a merge. The ring of a
// leaf is the row above and the row below it (columns c0-1..c1), then the
// column left and the column right (rows r0-1..r1), each clipped to the region
// of the call.
//   image_split_merge: the leaf is painted with its mean m and means[n-1] = m
//   (f entries); from the second region on, the ring pixel with the smallest
//   |v - m| below t (the first in ring order on ties) gives its grey value v
//   to the leaf, whose region then merges away (n - 1).
//   image_split_merge_labels: the leaf is painted m, labelled n and
//   means[n] = m (f + 1 entries). From the second region on, among ring
//   pixels with v != 0 and a label k in 1..n, the first with the smallest
//   d = |v - m| (d < 255) is the candidate; when d < t every pixel of the
//   region labelled n or k is painted with the integer mean M of their
//   source, labelled k, means[k] = M, and n goes down by 1. Labels of the
//   region outside 1..f are never candidates and never merge. Regions are
//   kept as sums over leaves linked to their region; dst, labels, means and n
//   are written when the split is complete.
//
// Statuses, checked in this order (nothing is written on failure):
//    -1  src, dst or labels null
//    -2  n or means null
//   -21  region invalid
//   -90  *n < 0 in the split-and-merge forms (the mean tables are indexed by it)
//   -10  work storage unavailable (labels form)
// An empty region gives 0 and paints and counts nothing.
#pragma once

#include <cstdint>

int16_t block_is_homogeneous(uint8_t** src, int16_t r0, int16_t c0, int16_t r1, int16_t c1, int16_t t);
int16_t image_region_split(uint8_t** src, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1,
                           int32_t* n, int16_t t);
int16_t image_split_merge(uint8_t** src, uint8_t** dst, uint8_t* means, int16_t r0, int16_t c0, int16_t r1,
                          int16_t c1, int32_t* n, int16_t t, int16_t f);
int16_t image_split_merge_labels(uint8_t** src, uint8_t** dst, uint8_t* means, int16_t** labels, int16_t r0,
                                 int16_t c0, int16_t r1, int16_t c1, int32_t* n, int16_t t, int16_t f);
