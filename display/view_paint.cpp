// The paint path of image windows: look-up rows, row copies and colour
// tables; the rows of direct colours (the grey ramp and the colour planes,
// at 1:1, 1:2 and 1:4) in vectors.
#include "display/view_paint.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "display/view_paint.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace view_paint {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D8 = hn::ScalableTag<uint8_t>;
using V8 = hn::Vec<D8>;

// A vector of every step-th byte from p (step 1, 2 or 4).
HWY_INLINE V8 samples(D8 d, const uint8_t* HWY_RESTRICT p, int step) {
    if (step == 1) return hn::LoadU(d, p);
    V8 a, b, c, e;
    if (step == 2) {
        hn::LoadInterleaved2(d, p, a, b);
        return a;
    }
    hn::LoadInterleaved4(d, p, a, b, c, e);
    return a;
}

// Pixels 0x00RRGGBB of red, green and blue taken every step-th byte (grey:
// the same plane three times), as far as whole vectors of samples lie
// within the `available` bytes from the planes' starts; returns how many.
int32_t direct_run(const uint8_t* HWY_RESTRICT r, const uint8_t* HWY_RESTRICT g,
                   const uint8_t* HWY_RESTRICT b, int step, int32_t available, uint32_t* HWY_RESTRICT out,
                   int32_t n) {
    const D8 d;
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
    const V8 zero = hn::Zero(d);
    auto* bytes = reinterpret_cast<uint8_t*>(out);
    int32_t i = 0;
    for (; i + lanes <= n && (i + lanes) * step <= available; i += lanes) {
        const size_t at = static_cast<size_t>(i) * static_cast<size_t>(step);
        const V8 vr = samples(d, r + at, step);
        const V8 vg = g == r ? vr : samples(d, g + at, step);
        const V8 vb = b == r ? vr : samples(d, b + at, step);
        // Little-endian 0x00RRGGBB: blue, green, red, 0 in memory.
        hn::StoreInterleaved4(vb, vg, vr, zero, d, bytes + 4 * static_cast<size_t>(i));
    }
    return i;
}

}  // namespace HWY_NAMESPACE
}  // namespace view_paint
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace view_paint {
HWY_EXPORT(direct_run);
}  // namespace view_paint

namespace {

// Column c of the row, for client column i of the rectangle: contiguous at
// 1:1, through the look-up row otherwise.
struct Contiguous {
    int32_t first;
    int32_t operator()(int32_t i) const { return first + i; }
};
struct LookedUp {
    const int32_t* cols;
    int32_t operator()(int32_t i) const { return cols[i]; }
};
// Below 1:1, every step-th column from the first.
struct Strided {
    int32_t first, step;
    int32_t operator()(int32_t i) const { return first + i * step; }
};

// Direct colours in vectors, the rest of the row one pixel at a time.
template <typename Col>
void direct_row(uint32_t* out, int32_t n, const uint8_t* r, const uint8_t* g, const uint8_t* b, Col col,
                int32_t width) {
    int32_t done = 0;
    if constexpr (!std::is_same_v<Col, LookedUp>) {
        const int32_t first = col(0);
        const int step = std::is_same_v<Col, Strided> ? static_cast<int>(col(1) - first) : 1;
        done = HWY_DYNAMIC_DISPATCH(view_paint::direct_run)(r + first, g + first, b + first, step,
                                                            width - first, out, n);
    }
    for (int32_t i = done; i < n; ++i) {
        const int32_t c = col(i);
        out[i] = (uint32_t{r[c]} << 16) | (uint32_t{g[c]} << 8) | uint32_t{b[c]};
    }
}

template <typename Col>
void grey_row(uint32_t* out, int32_t n, const uint8_t* row, Col col, const uint32_t* lut) {
    for (int32_t i = 0; i < n; ++i) out[i] = lut[row[col(i)]];
}

template <typename Col>
void indexed_row(uint32_t* out, int32_t n, const uint8_t* r, const uint8_t* g, const uint8_t* b, Col col,
                 const ViewColours& k) {
    for (int32_t i = 0; i < n; ++i) {
        const int32_t c = col(i);
        out[i] = k.lut[(k.ri[r[c]] + k.gi[g[c]] + k.bi[b[c]]) & 0xFF];
    }
}

template <typename Col>
void overlay_row(uint32_t* out, int32_t n, const uint8_t* row, const uint8_t* mask, Col col,
                 const ViewColours& k) {
    for (int32_t i = 0; i < n; ++i) {
        const int32_t c = col(i);
        out[i] = mask[c] != 0 ? k.mark : k.lut[row[c]];
    }
}

bool is_ramp(const uint32_t* lut) {
    for (uint32_t v = 0; v < 256; ++v)
        if (lut[v] != (v | (v << 8) | (v << 16))) return false;
    return true;
}

// The grey ramp of a direct-colour display needs no table: value v shows as
// (v, v, v), a direct colour.
template <typename Col>
void convert_row(uint32_t* out, int32_t n, int32_t r, uint8_t** const planes[3], const ViewColours& k,
                 Col col, bool ramp, int32_t width) {
    switch (k.mode) {
        case ViewColours::Mode::Grey:
            if (ramp)
                direct_row(out, n, planes[0][r], planes[0][r], planes[0][r], col, width);
            else
                grey_row(out, n, planes[0][r], col, k.lut);
            break;
        case ViewColours::Mode::Rgb:
            direct_row(out, n, planes[0][r], planes[1][r], planes[2][r], col, width);
            break;
        case ViewColours::Mode::IndexedRgb:
            indexed_row(out, n, planes[0][r], planes[1][r], planes[2][r], col, k);
            break;
        case ViewColours::Mode::Overlay:
            overlay_row(out, n, planes[0][r], planes[1][r], col, k);
            break;
    }
}

void fill(uint32_t* bits, int32_t stride, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
    for (int32_t y = y0; y < y1; ++y)
        std::fill(bits + static_cast<size_t>(y) * stride + x0, bits + static_cast<size_t>(y) * stride + x1,
                  colour);
}

}  // namespace

void paint_view(uint32_t* bits, int32_t width, int32_t height, int32_t stride, const ImageView& v, RECT rect,
                uint8_t** const planes[3], const ViewColours& colours, uint32_t background) {
    if (bits == nullptr) return;
    rect.left = std::max<int32_t>(rect.left, 0);
    rect.top = std::max<int32_t>(rect.top, 0);
    rect.right = std::min<int32_t>(rect.right, width);
    rect.bottom = std::min<int32_t>(rect.bottom, height);
    if (rect.right <= rect.left || rect.bottom <= rect.top) return;
    const int need = colours.mode == ViewColours::Mode::Grey      ? 1
                     : colours.mode == ViewColours::Mode::Overlay ? 2
                                                                  : 3;
    bool have = v.image_w > 0 && v.image_h > 0;
    for (int p = 0; p < need; ++p) have = have && planes[p] != nullptr;

    // The client columns and rows that show the image.
    const int32_t xs = have ? std::max<int32_t>(rect.left, -v.scroll_x) : rect.right;
    const int32_t xe = have ? std::min<int32_t>(rect.right, view_width(v) - v.scroll_x) : rect.right;
    const int32_t ys = have ? std::max<int32_t>(rect.top, -v.scroll_y) : rect.bottom;
    const int32_t ye = have ? std::min<int32_t>(rect.bottom, view_height(v) - v.scroll_y) : rect.bottom;
    if (xs >= xe || ys >= ye) {
        fill(bits, stride, rect.left, rect.top, rect.right, rect.bottom, background);
        return;
    }
    fill(bits, stride, rect.left, rect.top, rect.right, ys, background);
    fill(bits, stride, rect.left, ye, rect.right, rect.bottom, background);
    fill(bits, stride, rect.left, ys, xs, ye, background);
    fill(bits, stride, xe, ys, rect.right, ye, background);

    const int32_t n = xe - xs;
    // 1:2 and 1:4 read every second or fourth column; other zooms look
    // their columns up.
    const bool strided = v.zoom == -1 || v.zoom == -2;
    thread_local std::vector<int32_t> cols;
    if (v.zoom != 0 && !strided) {
        cols.resize(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            cols[static_cast<size_t>(i)] = std::clamp(view_image_col(v, xs + i), 0, v.image_w - 1);
    }
    const int32_t first = std::clamp(view_image_col(v, xs), 0, v.image_w - 1);
    const bool ramp = colours.mode == ViewColours::Mode::Grey && is_ramp(colours.lut);
    const uint32_t* previous = nullptr;
    int32_t previous_row = -1;
    for (int32_t y = ys; y < ye; ++y) {
        const int32_t r = std::clamp(view_image_row(v, y), 0, v.image_h - 1);
        uint32_t* out = bits + static_cast<size_t>(y) * stride + xs;
        if (r == previous_row) {
            std::memcpy(out, previous, static_cast<size_t>(n) * sizeof(uint32_t));
        } else if (v.zoom == 0) {
            convert_row(out, n, r, planes, colours, Contiguous{first}, ramp, v.image_w);
        } else if (strided) {
            convert_row(out, n, r, planes, colours, Strided{first, view_block_size(v)}, ramp, v.image_w);
        } else {
            convert_row(out, n, r, planes, colours, LookedUp{cols.data()}, ramp, v.image_w);
        }
        previous = out;
        previous_row = r;
    }
}

#endif  // HWY_ONCE
