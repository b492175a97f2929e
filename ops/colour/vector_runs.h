// Run kernels of the colour conversions whose plain loops are too slow:
// each converts n <= kColourRun pixels of one row (see colour_rules.h). They
// are compiled for every vector instruction set the processor may have and
// the best one is chosen at run time; every pixel gets the bits of the plain
// per-pixel formula (pixel_formulas.h, trig.h and the library functions
// named there).
//
// A kernel converts whole vectors of up to 8 lanes, so it may read and write
// past n up to the next multiple of 8: the scans hand it the planes' rows
// for multiples of 8 pixels and padded local arrays for the rest.
//
// The conversions to an angle plane (rgb_to_hsi, xyz_to_sthetaw) take the
// arc tangent of trig.h; its angles, stored as 32-bit reals, are those of
// the library function for every 8-bit input (the tests go through all
// 2^24 of them).
//
// The conversions from an angle plane (hsi_to_rgb, sthetaw_to_xyz) must give
// what the library sine and cosine give. The vector sine and cosine (the
// reduction of trig.h) are within kTrigBound of the library functions for
// every float angle below 1e8 in magnitude; the kernels evaluate each 8-bit
// output at both ends of that uncertainty with the formula's own rounded
// operations, each of which is monotonic in its operands, and keep the byte
// when both ends give the same one. The other pixels (an output within about
// 1e-12 of a whole level for ordinary values, a vanishing denominator, a
// non-finite input, a large angle) are redone with the library functions.
#pragma once

#include <cstdint>

// Bound on |sine_cosine_reduced(x) - (sin x, cos x)| over every float x with
// |x| < 1e8 (the largest difference over all of them is 2.2e-16; the bound
// leaves room for rounding the ends of the interval).
constexpr double kTrigBound = 1e-15;

void run_rgb_to_hsi(const uint8_t* r, const uint8_t* g, const uint8_t* b, float* h, float* s, float* i,
                    int n);
void run_xyz_to_sthetaw(const uint8_t* x, const uint8_t* y, const uint8_t* z, float* s, float* theta,
                        float* w, int n);
void run_hsv_to_rgb(const float* h, const float* s, const float* v, uint8_t* r, uint8_t* g, uint8_t* b,
                    int n);
void run_hls_to_rgb(const float* h, const float* l, const float* s, uint8_t* r, uint8_t* g, uint8_t* b,
                    int n);
void run_rgb_to_hsv(const uint8_t* r, const uint8_t* g, const uint8_t* b, float* h, float* s, float* v,
                    int n);
void run_rgb_to_hls(const uint8_t* r, const uint8_t* g, const uint8_t* b, float* h, float* l, float* s,
                    int n);
void run_uvw_star_to_xyz(const float* u, const float* v, const float* w, uint8_t* x, uint8_t* y, uint8_t* z,
                         int n);
void run_luv_to_xyz(const float* l, const float* u, const float* v, uint8_t* x, uint8_t* y, uint8_t* z,
                    int n);
void run_hsi_to_rgb(const float* h, const float* s, const float* i, uint8_t* r, uint8_t* g, uint8_t* b,
                    int n);
void run_sthetaw_to_xyz(const float* s, const float* theta, const float* w, uint8_t* x, uint8_t* y,
                        uint8_t* z, int n);

// Copies n floats (any count, to any float address) with streaming stores
// wherever a whole vector of the destination is covered: the lines go to
// memory without being read into the caches first. A thread that streamed
// calls streams_done before another thread may read what it wrote.
void stream_floats(float* to, const float* from, int n);
void streams_done();

// sine_cosine_reduced of trig.h over n values with the vector operations the
// kernels use (for the bound check; n may be any count).
void run_sine_cosine(const double* x, double* s, double* c, int n);
