// The view of an image in a window: the mapping both ways and the paint path
// at every kind of zoom and scroll position, against nearest-neighbour
// sampling worked out here from the zoom alone.
#include "display/view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/view_paint.h"

namespace {

// The image column a client column shows, as the zoom defines it.
int32_t expected_col(int zoom, int32_t scroll, int32_t x) {
    const int64_t at = int64_t{x} + scroll;
    if (zoom >= 0) {
        const int64_t s = int64_t{1} << zoom;
        return static_cast<int32_t>(at >= 0 ? at / s : -((-at + s - 1) / s));
    }
    return static_cast<int32_t>(at * (int64_t{1} << -zoom));
}

struct ViewCase {
    const char* name;
    int zoom;
    int32_t scroll_x, scroll_y;  // -1: the far end of the view
};

// A 301 x 9 image (wide enough for whole vectors at 1:4) in a client area of
// at most 200 x 20 showing part of it; the far end of the scroll range
// shows the last columns and rows.
const ViewCase kViews[] = {
    {"ActualSize", 0, 0, 0}, {"ActualSizeScrolled", 0, 101, 0},
    {"Half", -1, 0, 0},      {"HalfAtTheEnd", -1, -1, 0},
    {"Quarter", -2, 0, 0},   {"Sixteenth", -4, 0, 0},
    {"Double", 1, 37, 3},    {"DoubleAtTheEnd", 1, -1, -1},
    {"Sixteen", 4, -1, -1},
};

class ViewPaint : public ::testing::TestWithParam<ViewCase> {
  protected:
    static constexpr int kW = 301, kH = 9;
    void SetUp() override {
        for (int p = 0; p < 3; ++p) {
            pixels_[p].resize(size_t(kW) * kH);
            for (int r = 0; r < kH; ++r) {
                rows_[p][size_t(r)] = pixels_[p].data() + size_t(r) * kW;
                for (int c = 0; c < kW; ++c)
                    rows_[p][size_t(r)][c] = uint8_t((r * 31 + c * 7 + p * 50) % 256);
            }
        }
        // The overlay plane marks every fifth column.
        for (int r = 0; r < kH; ++r)
            for (int c = 0; c < kW; ++c) rows_[1][size_t(r)][c] = c % 5 == 0 ? 1 : 0;
        const ViewCase& k = GetParam();
        v_.image_w = kW;
        v_.image_h = kH;
        v_.zoom = k.zoom;
        v_.client_w = std::min(200, view_width(v_));
        v_.client_h = std::min(20, view_height(v_));
        v_.scroll_x = k.scroll_x < 0 ? view_width(v_) - v_.client_w : k.scroll_x;
        v_.scroll_y = k.scroll_y < 0 ? view_height(v_) - v_.client_h : k.scroll_y;
    }
    std::vector<uint8_t> pixels_[3];
    std::vector<uint8_t*> rows_[3] = {std::vector<uint8_t*>(kH), std::vector<uint8_t*>(kH),
                                      std::vector<uint8_t*>(kH)};
    ImageView v_;
};

TEST_P(ViewPaint, MappingBothWays) {
    for (int32_t x = -3; x < v_.client_w + 3; ++x) {
        const int32_t col = view_image_col(v_, x);
        ASSERT_EQ(col, expected_col(v_.zoom, v_.scroll_x, x)) << x;
        // The client column of an image column is the first that shows it
        // (below 1:1, the one whose square it is in).
        const int32_t back = view_client_x(v_, col);
        EXPECT_LE(back, x);
        EXPECT_GT(back + view_pixel_size(v_), x);
        EXPECT_EQ(view_image_col(v_, back), col);
    }
    for (int32_t y = 0; y < v_.client_h; ++y)
        ASSERT_EQ(view_image_row(v_, y), expected_col(v_.zoom, v_.scroll_y, y));
    EXPECT_EQ(view_block_size(v_) * view_pixel_size(v_), v_.zoom < 0 ? 1 << -v_.zoom : 1 << v_.zoom);
}

TEST_P(ViewPaint, EveryModeGivesTheColourOfThePixelShown) {
    ViewColours grey, ramp, rgb, overlay;
    for (uint32_t i = 0; i < 256; ++i) {
        grey.lut[i] = (i * 7919u) & 0xFFFFFF;  // no ramp: through the table
        ramp.lut[i] = i * 0x010101u;
        overlay.lut[i] = (i * 40503u) & 0xFFFFFF;
    }
    overlay.mode = ViewColours::Mode::Overlay;
    overlay.mark = 0xFF0000;
    rgb.mode = ViewColours::Mode::Rgb;
    uint8_t** const planes[3] = {rows_[0].data(), rows_[1].data(), rows_[2].data()};
    struct Mode {
        const char* name;
        const ViewColours* colours;
    } modes[] = {{"grey", &grey}, {"ramp", &ramp}, {"rgb", &rgb}, {"overlay", &overlay}};
    // Bits wider than the client area, a border left round it: the part
    // beyond the view is background, what is outside the rectangle untouched.
    const int32_t w = v_.client_w + 8, h = v_.client_h + 4;
    for (const Mode& m : modes) {
        std::vector<uint32_t> bits(size_t(w) * h, 0xABCDEFu);
        // With rgb, a rectangle inside the client area only.
        const RECT rect = m.colours == &rgb ? RECT{3, 1, v_.client_w - 2, v_.client_h} : RECT{0, 0, w, h};
        paint_view(bits.data(), w, h, w, v_, rect, planes, *m.colours, 0x123456u);
        long wrong = 0;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t got = bits[size_t(y) * w + x];
                const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
                const int32_t c = expected_col(v_.zoom, v_.scroll_x, x);
                const int32_t r = expected_col(v_.zoom, v_.scroll_y, y);
                uint32_t want = 0x123456u;
                if (!inside) {
                    want = 0xABCDEFu;
                } else if (c >= 0 && c < kW && r >= 0 && r < kH && x < v_.client_w && y < v_.client_h) {
                    const uint8_t g = rows_[0][size_t(r)][c];
                    if (m.colours == &rgb)
                        want = uint32_t(g) << 16 | uint32_t(rows_[1][size_t(r)][c]) << 8 |
                               rows_[2][size_t(r)][c];
                    else if (m.colours == &overlay)
                        want = rows_[1][size_t(r)][c] != 0 ? 0xFF0000u : overlay.lut[g];
                    else
                        want = m.colours->lut[g];
                } else if (x < view_width(v_) - v_.scroll_x && y < view_height(v_) - v_.scroll_y) {
                    continue;  // beyond the client area but inside the view: either is right
                }
                wrong += got != want;
            }
        }
        EXPECT_EQ(wrong, 0) << m.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Views, ViewPaint, ::testing::ValuesIn(kViews),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(View, ZoomNotesAndFit) {
    ImageView v;
    v.image_w = 4000;
    v.image_h = 3000;
    EXPECT_EQ(view_zoom_note(v), "");
    v.zoom = -2;
    EXPECT_EQ(view_zoom_note(v), " (1:4)");
    EXPECT_EQ(view_width(v), 1000);
    v.zoom = 4;
    EXPECT_EQ(view_zoom_note(v), " (16:1)");
    EXPECT_EQ(view_fit_zoom(v, 1022, 747), -3);  // 500 x 375; 1:4 is 1000 x 750
    EXPECT_EQ(view_fit_zoom(v, 1000, 750), -2);
    v.image_w = v.image_h = 1;
    EXPECT_EQ(view_fit_zoom(v, 1000, 700), kMaxZoom);
    v.image_w = v.image_h = 32767;
    EXPECT_EQ(view_fit_zoom(v, 100, 100), kMinZoom);  // even 1:16 is larger
}

}  // namespace
