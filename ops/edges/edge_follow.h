// Edge following through an edge-strength image from a start pixel: a
// greedy follower, and two searches toward an end pixel with backtracking.
// All of them work on a working image, zeroing every pixel they enter so
// that it is not entered again; pass a copy when the image must stay. They
// use the whole Y x X frame (operation limits), not a region.
//
//   edge_follow_simple(path, work, start_row, start_col, td, t, k)
//       From the start: mark the pixel 1 in path, take its working value v
//       and zero it; step to the first neighbour (rows -1, 0, +1 outer,
//       columns -1, 0, +1 inner; not the pixel just left) whose working value
//       w is not 0 and has w > t, |v - w| < td and k |v - w| < 300 (in 32
//       bits); end when there is none.
//   edge_follow_heuristic(start_row, start_col, start_cost, end_row, end_col, work, t, path)
//       Best first, the largest accumulated value: the candidates of a pixel
//       are its neighbours inside the frame, other than the previous pixel,
//       with working value w > t, costed (cost of the previous triple) + w;
//       they go on the open stack in ascending order of cost (equal costs in
//       slot order, slot 3 (dr + 1) + (dc + 1)), and the last, the largest,
//       is entered next when its working value is not 0. At a dead end the
//       open stack is popped to the first pixel not yet entered, and the path
//       stack down to the first triple 8-adjacent to it, which becomes the
//       previous triple. Each pixel entered is pushed on the path, which thus
//       always runs 8-connected from the start.
//   edge_follow_min_cost(the same arguments)
//       The same, costed |cost of the previous triple - w| and the smallest
//       first: the candidates go on the open stack in descending order (the
//       cheapest on top); the pixel entered next is the one that continues
//       the last step straight on, when it is a candidate not yet entered,
//       else the cheapest candidate not yet entered.
//   edge_path_draw(path, image)
//       clears the whole image to 0, then pops every triple and sets its
//       pixel to 1.
//
// Both searches start with an empty path stack, push the start triple (start
// row, start column, start cost) and zero its pixel; the path ends with the
// end pixel when it is reached. Costs are 32-bit (held at 2^31 - 1). The open
// stack is their own. The stacks of one search hold at most path->limit
// triples each.
//
// Statuses, checked in this order:
//   edge_follow_simple     -1 path or work null; -44 start outside the frame; 0
//   edge_follow_heuristic  -1 work null; -2 path null; -44 start or end
//                          outside the frame; 0 start = end (empty path);
//                          -91 no candidate around the start (the path holds
//                          the start); -92 the open stack ran out before the
//                          end; -10 a stack cannot grow; 0 the end reached
//   edge_follow_min_cost   as the heuristic search, with -92 also when the
//                          start has no candidate
//   edge_path_draw         -1 image null; -2 path null; 0
#pragma once

#include <cstdint>

#include "ops/structure/lists.h"

int16_t edge_follow_simple(uint8_t** path, uint8_t** work, int16_t start_row, int16_t start_col, int16_t td,
                           int16_t t, int16_t k);
int16_t edge_follow_heuristic(int16_t start_row, int16_t start_col, int32_t start_cost, int16_t end_row,
                              int16_t end_col, uint8_t** work, int16_t t, TripleStack* path);
int16_t edge_follow_min_cost(int16_t start_row, int16_t start_col, int32_t start_cost, int16_t end_row,
                             int16_t end_col, uint8_t** work, int16_t t, TripleStack* path);
int16_t edge_path_draw(TripleStack* path, uint8_t** image);
