#include "ops/structure/contours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "ops/contract.h"
#include "ops/test_matrix.h"
#include "ops/transforms/fft1d.h"
#include "ops/work_memory.h"

#ifdef VELTRA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using Image = TestMatrix<uint8_t>;
using Points = std::vector<int32_t>;
struct Region {
    int16_t r0, c0, r1, c1;
};

class Contours : public ::testing::Test {
  protected:
    void SetUp() override { set_operation_limits(64, 80, 15, 15, 256); }
    void TearDown() override { set_operation_limits(-1, -1, -1, -1, -1); }
};

// A picture from text: '.' 0, '1' 1, '7' 7.
Image picture(const std::vector<std::string>& rows, int rows_total = 64, int cols_total = 80, int dr = 0,
              int dc = 0) {
    Image m(rows_total, cols_total);
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < int(rows[r].size()); ++c)
            m[dr + r][dc + c] = rows[r][c] == '1' ? 1 : rows[r][c] == '7' ? 7 : 0;
    return m;
}

template <typename Node>
std::vector<int32_t> values(const NodeList<Node>& list) {
    std::vector<int32_t> out;
    for (const Node* n = list.first; n != nullptr && n != list.end; n = n->next) out.push_back(n->value);
    return out;
}

// ---- The walk as written, on a copy of the region framed by background

struct Walk {
    bool found = false;
    int sr = 0, sc = 0;
    std::vector<int> codes;  // every step
    Points reached;          // the pixel after every step
    Points stood;            // the object pixels stood on
};

Walk reference_walk(const Image& img, Region g, bool only_ones) {
    const int h = g.r1 - g.r0, w = g.c1 - g.c0;
    Image framed(h + 2, w + 2);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const uint8_t v = img[g.r0 + r][g.c0 + c];
            framed[r + 1][c + 1] = only_ones ? v == 1 : v != 0;
        }
    Walk out;
    for (int r = 1; r <= h && !out.found; ++r)
        for (int c = 1; c <= w && !out.found; ++c)
            if (framed[r][c]) out.found = true, out.sr = r, out.sc = c;
    if (!out.found) return out;
    const int dr[4] = {0, -1, 0, 1}, dc[4] = {1, 0, -1, 0};
    const bool below = framed[out.sr + 1][out.sc] != 0;
    int r = out.sr, c = out.sc, d = 0;
    for (;;) {
        if (framed[r][c]) {
            out.stood.push_back(point_of(r - 1 + g.r0, c - 1 + g.c0));
            d = (d + 1) % 4;
        } else {
            d = (d + 3) % 4;
        }
        r += dr[d];
        c += dc[d];
        out.codes.push_back(d);
        out.reached.push_back(point_of(r - 1 + g.r0, c - 1 + g.c0));
        if (r == out.sr && c == out.sc && !(d == 2 && below)) break;
    }
    out.sr += g.r0 - 1;
    out.sc += g.c0 - 1;
    return out;
}

std::vector<int32_t> as_ints(const std::vector<int>& v) {
    return std::vector<int32_t>(v.begin(), v.end());
}

// Everything the three tracers give for one image and region.
struct Traced {
    int16_t chain_status, points_status, list_status;
    int16_t sr = -1, sc = -1;
    std::vector<int32_t> codes;
    Points reached, stood;
};

Traced trace_all(Image& img, Region g, int32_t capacity = 1 << 20) {
    Traced t;
    CodeList codes;
    t.chain_status =
        boundary_chain_code(img.rows_ptr(), &codes, &t.sr, &t.sc, capacity, g.r0, g.c0, g.r1, g.c1);
    t.codes = values(codes);
    list_free(&codes);
    std::vector<int32_t> array(std::size_t(capacity) + 1, -1);
    int32_t count = -1;
    t.points_status =
        boundary_to_points(img.rows_ptr(), array.data(), &count, capacity + 1, g.r0, g.c0, g.r1, g.c1);
    if (t.points_status == kOk) t.reached.assign(array.begin() + 1, array.begin() + 1 + count);
    PointList list;
    t.list_status = boundary_point_list(img.rows_ptr(), &list, g.r0, g.c0, g.r1, g.c1);
    t.stood = values(list);
    list_free(&list);
    return t;
}

// ---- Fixtures with known traces

TEST_F(Contours, ShapesWithKnownTraces) {
    // A single pixel: 1, 0, 3, 2 around it.
    Image one = picture({"...", ".1.", "..."});
    Traced t = trace_all(one, {0, 0, 64, 80});
    EXPECT_EQ(t.codes, (std::vector<int32_t>{1, 0, 3, 2}));
    EXPECT_EQ(t.reached, (Points{point_of(0, 1), point_of(0, 2), point_of(1, 2), point_of(1, 1)}));
    EXPECT_EQ(t.stood, Points{point_of(1, 1)});
    EXPECT_EQ(t.sr, 1);
    EXPECT_EQ(t.sc, 1);

    // The 10 x 10 square: 36 pixels from its top-left running east, 76 steps.
    Image square(64, 80);
    for (int r = 5; r < 15; ++r)
        for (int c = 7; c < 17; ++c) square[r][c] = 1;
    t = trace_all(square, {0, 0, 64, 80});
    ASSERT_EQ(t.stood.size(), 36u);
    EXPECT_EQ(t.codes.size(), 76u);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(t.stood[std::size_t(k)], point_of(5, 7 + k)) << k;
    EXPECT_EQ(t.stood[9 + 9], point_of(14, 16));
    EXPECT_EQ(t.stood.back(), point_of(6, 7));
    PointList list;
    ASSERT_EQ(boundary_point_list(square.rows_ptr(), &list, 0, 0, 64, 80), kOk);
    EXPECT_DOUBLE_EQ(boundary_perimeter(list.first, list.end), 35.0);
    EXPECT_DOUBLE_EQ(boundary_bending_energy(list.first, list.end), 6.0);
    list_free(&list);

    // Objects whose first row starts with a lone pixel are walked all round:
    // a diamond, a disc about a whole-number centre, an upward triangle.
    const Image shapes[] = {
        picture({"...1...", "..111..", ".11111.", "1111111", ".11111.", "..111..", "...1..."}, 64, 80, 3, 4),
        [] {
            Image m(64, 80);
            m.generate([](int r, int c) { return (r - 20) * (r - 20) + (c - 30) * (c - 30) <= 81; });
            return m;
        }(),
        picture({"....1....", "...111...", "..11111..", ".1111111.", "111111111"}, 64, 80, 10, 10),
    };
    for (const Image& s : shapes) {
        Image m = s;
        t = trace_all(m, {0, 0, 64, 80});
        // Every object pixel with a background 4-neighbour is on the walk.
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 80; ++c) {
                if (!m[r][c]) continue;
                const bool edge = !m[r - 1][c] || !m[r + 1][c] || !m[r][c - 1] || !m[r][c + 1];
                if (edge) {
                    EXPECT_NE(std::count(t.stood.begin(), t.stood.end(), point_of(r, c)), 0) << r << " " << c;
                }
            }
        // It ends at the start, having gone round once.
        EXPECT_EQ(t.reached.back(), point_of(t.sr, t.sc));
    }
}

TEST_F(Contours, TheWalkAgreesWithItsReferenceOnRandomImagesAndRegions) {
    std::mt19937 gen(7);
    int traced = 0;
    for (int k = 0; k < 300; ++k) {
        Image img(64, 80);
        const int density = 1 + int(gen() % 6);
        // Sparse noise, dense noise, a few rectangles, values 1 and others.
        img.generate(
            [&](int, int) { return gen() % 8 < unsigned(density) ? (gen() % 4 == 0 ? 200 : 1) : 0; });
        if (k % 3 == 0) {
            img.fill(0);
            for (int b = 0; b < 3; ++b) {
                const int r = int(gen() % 60), c = int(gen() % 76), h = 1 + int(gen() % 20),
                          w = 1 + int(gen() % 30);
                for (int i = r; i < std::min(64, r + h); ++i)
                    for (int j = c; j < std::min(80, c + w); ++j) img[i][j] = 1;
            }
        }
        Region g{0, 0, 64, 80};
        if (k % 2) {
            const int r0 = int(gen() % 64), c0 = int(gen() % 80);
            g = {int16_t(r0), int16_t(c0), int16_t(r0 + int(gen() % (65 - r0))),
                 int16_t(c0 + int(gen() % (81 - c0)))};
        }
        const Walk any = reference_walk(img, g, false), ones = reference_walk(img, g, true);
        const Traced t = trace_all(img, g);
        if (!any.found) {
            EXPECT_EQ(t.chain_status, kNoObject);
            EXPECT_EQ(t.points_status, kNoObject);
        } else {
            ++traced;
            ASSERT_EQ(t.chain_status, kOk) << k;
            EXPECT_EQ(t.sr, any.sr) << k;
            EXPECT_EQ(t.sc, any.sc) << k;
            EXPECT_EQ(t.codes, as_ints(any.codes)) << k;
            ASSERT_EQ(t.points_status, kOk) << k;
            EXPECT_EQ(t.reached, any.reached) << k;
        }
        if (!ones.found) {
            EXPECT_EQ(t.list_status, kNoObject) << k;
        } else {
            ASSERT_EQ(t.list_status, kOk) << k;
            EXPECT_EQ(t.stood, ones.stood) << k;
        }
    }
    EXPECT_GT(traced, 250);
}

TEST_F(Contours, ObjectsOnTheEdgesOfTheImageAndOfARegion) {
    // Everything object: the walk goes round the region itself, never
    // reading outside it (the image's edge, or pixels of the image outside
    // an inner region that are object too).
    Image full(64, 80, 1);
    for (Region g : {Region{0, 0, 64, 80}, Region{2, 3, 5, 7}, Region{60, 70, 64, 80}, Region{0, 79, 64, 80},
                     Region{63, 0, 64, 80}, Region{10, 10, 11, 11}}) {
        Traced t = trace_all(full, g);
        ASSERT_EQ(t.chain_status, kOk);
        EXPECT_EQ(t.sr, g.r0);
        EXPECT_EQ(t.sc, g.c0);
        // The border pixels of the region (corners may be stood on twice).
        Points border, stood = t.stood;
        for (int r = g.r0; r < g.r1; ++r)
            for (int c = g.c0; c < g.c1; ++c)
                if (r == g.r0 || r == g.r1 - 1 || c == g.c0 || c == g.c1 - 1)
                    border.push_back(point_of(r, c));
        std::sort(stood.begin(), stood.end());
        stood.erase(std::unique(stood.begin(), stood.end()), stood.end());
        EXPECT_EQ(stood, border) << g.r0 << " " << g.c0;

        // The reached pixels lie in the region and the ring round it.
        for (int32_t p : t.reached) {
            EXPECT_TRUE(point_row(p) >= g.r0 - 1 && point_row(p) <= g.r1 && point_col(p) >= g.c0 - 1 &&
                        point_col(p) <= g.c1);
        }
        // Drawn back from its chain, inside the region only, the chain gives
        // the border of the region.
        CodeList codes;
        int16_t sr, sc;
        ASSERT_EQ(boundary_chain_code(full.rows_ptr(), &codes, &sr, &sc, 1 << 20, g.r0, g.c0, g.r1, g.c1),
                  kOk);
        Image drawn(64, 80);
        ASSERT_EQ(chain_code_draw(drawn.rows_ptr(), codes.first, codes.end, sr, sc, g.r0, g.c0, g.r1, g.c1),
                  kOk);
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 80; ++c) {
                const bool in = r >= g.r0 && r < g.r1 && c >= g.c0 && c < g.c1;
                const bool on_border = in && (r == g.r0 || r == g.r1 - 1 || c == g.c0 || c == g.c1 - 1);
                EXPECT_EQ(drawn[r][c], on_border ? 1 : 0) << r << " " << c;
            }
        list_free(&codes);
    }
}

TEST_F(Contours, Statuses) {
    Image img = picture({"....", ".11.", ".11.", "...."});
    uint8_t** m = img.rows_ptr();
    CodeList codes;
    PointList list;
    int16_t sr, sc;
    int32_t count = 0, arr[64];
    float re[64], im[64];
    struct Case {
        const char* name;
        int16_t chain, points, point_list, fourier;
        uint8_t** image;
        Region g;
        int32_t capacity;
    };
    const Case cases[] = {
        {"null image", kNullMatrix, kNullMatrix, kNullMatrix, kNullMatrix, nullptr, {0, 0, 4, 4}, 64},
        {"region below", kBadRegion, kBadRegion, kBadRegion, kBadRegion, m, {-1, 0, 4, 4}, 64},
        {"region beyond", kBadRegion, kBadRegion, kBadRegion, kBadRegion, m, {0, 0, 65, 4}, 64},
        {"region reversed", kBadRegion, kBadRegion, kBadRegion, kBadRegion, m, {3, 0, 2, 4}, 64},
        {"empty region", kNoObject, kNoObject, kNoObject, kNoObject, m, {2, 2, 2, 2}, 64},
        {"no object", kNoObject, kNoObject, kNoObject, kNoObject, m, {3, 0, 64, 80}, 64},
        // The 2 x 2 square: 4 pixels stood on, 12 steps and points.
        {"capacity 11", kTooManySteps, kTooManyPoints, kOk, kOk, m, {0, 0, 64, 80}, 11},
        {"capacity 12", kOk, kTooManyPoints, kOk, kOk, m, {0, 0, 64, 80}, 12},
        {"capacity 13", kOk, kOk, kOk, kOk, m, {0, 0, 64, 80}, 13},
    };
    for (const Case& k : cases) {
        list_append(&codes, 3);
        EXPECT_EQ(boundary_chain_code(k.image, &codes, &sr, &sc, k.capacity, k.g.r0, k.g.c0, k.g.r1, k.g.c1),
                  k.chain)
            << k.name;
        if (k.chain != kOk && k.chain != kNullMatrix && k.chain != kBadRegion) {
            EXPECT_EQ(list_size(&codes), 0u) << k.name;  // the partial list is freed
        }
        std::fill(arr, arr + 64, -7);
        EXPECT_EQ(boundary_to_points(k.image, arr, &count, k.capacity, k.g.r0, k.g.c0, k.g.r1, k.g.c1),
                  k.points)
            << k.name;
        if (k.points != kOk) {
            EXPECT_TRUE(std::all_of(arr, arr + 64, [](int32_t v) { return v == -7; })) << k.name;
        }
        EXPECT_EQ(boundary_point_list(k.image, &list, k.g.r0, k.g.c0, k.g.r1, k.g.c1), k.point_list)
            << k.name;
        EXPECT_EQ(boundary_fourier(k.image, re, im, &count, 16, k.g.r0, k.g.c0, k.g.r1, k.g.c1), k.fourier)
            << k.name;
    }
    EXPECT_EQ(boundary_chain_code(m, nullptr, &sr, &sc, 64, 0, 0, 4, 4), kNullTable);
    EXPECT_EQ(boundary_chain_code(m, &codes, nullptr, &sc, 64, 0, 0, 4, 4), kNullTable);
    EXPECT_EQ(boundary_to_points(m, nullptr, &count, 64, 0, 0, 4, 4), kNullTable);
    EXPECT_EQ(boundary_to_points(m, arr, nullptr, 64, 0, 0, 4, 4), kNullTable);
    EXPECT_EQ(boundary_point_list(m, nullptr, 0, 0, 4, 4), kNullTable);
    EXPECT_EQ(boundary_fourier(m, nullptr, im, &count, 16, 0, 0, 4, 4), kNullMatrix);
    EXPECT_EQ(boundary_fourier(m, re, im, nullptr, 16, 0, 0, 4, 4), kNullTable);
    // Fourier lengths: powers of two from 1 to 16384; more points than m: -96.
    for (int32_t bad : {0, -4, 12, 32768})
        EXPECT_EQ(boundary_fourier(m, re, im, &count, bad, 0, 0, 4, 4), kNotPowerOfTwo);
    EXPECT_EQ(boundary_from_fourier(re, im, m, 4, 12, 0, 0, 4, 4), kNotPowerOfTwo);
    EXPECT_EQ(boundary_from_fourier(re, nullptr, m, 4, 16, 0, 0, 4, 4), kNullMatrix);
    EXPECT_EQ(boundary_from_fourier(re, im, m, 4, 16, 0, 0, 4, 99), kBadRegion);
    EXPECT_EQ(boundary_fourier(m, re, im, &count, 8, 0, 0, 4, 4), kTooManyPoints);
    // boundary_point_list follows the pixels equal to 1 only.
    Image sevens = picture({"77", "77"});
    EXPECT_EQ(boundary_point_list(sevens.rows_ptr(), &list, 0, 0, 64, 80), kNoObject);
    EXPECT_EQ(boundary_chain_code(sevens.rows_ptr(), &codes, &sr, &sc, 64, 0, 0, 64, 80), kOk);
    list_free(&codes);
    list_free(&list);
}

TEST_F(Contours, NoMemoryForTheListLeavesItEmpty) {
    // A boundary of some thousand steps needs several blocks; the second is refused.
    Image img(64, 80);
    for (int r = 2; r < 60; ++r)
        for (int c = 3; c < 77; ++c) img[r][c] = 1;
    static int allowed;
    for (bool chain : {true, false}) {
        allowed = 1;
        set_work_memory_hooks({[] { return allowed-- <= 0; }, nullptr});
        CodeList codes;
        PointList list;
        int16_t sr = -1, sc = -1;
        const int16_t st = chain
                               ? boundary_chain_code(img.rows_ptr(), &codes, &sr, &sc, 1 << 20, 0, 0, 64, 80)
                               : boundary_point_list(img.rows_ptr(), &list, 0, 0, 64, 80);
        set_work_memory_hooks({});
        EXPECT_EQ(st, kNoWorkMemory) << chain;
        EXPECT_EQ(list_size(&codes) + list_size(&list), 0u);
        EXPECT_EQ(codes.blocks, nullptr);
        EXPECT_EQ(list.blocks, nullptr);
        EXPECT_EQ(sr, -1);
    }
}

TEST_F(Contours, ChainCodesDrawPackAndUnpack) {
    // Drawing: the walk is checked first, so a chain leaving the region and
    // its ring writes nothing; inside the ring only the region is written.
    CodeList chain;
    for (int d : {1, 0, 3, 2}) list_append(&chain, d);
    Image img(64, 80);
    EXPECT_EQ(chain_code_draw(img.rows_ptr(), chain.first, chain.end, 0, 0, 0, 0, 64, 80), kOk);
    EXPECT_EQ(img[0][0], 1);
    EXPECT_EQ(img[0][1], 1);
    EXPECT_EQ(std::count(img.data.begin(), img.data.end(), 1), 2);  // row -1 is not written
    list_append(&chain, 1);
    list_append(&chain, 1);
    Image blank(64, 80);
    EXPECT_EQ(chain_code_draw(blank.rows_ptr(), chain.first, chain.end, 0, 0, 0, 0, 64, 80),
              kTraceLeavesFrame);
    EXPECT_EQ(chain_code_draw(blank.rows_ptr(), chain.first, chain.end, 30, 30, 31, 0, 64, 80),
              kTraceLeavesFrame);
    EXPECT_EQ(chain_code_draw(blank.rows_ptr(), chain.first, chain.end, -2, 0, 0, 0, 64, 80),
              kTraceLeavesFrame);
    EXPECT_EQ(blank, Image(64, 80));
    list_append(&chain, 4);
    EXPECT_EQ(chain_code_draw(blank.rows_ptr(), chain.first, chain.end, 30, 30, 0, 0, 64, 80),
              kValueOutsideSet);
    EXPECT_EQ(blank, Image(64, 80));
    EXPECT_EQ(chain_code_draw(nullptr, chain.first, chain.end, 30, 30, 0, 0, 64, 80), kNullMatrix);
    EXPECT_EQ(chain_code_draw(blank.rows_ptr(), chain.first, chain.end, 30, 30, 0, 0, 64, 81), kBadRegion);
    list_free(&chain);

    // Packing: four codes a byte, a last group of fewer than four dropped;
    // unpacking gives the codes back.
    std::mt19937 gen(3);
    for (int n : {0, 3, 4, 5, 8, 1001}) {
        CodeList codes, packed, unpacked;
        std::vector<int32_t> want;
        for (int i = 0; i < n; ++i) {
            const int d = int(gen() % 4);
            list_append(&codes, d);
            if (i < n / 4 * 4) want.push_back(d);
        }
        ASSERT_EQ(chain_code_pack(codes.first, codes.end, &packed), kOk);
        EXPECT_EQ(list_size(&packed), std::size_t(n / 4));
        ASSERT_EQ(chain_code_unpack(packed.first, packed.end, &unpacked), kOk);
        EXPECT_EQ(values(unpacked), want) << n;
        list_free(&codes);
        list_free(&packed);
        list_free(&unpacked);
    }
    CodeList five, packed;
    for (int d : {1, 2, 3, 0, 2}) list_append(&five, d);
    ASSERT_EQ(chain_code_pack(five.first, five.end, &packed), kOk);
    EXPECT_EQ(values(packed), std::vector<int32_t>{1 | 2 << 2 | 3 << 4 | 0 << 6});
    EXPECT_EQ(chain_code_pack(five.first, five.end, nullptr), kNullTable);
    EXPECT_EQ(chain_code_unpack(five.first, five.end, nullptr), kNullTable);
    list_free(&five);
    list_free(&packed);
}

// ---- Polygons

// The recursive subdivision as written.
void split_reference(const int32_t* p, std::vector<int32_t>& out, int n, double t) {
    if (out.empty()) out.push_back(p[1]);
    double best = -1;
    int k = 0;
    for (int i = 3; i <= n - 2; ++i) {
        const double d = point_line_distance(p[1], p[i], p[n]);
        if (d > best) best = d, k = i;
    }
    if (k == 0 || best <= t) return;
    split_reference(p, out, k, t);
    out.push_back(p[k]);
    split_reference(p + k, out, n - k, t);
}

TEST_F(Contours, PointLineDistance) {
    struct Case {
        int32_t a, b, c;
        double want;
    };
    const Case cases[] = {
        {point_of(0, 0), point_of(3, 4), point_of(0, 10), 3.0},   // b 3 rows off a row-0 line
        {point_of(0, 0), point_of(0, 7), point_of(0, 10), 0.0},   // on the line
        {point_of(5, 5), point_of(5, 5), point_of(9, 9), 0.0},    // b = a
        {point_of(5, 5), point_of(1, 2), point_of(5, 5), 0.0},    // a = c
        {point_of(0, 0), point_of(2, 2), point_of(4, 0), 2.0},    // b beside a column line
        {point_of(0, 0), point_of(0, -3), point_of(0, 10), 0.0},  // behind a, on the line
        {point_of(0, 0), point_of(1, 1), point_of(2, 0), 1.0},
    };
    for (const Case& k : cases) EXPECT_NEAR(point_line_distance(k.a, k.b, k.c), k.want, 1e-9);
}

TEST_F(Contours, PolygonsOfRunsOfPoints) {
    // A straight run: only the first point; an L with the threshold 1: the corner too.
    Points line(1, 0), ell(1, 0);
    for (int i = 0; i < 12; ++i) line.push_back(point_of(3, 2 + i));
    for (int i = 0; i < 8; ++i) ell.push_back(point_of(10, i));
    for (int i = 1; i < 8; ++i) ell.push_back(point_of(10 + i, 7));
    PointList out;
    ASSERT_EQ(polygon_split(line.data(), &out, 12, 1.0), kOk);
    EXPECT_EQ(values(out), Points{point_of(3, 2)});
    list_free(&out);
    ASSERT_EQ(polygon_split(ell.data(), &out, 15, 1.0), kOk);
    EXPECT_EQ(values(out), (Points{point_of(10, 0), point_of(10, 7)}));
    list_free(&out);
    // Sequential: point 1, then the first point whose segment bends too far, and the last.
    ASSERT_EQ(polygon_sequential(ell.data(), &out, 15, 1.0), kOk);
    EXPECT_EQ(values(out), (Points{point_of(10, 0), point_of(12, 7), point_of(17, 7)}));
    list_free(&out);
    ASSERT_EQ(polygon_sequential(line.data(), &out, 12, 1.0), kOk);
    EXPECT_EQ(values(out), (Points{point_of(3, 2), point_of(3, 13)}));
    list_free(&out);
    // Too short to split, or one point.
    for (int n : {1, 2, 4}) {
        ASSERT_EQ(polygon_split(ell.data(), &out, n, 0.0), kOk);
        EXPECT_EQ(values(out), Points{point_of(10, 0)});
        list_free(&out);
    }
    // A list that is not empty gets no first point.
    list_append(&out, 99);
    ASSERT_EQ(polygon_split(ell.data(), &out, 15, 1.0), kOk);
    EXPECT_EQ(values(out), (Points{99, point_of(10, 7)}));
    list_free(&out);
    EXPECT_EQ(polygon_split(nullptr, &out, 15, 1.0), kNullTable);
    EXPECT_EQ(polygon_sequential(ell.data(), nullptr, 15, 1.0), kNullTable);

    // The subdivision agrees with the recursion as written on random walks.
    std::mt19937 gen(5);
    for (int k = 0; k < 100; ++k) {
        const int n = 1 + int(gen() % 300);
        Points p(1, 0);
        int r = 100, c = 100;
        for (int i = 0; i < n; ++i) {
            r += int(gen() % 3) - 1;
            c += int(gen() % 3);
            p.push_back(point_of(r, c));
        }
        const double t = double(gen() % 40) / 10.0;
        Points want;
        split_reference(p.data(), want, n, t);
        ASSERT_EQ(polygon_split(p.data(), &out, n, t), kOk);
        EXPECT_EQ(values(out), want) << k;
        list_free(&out);
    }
}

// ---- Fourier descriptors

TEST_F(Contours, FourierDescriptorsAreTheTransformOfThePointsAndComeBack) {
    // An object touching the first row and column of an inner region.
    Image img(64, 80);
    img.generate(
        [](int r, int c) { return r >= 10 && r < 16 && c >= 20 && c < 24 && !(r == 12 && c == 20); });
    const Region g{10, 20, 40, 50};
    int32_t arr[128], n = 0;
    ASSERT_EQ(boundary_to_points(img.rows_ptr(), arr, &n, 128, g.r0, g.c0, g.r1, g.c1), kOk);
    const int32_t m = 64;
    ASSERT_LE(n, m);
    std::vector<float> re(m, 5.0f), im(m, 5.0f);
    int32_t count = -1;
    ASSERT_EQ(boundary_fourier(img.rows_ptr(), re.data(), im.data(), &count, m, g.r0, g.c0, g.r1, g.c1), kOk);
    EXPECT_EQ(count, n);
    // Against the direct sum of exp(+2 pi i k j / m) over the points (rows
    // real, columns imaginary).
    for (int k = 0; k < m; ++k) {
        std::complex<double> want = 0;
        for (int j = 0; j < n; ++j) {
            const double a = 2 * M_PI * k * j / m;
            want += std::complex<double>(point_row(arr[j + 1]), point_col(arr[j + 1])) *
                    std::complex<double>(std::cos(a), std::sin(a));
        }
        EXPECT_NEAR(re[std::size_t(k)], want.real(), 1e-3) << k;
        EXPECT_NEAR(im[std::size_t(k)], want.imag(), 1e-3) << k;
    }
    // Back: the boundary's pixels inside the region, its first row and
    // column included; a count beyond m uses m entries.
    Image back(64, 80);
    ASSERT_EQ(boundary_from_fourier(re.data(), im.data(), back.rows_ptr(), 1000, m, g.r0, g.c0, g.r1, g.c1),
              kOk);
    Image want(64, 80);
    for (int j = 1; j <= n; ++j) {
        const int r = point_row(arr[j]), c = point_col(arr[j]);
        if (r >= g.r0 && r < g.r1 && c >= g.c0 && c < g.c1) want[r][c] = 1;
    }
    EXPECT_EQ(back, want);
    EXPECT_EQ(back[10][20], 1);
    // The zero padding is point (0, 0): outside the region, never drawn.
    EXPECT_EQ(back[0][0], 0);
}

// ---- Features

TEST_F(Contours, BoundaryFeatures) {
    Image square(64, 80);
    for (int r = 5; r < 15; ++r)
        for (int c = 7; c < 17; ++c) square[r][c] = 1;
    PointList list;
    ASSERT_EQ(boundary_point_list(square.rows_ptr(), &list, 0, 0, 64, 80), kOk);
    float f[5];
    ASSERT_EQ(boundary_features(list.first, list.end, &f[0], &f[1], &f[2], &f[3], &f[4], 100.0), kOk);
    EXPECT_FLOAT_EQ(f[0], 35.0f);
    EXPECT_FLOAT_EQ(f[1], float(6.0 / 35.0));
    EXPECT_FLOAT_EQ(f[2], float(1.0 - 39.4783509124 / (6.0 * 35.0)));
    const double c = 35.0 * 35.0 / (100.0 * 12.56636);
    EXPECT_FLOAT_EQ(f[3], float(c));
    EXPECT_FLOAT_EQ(f[4], float(1.0 - 1.0 / c));
    list_free(&list);

    // A single pixel: every feature 0 (no NaN, no infinity); so with no area.
    Image one = picture({"...", ".1."});
    ASSERT_EQ(boundary_point_list(one.rows_ptr(), &list, 0, 0, 64, 80), kOk);
    for (double area : {1.0, 0.0}) {
        std::fill(f, f + 5, 9.0f);
        ASSERT_EQ(boundary_features(list.first, list.end, &f[0], &f[1], &f[2], &f[3], &f[4], area), kOk);
        for (float v : f) EXPECT_EQ(v, 0.0f);
    }
    // Two pixels side by side: P = 1, E = 0.
    list_append(&list, point_of(1, 2));
    ASSERT_EQ(boundary_features(list.first, list.end, &f[0], &f[1], &f[2], &f[3], &f[4], 0.0), kOk);
    EXPECT_EQ(f[0], 1.0f);
    for (int k = 1; k < 5; ++k) EXPECT_EQ(f[k], 0.0f) << k;
    EXPECT_EQ(boundary_features(list.first, list.end, nullptr, &f[1], &f[2], &f[3], &f[4], 1.0), kNullTable);
    list_free(&list);
}

}  // namespace

#ifdef VELTRA_HAVE_OPENCV
namespace {

// Smooth random blobs of 1s: a coarse random grid, interpolated and cut.
Image blobs(int rows, int cols, int cell, std::mt19937& gen, double cut) {
    const int gr = rows / cell + 2, gc = cols / cell + 2;
    std::vector<double> grid(std::size_t(gr * gc));
    for (double& v : grid) v = std::uniform_real_distribution<double>(0, 1)(gen);
    Image img(rows, cols);
    img.generate([&](int r, int c) {
        const double y = double(r) / cell, x = double(c) / cell;
        const int i = int(y), j = int(x);
        const double fy = y - i, fx = x - j;
        auto at = [&](int a, int b) { return grid[std::size_t(a * gc + b)]; };
        return (at(i, j) * (1 - fx) + at(i, j + 1) * fx) * (1 - fy) +
                   (at(i + 1, j) * (1 - fx) + at(i + 1, j + 1) * fx) * fy >
               cut;
    });
    // Opened by a 3 x 3 square, as OpenCV does it.
    cv::Mat m(rows, cols, CV_8UC1, img.data.data());
    cv::morphologyEx(m, m, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
    return img;
}

TEST(ContoursPeer, TheWalkRunsAlongOpenCvsOuterContour) {
    set_operation_limits(96, 120, 15, 15, 256);
    std::mt19937 gen(21);
    int compared = 0;
    for (int k = 0; k < 60; ++k) {
        Image img = blobs(96, 120, 8 + int(gen() % 16), gen, 0.45 + 0.02 * double(gen() % 6));
        PointList list;
        if (boundary_point_list(img.rows_ptr(), &list, 0, 0, 96, 120) != kOk) continue;
        const Points ours = values(list);
        list_free(&list);
        // OpenCV's outer contour through our start, on the zero-padded mask.
        cv::Mat padded;
        cv::copyMakeBorder(cv::Mat(96, 120, CV_8UC1, img.data.data()), padded, 1, 1, 1, 1,
                           cv::BORDER_CONSTANT, 0);
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(padded, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
        const cv::Point start(point_col(ours[0]) + 1, point_row(ours[0]) + 1);
        const std::vector<cv::Point>* peer = nullptr;
        for (const auto& c : contours)
            if (!c.empty() && c[0] == start) peer = &c;
        ASSERT_NE(peer, nullptr) << k;
        Points theirs;
        for (const cv::Point& p : *peer) theirs.push_back(point_of(p.y - 1, p.x - 1));
        auto object = [&](int r, int c) { return r >= 0 && r < 96 && c >= 0 && c < 120 && img[r][c] == 1; };
        // Every pixel of theirs is on our walk; ours beyond theirs are inner
        // pixels (four object neighbours).
        auto inner = [&](int32_t p) {
            const int r = point_row(p), c = point_col(p);
            return object(r - 1, c) && object(r + 1, c) && object(r, c - 1) && object(r, c + 1);
        };
        for (int32_t p : theirs) EXPECT_NE(std::count(ours.begin(), ours.end(), p), 0) << k;
        for (int32_t p : ours) {
            if (!std::count(theirs.begin(), theirs.end(), p)) {
                EXPECT_TRUE(inner(p)) << k;
            }
        }
        // Ours runs along theirs backwards from the same start. It moves by
        // four-neighbour steps around its pixels, so it stays twice on some
        // corners and, where theirs steps diagonally, may pass the pixel
        // beside both ends of that step (an inner pixel, or a pinch between
        // two parts that touch diagonally).
        Points backwards{theirs[0]};
        backwards.insert(backwards.end(), theirs.rbegin(), theirs.rend() - 1);
        auto four_adjacent = [](int32_t a, int32_t b) {
            return std::abs(point_row(a) - point_row(b)) + std::abs(point_col(a) - point_col(b)) == 1;
        };
        std::size_t next = 0;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            if (i > 0 && ours[i] == ours[i - 1]) continue;
            if (next < backwards.size() && ours[i] == backwards[next]) {
                ++next;
                continue;
            }
            ASSERT_GT(next, 0u);
            const int32_t a = backwards[next - 1], b = backwards[next % backwards.size()];
            const bool diagonal =
                std::abs(point_row(a) - point_row(b)) == 1 && std::abs(point_col(a) - point_col(b)) == 1;
            ASSERT_TRUE(diagonal && four_adjacent(a, ours[i]) && four_adjacent(ours[i], b))
                << k << " at " << i << ": " << point_row(ours[i]) << "," << point_col(ours[i]);
        }
        EXPECT_EQ(next, backwards.size()) << k;
        // The perimeter is OpenCV's length of the open polyline of our points
        // (which it sums in single precision).
        std::vector<cv::Point> polyline;
        for (int32_t p : ours) polyline.emplace_back(point_col(p), point_row(p));
        PointList again;
        ASSERT_EQ(boundary_point_list(img.rows_ptr(), &again, 0, 0, 96, 120), kOk);
        EXPECT_NEAR(boundary_perimeter(again.first, again.end), cv::arcLength(polyline, false), 1e-5) << k;
        list_free(&again);
        ++compared;
    }
    EXPECT_GT(compared, 40);
    set_operation_limits(-1, -1, -1, -1, -1);
}

// Polylines of straight runs of whole-pixel steps with clear corners, well
// apart from each other and from the ends.
TEST(ContoursPeer, SubdivisionFindsTheCornersApproxPolyDpFinds) {
    std::mt19937 gen(8);
    const int steps[][2] = {{0, 1},  {1, 1},  {1, 0}, {1, -1}, {0, -1}, {-1, -1},
                            {-1, 0}, {-1, 1}, {1, 2}, {2, 1},  {-1, 2}, {2, -1}};
    int with_corners = 0;
    for (int k = 0; k < 200; ++k) {
        Points p(1, 0), ends;  // ends: where a chord of either method may end
        std::vector<int> dirs;
        int r = 200, c = 200, last = -1;
        const int runs = 1 + int(gen() % 6);
        for (int run = 0; run < runs; ++run) {
            int d;
            do d = int(gen() % 12);
            while (d == last);
            last = d;
            dirs.push_back(d);
            ends.push_back(point_of(r, c));
            ends.push_back(point_of(r + steps[d][0], c + steps[d][1]));
            const int n = 6 + int(gen() % 12);
            for (int i = 0; i < n; ++i) {
                p.push_back(point_of(r, c));
                r += steps[d][0];
                c += steps[d][1];
            }
        }
        p.push_back(point_of(r, c));
        ends.push_back(point_of(r, c));
        const int n = int(p.size()) - 1;
        // A run parallel to a chord across it has no single furthest point:
        // ambiguous. ends[i] lies on run i / 2.
        bool parallel = false;
        for (std::size_t i = 0; i < ends.size(); ++i)
            for (std::size_t j = i + 1; j < ends.size(); ++j)
                for (std::size_t m = i / 2 + 1; m < j / 2; ++m) {
                    const int d = dirs[m];
                    parallel |= (point_row(ends[j]) - point_row(ends[i])) * steps[d][1] ==
                                (point_col(ends[j]) - point_col(ends[i])) * steps[d][0];
                }
        if (parallel) continue;
        std::vector<cv::Point> curve, approx;
        for (int i = 1; i <= n; ++i) curve.emplace_back(point_col(p[i]), point_row(p[i]));
        cv::approxPolyDP(curve, approx, 1.0, false);
        PointList out;
        ASSERT_EQ(polygon_split(p.data(), &out, n, 1.0), kOk);
        // The routine never appends the last point.
        Points ours = values(out), theirs;
        ours.push_back(p[n]);
        for (const cv::Point& q : approx) theirs.push_back(point_of(q.y, q.x));
        list_free(&out);
        // Turns so slight that one method sees them and the other not are not
        // clear corners: skip polylines whose corners are not all found.
        if (theirs.size() != std::size_t(runs) + 1) continue;
        EXPECT_EQ(ours, theirs) << k;
        with_corners += runs > 1;
    }
    EXPECT_GT(with_corners, 40);
}

}  // namespace
#endif
