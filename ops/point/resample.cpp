// Decimation and zoom by an integer factor; see resample.h.
#include "ops/point/resample.h"

#include <cstring>

#include "ops/parallel.h"
#include "ops/work_memory.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "ops/point/resample.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace veltra_resample {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// out[b] = in[b * f] for b < n; `whole` of the n pixels have all f bytes of
// their group inside the row (the vector loop reads whole groups).
void keep_every(const uint8_t* in, uint8_t* out, int n, int whole, int f) {
    const hn::ScalableTag<uint8_t> d;
    const int lanes = int(hn::Lanes(d));
    int b = 0;
    hn::Vec<decltype(d)> v0, v1, v2, v3;
    if (f == 2) {
        for (; b + lanes <= whole; b += lanes) {
            hn::LoadInterleaved2(d, in + 2 * b, v0, v1);
            hn::StoreU(v0, d, out + b);
        }
    } else if (f == 3) {
        for (; b + lanes <= whole; b += lanes) {
            hn::LoadInterleaved3(d, in + 3 * b, v0, v1, v2);
            hn::StoreU(v0, d, out + b);
        }
    } else if (f == 4) {
        for (; b + lanes <= whole; b += lanes) {
            hn::LoadInterleaved4(d, in + 4 * b, v0, v1, v2, v3);
            hn::StoreU(v0, d, out + b);
        }
    }
    for (; b < n; ++b) out[b] = in[std::size_t(b) * f];
}

}  // namespace HWY_NAMESPACE
}  // namespace veltra_resample
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace veltra_resample {
HWY_EXPORT(keep_every);
}  // namespace veltra_resample

namespace {

// About the picoseconds per destination pixel on one thread, and per pixel
// of a copy.
constexpr int64_t kResamplePs = 40;
constexpr int64_t kCopyPs = 30;

int ceil_div(int a, int b) {
    return (a + b - 1) / b;
}

// One source row widened F times, for the small factors the compiler turns
// into vector shuffles.
template <int F>
void widen_row(const uint8_t* in, uint8_t* out, int width) {
    for (int j = 0; j < width; ++j)
        for (int t = 0; t < F; ++t) out[j * F + t] = in[j];
}

}  // namespace

int16_t image_decimate(uint8_t** src, uint8_t** dst, int16_t f, int16_t dr, int16_t dc, int16_t r0,
                       int16_t c0, int16_t r1, int16_t c1) {
    if (src == nullptr || dst == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    if (f < 1) return kBadDecimationFactor;
    const int out_rows = ceil_div(r1 - r0, f);
    const int out_cols = ceil_div(c1 - c0, f);
    const OperationLimits& lim = operation_limits();
    if (dr < 0 || dc < 0 || dr + out_rows > lim.rows || dc + out_cols > lim.cols) return kBlockOutsideFrame;
    if (out_rows == 0 || out_cols == 0) return kOk;

    auto* keep = HWY_DYNAMIC_DISPATCH(veltra_resample::keep_every);
    const int whole = (c1 - c0) / f;  // pixels whose whole group of f lies in the region
    // Scanning forward, a write lands at or before every pixel still to be
    // read unless the block moves down or right; then, within one image,
    // gather the kept pixels first.
    if (src == dst && (dr > r0 || dc > c0)) {
        uint8_t* kept = work_array<uint8_t>(std::size_t(out_rows) * std::size_t(out_cols));
        if (kept == nullptr) return kNoWorkMemory;
        for (int a = 0; a < out_rows; ++a)
            keep(src[r0 + a * f] + c0, kept + std::size_t(a) * out_cols, out_cols, whole, f);
        for (int a = 0; a < out_rows; ++a)
            std::memcpy(dst[dr + a] + dc, kept + std::size_t(a) * out_cols, std::size_t(out_cols));
        work_free(kept);
        return kOk;
    }

    auto rows = [&](int first, int end) {
        for (int a = first; a < end; ++a) {
            const uint8_t* in = src[r0 + a * f] + c0;
            uint8_t* out = dst[dr + a] + dc;
            if (f == 1) {
                std::memmove(out, in, std::size_t(out_cols));
            } else {
                keep(in, out, out_cols, whole, f);
            }
        }
    };
    // Where the rows written share nothing with those read, the output rows
    // in bands on all threads.
    if (blocks_apart(src, r0, r1, c0, c1, dst, dr, dr + out_rows, dc, dc + out_cols))
        parallel_rows(0, out_rows, work_ns(int64_t(out_rows) * out_cols, kResamplePs), rows);
    else
        rows(0, out_rows);
    return kOk;
}

int16_t image_zoom(uint8_t** src, uint8_t** dst, int16_t f, int16_t dr, int16_t dc, int16_t r0, int16_t c0,
                   int16_t r1, int16_t c1) {
    if (src == nullptr || dst == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    const int height = r1 - r0;
    const int width = c1 - c0;
    const OperationLimits& lim = operation_limits();
    if (dr < 0 || dc < 0 || dr + f * height > lim.rows || dc + f * width > lim.cols)
        return kBlockOutsideFrame;
    if (f <= 0 || height == 0 || width == 0) return kOk;

    // Every pixel fills a block that covers pixels still to be read, so
    // within one image the region is read from a copy.
    uint8_t* copy = nullptr;
    if (src == dst) {
        copy = work_array<uint8_t>(std::size_t(height) * std::size_t(width));
        if (copy == nullptr) return kNoWorkMemory;
        parallel_rows(0, height, work_ns(int64_t(height) * width, kCopyPs), [&](int first, int end) {
            for (int r = first; r < end; ++r)
                std::memcpy(copy + std::size_t(r) * width, src[r0 + r] + c0, width);
        });
    }

    // Each source row fills rows of its own: bands on all threads, unless
    // the destination shares rows with the source in some other way than
    // being it (which reads from the copy).
    const bool bands =
        copy != nullptr || blocks_apart(src, r0, r1, c0, c1, dst, dr, dr + f * height, dc, dc + f * width);
    auto rows = [&](int lo, int hi) {
        for (int r = lo; r < hi; ++r) {
            const uint8_t* in = copy != nullptr ? copy + std::size_t(r) * width : src[r0 + r] + c0;
            // The first row of the band is built pixel by pixel, the other f-1
            // rows are copies of it.
            uint8_t* first = dst[dr + f * r] + dc;
            switch (f) {
                case 1:
                    std::memmove(first, in, std::size_t(width));
                    break;
                case 2:
                    widen_row<2>(in, first, width);
                    break;
                case 3:
                    widen_row<3>(in, first, width);
                    break;
                case 4:
                    widen_row<4>(in, first, width);
                    break;
                default:
                    for (int j = 0; j < width; ++j)
                        std::memset(first + std::size_t(j) * f, in[j], std::size_t(f));
            }
            for (int k = 1; k < f; ++k) std::memcpy(dst[dr + f * r + k] + dc, first, std::size_t(f) * width);
        }
    };
    if (bands)
        parallel_rows(0, height, work_ns(int64_t(height) * width * f * f, kResamplePs), rows);
    else
        rows(0, height);
    work_free(copy);
    return kOk;
}
#endif  // HWY_ONCE
