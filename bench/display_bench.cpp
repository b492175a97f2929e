// The paint path of buffer windows: a 1920 x 1080 view of a 4000 x 3000
// buffer into a retained surface (32-bit pixels), grey-level through the
// palette's look-up and colour (three planes) directly, at 1:1, 1:2, 1:4 and
// 2:1, one thread, scrolled to the middle of the image. The client area is
// the window's at that zoom: 1920 x 1080, but the whole image's 1000 x 750 at
// 1:4. MP/s counts the surface pixels written.
//
// The peer is Qt's QImage::scaled with Qt::FastTransformation of the same
// view: for grey, the 8-bit indexed view with the palette as colour table,
// scaled and converted to 32-bit pixels; for colour, the view already as
// 32-bit pixels (Qt has no three-plane image), scaled. "vs_qt" is the peer's
// time over ours (above 1 means faster); the peer of each pair runs first.
#include <benchmark/benchmark.h>

#include <QImage>
#include <algorithm>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "display/view_paint.h"

namespace {

constexpr int kImageW = 4000, kImageH = 3000;
constexpr int kViewW = 1920, kViewH = 1080;

// One plane of the buffer: one block, rows one after another, as the store
// makes it.
struct Plane {
    std::vector<uint8_t> pixels;
    std::vector<uint8_t*> rows;
    explicit Plane(unsigned seed) : pixels(size_t(kImageW) * kImageH), rows(kImageH) {
        uint32_t x = seed * 2654435761u + 1;
        for (uint8_t& p : pixels) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            p = uint8_t(x);
        }
        for (int r = 0; r < kImageH; ++r) rows[size_t(r)] = pixels.data() + size_t(r) * kImageW;
    }
    uint8_t** m() { return rows.data(); }
};

Plane& plane(int k) {
    static Plane planes[3] = {Plane(1), Plane(2), Plane(3)};
    return planes[k];
}

struct Case {
    const char* name;
    int zoom;
    bool colour;
};

const Case kCases[] = {
    {"grey_1to1", 0, false},  {"grey_1to2", -1, false},  {"grey_1to4", -2, false},  {"grey_2to1", 1, false},
    {"colour_1to1", 0, true}, {"colour_1to2", -1, true}, {"colour_1to4", -2, true}, {"colour_2to1", 1, true},
};

// The view of the case in a 1920 x 1080 client area, scrolled to the middle.
ImageView view_of(const Case& k) {
    ImageView v;
    v.image_w = kImageW;
    v.image_h = kImageH;
    v.zoom = k.zoom;
    v.client_w = std::min(kViewW, view_width(v));
    v.client_h = std::min(kViewH, view_height(v));
    v.scroll_x = (view_width(v) - v.client_w) / 2;
    v.scroll_y = (view_height(v) - v.client_h) / 2;
    return v;
}

ViewColours grey_ramp() {
    ViewColours c;
    c.mode = ViewColours::Mode::Grey;
    for (uint32_t i = 0; i < 256; ++i) c.lut[i] = (i << 16) | (i << 8) | i;
    return c;
}

void run_ours(benchmark::State& state, const Case& k) {
    const ImageView v = view_of(k);
    std::vector<uint32_t> surface(size_t(v.client_w) * v.client_h);
    ViewColours colours = grey_ramp();
    if (k.colour) colours.mode = ViewColours::Mode::Rgb;
    uint8_t** const planes[3] = {plane(0).m(), k.colour ? plane(1).m() : nullptr,
                                 k.colour ? plane(2).m() : nullptr};
    const RECT all{0, 0, v.client_w, v.client_h};
    timed_against(state, k.name, false, double(v.client_w) * v.client_h, "vs_qt", [&] {
        paint_view(surface.data(), v.client_w, v.client_h, v.client_w, v, all, planes, colours, 0xFFFFFF);
        benchmark::DoNotOptimize(surface.data());
        benchmark::ClobberMemory();
    });
}

void run_qt(benchmark::State& state, const Case& k) {
    const ImageView v = view_of(k);
    // The image part the view shows.
    const int block = view_block_size(v), size = view_pixel_size(v);
    const int src_x = view_image_col(v, 0), src_y = view_image_row(v, 0);
    const int src_w = std::min(kImageW - src_x, v.client_w * block / size);
    const int src_h = std::min(kImageH - src_y, v.client_h * block / size);
    QImage grey(plane(0).pixels.data() + size_t(src_y) * kImageW + src_x, src_w, src_h, kImageW,
                QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 256; ++i) table.append(qRgb(i, i, i));
    grey.setColorTable(table);
    QImage rgb(kImageW, kImageH, QImage::Format_RGB32);
    if (k.colour)
        for (int r = 0; r < kImageH; ++r) {
            auto* out = reinterpret_cast<uint32_t*>(rgb.scanLine(r));
            for (int c = 0; c < kImageW; ++c)
                out[c] = 0xFF000000u | (uint32_t(plane(0).rows[size_t(r)][c]) << 16) |
                         (uint32_t(plane(1).rows[size_t(r)][c]) << 8) | plane(2).rows[size_t(r)][c];
        }
    const QImage colour_view(rgb.constBits() + (size_t(src_y) * kImageW + src_x) * 4, src_w, src_h,
                             kImageW * 4, QImage::Format_RGB32);
    timed_against(state, k.name, true, double(v.client_w) * v.client_h, "vs_qt", [&] {
        QImage out =
            k.colour
                ? colour_view.scaled(v.client_w, v.client_h, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                : grey.scaled(v.client_w, v.client_h, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                      .convertToFormat(QImage::Format_RGB32);
        // A view of the same size comes back shared: bits() makes it a
        // picture of its own, as the surface is.
        benchmark::DoNotOptimize(out.bits());
    });
}

}  // namespace

int main(int argc, char** argv) {
    for (const Case& k : kCases) {
        benchmark::RegisterBenchmark((std::string(k.name) + "/qt").c_str(),
                                     [&k](benchmark::State& st) { run_qt(st, k); });
        benchmark::RegisterBenchmark((std::string(k.name) + "/veltra").c_str(),
                                     [&k](benchmark::State& st) { run_ours(st, k); });
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
