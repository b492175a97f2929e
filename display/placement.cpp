// Placement of buffer and float windows in a grid over the main window, and
// the Window menu's Tile, Cascade and Close All.
#include "display/placement.h"

#include <algorithm>
#include <vector>

#include "buffers/store.h"
#include "display/buffer_window.h"
#include "display/float_window.h"

namespace {

// Every buffer window by slot, then every float window by place.
std::vector<HWND> display_windows() {
    // The position in this list matters to tile_windows and cascade_windows, which use it as the
    // cell number or cascade step. Empty slots and places are skipped, so the numbering has no
    // holes.
    std::vector<HWND> out;
    for (int slot = 1; slot <= kMaxSlots; ++slot)
        if (HWND w = buffer_slot_window(slot)) out.push_back(w);
    for (int place = 1; place <= kMaxFloatWindows; ++place)
        if (HWND w = float_window_at(place)) out.push_back(w);
    return out;
}

// The main window's client area in screen coordinates, less the read-out's
// status bar at its bottom.
RECT work_area(HWND main) {
    RECT client{0, 0, 0, 0};
    GetClientRect(main, &client);
    POINT origin{0, 0};
    ClientToScreen(main, &origin);
    // The client rectangle starts at (0, 0), so its right and bottom are the width and height.
    // Adding the converted origin gives screen coordinates, the same system GetWindowRect reports
    // in.
    RECT area{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    if (readout_window != nullptr && IsWindow(readout_window)) {
        RECT bar{0, 0, 0, 0};
        GetWindowRect(readout_window, &bar);
        // The min keeps a bar lying below the area from enlarging it, and the max keeps a bar
        // above it from giving a negative height.
        area.bottom = std::max(area.top, std::min(area.bottom, bar.top));
    }
    return area;
}

// Touching edges do not count as overlap: a frame ending at x = 106 leaves a cell starting at 106
// free.
bool overlaps(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

struct Grid {
    RECT area;
    int cell_w, cell_h, cols, rows;
    // With frames 100 wide and a gap of 6, cell_w is 106, so cells 0 and 1 start 6 and 112 pixels
    // from the area's left edge.
    RECT cell(int i, int width, int height) const {
        const int x = area.left + kPlacementGap + (i % cols) * cell_w;
        const int y = area.top + kPlacementGap + (i / cols) * cell_h;
        return RECT{x, y, x + width, y + height};
    }
};

Grid grid_for(HWND main, int width, int height) {
    Grid g;
    g.area = work_area(main);
    g.cell_w = std::max(1, width + kPlacementGap);
    g.cell_h = std::max(1, height + kPlacementGap);
    // The gap before the first cell comes off once, since cell_w already holds the one after each
    // frame: a 640 pixel area takes (640 - 6) / 106 = 5 columns. At least one column and row
    // remain, so an oversized frame still has cell 0 to go to.
    const int w = static_cast<int>(g.area.right - g.area.left) - kPlacementGap;
    const int h = static_cast<int>(g.area.bottom - g.area.top) - kPlacementGap;
    g.cols = std::max(1, w / g.cell_w);
    g.rows = std::max(1, h / g.cell_h);
    return g;
}

POINT cascade_position(HWND main, int step) {
    const RECT area = work_area(main);
    // Step 10 starts again at the corner, so the offset stays at or below 6 + 9 * 24 = 222 pixels.
    const int k = step % 10;
    return POINT{area.left + kPlacementGap + k * kCascadeStep, area.top + kPlacementGap + k * kCascadeStep};
}

int frame_width(HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    return r.right - r.left;
}
int frame_height(HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    return r.bottom - r.top;
}

}  // namespace

RECT display_work_area(HWND main) {
    return work_area(main);
}

POINT place_window(HWND main, int width, int height) {
    const std::vector<HWND> open = display_windows();
    std::vector<RECT> taken;
    for (HWND w : open) {
        RECT r;
        GetWindowRect(w, &r);
        taken.push_back(r);
    }
    const Grid g = grid_for(main, width, height);
    for (int i = 0; i < g.cols * g.rows; ++i) {
        const RECT cell = g.cell(i, width, height);
        if (std::none_of(taken.begin(), taken.end(), [&](const RECT& r) { return overlaps(r, cell); }))
            return POINT{cell.left, cell.top};
    }
    return cascade_position(main, static_cast<int>(open.size()));
}

void tile_windows(HWND main) {
    const std::vector<HWND> open = display_windows();
    // Cells of the largest frame, so that no two windows overlap.
    int width = 0, height = 0;
    for (HWND w : open) {
        width = std::max(width, frame_width(w));
        height = std::max(height, frame_height(w));
    }
    const Grid g = grid_for(main, width, height);
    for (size_t i = 0; i < open.size(); ++i) {
        HWND w = open[i];
        const int n = static_cast<int>(i);
        // Windows beyond the last cell restart the cascade at step 0.
        const POINT p = n < g.cols * g.rows
                            ? POINT{g.cell(n, width, height).left, g.cell(n, width, height).top}
                            : cascade_position(main, n - g.cols * g.rows);
        MoveWindow(w, p.x, p.y, frame_width(w), frame_height(w), FALSE);
        ShowWindow(w, SW_SHOWNORMAL);
    }
}

void cascade_windows(HWND main) {
    const std::vector<HWND> open = display_windows();
    for (size_t i = 0; i < open.size(); ++i) {
        HWND w = open[i];
        const POINT p = cascade_position(main, static_cast<int>(i));
        MoveWindow(w, p.x, p.y, frame_width(w), frame_height(w), FALSE);
        ShowWindow(w, SW_SHOWNORMAL);
    }
}

void close_windows(HWND /*main*/) {
    // The list is complete before the first WM_CLOSE, so windows leaving their slots do not
    // disturb the loop.
    for (HWND w : display_windows()) SendMessage(w, WM_CLOSE, 0, 0);
}
