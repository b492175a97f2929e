// Reading and writing single pixels of a grey-level image.
//
//   pixel_get(m, row, col)         the pixel 0..255 as the result
//   pixel_set(m, row, col, value)  stores value limited to 0..255 (>= 256 gives 255, < 0 gives 0); 0
//
// Statuses: -1 null matrix; -44 when row < 0, col < 0, row >= Y or col >= X
// (the image size of operation_limits()). Callers of pixel_get tell the
// value from a failure by its sign.
#pragma once

#include <cstdint>

#include "ops/contract.h"

int16_t pixel_get(uint8_t** m, int16_t row, int16_t col);
int16_t pixel_set(uint8_t** m, int16_t row, int16_t col, int16_t value);
