// Hierarchical forms of binary images (pixels 0 and 1): the packed OR
// pyramid, stored pyramids with a coarse-to-fine edge detector, and quadtree
// coding of a square region.
//
// Packed pyramid. image_or_pyramid(src, dst, N, M) writes every level of the
// OR-reduction of the N x N image into the top rows of dst: level 1 (N/2 x N/2)
// at column 0, each further level, half the previous, at the column just right
// of it, down to the 1 x 1 level; every other pixel of the N x N frame is 0.
// A level pixel is the bitwise OR of the four pixels (2i, 2j), (2i, 2j+1),
// (2i+1, 2j), (2i+1, 2j+1) of the level before, so an odd last row or column of
// a level is never used. N = 256 gives levels of sides 128, 64, ..., 1 at
// columns 0, 128, 192, ..., 254. Sides 2 and 3 give level 1 alone (one pixel at
// (0, 0)); side 1 leaves its pixel 0. src may be dst: every source pixel is
// read before the frame is cleared around level 1.
//
// Stored pyramid: an array of L + 1 row-pointer matrices, L the number of
// doublings from 1 that reach at least N (N = 256: L = 8); level k is
// 2^k x 2^k, level L holds the image (padded with 0 when N is not a power of
// two) and level 0 its single OR.
//
//   pyramid_alloc(N)                    a pyramid of N with every pixel 0; null when memory runs out
//                                       (the levels already made are freed)
//   pyramid_fill(src, pyramid, N)       the N x N image into level L, then each level from the one
//                                       below it
//   pyramid_free(pyramid, N)            frees every level and the array
//   pyramid_edge_detect(src, dst, N, s, t)
//       clears levels s..L of dst, then for every inner pixel (1 .. 2^s - 2 both ways) of level s
//       writes the Sobel value of level s of src to dst; a pixel whose value exceeds t is refined:
//       its four pixels of the next finer level get their Sobel values in turn, and each of them
//       above t is refined likewise down to level L. s < 0 or s > L does nothing.
//
// Quadtree. A node holds 0 or 1 (a uniform block, a leaf) or 2 (a mixed block
// with four children: top-left, bottom-left, top-right, bottom-right). Coding
// builds the tree bottom-up: four uniform quadrants of one value merge into a
// uniform block, anything else becomes a mixed node whose uniform quadrants are
// leaves; a uniform region gives a single leaf. The depth D of a tree is the
// number of mixed nodes on its longest path (0 for a leaf).
//
//   quadtree_encode(image, r0, c0, r1, c1, &root)   the tree of the region; root null on failure
//   quadtree_decode(root, dst, dr, dc, Yd, Xd)       paints the tree into the 2^D x 2^D square at
//                                                    (dr, dc) of a Yd x Xd frame: one pixel per block
//                                                    of the finest mixed level
//   quadtree_decode_level(root, level, dst, dr, dc, Yd, Xd)
//                                                    paints the tree as the 2^level x 2^level square
//                                                    it was coded from (level = log2 of the side)
//   quadtree_free(root)                              frees every node; null is allowed
//
// Statuses, checked in this order (nothing is written or kept on failure):
//   image_or_pyramid     1 on success; -1 a matrix null; -34 N != M
//   pyramid_fill         0; -1 src or pyramid null
//   pyramid_edge_detect  0; -1 a pyramid null
//   quadtree_encode      0; -1 image null; -2 root pointer null; -21 region; -34 region not square;
//                        -100 region not binary; -33 side not a power of two; -10 out of memory
//   quadtree_decode      0; -1 dst null; -2 root null; -21 dr < 0 or dc < 0;
//   quadtree_decode_level   -22 the square leaves the frame (decode_level: also level < D)
#pragma once

#include <cstdint>

struct QuadtreeNode {
    uint8_t value;           // 0 or 1 for a uniform block, 2 for a mixed one
    QuadtreeNode* parent;    // null for the root
    QuadtreeNode* child[4];  // top-left, bottom-left, top-right, bottom-right; null for a leaf
};

int16_t image_or_pyramid(uint8_t** src, uint8_t** dst, int16_t n, int16_t m);

uint8_t*** pyramid_alloc(int16_t n);
int16_t pyramid_fill(uint8_t** src, uint8_t*** pyramid, int16_t n);
int16_t pyramid_free(uint8_t*** pyramid, int16_t n);
int16_t pyramid_edge_detect(uint8_t*** src, uint8_t*** dst, int16_t n, int16_t s, int16_t t);

int16_t quadtree_encode(uint8_t** image, int16_t r0, int16_t c0, int16_t r1, int16_t c1, QuadtreeNode** root);
int16_t quadtree_decode(const QuadtreeNode* root, uint8_t** dst, int16_t dr, int16_t dc, int16_t yd,
                        int16_t xd);
int16_t quadtree_decode_level(const QuadtreeNode* root, int16_t level, uint8_t** dst, int16_t dr, int16_t dc,
                              int16_t yd, int16_t xd);
int16_t quadtree_free(QuadtreeNode* root);
// The depth of a tree: mixed nodes on its longest path, 0 for a leaf or null.
int16_t quadtree_depth(const QuadtreeNode* root);
