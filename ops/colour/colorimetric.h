// Colorimetric conversions between CIE XYZ and CIE RGB, xyY, uvY (1960 UCS),
// UVW, U*V*W*, S theta W* (U*V*W* in polar form), L*a*b*, L*u*v* and NTSC
// RGB, and the polar angle they share with the HSI model.
//
// Every routine reads three input planes and writes three output planes over
// rows r0..r1-1 and columns c0..c1-1:
//
//   status = routine(in0, in1, in2, out0, out1, out2, r0, c0, r1, c1)
//
//   0    success
//   -1   one of the six matrices is null
//   -21  r0 < 0, c0 < 0, r1 < r0 or c1 < c0
//
// The region is not compared with the image size: the caller passes one that
// lies inside all six matrices. All inputs of a pixel are read before any of
// its outputs is written, so an output plane may also be an input plane.
//
// 8-bit XYZ is read as pixel / 255 (0..1) by every conversion to or from a
// float space; the two RGB pairs work on 0..255 directly. The reference white
// is Xn = Yn = Zn = 1, with un = 0.21 and vn = 0.316 (v' = 1.5 vn).
// Formulas are evaluated in double precision. Float outputs are stored as
// 32-bit reals without limits; 8-bit outputs drop the fraction and are
// limited to 0..255 (NaN and -inf give 0, +inf gives 255).
//
//   routine            planes in -> out           formulas
//   cie_rgb_to_xyz     8-bit R G B -> 8-bit X Y Z  X = .49R + .31G + .2B, Y = .177R + .813G + .011B,
//                                                  Z = .01G + .99B
//   xyz_to_cie_rgb     8-bit X Y Z -> 8-bit R G B  R = 2.365X - .896Y - .468Z, G = -.515X + 1.425Y + .088Z,
//                                                  B = .005X - .014Y + 1.009Z
//   ntsc_rgb_to_xyz    8-bit R G B -> 8-bit X Y Z  X = .607R + .174G + .201B, Y = .299R + .587G + .114B,
//                                                  Z = .066G + 1.117B
//   xyz_to_ntsc_rgb    8-bit X Y Z -> 8-bit R G B  R = 1.910364X - .533748Y - .289289Z,
//                                                  G = -.984377X + 1.998384Y - .026818Z,
//                                                  B = .058164X - .118078Y + .89684Z
//   xyz_to_xyy         8-bit X Y Z -> float x y Y  s = X+Y+Z, x = X/s, y = Y/s
//   xyy_to_xyz         float x y Y -> 8-bit X Y Z  X = x(Y/y)255, Y = 255Y, Z = (Y/y)(1-x-y)255
//   xyz_to_uvy         8-bit X Y Z -> float u v Y  d = X+15Y+3Z, u = 4X/d, v = 6Y/d
//   uvy_to_xyz         float u v Y -> 8-bit X Y Z  q = Y/v, X = 382.5uq, Y = 255Y, Z = 255q(2-.5u-5v)
//   xyz_to_uvw         8-bit X Y Z -> float U V W  U = .666666666X, V = Y, W = -.5X + 1.5Y + .5Z
//   uvw_to_xyz         float U V W -> 8-bit X Y Z  X = 382.5U, Y = 255V, Z = 255(1.5U - 3V + 2W)
//   xyz_to_uvw_star    8-bit -> float U* V* W*     Y' = max(Y, .01), W* = 25(100Y')^.33333333333333 - 17,
//                                                  d = X+15Y'+3Z, U* = 13W*(4X/d - .21),
//                                                  V* = 13W*(6Y'/d - .316)
//   uvw_star_to_xyz    float U* V* W* -> 8-bit     Y = ((W*+17)/25)^3 .01, u = .21 + U*/(13W*),
//                                                  v = .316 + V*/(13W*), then as uvy_to_xyz
//   xyz_to_sthetaw     8-bit -> float S theta W*   as xyz_to_uvw_star with W* = 116.03972 cbrt(Y') - 17;
//                                                  S = sqrt(U*^2 + V*^2), theta = polar_angle(U*, V*)
//   sthetaw_to_xyz     float S theta W* -> 8-bit   as uvw_star_to_xyz with U* = S cos theta,
//                                                  V* = S sin theta
//   xyz_to_lab         8-bit -> float L* a* b*     fX, fY, fZ = cbrt(X), cbrt(Y'), cbrt(Z);
//                                                  L* = 116.04fY - 16, a* = 500(fX-fY), b* = 200(fY-fZ)
//   lab_to_xyz         float L* a* b* -> 8-bit     fY = (L*+16)/116.04, fX = a*/500 + fY,
//                                                  fZ = fY - b*/200; X, Y, Z = 255 fX^3, 255 fY^3, 255 fZ^3
//   xyz_to_luv         8-bit -> float L* u* v*     L* = 116.04 cbrt(Y') - 16, d = X+15Y'+3Z,
//                                                  u* = 13L*(4X/d - .21), v* = 13L*(9Y'/d - 1.5 .316)
//   luv_to_xyz         float L* u* v* -> 8-bit     Y = ((L*+16)/25)^3/100, u = .21 + u*/(13L*),
//                                                  v = (v*/(13L*) + 1.5 .316)/1.5, then as uvy_to_xyz
//
// Cube roots cbrt(v) are exp(.333333333 ln v), and 0 for v = 0; the U*V*W*
// conversion raises to the power .33333333333333 instead. Y' keeps W*, L* and
// the denominators d of the starred spaces away from 0.
//
// Singular pixels get 0 on all three output planes and the scan goes on:
// X + Y + Z = 0 (xyz_to_xyy), X + 15Y + 3Z = 0 (xyz_to_uvy), y = 0
// (xyy_to_xyz), v = 0 (the inverse uvY, U*V*W*, S theta W* and L*u*v*
// conversions), W* = 0 (uvw_star_to_xyz, sthetaw_to_xyz) and L* = 0
// (luv_to_xyz).
//
// Plane layouts (float planes are three consecutive float buffers):
//   8-bit in, 8-bit out:  cie_rgb_to_xyz, xyz_to_cie_rgb, ntsc_rgb_to_xyz, xyz_to_ntsc_rgb
//   8-bit in, float out:  xyz_to_xyy, xyz_to_uvy, xyz_to_uvw, xyz_to_uvw_star, xyz_to_sthetaw,
//                         xyz_to_lab, xyz_to_luv
//   float in, 8-bit out:  xyy_to_xyz, uvy_to_xyz, uvw_to_xyz, uvw_star_to_xyz, sthetaw_to_xyz,
//                         lab_to_xyz, luv_to_xyz
#pragma once

#include <cstdint>

#include "ops/contract.h"

// Angle of the point (x, y) in radians, -pi/2 .. 3pi/2: atan(y/x) for x > 0,
// pi + atan(y/x) for x < 0, pi/2 for x = 0 and y >= 0, -pi/2 for x = 0 and
// y < 0, with pi = 3.141592654. NaN in gives NaN out.
double polar_angle(double x, double y);

int16_t cie_rgb_to_xyz(uint8_t** r, uint8_t** g, uint8_t** b, uint8_t** x, uint8_t** y, uint8_t** z,
                       int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t xyz_to_cie_rgb(uint8_t** x, uint8_t** y, uint8_t** z, uint8_t** r, uint8_t** g, uint8_t** b,
                       int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t ntsc_rgb_to_xyz(uint8_t** r, uint8_t** g, uint8_t** b, uint8_t** x, uint8_t** y, uint8_t** z,
                        int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t xyz_to_ntsc_rgb(uint8_t** x, uint8_t** y, uint8_t** z, uint8_t** r, uint8_t** g, uint8_t** b,
                        int16_t r0, int16_t c0, int16_t r1, int16_t c1);

int16_t xyz_to_xyy(uint8_t** x, uint8_t** y, uint8_t** z, float** cx, float** cy, float** lum, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1);
int16_t xyy_to_xyz(float** cx, float** cy, float** lum, uint8_t** x, uint8_t** y, uint8_t** z, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1);
int16_t xyz_to_uvy(uint8_t** x, uint8_t** y, uint8_t** z, float** u, float** v, float** lum, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1);
int16_t uvy_to_xyz(float** u, float** v, float** lum, uint8_t** x, uint8_t** y, uint8_t** z, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1);
int16_t xyz_to_uvw(uint8_t** x, uint8_t** y, uint8_t** z, float** u, float** v, float** w, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1);
int16_t uvw_to_xyz(float** u, float** v, float** w, uint8_t** x, uint8_t** y, uint8_t** z, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1);
int16_t xyz_to_uvw_star(uint8_t** x, uint8_t** y, uint8_t** z, float** u, float** v, float** w, int16_t r0,
                        int16_t c0, int16_t r1, int16_t c1);
int16_t uvw_star_to_xyz(float** u, float** v, float** w, uint8_t** x, uint8_t** y, uint8_t** z, int16_t r0,
                        int16_t c0, int16_t r1, int16_t c1);
int16_t xyz_to_sthetaw(uint8_t** x, uint8_t** y, uint8_t** z, float** s, float** theta, float** w, int16_t r0,
                       int16_t c0, int16_t r1, int16_t c1);
int16_t sthetaw_to_xyz(float** s, float** theta, float** w, uint8_t** x, uint8_t** y, uint8_t** z, int16_t r0,
                       int16_t c0, int16_t r1, int16_t c1);
int16_t xyz_to_lab(uint8_t** x, uint8_t** y, uint8_t** z, float** l, float** a, float** b, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1);
int16_t lab_to_xyz(float** l, float** a, float** b, uint8_t** x, uint8_t** y, uint8_t** z, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1);
int16_t xyz_to_luv(uint8_t** x, uint8_t** y, uint8_t** z, float** l, float** u, float** v, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1);
int16_t luv_to_xyz(float** l, float** u, float** v, uint8_t** x, uint8_t** y, uint8_t** z, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1);
