/*
 * Keeps one process-wide set of limits, which the setter overwrites in place and the accessor
 * returns by reference.
 */
#include "ops/limits.h"

namespace {
OperationLimits g_limits{256, 256, 15, 15, 256};
}

int16_t set_operation_limits(int16_t rows, int16_t cols, int16_t window_rows, int16_t window_cols,
                             int16_t vector_length) {
    // Zero is stored as given; only a negative value selects the default.
    g_limits.rows = rows < 0 ? int16_t{256} : rows;
    g_limits.cols = cols < 0 ? int16_t{256} : cols;
    g_limits.window_rows = window_rows < 0 ? int16_t{15} : window_rows;
    g_limits.window_cols = window_cols < 0 ? int16_t{15} : window_cols;
    g_limits.vector_length = vector_length < 0 ? int16_t{256} : vector_length;
    return 0;
}

const OperationLimits& operation_limits() { return g_limits; }
