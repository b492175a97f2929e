#include "ops/structure/pyramid.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "ops/contract.h"
#include "ops/edges/detectors.h"
#include "ops/point/arith.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "ops/structure/pyramid.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace veltra_pyramid {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// out[j] = a[2j] | a[2j+1] | b[2j] | b[2j+1] for j < n. Each block of output
// is stored after the input it comes from is loaded, and out[j..] never lies
// past a[2j..], so out may be the row a itself (the first row of an in-place
// reduction).
void or_reduce_row(const uint8_t* a, const uint8_t* b, uint8_t* out, int n) {
    int j = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint8_t> d8;
    const hn::RepartitionToWide<decltype(d8)> d16;
    const int lanes = int(hn::Lanes(d8));
    for (; j + lanes <= n; j += lanes) {
        const auto o0 = hn::Or(hn::LoadU(d8, a + 2 * j), hn::LoadU(d8, b + 2 * j));
        const auto o1 = hn::Or(hn::LoadU(d8, a + 2 * j + lanes), hn::LoadU(d8, b + 2 * j + lanes));
        // Each 16-bit lane holds a pair; its low byte becomes the pair's OR.
        const auto w0 = hn::BitCast(d16, o0);
        const auto w1 = hn::BitCast(d16, o1);
        const auto p0 = hn::BitCast(d8, hn::Or(w0, hn::ShiftRight<8>(w0)));
        const auto p1 = hn::BitCast(d8, hn::Or(w1, hn::ShiftRight<8>(w1)));
        hn::StoreU(hn::ConcatEven(d8, p1, p0), d8, out + j);
    }
#endif
    for (; j < n; ++j) out[j] = uint8_t(a[2 * j] | a[2 * j + 1] | b[2 * j] | b[2 * j + 1]);
}

}  // namespace HWY_NAMESPACE
}  // namespace veltra_pyramid
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace veltra_pyramid {
HWY_EXPORT(or_reduce_row);
}

namespace {

void or_reduce_row(const uint8_t* a, const uint8_t* b, uint8_t* out, int n) {
    HWY_DYNAMIC_DISPATCH(veltra_pyramid::or_reduce_row)(a, b, out, n);
}

// Level n (side m) at column c_out of rows 0..m-1 from the level of side 2m or
// more at column c_in of the same matrix.
void reduce_level(uint8_t** m, int c_in, int c_out, int side) {
    for (int i = 0; i < side; ++i) or_reduce_row(m[2 * i] + c_in, m[2 * i + 1] + c_in, m[i] + c_out, side);
}

// L of a stored pyramid: the doublings from 1 that reach at least n (0 for n <= 1).
int level_count(int n) {
    int l = 0;
    while ((1 << l) < n) ++l;
    return l;
}

uint8_t** level_alloc(int side) {
    uint8_t** rows = new (std::nothrow) uint8_t*[std::size_t(side)];
    if (rows == nullptr) return nullptr;
    uint8_t* data = new (std::nothrow) uint8_t[std::size_t(side) * std::size_t(side)]();
    if (data == nullptr) {
        delete[] rows;
        return nullptr;
    }
    for (int i = 0; i < side; ++i) rows[i] = data + std::size_t(i) * std::size_t(side);
    return rows;
}

void level_free(uint8_t** level) {
    if (level == nullptr) return;
    delete[] level[0];
    delete[] level;
}

void level_clear(uint8_t** level, int side) {
    std::memset(level[0], 0, std::size_t(side) * std::size_t(side));
}

// The Sobel value of the inner pixel (i, j) of a level.
uint8_t level_sobel(uint8_t** level, int i, int j) {
    return sobel_pixel(level[i - 1], level[i], level[i + 1], j);
}

// Refines pixel (i, j) of level k: its four pixels of level k + 1 get their
// Sobel values, and each above t is refined in turn, down to level last.
void refine(uint8_t*** src, uint8_t*** dst, int k, int last, int i, int j, int t) {
    if (k >= last) return;
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
            const int y = 2 * i + a;
            const int x = 2 * j + b;
            const uint8_t g = level_sobel(src[k + 1], y, x);
            dst[k + 1][y][x] = g;
            if (g > t) refine(src, dst, k + 1, last, y, x, t);
        }
}

// ---- Quadtree

QuadtreeNode* new_node(uint8_t value) {
    return new (std::nothrow) QuadtreeNode{value, nullptr, {nullptr, nullptr, nullptr, nullptr}};
}

// The block of side 2^level with its top-left pixel at (r, c): a uniform block
// returns its value (0 or 1) with *node null; a mixed one returns 2 with its
// node. Returns -1 when memory ran out (whatever was built is freed).
int encode_block(uint8_t** image, int r, int c, int level, QuadtreeNode** node) {
    *node = nullptr;
    if (level == 0) return image[r][c];
    const int half = 1 << (level - 1);
    // Child order: top-left, bottom-left, top-right, bottom-right.
    const int dr[4] = {0, half, 0, half};
    const int dc[4] = {0, 0, half, half};
    int value[4];
    QuadtreeNode* child[4] = {};
    for (int q = 0; q < 4; ++q) {
        value[q] = encode_block(image, r + dr[q], c + dc[q], level - 1, &child[q]);
        if (value[q] < 0) {
            for (int p = 0; p < q; ++p) quadtree_free(child[p]);
            return -1;
        }
    }
    if (value[0] < 2 && value[0] == value[1] && value[0] == value[2] && value[0] == value[3]) return value[0];
    QuadtreeNode* mixed = new_node(2);
    bool ok = mixed != nullptr;
    for (int q = 0; q < 4 && ok; ++q) {
        if (child[q] == nullptr) child[q] = new_node(uint8_t(value[q]));
        ok = child[q] != nullptr;
    }
    if (!ok) {
        for (QuadtreeNode* n : child) quadtree_free(n);
        delete mixed;
        return -1;
    }
    for (int q = 0; q < 4; ++q) {
        mixed->child[q] = child[q];
        child[q]->parent = mixed;
    }
    *node = mixed;
    return 2;
}

void fill_block(uint8_t** dst, int r, int c, int side, uint8_t v) {
    for (int i = r; i < r + side; ++i) std::memset(dst[i] + c, v, std::size_t(side));
}

// Paints node as the block of side 2^level at (r, c).
void paint(const QuadtreeNode* node, int level, uint8_t** dst, int r, int c) {
    if (node->value != 2 || level == 0) {
        // A mixed node cannot sit at level 0 of a tree painted at its depth or
        // more; should one, its pixel takes the node's value as a leaf would.
        fill_block(dst, r, c, 1 << level, node->value);
        return;
    }
    const int half = 1 << (level - 1);
    const int dr[4] = {0, half, 0, half};
    const int dc[4] = {0, 0, half, half};
    for (int q = 0; q < 4; ++q) paint(node->child[q], level - 1, dst, r + dr[q], c + dc[q]);
}

}  // namespace

int16_t image_or_pyramid(uint8_t** src, uint8_t** dst, int16_t n, int16_t m) {
    if (src == nullptr || dst == nullptr) return kNullMatrix;
    if (n != m) return kNotSquare;
    if (n <= 0) return 1;
    int side = n / 2;
    // Level 1 first, row by row, so that with src == dst every source pixel is
    // read before it is overwritten or cleared.
    for (int i = 0; i < side; ++i) or_reduce_row(src[2 * i], src[2 * i + 1], dst[i], side);
    for (int i = 0; i < n; ++i) {
        const int from = i < side ? side : 0;
        std::memset(dst[i] + from, 0, std::size_t(n - from));
    }
    // Each further level from the previous one, in place in dst.
    int c = 0;
    while (side > 1) {
        const int next = side / 2;
        reduce_level(dst, c, c + side, next);
        c += side;
        side = next;
    }
    return 1;
}

uint8_t*** pyramid_alloc(int16_t n) {
    const int levels = level_count(n) + 1;
    uint8_t*** pyramid = new (std::nothrow) uint8_t**[std::size_t(levels)];
    if (pyramid == nullptr) return nullptr;
    for (int k = 0; k < levels; ++k) {
        pyramid[k] = level_alloc(1 << k);
        if (pyramid[k] == nullptr) {
            for (int p = 0; p < k; ++p) level_free(pyramid[p]);
            delete[] pyramid;
            return nullptr;
        }
    }
    return pyramid;
}

int16_t pyramid_free(uint8_t*** pyramid, int16_t n) {
    if (pyramid == nullptr) return kOk;
    const int levels = level_count(n) + 1;
    for (int k = 0; k < levels; ++k) level_free(pyramid[k]);
    delete[] pyramid;
    return kOk;
}

int16_t pyramid_fill(uint8_t** src, uint8_t*** pyramid, int16_t n) {
    if (src == nullptr || pyramid == nullptr) return kNullMatrix;
    const int last = level_count(n);
    const int side = 1 << last;
    uint8_t** top = pyramid[last];
    const int copied = n > 0 ? n : 0;
    for (int i = 0; i < side; ++i) {
        if (i < copied) {
            std::memcpy(top[i], src[i], std::size_t(copied));
            std::memset(top[i] + copied, 0, std::size_t(side - copied));
        } else {
            std::memset(top[i], 0, std::size_t(side));
        }
    }
    for (int k = last - 1; k >= 0; --k) {
        uint8_t** fine = pyramid[k + 1];
        uint8_t** coarse = pyramid[k];
        for (int i = 0; i < (1 << k); ++i) or_reduce_row(fine[2 * i], fine[2 * i + 1], coarse[i], 1 << k);
    }
    return kOk;
}

int16_t pyramid_edge_detect(uint8_t*** src, uint8_t*** dst, int16_t n, int16_t s, int16_t t) {
    if (src == nullptr || dst == nullptr) return kNullMatrix;
    const int last = level_count(n);
    if (s < 0 || s > last) return kOk;
    for (int k = s; k <= last; ++k) level_clear(dst[k], 1 << k);
    const int side = 1 << s;
    for (int i = 1; i <= side - 2; ++i)
        for (int j = 1; j <= side - 2; ++j) {
            const uint8_t g = level_sobel(src[s], i, j);
            dst[s][i][j] = g;
            if (g > t) refine(src, dst, s, last, i, j, t);
        }
    return kOk;
}

int16_t quadtree_encode(uint8_t** image, int16_t r0, int16_t c0, int16_t r1, int16_t c1,
                        QuadtreeNode** root) {
    if (image == nullptr) return kNullMatrix;
    if (root == nullptr) return kNullTable;
    *root = nullptr;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    const int side = r1 - r0;
    if (side != c1 - c0) return kNotSquare;
    if (image_check_binary(image, r0, c0, r1, c1) != 0) return kNotBinary;
    if (side <= 0 || (side & (side - 1)) != 0) return kNotPowerOfTwo;
    int level = 0;
    while ((1 << level) < side) ++level;
    QuadtreeNode* node = nullptr;
    const int v = encode_block(image, r0, c0, level, &node);
    if (v < 0) return kNoWorkMemory;
    if (node == nullptr) {
        node = new_node(uint8_t(v));
        if (node == nullptr) return kNoWorkMemory;
    }
    *root = node;
    return kOk;
}

int16_t quadtree_depth(const QuadtreeNode* root) {
    if (root == nullptr || root->value != 2) return 0;
    int16_t deepest = 0;
    for (const QuadtreeNode* child : root->child) {
        const int16_t d = quadtree_depth(child);
        if (d > deepest) deepest = d;
    }
    return int16_t(deepest + 1);
}

int16_t quadtree_decode_level(const QuadtreeNode* root, int16_t level, uint8_t** dst, int16_t dr, int16_t dc,
                              int16_t yd, int16_t xd) {
    if (dst == nullptr) return kNullMatrix;
    if (root == nullptr) return kNullTable;
    if (dr < 0 || dc < 0) return kBadRegion;
    if (level < quadtree_depth(root) || level > 15) return kBlockOutsideFrame;
    const int side = 1 << level;
    if (dr + side > yd || dc + side > xd) return kBlockOutsideFrame;
    paint(root, level, dst, dr, dc);
    return kOk;
}

int16_t quadtree_decode(const QuadtreeNode* root, uint8_t** dst, int16_t dr, int16_t dc, int16_t yd,
                        int16_t xd) {
    return quadtree_decode_level(root, quadtree_depth(root), dst, dr, dc, yd, xd);
}

int16_t quadtree_free(QuadtreeNode* root) {
    if (root == nullptr) return kOk;
    for (QuadtreeNode* child : root->child) quadtree_free(child);
    delete root;
    return kOk;
}

#endif  // HWY_ONCE
