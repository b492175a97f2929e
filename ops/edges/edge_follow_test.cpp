#include "ops/edges/edge_follow.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "hwy/targets.h"
#include "ops/contract.h"
#include "ops/test_matrix.h"

#ifdef VELTRA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using Image = TestMatrix<uint8_t>;
using Search = int16_t (*)(int16_t, int16_t, int32_t, int16_t, int16_t, uint8_t**, int16_t, TripleStack*);

class EdgeFollow : public ::testing::Test {
  protected:
    void SetUp() override { set_operation_limits(24, 32, 15, 15, 256); }
    void TearDown() override {
        triple_stack_free(&path);
        set_operation_limits(-1, -1, -1, -1, -1);
    }
    TripleStack path;
};

std::vector<Triple> stack_of(const TripleStack& s) {
    return std::vector<Triple>(s.items, s.items + s.count);
}

bool adjacent(const Triple& a, const Triple& b) {
    return std::abs(a.row - b.row) <= 1 && std::abs(a.col - b.col) <= 1 &&
           !(a.row == b.row && a.col == b.col);
}

// ---- The greedy follower

TEST_F(EdgeFollow, SimpleFollowerWalksALineAndStopsAtItsEnd) {
    // A line of 100 one pixel wide: from the clicked pixel the first
    // acceptable neighbour in the scan is to the west, and the walk goes there.
    Image work(24, 32), drawn(24, 32);
    for (int c = 2; c <= 20; ++c) work[5][c] = 100;
    ASSERT_EQ(edge_follow_simple(drawn.rows_ptr(), work.rows_ptr(), 5, 10, 10, 50, 1), kOk);
    for (int c = 0; c < 32; ++c) {
        EXPECT_EQ(drawn[5][c], c >= 2 && c <= 10 ? 1 : 0) << c;
        EXPECT_EQ(work[5][c], c > 10 && c <= 20 ? 100 : 0) << c;
    }
    EXPECT_EQ(std::count(drawn.data.begin(), drawn.data.end(), 1), 9);
}

TEST_F(EdgeFollow, SimpleFollowerAcceptance) {
    // The start (value v) and one neighbour to its east (value w).
    struct Case {
        const char* name;
        int v, w, td, t, k;
        bool steps;
    };
    const Case cases[] = {
        {"step", 100, 105, 10, 50, 1, true},
        {"w not above t", 100, 50, 100, 50, 1, false},
        {"difference not below td", 100, 110, 10, 50, 1, false},
        {"k |v - w| = 300 is not below 300", 100, 110, 20, 50, 30, false},
        {"k |v - w| = 290", 100, 110, 20, 50, 29, true},
        // 200 * 200 = 40000 is far from below 300 (in 16 bits it is -25536).
        {"wide product", 250, 50, 255, 10, 200, false},
        {"negative k", 100, 110, 20, 50, -5, true},
        // With t < 0 a zero would pass the threshold; a zero is never a step.
        {"zero with t < 0", 100, 0, 255, -1, 1, false},
    };
    for (const Case& k : cases) {
        Image work(24, 32), drawn(24, 32);
        work[8][8] = uint8_t(k.v);
        work[8][9] = uint8_t(k.w);
        ASSERT_EQ(edge_follow_simple(drawn.rows_ptr(), work.rows_ptr(), 8, 8, int16_t(k.td), int16_t(k.t),
                                     int16_t(k.k)),
                  kOk)
            << k.name;
        EXPECT_EQ(drawn[8][9], k.steps ? 1 : 0) << k.name;
        EXPECT_EQ(drawn[8][8], 1) << k.name;
        EXPECT_EQ(std::count(drawn.data.begin(), drawn.data.end(), 1), k.steps ? 2 : 1) << k.name;
    }
    // A zero image with t < 0 ends at once (it once walked among the zeros).
    Image zeros(24, 32), drawn(24, 32);
    ASSERT_EQ(edge_follow_simple(drawn.rows_ptr(), zeros.rows_ptr(), 0, 0, 10, -1, 1), kOk);
    EXPECT_EQ(std::count(drawn.data.begin(), drawn.data.end(), 1), 1);
    // Corners and edges of the frame: neighbours outside are not read.
    Image full(24, 32, 100);
    ASSERT_EQ(edge_follow_simple(drawn.rows_ptr(), full.rows_ptr(), 23, 31, 10, 50, 1), kOk);
    EXPECT_EQ(std::count(full.data.begin(), full.data.end(), 0),
              std::count(drawn.data.begin(), drawn.data.end(), 1));

    EXPECT_EQ(edge_follow_simple(nullptr, full.rows_ptr(), 0, 0, 1, 1, 1), kNullMatrix);
    EXPECT_EQ(edge_follow_simple(drawn.rows_ptr(), nullptr, 0, 0, 1, 1, 1), kNullMatrix);
    for (auto [r, c] : {std::pair{-1, 0}, {0, -1}, {24, 0}, {0, 32}})
        EXPECT_EQ(edge_follow_simple(drawn.rows_ptr(), full.rows_ptr(), int16_t(r), int16_t(c), 1, 1, 1),
                  kPixelOutsideImage);
}

// ---- The searches

TEST_F(EdgeFollow, SearchStatuses) {
    Image work(24, 32);
    for (int c = 3; c < 20; ++c) work[10][c] = 90;
    work[2][2] = 200;  // alone
    for (Search search : {edge_follow_heuristic, edge_follow_min_cost}) {
        const bool heuristic = search == edge_follow_heuristic;
        Image w = work;
        EXPECT_EQ(search(10, 3, 90, 10, 3, w.rows_ptr(), 50, &path), kOk);
        EXPECT_EQ(path.count, 0u);  // start = end: an empty path
        EXPECT_EQ(w, work);
        // No candidate around the start: the path holds the start.
        EXPECT_EQ(search(2, 2, 200, 10, 19, w.rows_ptr(), 50, &path),
                  heuristic ? kNoStartCandidate : kSearchExhausted);
        ASSERT_EQ(path.count, 1u);
        EXPECT_EQ(path.items[0].row, 2);
        EXPECT_EQ(path.items[0].col, 2);
        // The end not connected to the start: the whole line is entered.
        w = work;
        EXPECT_EQ(search(10, 3, 90, 2, 2, w.rows_ptr(), 50, &path), kSearchExhausted);
        for (int c = 3; c < 20; ++c) EXPECT_EQ(w[10][c], 0) << c;
        // Reached: the path runs along the line.
        w = work;
        ASSERT_EQ(search(10, 3, 90, 10, 19, w.rows_ptr(), 50, &path), kOk);
        ASSERT_EQ(path.count, 17u);
        for (int c = 3; c < 20; ++c) EXPECT_EQ(path.items[c - 3].col, c);
        // Outside the frame, null arguments.
        for (auto [r, c] : {std::pair{-1, 0}, {0, -1}, {24, 0}, {0, 32}}) {
            EXPECT_EQ(search(int16_t(r), int16_t(c), 0, 10, 5, w.rows_ptr(), 50, &path), kPixelOutsideImage);
            EXPECT_EQ(search(10, 5, 0, int16_t(r), int16_t(c), w.rows_ptr(), 50, &path), kPixelOutsideImage);
        }
        EXPECT_EQ(search(10, 5, 0, 10, 6, nullptr, 50, &path), kNullMatrix);
        EXPECT_EQ(search(10, 5, 0, 10, 6, w.rows_ptr(), 50, nullptr), kNullTable);
        // A limit on the stacks: -10 when the path would outgrow it.
        w = work;
        path.limit = 5;
        EXPECT_EQ(search(10, 3, 90, 10, 19, w.rows_ptr(), 50, &path), kNoWorkMemory);
        path.limit = SIZE_MAX;
    }
}

TEST_F(EdgeFollow, HeuristicCostsAreWideAndTakeTheStrongest) {
    // A long line of 255: costs grow past 16 bits. Each candidate is costed
    // from the triple before the pixel it surrounds, so the pixel i steps on
    // costs start + 255 * ceil(i / 2).
    set_operation_limits(8, 400, 15, 15, 256);
    Image work(8, 400);
    for (int c = 0; c < 400; ++c) work[3][c] = 255;
    ASSERT_EQ(edge_follow_heuristic(3, 0, 255, 3, 399, work.rows_ptr(), 10, &path), kOk);
    ASSERT_EQ(path.count, 400u);
    for (std::size_t i = 1; i < path.count; ++i)
        ASSERT_EQ(path.items[i].value, 255 + 255 * int32_t((i + 1) / 2)) << i;
    EXPECT_GT(path.items[399].value, 32767);

    // A fork: the stronger branch is taken first.
    set_operation_limits(24, 32, 15, 15, 256);
    Image fork(24, 32);
    fork[10][10] = 100;
    fork[9][11] = 120;  // north-east, stronger
    fork[11][11] = 110;
    fork[12][12] = 110;  // the end, beyond the weaker branch
    ASSERT_EQ(edge_follow_heuristic(10, 10, 100, 12, 12, fork.rows_ptr(), 50, &path), kOk);
    // The stronger branch is a dead end; its pixel is popped off the path.
    const std::vector<Triple> p = stack_of(path);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[1].row, 11);
    EXPECT_EQ(p[2].row, 12);
    EXPECT_EQ(fork[9][11], 0);  // entered all the same
}

TEST_F(EdgeFollow, HeuristicCostsHeldAtTheTopTieInSlotOrder) {
    // East (200) and south (150) of the start; the end is the south pixel.
    // From an ordinary start cost the east one is stronger and is entered
    // first; from a start cost within 255 of 2^31 - 1 both costs are held
    // there and the later slot, south, is the strongest.
    for (int32_t start_cost : {100, INT32_MAX - 100}) {
        Image work(24, 32);
        work[10][10] = 100;
        work[10][11] = 200;
        work[11][10] = 150;
        ASSERT_EQ(edge_follow_heuristic(10, 10, start_cost, 11, 10, work.rows_ptr(), 50, &path), kOk);
        const bool held = start_cost != 100;
        EXPECT_EQ(work[10][11], held ? 200 : 0) << start_cost;
        // Ordinary: on from the east pixel to its south-west neighbour, the end.
        ASSERT_EQ(path.count, held ? 2u : 3u);
        EXPECT_EQ(path.items[path.count - 1].value, held ? INT32_MAX : 250);
    }
}

TEST_F(EdgeFollow, MinCostGoesStraightOnBeforeTheCheapest) {
    Image work(24, 32);
    for (int c = 5; c <= 15; ++c) work[5][c] = 100;
    work[5][7] = 150;  // straight on from the first step, dearer
    work[4][7] = 100;  // cheaper, a turn
    ASSERT_EQ(edge_follow_min_cost(5, 5, 100, 5, 15, work.rows_ptr(), 50, &path), kOk);
    const std::vector<Triple> p = stack_of(path);
    ASSERT_EQ(p.size(), 11u);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(p[std::size_t(i)].row, 5);
        EXPECT_EQ(p[std::size_t(i)].col, 5 + i);
    }
    EXPECT_EQ(work[4][7], 100);  // never entered
    // Costs: |cost of the triple before - value|.
    EXPECT_EQ(p[1].value, 0);
    EXPECT_EQ(p[2].value, 50);
}

TEST_F(EdgeFollow, BacktrackingRejoinsThePathAtADiagonalParent) {
    // The start's candidates: a dead end to the east, taken first by both
    // searches (the strongest and the cheapest), and a pixel to the
    // south-west that leads on. After the dead end the search resumes there,
    // where the start is the only path neighbour, on a diagonal: the path
    // must rejoin it there, not be emptied.
    Image work(24, 32);
    work[5][5] = 100;
    work[5][6] = 100;  // east, a dead end: its other neighbours are all 0
    work[6][4] = 80;   // south-west of the start: the way on
    work[7][3] = 80;
    work[8][2] = 80;  // the end
    for (Search search : {edge_follow_heuristic, edge_follow_min_cost}) {
        Image w = work;
        ASSERT_EQ(search(5, 5, 100, 8, 2, w.rows_ptr(), 50, &path), kOk);
        const std::vector<Triple> p = stack_of(path);
        ASSERT_GE(p.size(), 2u);
        EXPECT_EQ(p.front().row, 5);
        EXPECT_EQ(p.front().col, 5);
        EXPECT_EQ(p.back().row, 8);
        EXPECT_EQ(p.back().col, 2);
        for (std::size_t i = 1; i < p.size(); ++i) EXPECT_TRUE(adjacent(p[i - 1], p[i])) << i;
    }
}

// The searches one candidate at a time as the procedure states them: the
// table of candidates in slot order sorted by cost (equal costs keep slot
// order), every candidate pushed, pops passing over pixels already entered.
int16_t literal_search(bool min_cost, int sr, int sc, int32_t start_cost, int er, int ec, Image& work, int t,
                       std::vector<Triple>& path) {
    const int rows = work.rows, cols = work.cols;
    path.clear();
    if (sr == er && sc == ec) return kOk;
    std::vector<Triple> open;
    Triple prev{int16_t(sr), int16_t(sc), start_cost};
    path.push_back(prev);
    work[sr][sc] = 0;
    Triple cur = prev;
    for (bool at_start = true;; at_start = false) {
        struct Candidate {
            int slot;
            Triple t;
        };
        std::vector<Candidate> table;
        for (int s = 0; s < 9; ++s) {
            const int r = cur.row + s / 3 - 1, c = cur.col + s % 3 - 1;
            if (s == 4 || r < 0 || r >= rows || c < 0 || c >= cols || (r == prev.row && c == prev.col))
                continue;
            const int w = work[r][c];
            if (w <= t) continue;
            const int64_t cost = min_cost ? std::abs(int64_t(prev.value) - w) : int64_t(prev.value) + w;
            table.push_back({s, {int16_t(r), int16_t(c), int32_t(std::min<int64_t>(cost, INT32_MAX))}});
        }
        std::stable_sort(table.begin(), table.end(),
                         [](const Candidate& a, const Candidate& b) { return a.t.value < b.t.value; });
        if (at_start && table.empty()) return min_cost ? kSearchExhausted : kNoStartCandidate;
        const auto unentered = [&](const Candidate& k) { return work[k.t.row][k.t.col] != 0; };
        const Candidate* next = nullptr;
        if (!min_cost) {
            if (!table.empty() && unentered(table.back())) next = &table.back();
            for (const Candidate& k : table) open.push_back(k.t);
        } else {
            const int straight = 3 * (cur.row - prev.row + 1) + (cur.col - prev.col + 1);
            for (const Candidate& k : table)
                if (k.slot == straight && straight != 4 && unentered(k)) next = &k;
            for (const Candidate& k : table)
                if (next == nullptr && unentered(k)) next = &k;
            for (auto k = table.rbegin(); k != table.rend(); ++k) open.push_back(k->t);
        }
        prev = cur;
        if (next != nullptr) {
            cur = next->t;
        } else {
            do {
                if (open.empty()) return kSearchExhausted;
                cur = open.back();
                open.pop_back();
            } while (work[cur.row][cur.col] == 0);
            while (!path.empty() &&
                   !(std::abs(path.back().row - cur.row) <= 1 && std::abs(path.back().col - cur.col) <= 1))
                path.pop_back();
            prev = path.empty() ? cur : path.back();
        }
        path.push_back(cur);
        work[cur.row][cur.col] = 0;
        if (cur.row == er && cur.col == ec) return kOk;
    }
}

TEST(EdgeFollowSearch, SameAsTheLiteralProcedureOnEveryTarget) {
    // Random images, sparse ones, narrow frames (the frame's edges), few
    // values (ties), t < 0 (zeros above t), and start costs near either end
    // of 32 bits (costs held at 2^31 - 1).
    struct Case {
        int rows, cols, kind, t;
        int32_t start_cost;
    };
    const Case cases[] = {
        {40, 50, 0, 60, 100},
        {40, 50, 0, 0, 128},
        {33, 47, 1, 30, 7},
        {3, 60, 0, 10, 0},
        {60, 2, 0, 10, 0},
        {1, 70, 0, 10, 5},
        {30, 30, 2, 0, 1},
        {30, 30, 2, -3, 2},
        {25, 36, 1, -1, 9},
        {30, 40, 3, 200, 250},
        {30, 40, 0, 20, INT32_MAX - 100},
        {30, 40, 0, 20, INT32_MAX},
        {30, 40, 0, 20, INT32_MIN},
        {30, 40, 0, 20, INT32_MIN + 77},
        {30, 40, 2, 0, -300},
    };
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        SCOPED_TRACE(hwy::TargetName(target));
        std::mt19937 gen(31);
        for (const Case& k : cases) {
            set_operation_limits(int16_t(k.rows), int16_t(k.cols), 15, 15, 256);
            for (int rep = 0; rep < 8; ++rep) {
                Image edges(k.rows, k.cols);
                edges.generate([&](int, int) {
                    switch (k.kind) {
                        case 1:
                            return gen() % 3 == 0 ? gen() % 256 : 0u;
                        case 2:
                            return gen() % 4;
                        case 3:
                            return 195 + gen() % 61;
                        default:
                            return gen() % 256;
                    }
                });
                const int sr = int(gen() % unsigned(k.rows)), sc = int(gen() % unsigned(k.cols));
                const int er = int(gen() % unsigned(k.rows)), ec = int(gen() % unsigned(k.cols));
                for (bool min_cost : {false, true}) {
                    Image want_work = edges, got_work = edges;
                    std::vector<Triple> want;
                    const int16_t want_st =
                        literal_search(min_cost, sr, sc, k.start_cost, er, ec, want_work, k.t, want);
                    TripleStack path;
                    const int16_t got_st = (min_cost ? edge_follow_min_cost : edge_follow_heuristic)(
                        int16_t(sr), int16_t(sc), k.start_cost, int16_t(er), int16_t(ec), got_work.rows_ptr(),
                        int16_t(k.t), &path);
                    const std::vector<Triple> got = stack_of(path);
                    triple_stack_free(&path);
                    const std::string where = std::to_string(k.rows) + "x" + std::to_string(k.cols) +
                                              " kind " + std::to_string(k.kind) + " t " +
                                              std::to_string(k.t) + " rep " + std::to_string(rep) +
                                              (min_cost ? " min cost" : " heuristic");
                    ASSERT_EQ(got_st, want_st) << where;
                    ASSERT_EQ(got.size(), want.size()) << where;
                    for (std::size_t i = 0; i < got.size(); ++i) {
                        ASSERT_EQ(got[i].row, want[i].row) << where << " " << i;
                        ASSERT_EQ(got[i].col, want[i].col) << where << " " << i;
                        ASSERT_EQ(got[i].value, want[i].value) << where << " " << i;
                    }
                    ASSERT_EQ(got_work, want_work) << where;
                }
            }
        }
    }
    hwy::SetSupportedTargetsForTest(0);
    set_operation_limits(-1, -1, -1, -1, -1);
}

TEST_F(EdgeFollow, PathDrawing) {
    Image img(24, 32, 9);
    for (Triple t : {Triple{0, 0, 1}, Triple{23, 31, 2}, Triple{5, 6, 3}}) triple_push(&path, t);
    ASSERT_EQ(edge_path_draw(&path, img.rows_ptr()), kOk);
    EXPECT_EQ(path.count, 0u);
    EXPECT_EQ(std::count(img.data.begin(), img.data.end(), 1), 3);
    EXPECT_EQ(std::count(img.data.begin(), img.data.end(), 0), 24 * 32 - 3);
    EXPECT_EQ(img[23][31], 1);
    EXPECT_EQ(edge_path_draw(&path, nullptr), kNullMatrix);
    EXPECT_EQ(edge_path_draw(nullptr, img.rows_ptr()), kNullTable);
}

#ifdef VELTRA_HAVE_OPENCV
TEST(EdgeFollowPeer, SearchesReachExactlyTheStartsComponent) {
    set_operation_limits(40, 50, 15, 15, 256);
    std::mt19937 gen(12);
    int reached = 0, exhausted = 0, lonely = 0;
    for (int k = 0; k < 120; ++k) {
        Image edges = random_bytes(40, 50, gen);
        const int t = 60 + int(gen() % 140);
        const int sr = int(gen() % 40), sc = int(gen() % 50);
        int er, ec;
        do er = int(gen() % 40), ec = int(gen() % 50);
        while (er == sr && ec == sc);
        // The component of the start among the pixels above t (the start
        // itself is entered whatever its value).
        cv::Mat mask(40, 50, CV_8UC1);
        for (int r = 0; r < 40; ++r)
            for (int c = 0; c < 50; ++c) mask.at<uint8_t>(r, c) = edges[r][c] > t || (r == sr && c == sc);
        cv::Mat labels;
        cv::connectedComponents(mask, labels, 8, CV_32S);
        const int own = labels.at<int>(sr, sc);
        const bool connected = labels.at<int>(er, ec) == own;
        bool neighbour = false;
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc) {
                const int r = sr + dr, c = sc + dc;
                if ((dr || dc) && r >= 0 && r < 40 && c >= 0 && c < 50) neighbour |= edges[r][c] > t;
            }
        for (Search search : {edge_follow_heuristic, edge_follow_min_cost}) {
            const bool heuristic = search == edge_follow_heuristic;
            Image work = edges;
            TripleStack path;
            const int16_t st = search(int16_t(sr), int16_t(sc), edges[sr][sc], int16_t(er), int16_t(ec),
                                      work.rows_ptr(), int16_t(t), &path);
            if (!neighbour) {
                EXPECT_EQ(st, heuristic ? kNoStartCandidate : kSearchExhausted) << k;
                ++lonely;
            } else if (connected) {
                ASSERT_EQ(st, kOk) << k;
                ++reached;
            } else {
                EXPECT_EQ(st, kSearchExhausted) << k;
                ++exhausted;
            }
            const std::vector<Triple> p = stack_of(path);
            ASSERT_FALSE(p.empty());
            EXPECT_EQ(p.front().row, sr);
            EXPECT_EQ(p.front().col, sc);
            if (st == kOk) {
                EXPECT_EQ(p.back().row, er);
                EXPECT_EQ(p.back().col, ec);
            }
            for (std::size_t i = 0; i < p.size(); ++i) {
                EXPECT_EQ(labels.at<int>(p[i].row, p[i].col), own) << k;
                if (i > 0) {
                    EXPECT_TRUE(adjacent(p[i - 1], p[i])) << k << " " << i;
                }
            }
            // Run out: the whole component was entered.
            int left = 0;
            for (int r = 0; r < 40; ++r)
                for (int c = 0; c < 50; ++c) left += labels.at<int>(r, c) == own && work[r][c] != 0;
            if (st == kSearchExhausted) {
                EXPECT_EQ(left, 0) << k;
            }
            triple_stack_free(&path);
        }
    }
    EXPECT_GT(reached, 40);
    EXPECT_GT(exhausted, 40);
    EXPECT_GT(lonely, 4);
    set_operation_limits(-1, -1, -1, -1, -1);
}
#endif

}  // namespace
