// Global shape measures of the object in a region: area, centre, orientation
// and mass of the pixels above a threshold; one central moment; and seven
// moment features of the pixels equal to 1. x is the column, y the row.
//
//   image_find_characteristics(image, t, &area, &x, &y, &orientation, &mass, r0, c0, r1, c1)
//       the pixels with value > t: area N, centre x = sum(x) / N and y = sum(y) / N as truncated
//       integers, orientation 1/2 atan2(2 mu11, mu20 - mu02) in degrees with the moments about that
//       integer centre, mass = the sum of their values. No such pixel: five zeros.
//   image_central_moment(image, p, q, r0, c0, r1, c1, xc, yc)
//       sum over the pixels equal to 1 of (x - xc)^p (y - yc)^q, as a double; p or q <= 0 gives no
//       factor, so p = q = 0 counts the pixels.
//   image_moment_features(image, r0, c0, r1, c1, &area, &x, &y, &orientation, &e1, &e2, &spread)
//       the pixels equal to 1: area m00; centre x = m10 / m00, y = m01 / m00; with mu11, mu20
//       (columns) and mu02 (rows) about that centre, orientation th = 1/2 atan2(2 mu11, mu20 - mu02)
//       in radians (0 when mu11 = 0 and mu20 = mu02);
//         A = mu02 cos^2 th + mu20 sin^2 th - mu11 sin 2th,
//         B = mu02 sin^2 th + mu20 cos^2 th + mu11 cos 2th,
//       eccentricity 1 = (A / B)^0.5 (0 when B <= 0 or A <= 0), eccentricity 2 =
//       ((mu02 - mu20)^2 + 4 mu11) / area, spread = mu20 + mu02. No such pixel: seven zeros.
//
// Sums are exact: counts, coordinates and their squares and products are
// summed in 64-bit integers and the moments about the centre are formed from
// them before they become reals, so neither the size of the object nor its
// place in the image costs precision. Other central moments are formed and
// summed in double. Results go out as 32-bit reals (the central moment as a
// double).
//
// Statuses, checked in this order:
//    -1  image null        (image_central_moment returns -1.0)
//    -2  an output null
//   -21  region invalid    (image_central_moment returns -21.0)
#pragma once

#include <cstdint>

int16_t image_find_characteristics(uint8_t** image, int16_t t, float* area, float* x, float* y,
                                   float* orientation, float* mass, int16_t r0, int16_t c0, int16_t r1,
                                   int16_t c1);
double image_central_moment(uint8_t** image, int16_t p, int16_t q, int16_t r0, int16_t c0, int16_t r1,
                            int16_t c1, double xc, double yc);
int16_t image_moment_features(uint8_t** image, int16_t r0, int16_t c0, int16_t r1, int16_t c1, float* area,
                              float* x, float* y, float* orientation, float* eccentricity1,
                              float* eccentricity2, float* spread);
