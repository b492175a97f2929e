// Operation limits: the image size, the moving-window limits and the vector
// length that every operation checks its arguments against.
//
// The shell hands these over once at start-up (and again when the Buffers
// command changes the grey-level size); operations read them from here only
// and never learn the size of the matrices they are given.
#pragma once

#include <cstdint>

struct OperationLimits {
    int16_t rows;         // Y, rows of every grey-level buffer
    int16_t cols;         // X, columns of every grey-level buffer
    int16_t window_rows;  // largest moving-window height
    int16_t window_cols;  // largest moving-window width
    int16_t vector_length;
};

// Stores the limits; a negative argument is replaced by its default
// (256, 256, 15, 15, 256 in argument order). Returns 0.
int16_t set_operation_limits(int16_t rows, int16_t cols, int16_t window_rows, int16_t window_cols,
                             int16_t vector_length);

const OperationLimits& operation_limits();
