// Work storage of the zero-padded real transforms (see padded.h).
#include "ops/transforms/padded.h"

#include <cstring>

#include "ops/transforms/fft_engine.h"

// half_count() needs prows and cols, which the initializer list has set by the time the body runs.
// A 3 x 5 block gives a 6 x 10 real array and 6 x 6 = 36 complex values per spectrum.
PaddedPair::PaddedPair(int block_rows, int block_cols, bool two_spectra)
    : rows(block_rows), cols(block_cols), prows(2 * block_rows), pcols(2 * block_cols), want_b(two_spectra) {
    real = fft_work_alloc_real(std::size_t(prows) * std::size_t(pcols));
    half_a = fft_work_alloc_complex(half_count());
    if (want_b) half_b = fft_work_alloc_complex(half_count());
    // Both plan pointers are still null here, so ok() reports the failure; the destructor releases
    // whichever arrays were obtained.
    if (!real || !half_a || (want_b && !half_b)) return;
    // Plans first: measuring a new plan overwrites its arrays.
    forward = fft_plan_r2c(real, half_a, prows, pcols);
    backward = fft_plan_c2r(half_a, real, prows, pcols);
    clear();
}

PaddedPair::~PaddedPair() {
    fft_work_free(real);
    fft_work_free(half_a);
    fft_work_free(half_b);
}

// load() writes just the top-left R x C corner while backward fills the whole array, so the
// padding has to be zeroed again before a load that follows a backward run.
void PaddedPair::clear() {
    if (real) std::memset(real, 0, sizeof(float) * std::size_t(prows) * std::size_t(pcols));
}

void PaddedPair::load(float** m, int r0, int c0) {
    for (int i = 0; i < rows; ++i)
        std::memcpy(real + std::size_t(i) * pcols, m[r0 + i] + c0, sizeof(float) * std::size_t(cols));
}

void PaddedPair::load(uint8_t** m, int r0, int c0) {
    for (int i = 0; i < rows; ++i) {
        float* d = real + std::size_t(i) * pcols;
        const uint8_t* s = m[r0 + i] + c0;
        for (int j = 0; j < cols; ++j) d[j] = float(s[j]);
    }
}

void PaddedPair::store(float** out, int dr, int dc, float factor) const {
    // When 4RC is a power of two, multiplying by its inverse is the division
    // (and faster); other sizes are divided.
    const std::size_t points = std::size_t(prows) * std::size_t(pcols);
    // A power of two has a single set bit: 8 x 16 = 128 gives 128 & 127 = 0, while 6 x 8 = 48
    // gives 48 & 47 = 32. In the first case inv is exact, in the second it is rounded.
    const bool power = (points & (points - 1)) == 0;
    const float n = float(points), inv = 1.0f / n;
    for (int i = 0; i < prows; ++i) {
        const float* s = real + std::size_t(i) * pcols;
        float* d = out[dr + i] + dc;
        if (power && factor == 1.0f) {
            for (int j = 0; j < pcols; ++j) d[j] = s[j] * inv;
        } else if (power) {
            for (int j = 0; j < pcols; ++j) d[j] = s[j] * inv * factor;
        } else {
            for (int j = 0; j < pcols; ++j) d[j] = s[j] / n * factor;
        }
    }
}
