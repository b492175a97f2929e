/*
 * Checks connected-component labelling, the hopping object count and the majority filter against
 * images worked by hand and against slow literal versions run on random input. The first two clear
 * the pixels they take, so a random comparison gives each side its own copy of the source. Many
 * outputs start with marker or random values, which turns a stray write into a mismatch. The
 * limits on size, window and vector length are shared state outside the arguments: the fixture
 * sets them before each test, and the expected statuses depend on them.
 */
#include "ops/segmentation/labelling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ops/contract.h"
#include "ops/limits.h"
#include "ops/test_matrix.h"

namespace {

using Image = TestMatrix<uint8_t>;

struct Box {
    int r0, c0, r1, c1;
};

// Labelling as written: a fill from each first pixel, stopping after the
// component past max.
int literal_label(Image& src, Image& labels, std::vector<float>& sizes, int max, Box g) {
    for (int k = 0; k <= max; ++k) sizes[std::size_t(k)] = 0.0f;
    int b = 0;
    for (int r = g.r0; r < g.r1; ++r)
        for (int c = g.c0; c < g.c1; ++c) {
            if (src[r][c] != 1) continue;
            ++b;
            std::vector<std::pair<int, int>> todo{{r, c}};
            // A pixel is cleared when it is pushed, not when it is popped, so no neighbour can
            // push it a second time and its size counts it once.
            src[r][c] = 0;
            while (!todo.empty()) {
                auto [y, x] = todo.back();
                todo.pop_back();
                labels[y][x] = uint8_t(b);
                sizes[std::size_t(b - 1)] += 1.0f;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int ny = y + dy, nx = x + dx;
                        if (ny < g.r0 || ny >= g.r1 || nx < g.c0 || nx >= g.c1 || src[ny][nx] != 1) continue;
                        src[ny][nx] = 0;
                        todo.push_back({ny, nx});
                    }
            }
            // Tested after the fill, so component max + 1 is labelled in full before the stop.
            // With max = 0 the first component gives b = 1 > 0.
            if (b > max) return b;
        }
    return b;
}

// The majority filter as written, reading src as it is at each pixel.
void literal_majority(Image& src, Image& dst, int h, int w, Box g) {
    // Integer halves make the window 2a + 1 by 2b + 1: h = 4 gives a = 2 and five rows, the same
    // as h = 5.
    const int a = h / 2, b = w / 2;
    for (int s = g.r0 + a; s < g.r1 - a; ++s)
        for (int t = g.c0 + b; t < g.c1 - b; ++t) {
            // The map is walked in ascending value order, so the >= below lets the larger value
            // win a tie, and an empty map leaves best at 0.
            std::map<int, int> count;
            for (int i = s - a; i <= s + a; ++i)
                for (int j = t - b; j <= t + b; ++j)
                    if (src[i][j] != 0) ++count[src[i][j]];
            int best = 0, best_count = 0;
            for (auto [v, k] : count)
                if (k >= best_count) best = v, best_count = k;
            dst[s][t] = uint8_t(best);
        }
}

Image random_binary(int rows, int cols, std::mt19937& rng, int percent) {
    Image img(rows, cols);
    img.generate([&](int, int) { return int(rng() % 100) < percent ? 1 : 0; });
    return img;
}

class Labelling : public ::testing::Test {
  protected:
    // Rows 33, columns 70, windows of 15 x 15 and a size vector of 256 entries. The status cases
    // step just past these with 34 rows, 71 columns and a window height of 16.
    void SetUp() override { set_operation_limits(33, 70, 15, 15, 256); }
    void TearDown() override { set_operation_limits(-1, -1, -1, -1, -1); }
};

// ------------------------------------------------------------ statuses

TEST_F(Labelling, StatusesInCheckOrderAndNothingWritten) {
    Image src(33, 70), dst(33, 70, 7);
    src[4][4] = 1;
    src[20][60] = 1;
    Image bad = src;
    // The offending value sits in the last pixel of the region, so a call that cleared or labelled
    // pixels while still checking would already have changed the images.
    bad[32][69] = 2;
    const Image src_before = src, bad_before = bad, dst_before = dst;
    std::vector<float> sizes(256, 5.0f);
    int16_t count = -3;
    uint8_t** s = src.rows_ptr();
    uint8_t** d = dst.rows_ptr();
    float* v = sizes.data();
    struct Case {
        std::string name;
        int16_t expected;
        std::function<int16_t()> call;
    };
    // The cases named "before region" carry two faults, a null table and 34 rows, and expect the
    // earlier check to answer. A height of 5 exceeds 9 / 2 = 4, while 16 still fits 33 / 2 = 16
    // and fails only on the limit of 15.
    const std::vector<Case> cases = {
        {"label null source", kNullMatrix,
         [&] { return label_components(nullptr, d, &count, v, 10, 0, 0, 33, 70); }},
        {"label null labels", kNullMatrix,
         [&] { return label_components(s, nullptr, &count, v, 10, 0, 0, 33, 70); }},
        {"label null sizes before region", kNullTable,
         [&] { return label_components(s, d, &count, nullptr, 10, 0, 0, 34, 70); }},
        {"label null count", kNullTable,
         [&] { return label_components(s, d, nullptr, v, 10, 0, 0, 33, 70); }},
        {"label bad region", kBadRegion, [&] { return label_components(s, d, &count, v, 10, 0, 0, 33, 71); }},
        {"label max -1", kBadRegion, [&] { return label_components(s, d, &count, v, -1, 0, 0, 33, 70); }},
        {"label max 255", kBadRegion, [&] { return label_components(s, d, &count, v, 255, 0, 0, 33, 70); }},
        {"label max 256", kBadRegion, [&] { return label_components(s, d, &count, v, 256, 0, 0, 33, 70); }},
        {"label not binary", kNotBinary,
         [&] { return label_components(bad.rows_ptr(), d, &count, v, 10, 0, 0, 33, 70); }},
        {"hop null source", kNullMatrix,
         [&] { return object_sizes_by_hopping(nullptr, &count, v, 0, 0, 33, 70); }},
        {"hop null sizes", kNullTable,
         [&] { return object_sizes_by_hopping(s, &count, nullptr, 0, 0, 33, 70); }},
        {"hop null count before region", kNullTable,
         [&] { return object_sizes_by_hopping(s, nullptr, v, 0, 0, 34, 70); }},
        {"hop bad region", kBadRegion, [&] { return object_sizes_by_hopping(s, &count, v, 5, 0, 4, 70); }},
        {"hop not binary", kNotBinary,
         [&] { return object_sizes_by_hopping(bad.rows_ptr(), &count, v, 0, 0, 33, 70); }},
        {"majority null source", kNullMatrix,
         [&] { return label_majority_filter(nullptr, d, 3, 3, 0, 0, 33, 70); }},
        {"majority bad region", kBadRegion, [&] { return label_majority_filter(s, d, 3, 3, 0, 0, 33, 71); }},
        {"majority h = 2", kBadWindowSize, [&] { return label_majority_filter(s, d, 2, 3, 0, 0, 33, 70); }},
        {"majority w = 2", kBadWindowSize, [&] { return label_majority_filter(s, d, 3, 2, 0, 0, 33, 70); }},
        {"majority h over half the rows", kBadWindowSize,
         [&] { return label_majority_filter(s, d, 5, 3, 0, 0, 9, 70); }},
        {"majority w over half the columns", kBadWindowSize,
         [&] { return label_majority_filter(s, d, 3, 5, 0, 0, 33, 9); }},
        {"majority over the window limit", kBadWindowSize,
         [&] { return label_majority_filter(s, d, 16, 3, 0, 0, 33, 70); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.name;
        EXPECT_EQ(src, src_before) << c.name;
        EXPECT_EQ(bad, bad_before) << c.name;
        EXPECT_EQ(dst, dst_before) << c.name;
        EXPECT_EQ(sizes, std::vector<float>(256, 5.0f)) << c.name;
        EXPECT_EQ(count, -3) << c.name;
    }
    // max must also lie below the vector length.
    set_operation_limits(33, 70, 15, 15, 100);
    // 100 passes the 254 bound, so only the vector length can reject it; 99 needs exactly entries
    // 0..99. The accepted call consumes src, so it has to follow the loop that compares src.
    EXPECT_EQ(label_components(s, d, &count, v, 100, 0, 0, 33, 70), kBadRegion);
    EXPECT_EQ(label_components(s, d, &count, v, 99, 0, 0, 33, 70), kOk);
    EXPECT_EQ(count, 2);
}

// ------------------------------------------------------------ labelling

TEST_F(Labelling, ComponentsInTheOrderOfTheirFirstPixel) {
    // The second object starts at (2, 1), not at (3, 0), as raster order goes by rows first. The
    // third, (4, 4) and (5, 3), holds together only through a diagonal.
    Image src({{0, 0, 0, 0, 0, 0, 0, 0},
               {0, 0, 0, 0, 0, 1, 1, 0},
               {0, 1, 0, 0, 0, 0, 1, 0},
               {1, 1, 0, 0, 0, 0, 0, 0},
               {0, 0, 0, 0, 1, 0, 0, 1},
               {0, 0, 0, 1, 0, 0, 0, 1}});
    set_operation_limits(6, 8, 15, 15, 256);
    Image labels(6, 8, 9);
    std::vector<float> sizes(256, 4.0f);
    int16_t count = 0;
    ASSERT_EQ(label_components(src.rows_ptr(), labels.rows_ptr(), &count, sizes.data(), 10, 0, 0, 6, 8), kOk);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(labels, Image({{9, 9, 9, 9, 9, 9, 9, 9},
                             {9, 9, 9, 9, 9, 1, 1, 9},
                             {9, 2, 9, 9, 9, 9, 1, 9},
                             {2, 2, 9, 9, 9, 9, 9, 9},
                             {9, 9, 9, 9, 3, 9, 9, 4},
                             {9, 9, 9, 3, 9, 9, 9, 4}}));
    EXPECT_EQ(src, Image(6, 8));
    // max = 10 clears entries 0..10, and entry 11 keeps its 4.
    EXPECT_EQ(std::vector<float>(sizes.begin(), sizes.begin() + 12),
              (std::vector<float>{3, 3, 2, 2, 0, 0, 0, 0, 0, 0, 0, 4}));
}

// Component max + 1 is the last labelled; later ones stay in the source.
TEST_F(Labelling, CutOffAfterTheComponentPastMax) {
    Image src(33, 70);
    for (int k = 0; k < 5; ++k) src[2 + 6 * k][3] = src[3 + 6 * k][4] = 1;
    for (int max : {0, 1, 3, 4, 10}) {
        Image s = src, labels(33, 70);
        std::vector<float> sizes(256, 4.0f);
        int16_t count = 0;
        ASSERT_EQ(label_components(s.rows_ptr(), labels.rows_ptr(), &count, sizes.data(), int16_t(max), 0, 0,
                                   33, 70),
                  kOk);
        const int labelled = std::min(max + 1, 5);
        EXPECT_EQ(count, labelled) << max;
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(labels[3 + 6 * k][4], k < labelled ? k + 1 : 0) << max;
            EXPECT_EQ(s[2 + 6 * k][3], k < labelled ? 0 : 1) << max;
        }
        // Three outcomes per entry: 2 for a labelled object, 0 for a cleared entry without one, 4
        // past max. With max = 1 entries 2..4 keep the 4; with max = 10 entries 5..10 hold 0.
        for (int k = 0; k <= std::max(max, 4); ++k)
            EXPECT_EQ(sizes[std::size_t(k)], k < labelled ? 2.0f : k <= max ? 0.0f : 4.0f) << max << " " << k;
    }
}

// Only pixels of the region connect: objects joined outside it are two.
TEST_F(Labelling, ConnectsOnlyThroughTheRegion) {
    // A bridge in row 5 joins the two feet in row 6, but the region starts at row 6. A labelling
    // that looked at the row above the region would report one object.
    Image src(33, 70);
    for (int c = 10; c < 20; ++c) src[5][c] = 1;
    src[6][10] = src[6][19] = 1;
    Image labels(33, 70);
    std::vector<float> sizes(256);
    int16_t count = 0;
    ASSERT_EQ(label_components(src.rows_ptr(), labels.rows_ptr(), &count, sizes.data(), 10, 6, 0, 33, 70),
              kOk);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(labels[6][10], 1);
    EXPECT_EQ(labels[6][19], 2);
    EXPECT_EQ(src[5][15], 1);
}

TEST_F(Labelling, MatchesTheLiteralFill) {
    std::mt19937 rng(12);
    // The widths 70, 69, 9, 57, 70 and 7 are not multiples of 4, which leaves a remainder for a
    // scan by words. The last box is empty: the sizes must still be cleared and the count be 0.
    const Box boxes[] = {{0, 0, 33, 70},  {0, 1, 33, 70}, {3, 0, 30, 9},
                         {5, 13, 33, 70}, {0, 0, 1, 70},  {2, 2, 2, 9}};
    for (int trial = 0; trial < 120; ++trial) {
        const Box g = boxes[trial % 6];
        Image src = random_binary(33, 70, rng, int(rng() % 101));
        // trial % 3 == 0 falls on boxes 0 and 3, whose max of 0..7 can bring on the cut-off; the
        // other boxes run with 254, the largest max accepted.
        const int max = trial % 3 == 0 ? int(rng() % 8) : 254;
        Image got = src, want = src;
        Image got_labels(33, 70), want_labels(33, 70);
        // Random starting labels, copied to the other side, reveal a write to a pixel without a
        // label even when the value written is 0.
        got_labels.generate([&](int, int) { return rng() % 256; });
        want_labels = got_labels;
        std::vector<float> got_sizes(256, -1.0f), want_sizes(256, -1.0f);
        int16_t count = -1;
        const int want_count = literal_label(want, want_labels, want_sizes, max, g);
        ASSERT_EQ(label_components(got.rows_ptr(), got_labels.rows_ptr(), &count, got_sizes.data(),
                                   int16_t(max), int16_t(g.r0), int16_t(g.c0), int16_t(g.r1), int16_t(g.c1)),
                  kOk);
        ASSERT_EQ(count, want_count) << trial;
        ASSERT_EQ(got_labels, want_labels) << trial;
        ASSERT_EQ(got, want) << trial;
        ASSERT_EQ(got_sizes, want_sizes) << trial;
    }
}

TEST_F(Labelling, AllOnesMegapixel) {
    set_operation_limits(1024, 1024, 15, 15, 512);
    Image src(1024, 1024, 1), labels(1024, 1024);
    std::vector<float> sizes(512, 3.0f);
    int16_t count = 0;
    ASSERT_EQ(
        label_components(src.rows_ptr(), labels.rows_ptr(), &count, sizes.data(), 254, 0, 0, 1024, 1024),
        kOk);
    EXPECT_EQ(count, 1);
    // A float holds 1048576 exactly, since integers up to 2^24 need no rounding.
    EXPECT_EQ(sizes[0], 1024.0f * 1024.0f);
    EXPECT_EQ(sizes[1], 0.0f);
    EXPECT_EQ(sizes[255], 3.0f);
    EXPECT_EQ(labels, Image(1024, 1024, 1));
    EXPECT_EQ(src, Image(1024, 1024));
}

// ------------------------------------------------------------ hopping count

TEST_F(Labelling, HoppingCount) {
    // The expected count is the length of sizes. A gap of one puts the next pixel two columns
    // away, inside the 5 x 5 window; a gap of two puts it three away, so each pixel is its own
    // object.
    struct Case {
        std::string name;
        std::vector<std::pair<int, int>> pixels;
        std::vector<float> sizes;
    } cases[] = {
        {"line with gaps of one", {{5, 2}, {5, 4}, {5, 6}, {5, 8}, {5, 10}}, {5}},
        {"line with gaps of two", {{5, 2}, {5, 5}, {5, 8}}, {1, 1, 1}},
        {"diagonal", {{1, 1}, {2, 2}, {3, 3}, {4, 4}}, {4}},
        // A cross of 49 pixels: the walkers leave part of the arms behind,
        // which the scan then counts as a second object.
        {"cross", {}, {23, 26}},
        {"two apart", {{0, 0}, {20, 60}, {32, 69}}, {1, 1, 1}},
    };
    for (const Case& k : cases) {
        Image src(33, 70);
        for (auto [r, c] : k.pixels) src[r][c] = 1;
        // The cross is drawn here: 25 pixels in row 16 and 25 in column 17 share (16, 17), which
        // gives 49 = 23 + 26.
        if (k.name == "cross")
            for (int i = 5; i < 30; ++i) src[16][i] = src[i][17] = 1;
        std::vector<float> sizes(256, -1.0f);
        int16_t count = 0;
        ASSERT_EQ(object_sizes_by_hopping(src.rows_ptr(), &count, sizes.data(), 0, 0, 33, 70), kOk) << k.name;
        EXPECT_EQ(count, int(k.sizes.size())) << k.name;
        EXPECT_EQ(std::vector<float>(sizes.begin(), sizes.begin() + count), k.sizes) << k.name;
        EXPECT_EQ(src, Image(33, 70)) << k.name;
    }
}

// Walkers stay in the region, and the count stops at the vector length.
TEST_F(Labelling, HoppingStaysInTheRegionAndStopsAtTheVectorLength) {
    Image src(33, 70);
    // Column 5 is two left of the start at (5, 7) and would be taken if the window were not
    // clipped at column 6.
    src[5][5] = src[5][7] = 1;
    std::vector<float> sizes(256);
    int16_t count = 0;
    ASSERT_EQ(object_sizes_by_hopping(src.rows_ptr(), &count, sizes.data(), 0, 6, 33, 70), kOk);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(src[5][5], 1);
    Image dots(33, 70);
    for (int r = 0; r < 33; r += 3)
        for (int c = 0; c < 70; c += 3) dots[r][c] = 1;  // 11 x 24 = 264 objects
    ASSERT_EQ(object_sizes_by_hopping(dots.rows_ptr(), &count, sizes.data(), 0, 0, 33, 70), kOk);
    EXPECT_EQ(count, 256);
    // Ten rows of 24 make 240 objects, so the 256th is the 16th dot of row 30, at column 15 * 3 =
    // 45, and the dots after it stay.
    EXPECT_EQ(dots[30][69], 1);
    EXPECT_EQ(dots[30][45], 0);  // the 256th
    EXPECT_EQ(dots[30][48], 1);
}

// ------------------------------------------------------------ majority filter

TEST_F(Labelling, MajorityPicksTheLargestOfTheMostFrequent) {
    set_operation_limits(6, 6, 15, 15, 256);
    Image src({{0, 0, 0, 0, 0, 0},
               {0, 3, 0, 5, 0, 0},
               {0, 3, 5, 0, 0, 0},
               {0, 0, 0, 0, 0, 0},
               {0, 0, 0, 0, 0, 0},
               {0, 0, 0, 0, 0, 0}});
    // The 1 marks the border, which a 3 x 3 window leaves unwritten; src holds no 1, so the filter
    // could not have produced it.
    Image dst(6, 6, 1);
    ASSERT_EQ(label_majority_filter(src.rows_ptr(), dst.rows_ptr(), 3, 3, 0, 0, 6, 6), kOk);
    // (1, 2) sees 3, 3, 5, 5: the larger wins; (3, 4) sees no label.
    EXPECT_EQ(dst, Image({{1, 1, 1, 1, 1, 1},
                          {1, 3, 5, 5, 5, 1},
                          {1, 3, 5, 5, 5, 1},
                          {1, 5, 5, 5, 0, 1},
                          {1, 0, 0, 0, 0, 1},
                          {1, 1, 1, 1, 1, 1}}));
}

TEST_F(Labelling, MajorityMatchesTheLiteralWindow) {
    std::mt19937 rng(3);
    const Box boxes[] = {{0, 0, 33, 70}, {2, 5, 33, 40}, {0, 30, 20, 70}};
    // As 3 divides 6, a window always meets the same box: 15 x 15 goes with the box of 31 rows,
    // where 15 <= 31 / 2 just holds. The sizes 4 and 6 cover even windows.
    const std::pair<int, int> windows[] = {{3, 3}, {4, 4}, {5, 3}, {3, 6}, {15, 15}, {7, 4}};
    for (int trial = 0; trial < 36; ++trial) {
        const Box g = boxes[trial % 3];
        const auto [h, w] = windows[trial % 6];
        if (h > (g.r1 - g.r0) / 2 || w > (g.c1 - g.c0) / 2) continue;
        const int labels = 1 + int(rng() % 8);
        Image src(33, 70);
        // About a third of the pixels are 0; the rest take at most eight values, 1, 31 and so on
        // up to 211, so ties are frequent.
        src.generate([&](int, int) { return rng() % 3 == 0 ? 0 : int(rng() % unsigned(labels)) * 30 + 1; });
        // 200 is not among the source values, so a border pixel that was written shows up.
        Image got(33, 70, 200), want = got;
        literal_majority(src, want, h, w, g);
        ASSERT_EQ(label_majority_filter(src.rows_ptr(), got.rows_ptr(), int16_t(h), int16_t(w), int16_t(g.r0),
                                        int16_t(g.c0), int16_t(g.r1), int16_t(g.c1)),
                  kOk);
        ASSERT_EQ(got, want) << trial;
        // In place: every window reads the pixels already replaced.
        Image in_place = src, want_in_place = src;
        // With one image as source and destination the literal version reads its own earlier
        // outputs, an order the filter has to reproduce.
        literal_majority(want_in_place, want_in_place, h, w, g);
        ASSERT_EQ(label_majority_filter(in_place.rows_ptr(), in_place.rows_ptr(), int16_t(h), int16_t(w),
                                        int16_t(g.r0), int16_t(g.c0), int16_t(g.r1), int16_t(g.c1)),
                  kOk);
        ASSERT_EQ(in_place, want_in_place) << trial;
    }
}

}  // namespace
