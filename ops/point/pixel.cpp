// Single-pixel access; see pixel.h.
#include "ops/point/pixel.h"

namespace {

bool outside_image(int16_t row, int16_t col) {
    const OperationLimits& lim = operation_limits();
    // The bounds come from the current limits, not from the matrix, so the caller's rows must
    // cover them.
    return row < 0 || col < 0 || row >= lim.rows || col >= lim.cols;
}

}  // namespace

int16_t pixel_get(uint8_t** m, int16_t row, int16_t col) {
    if (m == nullptr) return kNullMatrix;
    if (outside_image(row, col)) return kPixelOutsideImage;
    // A byte widens to a non-negative value, so it can't be mistaken for a negative status.
    return m[row][col];
}

int16_t pixel_set(uint8_t** m, int16_t row, int16_t col, int16_t value) {
    if (m == nullptr) return kNullMatrix;
    if (outside_image(row, col)) return kPixelOutsideImage;
    // Limiting precedes narrowing; otherwise 256 would wrap to 0.
    m[row][col] = uint8_t(value < 0 ? 0 : (value > 255 ? 255 : value));
    return kOk;
}
