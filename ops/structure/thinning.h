// Thinning of binary objects (pixels 1 on 0) to lines one pixel wide, in
// place over the region.
//
//   image_thin_one_pass(image, r0, c0, r1, c1)   sequential: each removable pixel becomes 0 at once,
//                                                so later pixels of the same scan see the deletion
//   image_thin_two_pass(image, r0, c0, r1, c1)   parallel: each scan marks the removable pixels that
//                                                pass the test of its sub-iteration on the image as it
//                                                was when the scan began, then deletes them all
//
// Both scan the inner part of the region only, rows r0+1 .. r1-2 (outer loop)
// and columns c0+1 .. c1-2: the first and last row and column of the region
// never change. Around a pixel p the eight neighbours are taken clockwise from
// the upper left, NW N NE E SE S SW W, and closed back to NW.
//   B = the pixels equal to 1 in the 3 x 3 block, p included;
//   A = the neighbour pairs (x, y) along the closed ring with x == 0 and y == 1.
// A pixel is removable when it is 1, 2 < B < 8 and A == 1. Only the value 1 is
// object: any other value (255, say) is never removed and counts neither in B
// nor as y; it is not 0 either, so it does not count as x. The directional
// tests of the two-pass method read every neighbour as non-zero or zero:
//   sub-iteration 1 (the first scan, then every other one): not (N and W and (E or S))
//   sub-iteration 0:                                        not (E and S and (N or W))
// The one-pass method repeats scans until one deletes nothing; the two-pass
// method stops after the first scan that marks nothing (the other
// sub-iteration is not tried again).
//
// Statuses, checked in this order (nothing is changed on failure):
//    -1  image null
//   -21  region invalid
//   -10  (two pass) no work memory for the marks
#pragma once

#include <cstdint>

int16_t image_thin_one_pass(uint8_t** image, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t image_thin_two_pass(uint8_t** image, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
