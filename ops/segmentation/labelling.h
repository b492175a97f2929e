// Binary objects and label images: connected-component labelling with the
// size of each component, a quick object count that measures objects by
// hopping between nearby object pixels, and a majority (mode) filter that
// smooths a label image while ignoring unlabelled pixels.
//
//   label_components      (src, labels, count, sizes, max, r0, c0, r1, c1)   0, -1, -2, -21, -100, -10
//   object_sizes_by_hopping(src, count, sizes, r0, c0, r1, c1)               0, -1, -2, -21, -100
//   label_majority_filter (src, dst, h, w, r0, c0, r1, c1)                   0, -1, -21, -24, -10
//
// The binary source (pixels 0 and 1 over the region) is consumed by the
// labelling and the hopping count: every object pixel they take becomes 0.
//
// Labelling. Components are the 8-connected sets of 1s inside the region,
// numbered 1, 2, ... in the order of their first pixel in raster order. Each
// gets its label in `labels` (other pixels there are not written), its pixel
// count in sizes[label - 1] and its pixels cleared in the source. Component
// max + 1 is the last one labelled: the labelling stops there, leaving later
// components in the source. sizes[0..max] are cleared first, so the size
// vector needs max + 1 entries; *count is the number of components labelled.
// max must lie in 0..254 and below the vector length (-21), so that every
// label fits 8 bits. Runs of 1s are found a word at a time and joined with
// the runs that touch them in the row above (union-find over runs); the
// numbering pass then writes labels and clears the source run by run.
//
// Hopping count. The region is scanned in raster order; each pixel still 1
// starts an object: it is cleared, its size is 1, and two walkers start on
// it. In each round walker one takes the first 1 of the 5 x 5 window around
// it (rows outer, columns inner, clipped to the region), walker two the first
// of its own window with columns outer; each pixel taken is cleared, adds 1
// and becomes that walker's position. The object ends after a round in which
// neither walker moves; its size goes to sizes[i] for the i-th object. A
// branching object can leave pixels behind, which count as further objects.
// The scan stops after the vector-length-th object; *count is the number of
// objects.
//
// Majority filter. With a = h/2 and b = w/2, every pixel (s, t) with
// r0 + a <= s < r1 - a and c0 + b <= t < c1 - b becomes the most frequent
// non-zero value of src over rows s-a..s+a and columns t-b..t+b (an even h or
// w gives a window one larger), the largest such value on ties, or 0 when the
// window holds none. The other pixels are not written. A running count per
// value moves along each row, with the values of each count kept as bit sets,
// so the mode costs no search. With src == dst each output is written before
// the next window is read: the recursive filter.
//
// Statuses, checked in this order (nothing is written on failure):
//    -1  src or the destination null (hopping: src)
//    -2  count or sizes null
//   -21  region invalid; labelling also max < 0, max > 254, max >= vector length
//   -24  majority filter: h < 3, w < 3, h > (r1-r0)/2, w > (c1-c0)/2, or above the window limits
//  -100  the source region holds a value other than 0 and 1
//   -10  work storage unavailable
#pragma once

#include <cstdint>

int16_t label_components(uint8_t** src, uint8_t** labels, int16_t* count, float* sizes, int16_t max,
                         int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t object_sizes_by_hopping(uint8_t** src, int16_t* count, float* sizes, int16_t r0, int16_t c0,
                                int16_t r1, int16_t c1);
int16_t label_majority_filter(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0,
                              int16_t r1, int16_t c1);
