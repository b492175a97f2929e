// Work storage of the zero-padded real transforms behind convolution,
// correlation and the Blackman-Tukey estimate: one 2R x 2C real array, one or
// two half spectra of 2R x (C + 1), and the forward (real to half) and
// backward (half to real) plans of that shape. Internal to ops/transforms.
#pragma once

#include <fftw3.h>

#include <cstddef>
#include <cstdint>

struct PaddedPair {
    int rows, cols;         // R, C: the block
    int prows, pcols;       // 2R, 2C: the padded transform
    float* real = nullptr;  // 2R x 2C, row-major
    fftwf_complex* half_a = nullptr;
    fftwf_complex* half_b = nullptr;
    fftwf_plan forward = nullptr;   // real -> half_a (runs on half_b as well)
    fftwf_plan backward = nullptr;  // half_a -> real

    // Allocates, plans and clears the real array; ok() tells whether all of
    // it succeeded. Without two_spectra only half_a is allocated.
    PaddedPair(int block_rows, int block_cols, bool two_spectra = true);
    ~PaddedPair();
    PaddedPair(const PaddedPair&) = delete;
    PaddedPair& operator=(const PaddedPair&) = delete;

    bool ok() const { return real && half_a && (half_b || !want_b) && forward && backward; }
    std::size_t half_count() const { return std::size_t(prows) * std::size_t(cols + 1); }

    // Copies the R x C block at (r0, c0) into the top-left corner of the real
    // array; the rest of it stays 0 (the forward plan leaves its input as it
    // was).
    void load(float** m, int r0, int c0);
    void load(uint8_t** m, int r0, int c0);
    void clear();
    // out(dr + k, dc + l) = real(k, l) / (4RC) * factor over the whole 2R x 2C,
    // for blocks of any size.
    void store(float** out, int dr, int dc, float factor) const;

  private:
    bool want_b;
};
