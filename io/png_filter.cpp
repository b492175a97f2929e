// PNG row filters (see png_filter.h).
#include "io/png_filter.h"

#include <cstdlib>
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "io/png_filter.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

#ifndef VELTRA_PNG_FILTER_SCALAR
#define VELTRA_PNG_FILTER_SCALAR
namespace veltra_png_filter {

inline uint8_t paeth(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Bytes i..n - 1 of the row, one at a time: the first pixel and the tail the
// vectors leave.
inline void filter_bytes(PngFilter f, const uint8_t* x, const uint8_t* up, std::size_t i, std::size_t n,
                         int bpp, uint8_t* out) {
    for (; i < n; ++i) {
        const int a = i >= std::size_t(bpp) ? x[i - bpp] : 0;
        const int c = i >= std::size_t(bpp) ? up[i - bpp] : 0;
        const int b = up[i];
        int pred = 0;
        switch (f) {
            case PngFilter::None:
                break;
            case PngFilter::Sub:
                pred = a;
                break;
            case PngFilter::Up:
                pred = b;
                break;
            case PngFilter::Average:
                pred = (a + b) >> 1;
                break;
            case PngFilter::Paeth:
                pred = paeth(a, b, c);
                break;
        }
        out[i] = uint8_t(x[i] - pred);
    }
}

}  // namespace veltra_png_filter
#endif

HWY_BEFORE_NAMESPACE();
namespace veltra_png_filter {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// From the second pixel on every byte has its a, b and c in the row, so
// whole vectors go at once; Paeth compares in 16-bit lanes.
void filter(PngFilter f, const uint8_t* x, const uint8_t* up, std::size_t n, int bpp, uint8_t* out) {
    const std::size_t head = std::size_t(bpp) < n ? std::size_t(bpp) : n;
    filter_bytes(f, x, up, 0, head, bpp, out);
    std::size_t i = head;
    if (f == PngFilter::None) {
        std::memcpy(out + i, x + i, n - i);
        return;
    }
    if (f == PngFilter::Paeth) {
        const hn::ScalableTag<int16_t> di;
        const hn::Rebind<uint8_t, decltype(di)> d8;
        const std::size_t lanes = hn::Lanes(di);
        for (; i + lanes <= n; i += lanes) {
            const auto a = hn::PromoteTo(di, hn::LoadU(d8, x + i - bpp));
            const auto b = hn::PromoteTo(di, hn::LoadU(d8, up + i));
            const auto c = hn::PromoteTo(di, hn::LoadU(d8, up + i - bpp));
            const auto bc = hn::Sub(b, c), ac = hn::Sub(a, c);
            const auto pa = hn::Abs(bc), pb = hn::Abs(ac), pc = hn::Abs(hn::Add(bc, ac));
            const auto b_or_c = hn::IfThenElse(hn::Gt(pb, pc), c, b);
            const auto pred = hn::IfThenElse(hn::Or(hn::Gt(pa, pb), hn::Gt(pa, pc)), b_or_c, a);
            hn::StoreU(hn::Sub(hn::LoadU(d8, x + i), hn::DemoteTo(d8, pred)), d8, out + i);
        }
    } else {
        const hn::ScalableTag<uint8_t> d;
        const std::size_t lanes = hn::Lanes(d);
        const auto one = hn::Set(d, 1);
        for (; i + lanes <= n; i += lanes) {
            const auto v = hn::LoadU(d, x + i);
            hn::Vec<decltype(d)> pred;
            if (f == PngFilter::Sub) {
                pred = hn::LoadU(d, x + i - bpp);
            } else if (f == PngFilter::Up) {
                pred = hn::LoadU(d, up + i);
            } else {  // Average, rounded down: the rounded-up mean less the odd bit
                const auto a = hn::LoadU(d, x + i - bpp), b = hn::LoadU(d, up + i);
                pred = hn::Sub(hn::AverageRound(a, b), hn::And(hn::Xor(a, b), one));
            }
            hn::StoreU(hn::Sub(v, pred), d, out + i);
        }
    }
    filter_bytes(f, x, up, i, n, bpp, out);
}

}  // namespace HWY_NAMESPACE
}  // namespace veltra_png_filter
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace veltra_png_filter {
HWY_EXPORT(filter);
}  // namespace veltra_png_filter

void png_filter_row(PngFilter filter, const uint8_t* row, const uint8_t* up, std::size_t n, int bpp,
                    uint8_t* out) {
    out[0] = uint8_t(filter);
    HWY_DYNAMIC_DISPATCH(veltra_png_filter::filter)(filter, row, up, n, bpp, out + 1);
}
#endif

// ---- Undoing the filters (reading)
//
// Sub, Average and Paeth depend on the byte one pixel to the left, so a row
// goes one pixel at a time; the bpp samples of a pixel are independent and
// the compiler keeps them apart when bpp is a constant. Paeth chooses
// without branches (selects), its distances in int.
#if HWY_ONCE
namespace {

inline int paeth_pick(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int bc = pb <= pc ? b : c;
    return pa <= pb && pa <= pc ? a : bc;
}

template <int Bpp>
void unfilter(uint8_t type, const uint8_t* x, const uint8_t* up, std::size_t n, uint8_t* out) {
    const std::size_t head = n < std::size_t(Bpp) ? n : std::size_t(Bpp);
    switch (type) {
        case 0:
            std::memmove(out, x, n);
            return;
        case 1:
            for (std::size_t i = 0; i < head; ++i) out[i] = x[i];
            for (std::size_t i = Bpp; i < n; ++i) out[i] = uint8_t(x[i] + out[i - Bpp]);
            return;
        case 2:
            for (std::size_t i = 0; i < n; ++i) out[i] = uint8_t(x[i] + up[i]);
            return;
        case 3:
            for (std::size_t i = 0; i < head; ++i) out[i] = uint8_t(x[i] + (up[i] >> 1));
            for (std::size_t i = Bpp; i < n; ++i) out[i] = uint8_t(x[i] + ((out[i - Bpp] + up[i]) >> 1));
            return;
        default:
            for (std::size_t i = 0; i < head; ++i) out[i] = uint8_t(x[i] + up[i]);
            for (std::size_t i = Bpp; i < n; ++i)
                out[i] = uint8_t(x[i] + paeth_pick(out[i - Bpp], up[i], up[i - Bpp]));
            return;
    }
}

}  // namespace

void png_unfilter_row(uint8_t type, const uint8_t* x, const uint8_t* up, std::size_t n, int bpp,
                      uint8_t* out) {
    switch (bpp) {
        case 1:
            return unfilter<1>(type, x, up, n, out);
        case 2:
            return unfilter<2>(type, x, up, n, out);
        case 3:
            return unfilter<3>(type, x, up, n, out);
        default:
            return unfilter<4>(type, x, up, n, out);
    }
}
#endif
