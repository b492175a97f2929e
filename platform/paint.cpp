// Painting on the retained client surfaces: device contexts, scan lines of
// device-independent bitmaps, logical palettes, lines, pixels and text.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/internal.h"

namespace {

// The cell each character takes in the built-in text drawing. The 5 x 7 glyph starts 1 pixel in
// and 4 down, so it covers columns 1 to 5 and rows 4 to 10 of the cell.
constexpr int kCharWidth = 8;
constexpr int kCharHeight = 16;

// The stock brushes are static objects shared by all callers. The true marks them as stock, which
// makes DeleteObject refuse them.
GdiObjectRec white_brush{GdiObjectRec::Kind::Brush, true, RGB(255, 255, 255), {}};
GdiObjectRec black_brush{GdiObjectRec::Kind::Brush, true, RGB(0, 0, 0), {}};
GdiObjectRec gray_brush{GdiObjectRec::Kind::Brush, true, RGB(128, 128, 128), {}};
GdiObjectRec light_gray_brush{GdiObjectRec::Kind::Brush, true, RGB(192, 192, 192), {}};
GdiObjectRec dark_gray_brush{GdiObjectRec::Kind::Brush, true, RGB(64, 64, 64), {}};

// Looks the handle up in the set of live windows without reading through it, so a handle kept
// after its window was destroyed is turned down.
bool valid(HWND w) {
    return w && platform_state().live.count(w) != 0;
}

bool dc_ok(HDC dc) {
    return dc && valid(dc->window);
}

void touched(HWND w) {
    auto& h = platform_state().hooks.surface_changed;
    if (h) h(w);
}

// Surface pixels are 0x00RRGGBB, while a COLORREF keeps red in the low byte. Colours therefore
// have to be taken apart and repacked when they cross between the two: (10, 20, 30) packs to
// 0x0A141E.
uint32_t pack(int r, int g, int b) {
    return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

// The colours a 16-colour display shows.
const uint32_t vga16[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                            0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
// The static colours a 256-colour display reserves beside the logical palettes.
const uint32_t system20[20] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080,
                               0xC0C0C0, 0xC0DCC0, 0xA6CAF0, 0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000,
                               0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

long distance(uint32_t a, uint32_t b) {
    long dr = static_cast<long>((a >> 16) & 0xFF) - static_cast<long>((b >> 16) & 0xFF);
    long dg = static_cast<long>((a >> 8) & 0xFF) - static_cast<long>((b >> 8) & 0xFF);
    long db = static_cast<long>(a & 0xFF) - static_cast<long>(b & 0xFF);
    return dr * dr + dg * dg + db * db;
}

// Only a strictly smaller distance replaces the best so far, so on a tie the earlier entry of the
// set wins.
uint32_t nearest(uint32_t c, const uint32_t* set, size_t n, uint32_t best, long best_d) {
    for (size_t i = 0; i < n; ++i) {
        long d = distance(c, set[i]);
        if (d < best_d) best_d = d, best = set[i];
    }
    return best;
}

// What the emulated display of `bits` bits (display_bits(), asked once per
// call of the caller: it reads the environment) shows for colour c:
// unchanged in direct colour; the nearest displayable colour on a palette display.
uint32_t quantise(HDC dc, uint32_t c, int bits) {
    if (bits == 24) return c;
    if (bits == 4) return nearest(c, vga16, 16, 0, 1L << 40);
    uint32_t best = nearest(c, system20, 20, 0, 1L << 40);
    long best_d = distance(c, best);
    // A selected palette counts only once it is realized, and its entries replace a static colour
    // only when they are strictly nearer.
    if (dc->palette && dc->realized) {
        for (const PALETTEENTRY& e : dc->palette->entries) {
            uint32_t p = pack(e.peRed, e.peGreen, e.peBlue);
            long d = distance(c, p);
            if (d < best_d) best_d = d, best = p;
        }
    }
    return best;
}

void plot(HDC dc, int x, int y, uint32_t rgb) {
    HWND w = dc->window;
    if (x < 0 || y < 0 || x >= w->cw || y >= w->ch || !dc_draws(dc, x, y)) return;
    uint32_t& px = w->surface[static_cast<size_t>(y) * w->cw + x];
    // Inverting depends on the pixel alone, so drawing the same points twice restores them. The
    // mask keeps the unused top byte zero.
    if (dc->rop == R2_NOT)
        px = ~px & 0xFFFFFFu;
    else
        px = rgb & 0xFFFFFFu;
}

// A simple fixed-pitch glyph: a 5 x 7 pattern derived from the character
// code, blank for the space. Good enough to show where text went.
uint64_t glyph_bits(unsigned char ch) {
    if (ch == ' ' || ch == 0) return 0;
    uint64_t h = 0x9E3779B97F4A7C15ull * (ch + 1);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    // Keeps 35 bits, one for each pixel: column c of row r is bit r * 5 + c, the order in which
    // TextOut reads them.
    return (h & ((1ull << 35) - 1)) | 1ull;  // at least one pixel set
}

}  // namespace

HGDIOBJ GetStockObject(int index) {
    switch (index) {
        case WHITE_BRUSH:
            return &white_brush;
        case 1:
            return &light_gray_brush;
        case 2:
            return &gray_brush;
        case 3:
            return &dark_gray_brush;
        case BLACK_BRUSH:
            return &black_brush;
        default:
            return nullptr;
    }
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    if (!valid(hwnd)) return nullptr;
    auto* dc = new DcRec();
    dc->window = hwnd;
    dc->paint = true;
    // With nothing marked invalid the whole client area is painted. The same rectangle becomes the
    // clip of the context.
    RECT r = hwnd->invalid ? hwnd->invalid_rect : RECT{0, 0, hwnd->cw, hwnd->ch};
    bool erase = hwnd->erase;
    if (erase) {
        fill_surface(hwnd, r, class_background(hwnd));
        touched(hwnd);
    }
    // Cleared at once, so another BeginPaint does not erase again what has been drawn since.
    hwnd->erase = false;
    dc->clipped = true;
    dc->clip = r;
    // EndPaint frees the context through ps->hdc, so the same structure has to be passed back to
    // it.
    if (ps) {
        ps->hdc = dc;
        ps->fErase = erase ? FALSE : TRUE;  // the background was erased already
        ps->rcPaint = r;
    }
    return dc;
}

// The window stays marked invalid until this call. If it was destroyed during painting, its record
// is left alone but the context is still freed.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (valid(hwnd)) {
        hwnd->invalid = false;
        hwnd->erase = false;
        touched(hwnd);
    }
    if (ps && ps->hdc) delete ps->hdc;
    return TRUE;
}

// Each call makes a new context, so a palette, drawing mode or position set on an earlier one does
// not carry over. The caller gives it back with ReleaseDC.
HDC GetDC(HWND hwnd) {
    if (!valid(hwnd)) return nullptr;
    auto* dc = new DcRec();
    dc->window = hwnd;
    return dc;
}

int ReleaseDC(HWND hwnd, HDC hdc) {
    if (!hdc) return 0;
    if (valid(hwnd)) touched(hwnd);
    delete hdc;
    return 1;
}

int SetDIBitsToDevice(HDC hdc, int x, int y, int w, int h, int src_x, int src_y, UINT start_scan, UINT scans,
                      const void* bits, const BITMAPINFO* info, UINT usage) {
    if (!dc_ok(hdc) || !bits || !info || w <= 0 || h <= 0) return 0;
    const BITMAPINFOHEADER& bh = info->bmiHeader;
    int bpp = bh.biBitCount;
    if ((bpp != 8 && bpp != 24) || bh.biWidth <= 0 || bh.biHeight == 0) return 0;
    bool bottom_up = bh.biHeight > 0;
    long height = std::labs(static_cast<long>(bh.biHeight));
    // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits are 72 bits, which round up to
    // 3 words, or 12 bytes.
    size_t stride = ((static_cast<size_t>(bh.biWidth) * bpp + 31) / 32) * 4;
    const auto* src = static_cast<const uint8_t*>(bits);
    const int depth = display_bits();

    // Colour table of an 8-bit DIB, resolved once.
    uint32_t table[256];
    if (bpp == 8) {
        // A count of 0 stands for the full 256 colours and larger counts are capped. Entries past
        // the count stay black, so any byte value in the image has a colour.
        int used = bh.biClrUsed ? static_cast<int>(std::min<uint32_t>(bh.biClrUsed, 256)) : 256;
        std::fill(table, table + 256, 0u);
        if (usage == DIB_PAL_COLORS) {
            // The colour table holds 16-bit indices into the selected palette here. The lookup
            // works before the palette is realized, but on an 8-bit display quantise then matches
            // the result against the static colours only.
            const std::vector<PALETTEENTRY>* pal = hdc->palette ? &hdc->palette->entries : nullptr;
            for (int i = 0; i < used; ++i) {
                uint16_t idx = info->bmiColors[i];
                if (pal && idx < pal->size()) {
                    const PALETTEENTRY& e = (*pal)[idx];
                    table[i] = pack(e.peRed, e.peGreen, e.peBlue);
                } else {
                    // No logical palette: the default palette's static colours.
                    table[i] = system20[idx % 20];
                }
            }
        } else {
            // These entries are four bytes each, in the order blue, green, red, unused, so the
            // 16-bit bmiColors array is read as bytes.
            const auto* quad = reinterpret_cast<const uint8_t*>(info->bmiColors);
            for (int i = 0; i < used; ++i) table[i] = pack(quad[4 * i + 2], quad[4 * i + 1], quad[4 * i]);
        }
        for (int i = 0; i < 256; ++i) table[i] = quantise(hdc, table[i], depth);
    }

    int drawn = 0;
    for (int k = 0; k < h; ++k) {
        // Row of the DIB counted in storage order (bottom-up: from the bottom).
        long row = bottom_up ? static_cast<long>(src_y) + h - 1 - k : static_cast<long>(src_y) + k;
        if (row < 0 || row >= height) continue;
        // The caller's buffer holds only the rows from start_scan on, so rows outside that band
        // are skipped and the others are found relative to it: with start_scan 10, row 12 lies 2
        // strides in.
        if (row < static_cast<long>(start_scan) || row >= static_cast<long>(start_scan) + scans) continue;
        const uint8_t* line = src + static_cast<size_t>(row - start_scan) * stride;
        // Counts each row found in the buffer, even if clipping then hides all its pixels.
        ++drawn;
        for (int i = 0; i < w; ++i) {
            int sx = src_x + i;
            if (sx < 0 || sx >= bh.biWidth || !dc_draws(hdc, x + i, y + k)) continue;
            uint32_t c;
            if (bpp == 8)
                c = table[line[sx]];
            else
                c = quantise(hdc, pack(line[3 * sx + 2], line[3 * sx + 1], line[3 * sx]), depth);
            surface_set(hdc->window, x + i, y + k, c);
        }
    }
    touched(hdc->window);
    return drawn;
}

HPALETTE CreatePalette(const LOGPALETTE* palette) {
    if (!palette) return nullptr;
    auto* p = new GdiObjectRec{GdiObjectRec::Kind::Palette, false, 0, {}};
    // The entries are copied, so the caller may drop its LOGPALETTE afterwards.
    p->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    return p;
}

HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL) {
    if (!hdc) return nullptr;
    HPALETTE prev = hdc->palette;
    hdc->palette = palette;
    // Each selection, even of the same palette, needs a new RealizePalette. The context keeps only
    // the pointer, so the palette must stay alive while it is selected.
    hdc->realized = false;
    return prev;
}

UINT RealizePalette(HDC hdc) {
    if (!hdc || !hdc->palette) return 0;
    hdc->realized = true;
    return static_cast<UINT>(hdc->palette->entries.size());
}

BOOL DeleteObject(HGDIOBJ object) {
    if (!object || object->stock) return FALSE;
    delete object;
    return TRUE;
}

int GetDeviceCaps(HDC, int index) {
    switch (index) {
        case BITSPIXEL:
            return display_bits();
        case PLANES:
            return 1;
        case HORZRES:
            return GetSystemMetrics(SM_CXSCREEN);
        case VERTRES:
            return GetSystemMetrics(SM_CYSCREEN);
        default:
            return 0;
    }
}

int SetROP2(HDC hdc, int mode) {
    if (!hdc) return 0;
    int prev = hdc->rop;
    hdc->rop = mode;
    return prev;
}

POINT MoveTo(HDC hdc, int x, int y) {
    if (!hdc) return POINT{0, 0};
    POINT prev = hdc->pos;
    hdc->pos = POINT{x, y};
    return prev;
}

// Steps with a running error term and leaves out the end point, so joined lines touch each shared
// corner once. From (0, 0) to (3, 1), dx is 3, dy is -1 and err starts at 2; the pixels drawn are
// (0, 0), (1, 0) and (2, 1). A line of no length draws nothing.
BOOL LineTo(HDC hdc, int x, int y) {
    if (!dc_ok(hdc)) return FALSE;
    int x0 = hdc->pos.x, y0 = hdc->pos.y;
    int dx = std::abs(x - x0), dy = -std::abs(y - y0);
    int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
    int err = dx + dy;
    while (x0 != x || y0 != y) {
        plot(hdc, x0, y0, 0);
        // Both tests use the error from before this step; taking it again after the x move would
        // change when y moves.
        int e2 = 2 * err;
        if (e2 >= dy) err += dy, x0 += sx;
        if (e2 <= dx) err += dx, y0 += sy;
    }
    // The end becomes the new position, so calls can be chained without MoveTo.
    hdc->pos = POINT{x, y};
    touched(hdc->window);
    return TRUE;
}

// Ignores the drawing mode, unlike LineTo, and returns the colour really stored, which on a
// palette display may differ from the one asked for. Points off the surface or clipped away give
// -1.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    if (!dc_ok(hdc)) return static_cast<COLORREF>(-1);
    uint32_t c = quantise(hdc, pack(GetRValue(color), GetGValue(color), GetBValue(color)), display_bits());
    HWND w = hdc->window;
    if (x < 0 || y < 0 || x >= w->cw || y >= w->ch || !dc_draws(hdc, x, y)) return static_cast<COLORREF>(-1);
    w->surface[static_cast<size_t>(y) * w->cw + x] = c;
    touched(w);
    return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

COLORREF GetNearestColor(HDC hdc, COLORREF color) {
    if (!dc_ok(hdc)) return static_cast<COLORREF>(-1);
    const uint32_t c =
        quantise(hdc, pack(GetRValue(color), GetGValue(color), GetBValue(color)), display_bits());
    return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

// The stride is in pixels, not bytes. The pointer leads straight into the window's pixel vector,
// so it ends with any reallocation of that vector, and writes through it skip clipping, colour
// matching and the change notice; ReleaseDC sends that notice.
uint32_t* GetSurfaceBits(HDC hdc, int* width, int* height, int* stride) {
    if (!dc_ok(hdc)) return nullptr;
    HWND w = hdc->window;
    if (width) *width = w->cw;
    if (height) *height = w->ch;
    if (stride) *stride = w->cw;
    return w->surface.empty() ? nullptr : w->surface.data();
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    if (!dc_ok(hdc)) return static_cast<COLORREF>(-1);
    HWND w = hdc->window;
    // The clip is not consulted for reading, so pixels outside the painted rectangle can be read
    // as well.
    if (x < 0 || y < 0 || x >= w->cw || y >= w->ch) return static_cast<COLORREF>(-1);
    uint32_t c = w->surface[static_cast<size_t>(y) * w->cw + x];
    return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

BOOL TextOut(HDC hdc, int x, int y, const char* text, int len) {
    if (!dc_ok(hdc) || !text || len < 0) return FALSE;
    HWND w = hdc->window;
    std::string s(text, static_cast<size_t>(len));
    // The text is recorded whichever way it is drawn, so scripts can check strings without reading
    // pixels.
    w->texts.push_back(script::DrawnText{x, y, s});
    PlatformState& st = platform_state();
    if (st.hooks.draw_text) {
        st.hooks.draw_text(w, x, y, s);
    } else {
        for (int i = 0; i < len; ++i) {
            int cx = x + i * kCharWidth;
            // The whole cell is whitened first, so new text covers old text at the same place.
            fill_surface(w, RECT{cx, y, cx + kCharWidth, y + kCharHeight}, RGB(255, 255, 255));
            uint64_t g = glyph_bits(static_cast<unsigned char>(s[static_cast<size_t>(i)]));
            for (int r = 0; r < 7; ++r)
                for (int c = 0; c < 5; ++c)
                    if (g >> (r * 5 + c) & 1) surface_set(w, cx + 1 + c, y + 4 + r, 0);
        }
    }
    touched(w);
    return TRUE;
}
