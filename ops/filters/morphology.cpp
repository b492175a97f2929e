// Grey-level and binary morphology, top hat and skeleton.
//
// Grey levels: every erosion or dilation is one stage of a separable extreme
// filter over strips of output rows. A stage reads its input through a table
// of row pointers in which the rows above and below the region repeat the
// region's first and last rows, and pads each row with its edge pixels, so
// that clipping the window to the region costs nothing inside the loops:
//   - 3 x 3: one pass per row, the nine loads of a vector of outputs combined
//     in registers;
//   - other sizes: the vertical extreme (rows compared directly for up to
//     four rows, else van Herk/Gil-Werman: each block's suffix extremes,
//     held for the block's h output rows, with the running extreme of the
//     next block's rows), then the horizontal one by passes of four spans.
// Open, close and top hat run their second stage on the first stage's rows
// of the same strip while those are still in the cache; the strip's first
// stage rows overlap those of the next strip by the window. The top hat's
// second stage stores the source minus the opening directly.
//
// Binary images: the region is packed 64 pixels to a word (which also finds
// a pixel other than 0 and 1), eroded or dilated with word operations - the
// vertical extreme over whole words, the horizontal one by doubling shifts -
// and unpacked into the destination. The skeleton iterates 3 x 3 erosions
// and dilations on the packed words until nothing is left.
#include "ops/filters/morphology.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "ops/contract.h"
#include "ops/filters/filter_frame.h"
#include "ops/filters/rank.h"
#include "ops/point/arith.h"

#ifndef VELTRA_MORPHOLOGY_ONCE
#define VELTRA_MORPHOLOGY_ONCE
namespace veltra_morph {

// Output rows one stage computes per call.
constexpr int kStripRows = 128;
// Windows of at most this many rows compare rows directly instead of through
// van Herk blocks.
constexpr int kDirectRows = 4;
// Bytes a row's line buffer holds beyond its pixels and pads, for the
// whole vectors the horizontal passes run over (two of the widest).
constexpr int kLineSlack = 512;

}  // namespace veltra_morph
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "ops/filters/morphology.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "ops/filters/rank_simd-inl.h"

HWY_BEFORE_NAMESPACE();
namespace veltra_morph {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using veltra_rank::HWY_NAMESPACE::horizontal_extreme;
using veltra_rank::HWY_NAMESPACE::pick;
using veltra_rank::HWY_NAMESPACE::pick1;
using veltra_rank::HWY_NAMESPACE::pick_rows;
using D8 = hn::ScalableTag<uint8_t>;

// What a stage stores at out[x]: its extreme v, or with minus (the top hat)
// minus[x] - v.
HWY_INLINE void put(hn::Vec<D8> v, const uint8_t* minus, uint8_t* out, int x) {
    const D8 d;
    if (minus != nullptr) v = hn::Sub(hn::LoadU(d, minus + x), v);
    hn::StoreU(v, d, out + x);
}
HWY_INLINE void put1(uint8_t v, const uint8_t* minus, uint8_t* out, int x) {
    out[x] = minus != nullptr ? uint8_t(minus[x] - v) : v;
}

// 3 x 3 stage: out[t][x] is the extreme of in[t .. t + 2] at columns
// x - 1 .. x + 1 clipped to 0 .. cols - 1 (cols >= 6); with minus, out[t]
// receives minus[t] minus that.
template <bool kMax>
void stage_3x3(const uint8_t* const* in, uint8_t* const* out, const uint8_t* const* minus, int n_out,
               int cols) {
    const D8 d;
    const int lanes = int(hn::Lanes(d));
    for (int t = 0; t < n_out; ++t) {
        const uint8_t* a = in[t];
        const uint8_t* b = in[t + 1];
        const uint8_t* c = in[t + 2];
        uint8_t* o = out[t];
        const uint8_t* m = minus != nullptr ? minus[t] : nullptr;
        auto column = [&](int x) { return pick1<kMax>(pick1<kMax>(a[x], b[x]), c[x]); };
        auto vcolumn = [&](int x) {
            return pick<kMax>(pick<kMax>(hn::LoadU(d, a + x), hn::LoadU(d, b + x)), hn::LoadU(d, c + x));
        };
        put1(pick1<kMax>(column(0), column(1)), m, o, 0);
        put1(pick1<kMax>(column(cols - 2), column(cols - 1)), m, o, cols - 1);
        const int last = cols - 1;  // interior outputs are 1 .. last - 1
        if (last - 1 >= lanes) {
            for (int x = 1;; x += lanes) {
                if (x + lanes > last) x = last - lanes;  // the last vector overlaps the one before
                put(pick<kMax>(pick<kMax>(vcolumn(x - 1), vcolumn(x)), vcolumn(x + 1)), m, o, x);
                if (x + lanes >= last) break;
            }
        } else {
            for (int x = 1; x < last; ++x)
                put1(pick1<kMax>(pick1<kMax>(column(x - 1), column(x)), column(x + 1)), m, o, x);
        }
    }
}

// out[x] = pick(a[x], b[x]) for x < n >= one vector, b not out: whole
// vectors, the last one overlapping the one before (picking twice from b
// gives the same), so no pixel goes one at a time.
template <bool kMax>
HWY_INLINE void pick_rows_whole(const uint8_t* a, const uint8_t* b, uint8_t* out, int n) {
    const D8 d;
    const int lanes = int(hn::Lanes(d));
    if (n < lanes) {
        pick_rows<kMax>(a, b, out, n);
        return;
    }
    for (int x = 0;; x += lanes) {
        if (x + lanes > n) x = n - lanes;
        hn::StoreU(pick<kMax>(hn::LoadU(d, a + x), hn::LoadU(d, b + x)), d, out + x);
        if (x + lanes >= n) break;
    }
}

// The horizontal pass of a row whose vertical extremes are in
// line[left .. left + cols): the edge pixels repeated outwards, then the
// extreme of every w consecutive values into out. Passes of four spans
// (line[x] becomes the extreme of line[x .. x + 4 span - 1]) run over whole
// vectors into the line's slack (kLineSlack bytes past cols + w - 1, whose
// values no output reads) while four spans fit in the window; the last pass
// picks the at most four spans that cover each window into out (put there
// as put says). A window of 15 is two passes: of 4, then spans starting at
// 0, 4, 8 and 11.
template <bool kMax>
void finish_row(uint8_t* line, int cols, int w, int left, const uint8_t* minus, uint8_t* out) {
    const D8 d;
    const int lanes = int(hn::Lanes(d));
    std::memset(line, line[left], std::size_t(left));
    std::memset(line + left + cols, line[left + cols - 1], std::size_t(w - 1 - left));
    int span = 1;
    int len = cols + w - 1;  // line[x] is the extreme of line[x .. x + span - 1] for x < len
    while (4 * span <= w) {
        len -= 3 * span;
        const int s1 = span, s2 = 2 * span, s3 = 3 * span;
        for (int x = 0; x < len; x += lanes) {  // ascending, so line[x + s1 ..] are still old
            const auto a = pick<kMax>(hn::LoadU(d, line + x), hn::LoadU(d, line + x + s1));
            const auto b = pick<kMax>(hn::LoadU(d, line + x + s2), hn::LoadU(d, line + x + s3));
            hn::StoreU(pick<kMax>(a, b), d, line + x);
        }
        span *= 4;
    }
    // Spans starting at 0, span, ... and the last at w - span: q of them.
    const int q = (w + span - 1) / span;
    const int last = w - span;
    if (cols < lanes) {
        for (int x = 0; x < cols; ++x) {
            uint8_t v = line[x + last];
            for (int j = 0; j + 1 < q; ++j) v = pick1<kMax>(v, line[x + j * span]);
            put1(v, minus, out, x);
        }
        return;
    }
    for (int x = 0;; x += lanes) {
        if (x + lanes > cols) x = cols - lanes;  // the last vector overlaps the one before
        auto v = hn::LoadU(d, line + x + last);
        for (int j = 0; j + 1 < q; ++j) v = pick<kMax>(v, hn::LoadU(d, line + x + j * span));
        put(v, minus, out, x);
        if (x + lanes >= cols) break;
    }
}

// out[x] = the extreme of rows[0 .. count) at x, for x < n (count >= 1, out
// none of the rows): whole vectors, the last one overlapping the one before.
template <bool kMax>
HWY_INLINE void extreme_rows_whole(const uint8_t* const* rows, int count, uint8_t* out, int n) {
    const D8 d;
    const int lanes = int(hn::Lanes(d));
    if (n < lanes) {
        for (int x = 0; x < n; ++x) {
            uint8_t v = rows[0][x];
            for (int p = 1; p < count; ++p) v = pick1<kMax>(v, rows[p][x]);
            out[x] = v;
        }
        return;
    }
    for (int x = 0;; x += lanes) {
        if (x + lanes > n) x = n - lanes;
        auto v = hn::LoadU(d, rows[0] + x);
        for (int p = 1; p < count; ++p) v = pick<kMax>(v, hn::LoadU(d, rows[p] + x));
        hn::StoreU(v, d, out + x);
        if (x + lanes >= n) break;
    }
}

// General stage: out[t][x] is the extreme of in[t .. t + h - 1] at columns
// x - left .. x - left + w - 1 clipped to 0 .. cols - 1 (with minus, minus[t]
// minus that). line holds cols + w
// bytes (and the slack); when h > kDirectRows, run cols bytes, suffix
// (h - 1) x cols bytes and suf h pointers.
template <bool kMax>
void stage_general(const uint8_t* const* in, uint8_t* const* out, int n_out, int h, int w, int left, int cols,
                   const uint8_t* const* minus, uint8_t* line, uint8_t* run, uint8_t* suffix,
                   const uint8_t** suf) {
    auto minus_row = [&](int t) { return minus != nullptr ? minus[t] : nullptr; };
    uint8_t* v = line + left;
    if (h <= kDirectRows) {
        for (int t = 0; t < n_out; ++t) {
            extreme_rows_whole<kMax>(in + t, h, v, cols);
            finish_row<kMax>(line, cols, w, left, minus_row(t), out[t]);
        }
        return;
    }
    // Blocks of h input rows starting at the output rows t = 0, h, 2h, ...:
    // suffix[k] is the extreme of block rows k .. h - 1 (the last is the
    // block's last row itself), and the window of output t = b + k is that
    // of suffix[k] and of the next block's rows up to t + h - 1, whose
    // running extreme run carries from row to row.
    const D8 d;
    const int lanes = int(hn::Lanes(d));
    auto own = [&](int k) { return suffix + std::size_t(k) * cols; };
    for (int k = 0; k + 1 < h; ++k) suf[k] = own(k);
    for (int b = 0; b < n_out; b += h) {
        suf[h - 1] = in[b + h - 1];
        for (int k = h - 2; k >= 0; --k) pick_rows_whole<kMax>(suf[k + 1], in[b + k], own(k), cols);
        const int e = std::min(h, n_out - b);
        std::memcpy(v, suf[0], std::size_t(cols));
        finish_row<kMax>(line, cols, w, left, minus_row(b), out[b]);
        for (int k = 1; k < e; ++k) {
            const uint8_t* fresh = in[b + k + h - 1];
            if (k == 1) {
                pick_rows_whole<kMax>(suf[1], fresh, v, cols);
            } else {
                const uint8_t* from = k == 2 ? in[b + h] : run;
                if (cols < lanes) {
                    for (int x = 0; x < cols; ++x) {
                        run[x] = pick1<kMax>(from[x], fresh[x]);
                        v[x] = pick1<kMax>(suf[k][x], run[x]);
                    }
                } else {
                    // The last vector overlaps the one before: picking fresh
                    // again into run gives the same.
                    for (int x = 0;; x += lanes) {
                        if (x + lanes > cols) x = cols - lanes;
                        const auto r = pick<kMax>(hn::LoadU(d, from + x), hn::LoadU(d, fresh + x));
                        hn::StoreU(r, d, run + x);
                        hn::StoreU(pick<kMax>(r, hn::LoadU(d, suf[k] + x)), d, v + x);
                        if (x + lanes >= cols) break;
                    }
                }
            }
            finish_row<kMax>(line, cols, w, left, minus_row(b + k), out[b + k]);
        }
    }
}

void extreme_stage(bool is_max, const uint8_t* const* in, uint8_t* const* out, const uint8_t* const* minus,
                   int n_out, int h, int w, int left, int cols, uint8_t* line, uint8_t* run, uint8_t* suffix,
                   const uint8_t** suf) {
    if (h == 3 && w == 3) {
        if (is_max)
            stage_3x3<true>(in, out, minus, n_out, cols);
        else
            stage_3x3<false>(in, out, minus, n_out, cols);
    } else if (is_max) {
        stage_general<true>(in, out, n_out, h, w, left, cols, minus, line, run, suffix, suf);
    } else {
        stage_general<false>(in, out, n_out, h, w, left, cols, minus, line, run, suffix, suf);
    }
}

// Packs rows r0..r1-1, columns c0..c1-1 into bits (nw words a row, bit k of
// word q is column c0 + 64q + k; the bits past the last column are 0).
// False, with the bits incomplete, when a pixel is neither 0 nor 1.
bool pack_binary(uint8_t* const* src, int r0, int c0, int r1, int c1, uint64_t* bits, int nw) {
    const D8 d;
    const int lanes = int(hn::Lanes(d));
    const int cols = c1 - c0;
    const auto one = hn::Set(d, uint8_t(1));
    for (int r = r0; r < r1; ++r) {
        const uint8_t* row = src[r] + c0;
        uint64_t* out = bits + std::size_t(r - r0) * nw;
        std::memset(out, 0, std::size_t(nw) * sizeof(uint64_t));
        auto* bytes = reinterpret_cast<uint8_t*>(out);
        auto stray = hn::Zero(d);
        int x = 0;
        if (lanes % 8 == 0) {
            for (; x + lanes <= cols; x += lanes) {
                const auto v = hn::LoadU(d, row + x);
                stray = hn::Or(stray, hn::IfThenElseZero(hn::Gt(v, one), v));
                hn::StoreMaskBits(d, hn::Eq(v, one), bytes + x / 8);
            }
        }
        if (!hn::AllTrue(d, hn::Eq(stray, hn::Zero(d)))) return false;
        for (; x < cols; ++x) {
            if (row[x] > 1) return false;
            out[x / 64] |= uint64_t(row[x]) << (x % 64);
        }
    }
    return true;
}

// The bits back into 0/1 pixels of rows r0..r1-1, columns c0..c1-1.
void unpack_binary(const uint64_t* bits, int nw, uint8_t* const* dst, int r0, int c0, int r1, int c1) {
    const D8 d;
    const int lanes = int(hn::Lanes(d));
    const int cols = c1 - c0;
    const auto one = hn::Set(d, uint8_t(1));
    for (int r = r0; r < r1; ++r) {
        const uint64_t* in = bits + std::size_t(r - r0) * nw;
        const auto* bytes = reinterpret_cast<const uint8_t*>(in);
        uint8_t* row = dst[r] + c0;
        int x = 0;
        if (lanes % 8 == 0)
            for (; x + lanes <= cols; x += lanes)
                hn::StoreU(hn::IfThenElseZero(hn::LoadMaskBits(d, bytes + x / 8), one), d, row + x);
        for (; x < cols; ++x) row[x] = uint8_t((in[x / 64] >> (x % 64)) & 1);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace veltra_morph
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace veltra_morph {
HWY_EXPORT(extreme_stage);
HWY_EXPORT(pack_binary);
HWY_EXPORT(unpack_binary);

namespace {

using veltra_filters::SourceView;
using veltra_filters::WorkBuffer;

// One erosion or dilation: the window's rows above and columns left of the
// output pixel.
struct Stage {
    bool is_max;
    int h, w;
    int up, left;
};

Stage erosion(int h, int w) {
    return {false, h, w, h / 2, w / 2};
}
Stage dilation(int h, int w) {
    return {true, h, w, h - 1 - h / 2, w - 1 - w / 2};
}

struct Region {
    int r0, c0, r1, c1;
    int rows() const { return r1 - r0; }
    int cols() const { return c1 - c0; }
};

// ------------------------------------------------------------------ grey

// Work storage of up to two stages over strips of kStripRows output rows.
class GreyWork {
  public:
    bool make(const Stage* stages, int count, const Region& g) {
        cols_ = g.cols();
        int hmax = 0, wmax = 0;
        bool herk = false;
        for (int s = 0; s < count; ++s) {
            hmax = std::max(hmax, stages[s].h);
            wmax = std::max(wmax, stages[s].w);
            herk = herk || (stages[s].h > kDirectRows && !(stages[s].h == 3 && stages[s].w == 3));
        }
        const int strip = std::min(kStripRows, g.rows());
        rows_max_ = strip + 2 * hmax;  // rows a stage reads or writes for one strip
        const std::size_t plane = std::size_t(rows_max_) * cols_;
        const std::size_t block = std::size_t(hmax) * cols_;
        const std::size_t line = std::size_t(cols_ + 2 * wmax) + kLineSlack;
        if (!line_.make(line)) return false;
        std::memset(line_.get(), 0, line);  // the slack is read, never used
        return in_.make(std::size_t(rows_max_)) && out_.make(std::size_t(rows_max_)) &&
               minus_.make(std::size_t(rows_max_)) &&
               (!herk || (run_.make(std::size_t(cols_)) && suffix_.make(block) &&
                          suffix_rows_.make(std::size_t(hmax)))) &&
               (count < 2 || strip_.make(plane));
    }

    // Output rows first .. first + n - 1 of the stage into out_row(t); input
    // row k (row first - up + k, clamped to lo .. hi) is in_row(row). With
    // minus_row, out_row(t) receives minus_row(t) minus the stage's row.
    template <class InRow, class OutRow, class MinusRow = std::nullptr_t>
    void run(const Stage& s, int first, int n, int lo, int hi, InRow in_row, OutRow out_row,
             MinusRow minus_row = nullptr) {
        for (int k = 0; k < n + s.h - 1; ++k)
            in_[std::size_t(k)] = in_row(std::clamp(first - s.up + k, lo, hi));
        for (int t = 0; t < n; ++t) out_[std::size_t(t)] = out_row(t);
        const uint8_t* const* minus = nullptr;
        if constexpr (!std::is_same_v<MinusRow, std::nullptr_t>) {
            for (int t = 0; t < n; ++t) minus_[std::size_t(t)] = minus_row(t);
            minus = minus_.get();
        }
        HWY_DYNAMIC_DISPATCH(extreme_stage)
        (s.is_max, in_.get(), out_.get(), minus, n, s.h, s.w, s.left, cols_, line_.get(), run_.get(),
         suffix_.get(), suffix_rows_.get());
    }

    uint8_t* strip_row(int k) { return strip_.get() + std::size_t(k) * cols_; }

  private:
    int cols_ = 0;
    int rows_max_ = 0;
    WorkBuffer<uint8_t> line_, run_, suffix_, strip_;
    WorkBuffer<const uint8_t*> in_, minus_, suffix_rows_;
    WorkBuffer<uint8_t*> out_;
};

// One or two stages over the region of src into dst; with top_hat, dst then
// receives src minus the result. Checks are done.
int16_t grey_morphology(uint8_t** src, uint8_t** dst, const Stage* stages, int count, bool top_hat,
                        const Region& g) {
    SourceView view(src, dst, g.r0, g.c0, g.r1, g.c1);
    GreyWork work;
    if (!view.ok() || !work.make(stages, count, g)) return kNoWorkMemory;
    uint8_t** s = view.rows();
    const int strip = std::min(kStripRows, g.rows());
    auto src_row = [&](int r) { return s[r] + g.c0; };
    auto dst_row = [&](int a) { return [&, a](int t) { return dst[a + t] + g.c0; }; };
    for (int a = g.r0; a < g.r1; a += strip) {
        const int n = std::min(strip, g.r1 - a);
        if (count == 1) {
            work.run(stages[0], a, n, g.r0, g.r1 - 1, src_row, dst_row(a));
        } else {
            // The first stage's rows that the second stage's windows of this
            // strip reach, clipped to the region.
            const Stage& second = stages[1];
            const int lo = std::max(g.r0, a - second.up);
            const int hi = std::min(g.r1 - 1, a + n - 1 + (second.h - 1 - second.up));
            work.run(stages[0], lo, hi - lo + 1, g.r0, g.r1 - 1, src_row,
                     [&](int t) { return work.strip_row(t); });
            auto strip_row = [&](int r) { return work.strip_row(r - lo); };
            if (top_hat)
                work.run(second, a, n, lo, hi, strip_row, dst_row(a),
                         [&](int t) -> const uint8_t* { return s[a + t] + g.c0; });
            else
                work.run(second, a, n, lo, hi, strip_row, dst_row(a));
        }
    }
    return kOk;
}

// ---------------------------------------------------------------- binary

// A binary region packed 64 pixels to a word, row after row.
struct BitImage {
    int rows = 0, cols = 0, nw = 0;
    WorkBuffer<uint64_t> bits;

    bool make(int r, int c) {
        rows = r;
        cols = c;
        nw = (c + 63) / 64;
        if (!bits.make(std::size_t(r) * nw + 1)) return false;
        std::memset(bits.get(), 0, (std::size_t(r) * nw + 1) * sizeof(uint64_t));
        return true;
    }
    uint64_t* row(int r) { return bits.get() + std::size_t(r) * nw; }
    const uint64_t* row(int r) const { return bits.get() + std::size_t(r) * nw; }
    bool empty() const {
        for (std::size_t i = 0; i < std::size_t(rows) * nw; ++i)
            if (bits[i] != 0) return false;
        return true;
    }
};

// out[q] = bits bit + 64q .. bit + 64q + 63 of p, for q < n (bit >= 0).
inline void extract_bits(const uint64_t* p, long bit, int n, uint64_t* out) {
    const uint64_t* w = p + bit / 64;
    const int s = int(bit % 64);
    if (s == 0) {
        std::copy(w, w + n, out);
        return;
    }
    for (int q = 0; q < n; ++q) out[q] = (w[q] >> s) | (w[q + 1] << (64 - s));
}

template <bool kAnd>
inline uint64_t combine(uint64_t a, uint64_t b) {
    return kAnd ? a & b : a | b;
}

// Work storage of the binary stages: padded lines, and for windows of more
// than kDirectRows rows the block prefix and suffix rows.
class BitWork {
  public:
    bool make(const BitImage& shape, int h, int w) {
        pad_ = (w + 63) / 64 + 1;
        len_ = shape.nw + 2 * pad_;
        const std::size_t line = std::size_t(len_ + pad_ + 2);
        if (!lines_[0].make(line) || !lines_[1].make(line) || !lines_[2].make(line)) return false;
        const std::size_t n = std::size_t(shape.rows) * shape.nw + 1;
        return h <= kDirectRows || (prefix_.make(n) && suffix_.make(n));
    }

    // One erosion (AND) or dilation (OR) of in into out. Pixels outside the
    // region count as 1 or 0 (outside_one): the neutral value (1 for an
    // erosion, 0 for a dilation) clips the window, an absorbing 0 erodes the
    // region's edge away.
    void stage(const BitImage& in, BitImage& out, const Stage& s, bool outside_one) {
        if (s.is_max)
            stage_of<false>(in, out, s, outside_one);
        else
            stage_of<true>(in, out, s, outside_one);
    }

  private:
    template <bool kAnd>
    void stage_of(const BitImage& in, BitImage& out, const Stage& s, bool outside_one) {
        const uint64_t pad = outside_one ? ~uint64_t(0) : 0;
        const bool absorbing = kAnd && !outside_one;
        const int nw = in.nw;
        const int rows = in.rows;
        const bool herk = s.h > kDirectRows;
        if (herk) blocks<kAnd>(in, s.h);
        for (auto& l : lines_) std::fill(l.get(), l.get() + len_ + pad_ + 2, pad);
        uint64_t* v = lines_[0].get() + pad_;
        for (int i = 0; i < rows; ++i) {
            const int top = i - s.up;
            const int bottom = top + s.h - 1;
            uint64_t* o = out.row(i);
            if (absorbing && (top < 0 || bottom >= rows)) {
                std::fill(o, o + nw, uint64_t(0));
                continue;
            }
            if (herk && top >= 0 && bottom < rows) {
                const uint64_t* sf = suffix_.get() + std::size_t(top) * nw;
                const uint64_t* pf = prefix_.get() + std::size_t(bottom) * nw;
                if (top % s.h == 0)
                    std::copy(sf, sf + nw, v);
                else
                    for (int q = 0; q < nw; ++q) v[q] = combine<kAnd>(sf[q], pf[q]);
            } else {
                const int lo = std::max(0, top);
                const int hi = std::min(rows - 1, bottom);
                std::copy(in.row(lo), in.row(lo) + nw, v);
                for (int r = lo + 1; r <= hi; ++r) {
                    const uint64_t* x = in.row(r);
                    for (int q = 0; q < nw; ++q) v[q] = combine<kAnd>(v[q], x[q]);
                }
            }
            if (in.cols % 64 != 0) {
                const uint64_t used = (uint64_t(1) << (in.cols % 64)) - 1;
                v[nw - 1] = (v[nw - 1] & used) | (pad & ~used);
            }
            if (s.w == 3)
                horizontal_3<kAnd>(v, nw, o);
            else
                horizontal<kAnd>(s, nw, pad, o);
            if (in.cols % 64 != 0) o[nw - 1] &= (uint64_t(1) << (in.cols % 64)) - 1;
        }
    }

    // Prefix and suffix extremes of the rows over blocks of h rows.
    template <bool kAnd>
    void blocks(const BitImage& in, int h) {
        const int nw = in.nw;
        auto pre = [&](int r) { return prefix_.get() + std::size_t(r) * nw; };
        auto suf = [&](int r) { return suffix_.get() + std::size_t(r) * nw; };
        for (int b = 0; b < in.rows; b += h) {
            const int e = std::min(b + h, in.rows);
            std::copy(in.row(b), in.row(b) + nw, pre(b));
            for (int r = b + 1; r < e; ++r)
                for (int q = 0; q < nw; ++q) pre(r)[q] = combine<kAnd>(pre(r - 1)[q], in.row(r)[q]);
            std::copy(in.row(e - 1), in.row(e - 1) + nw, suf(e - 1));
            for (int r = e - 2; r >= b; --r)
                for (int q = 0; q < nw; ++q) suf(r)[q] = combine<kAnd>(suf(r + 1)[q], in.row(r)[q]);
        }
    }

    // Three columns, j - 1 .. j + 1: the neighbours' bits shifted in, with
    // the pad words around the row (v[-1], v[nw]) carrying the outside.
    template <bool kAnd>
    static void horizontal_3(const uint64_t* v, int nw, uint64_t* out) {
        for (int q = 0; q < nw; ++q) {
            const uint64_t from_left = (v[q] << 1) | (v[q - 1] >> 63);
            const uint64_t from_right = (v[q] >> 1) | (v[q + 1] << 63);
            out[q] = combine<kAnd>(combine<kAnd>(v[q], from_left), from_right);
        }
    }

    // Any width: doubling spans on the padded line (bit x then holds the
    // extreme of bits x .. x + span - 1), then the window of column j, which
    // starts at bit j - left + 64 pad_.
    template <bool kAnd>
    void horizontal(const Stage& s, int nw, uint64_t pad, uint64_t* out) {
        uint64_t* a = lines_[0].get();
        uint64_t* b = lines_[1].get();
        uint64_t* t = lines_[2].get();
        int span = 1;
        while (2 * span <= s.w) {
            extract_bits(a, span, len_, t);
            for (int q = 0; q < len_; ++q) b[q] = combine<kAnd>(a[q], t[q]);
            std::swap(a, b);
            span *= 2;
        }
        const long first = 64L * pad_ - s.left;
        extract_bits(a, first, nw, out);
        if (s.w > span) {
            extract_bits(a, first + (s.w - span), nw, t);
            for (int q = 0; q < nw; ++q) out[q] = combine<kAnd>(out[q], t[q]);
        }
        // The passes overwrote line 0's pads: the next row needs them again.
        uint64_t* first_line = lines_[0].get();
        std::fill(first_line, first_line + pad_, pad);
        std::fill(first_line + pad_ + nw, first_line + len_ + pad_ + 2, pad);
    }

    int pad_ = 0, len_ = 0;
    WorkBuffer<uint64_t> lines_[3], prefix_, suffix_;
};

int16_t check_frame(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0, int16_t r1,
                    int16_t c1) {
    if (src == nullptr || dst == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    if (moving_window_invalid(h, w, r0, c0, r1, c1)) return kBadWindowSize;
    return kOk;
}

// Packs the region of src; -100 when it is not binary, -10 without storage.
int16_t pack(uint8_t** src, const Region& g, BitImage& bits) {
    if (!bits.make(g.rows(), g.cols()))
        return image_check_binary(src, int16_t(g.r0), int16_t(g.c0), int16_t(g.r1), int16_t(g.c1)) != 0
                   ? kNotBinary
                   : kNoWorkMemory;
    if (!HWY_DYNAMIC_DISPATCH(pack_binary)(src, g.r0, g.c0, g.r1, g.c1, bits.bits.get(), bits.nw))
        return kNotBinary;
    return kOk;
}

void unpack(const BitImage& bits, uint8_t** dst, const Region& g) {
    HWY_DYNAMIC_DISPATCH(unpack_binary)(bits.bits.get(), bits.nw, dst, g.r0, g.c0, g.r1, g.c1);
}

// One or two binary stages: the first into tmp (when two), the second into dst.
int16_t binary_morphology(uint8_t** src, uint8_t** tmp, uint8_t** dst, const Stage* stages, int count,
                          const Region& g) {
    BitImage x, y;
    BitWork work;
    const int16_t status = pack(src, g, x);
    if (status != kOk) return status;
    if (!y.make(g.rows(), g.cols()) || !work.make(x, stages[0].h, stages[0].w)) return kNoWorkMemory;
    // Clipping the window: outside pixels are 1 for an erosion, 0 for a dilation.
    work.stage(x, y, stages[0], !stages[0].is_max);
    if (count == 1) {
        unpack(y, dst, g);
        return kOk;
    }
    unpack(y, tmp, g);
    work.stage(y, x, stages[1], !stages[1].is_max);
    unpack(x, dst, g);
    return kOk;
}

// The skeleton of the packed region, pixels outside counting as 0.
int16_t skeleton(uint8_t** src, uint8_t** dst, int16_t** orders, const Region& g) {
    BitImage x, eroded, opened, skel;
    BitWork work;
    const int16_t status = pack(src, g, x);
    if (status != kOk) return status;
    if (!eroded.make(g.rows(), g.cols()) || !opened.make(g.rows(), g.cols()) ||
        !skel.make(g.rows(), g.cols()) || !work.make(x, 3, 3))
        return kNoWorkMemory;
    if (orders != nullptr)
        for (int r = g.r0; r < g.r1; ++r) std::fill(orders[r] + g.c0, orders[r] + g.c1, int16_t(0));
    const Stage erode = erosion(3, 3);
    const Stage dilate = dilation(3, 3);
    const std::size_t words = std::size_t(x.rows) * x.nw;
    for (int k = 0;; ++k) {
        work.stage(x, eroded, erode, false);
        work.stage(eroded, opened, dilate, false);
        uint64_t left = 0;
        for (std::size_t i = 0; i < words; ++i) {
            const uint64_t part = x.bits[i] & ~opened.bits[i];
            skel.bits[i] |= part;
            left |= eroded.bits[i];
            if (part != 0 && orders != nullptr) {
                const int r = g.r0 + int(i / std::size_t(x.nw));
                const int c = g.c0 + int(i % std::size_t(x.nw)) * 64;
                for (uint64_t b = part; b != 0; b &= b - 1)
                    orders[r][c + __builtin_ctzll(b)] = int16_t(k + 1);
            }
        }
        if (left == 0) break;
        std::swap(x, eroded);
    }
    unpack(skel, dst, g);
    return kOk;
}

int16_t grey(uint8_t** src, uint8_t** dst, std::initializer_list<Stage> stages, bool top_hat, int16_t h,
             int16_t w, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    const int16_t status = check_frame(src, dst, h, w, r0, c0, r1, c1);
    if (status != kOk) return status;
    return grey_morphology(src, dst, stages.begin(), int(stages.size()), top_hat, {r0, c0, r1, c1});
}

int16_t binary(uint8_t** src, uint8_t** tmp, uint8_t** dst, std::initializer_list<Stage> stages, int16_t h,
               int16_t w, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (stages.size() == 2 && tmp == nullptr) return kNullMatrix;
    const int16_t status = check_frame(src, dst, h, w, r0, c0, r1, c1);
    if (status != kOk) return status;
    return binary_morphology(src, tmp, dst, stages.begin(), int(stages.size()), {r0, c0, r1, c1});
}

}  // namespace
}  // namespace veltra_morph

using veltra_morph::dilation;
using veltra_morph::erosion;

int16_t image_erode(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0, int16_t r1,
                    int16_t c1) {
    return veltra_morph::grey(src, dst, {erosion(h, w)}, false, h, w, r0, c0, r1, c1);
}

int16_t image_dilate(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0, int16_t r1,
                     int16_t c1) {
    return veltra_morph::grey(src, dst, {dilation(h, w)}, false, h, w, r0, c0, r1, c1);
}

int16_t image_open(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0, int16_t r1,
                   int16_t c1) {
    return veltra_morph::grey(src, dst, {erosion(h, w), dilation(h, w)}, false, h, w, r0, c0, r1, c1);
}

int16_t image_close(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0, int16_t r1,
                    int16_t c1) {
    return veltra_morph::grey(src, dst, {dilation(h, w), erosion(h, w)}, false, h, w, r0, c0, r1, c1);
}

int16_t image_top_hat(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0, int16_t r1,
                      int16_t c1) {
    return veltra_morph::grey(src, dst, {erosion(h, w), dilation(h, w)}, true, h, w, r0, c0, r1, c1);
}

int16_t image_binary_erode(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0,
                           int16_t r1, int16_t c1) {
    return veltra_morph::binary(src, nullptr, dst, {erosion(h, w)}, h, w, r0, c0, r1, c1);
}

int16_t image_binary_dilate(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0,
                            int16_t r1, int16_t c1) {
    return veltra_morph::binary(src, nullptr, dst, {dilation(h, w)}, h, w, r0, c0, r1, c1);
}

int16_t image_binary_open(uint8_t** src, uint8_t** tmp, uint8_t** dst, int16_t h, int16_t w, int16_t r0,
                          int16_t c0, int16_t r1, int16_t c1) {
    return veltra_morph::binary(src, tmp, dst, {erosion(h, w), dilation(h, w)}, h, w, r0, c0, r1, c1);
}

int16_t image_binary_close(uint8_t** src, uint8_t** tmp, uint8_t** dst, int16_t h, int16_t w, int16_t r0,
                           int16_t c0, int16_t r1, int16_t c1) {
    return veltra_morph::binary(src, tmp, dst, {dilation(h, w), erosion(h, w)}, h, w, r0, c0, r1, c1);
}

int16_t image_skeleton(uint8_t** src, uint8_t** dst, int16_t** orders, int16_t r0, int16_t c0, int16_t r1,
                       int16_t c1) {
    if (src == nullptr || dst == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    if (r0 == r1 || c0 == c1) return kOk;
    return veltra_morph::skeleton(src, dst, orders, {r0, c0, r1, c1});
}
#endif  // HWY_ONCE
