// Conversions between RGB and the models derived from it: CMY, CMYK (CMY
// with undercolour removal into a black plane), YIQ, HSI, HSV and HLS.
//
//   status = routine(in planes..., out planes..., r0, c0, r1, c1)
//
//   0    success
//   -1   one of the matrices is null
//   -21  r0 < 0, c0 < 0, r1 < r0 or c1 < c0
//
// As with the colorimetric conversions, the region is not compared with the
// image size, all inputs of a pixel are read before its outputs are written
// (an output plane may be an input plane), and 8-bit results computed in
// reals drop the fraction and are limited to 0..255 (NaN and -inf give 0,
// +inf gives 255); so YIQ keeps only the positive parts of I and Q. Float
// results are stored as 32-bit reals.
//
//   routine       planes in -> out                 per pixel
//   rgb_to_cmy    8-bit R G B -> 8-bit C M Y        C = 255 - R, M = 255 - G, Y = 255 - B
//   cmy_to_rgb    8-bit C M Y -> 8-bit R G B        R = 255 - C, G = 255 - M, B = 255 - Y
//   rgb_to_cmyk   8-bit R G B -> 8-bit C M Y K      K = min(255-R, 255-G, 255-B), C = 255 - R - K, ...
//   cmyk_to_rgb   8-bit C M Y K -> 8-bit R G B      R = 255 - ((C + K) mod 256), ...
//   rgb_to_yiq    8-bit R G B -> 8-bit Y I Q        Y = .299R + .587G + .114B, I = .596R - .274G - .322B,
//                                                   Q = .211R - .523G + .312B
//   yiq_to_rgb    8-bit Y I Q -> 8-bit R G B        R = Y + .956I + .621Q, G = Y - .273I - .647Q,
//                                                   B = Y - 1.104I + 1.7Q
//   rgb_to_hsi    8-bit R G B -> float H S I        I = .57735(R+G+B), a = .7071(G-B),
//                                                   b = .816496R - .40824(G+B), S = sqrt(a^2 + b^2),
//                                                   H = polar_angle(a, b) in radians, -pi/2 .. 3pi/2
//   hsi_to_rgb    float H S I -> 8-bit R G B        m = .57735I, s = S sin H, c = S cos H,
//                                                   R = m + .816496s, G = m + .7071c - .40824s,
//                                                   B = m - .7071c - .40824s
//   rgb_to_hsv    8-bit R G B -> float H S V        on r, g, b = R/255, G/255, B/255; H in degrees
//   hsv_to_rgb    float H S V -> 8-bit R G B        0 <= H < 360, or -1 for an achromatic pixel
//   rgb_to_hls    8-bit R G B -> float H L S        on r, g, b = R/255, ...; H as for HSV
//   hls_to_rgb    float H L S -> 8-bit R G B        S, V, L in 0..1
//
// HSV and HLS: max and min of r, g, b; d = max - min. H is -1 when the pixel
// is grey (d = 0), else 60 times (g - b)/d, 2 + (b - r)/d or 4 + (r - g)/d as
// r, g or b is the largest, plus 360 when negative. V = max and S = d / max
// (0 for black); L = (max + min)/2 and S = d/(max + min) below L = 0.5, else
// d/(2 - max - min).
//
// hsv_to_rgb: S = 0 gives grey V when H = -1 and black otherwise. Else a hue
// outside 0..360 other than -1 is first taken modulo 360 and 360 itself is 0;
// then the sector of H/60 picks (V, t, p), (q, V, p), (p, V, t), (p, q, V),
// (t, p, V) or (V, p, q) with p = V(1-S), q = V(1-Sf), t = V(1-S(1-f)). A hue
// of -1 with S other than 0 is used as it stands (sector 0, f = -1/60). A NaN
// or infinite hue with S other than 0 gives black.
//
// hls_to_rgb: m2 = L(1+S) for L <= 0.5, else L + S - LS; m1 = 2L - m2; each
// component is hls_value(m1, m2, h) for h = H+120, H, H-120, where h is
// brought once into 0..360 (minus 360 above 360, plus 360 below 0) and gives
// m1 + (m2-m1)h/60 below 60, m2 below 180, m1 + (m2-m1)(240-h)/60 below
// 240, m1 from there on. S = 0 gives grey L when H = -1 and black otherwise.
// Components of HSV and HLS are multiplied by 255 before the 8-bit rule.
//
// Plane layouts (float planes are three consecutive float buffers):
//   8-bit in, 8-bit out:  rgb_to_cmy, cmy_to_rgb, rgb_to_yiq, yiq_to_rgb,
//                         rgb_to_cmyk (four planes out), cmyk_to_rgb (four planes in)
//   8-bit in, float out:  rgb_to_hsi, rgb_to_hsv, rgb_to_hls
//   float in, 8-bit out:  hsi_to_rgb, hsv_to_rgb, hls_to_rgb
#pragma once

#include <cstdint>

#include "ops/contract.h"

int16_t rgb_to_cmy(uint8_t** r, uint8_t** g, uint8_t** b, uint8_t** c, uint8_t** m, uint8_t** y, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1);
int16_t cmy_to_rgb(uint8_t** c, uint8_t** m, uint8_t** y, uint8_t** r, uint8_t** g, uint8_t** b, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1);
int16_t rgb_to_cmyk(uint8_t** r, uint8_t** g, uint8_t** b, uint8_t** c, uint8_t** m, uint8_t** y, uint8_t** k,
                    int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t cmyk_to_rgb(uint8_t** c, uint8_t** m, uint8_t** y, uint8_t** k, uint8_t** r, uint8_t** g, uint8_t** b,
                    int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t rgb_to_yiq(uint8_t** r, uint8_t** g, uint8_t** b, uint8_t** y, uint8_t** i, uint8_t** q, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1);
int16_t yiq_to_rgb(uint8_t** y, uint8_t** i, uint8_t** q, uint8_t** r, uint8_t** g, uint8_t** b, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1);
int16_t rgb_to_hsi(uint8_t** r, uint8_t** g, uint8_t** b, float** h, float** s, float** i, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1);
int16_t hsi_to_rgb(float** h, float** s, float** i, uint8_t** r, uint8_t** g, uint8_t** b, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1);
int16_t rgb_to_hsv(uint8_t** r, uint8_t** g, uint8_t** b, float** h, float** s, float** v, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1);
int16_t hsv_to_rgb(float** h, float** s, float** v, uint8_t** r, uint8_t** g, uint8_t** b, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1);
int16_t rgb_to_hls(uint8_t** r, uint8_t** g, uint8_t** b, float** h, float** l, float** s, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1);
int16_t hls_to_rgb(float** h, float** l, float** s, uint8_t** r, uint8_t** g, uint8_t** b, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1);

// One component of hls_to_rgb before the factor 255: p = m1, q = m2, h the
// hue in degrees shifted by the component's offset.
double hls_value(double p, double q, double h);
