// The contract every operation routine follows.
//
//   status = routine(sources..., destinations..., own parameters..., r0, c0, r1, c1)
//
// - Matrices are row-pointer arrays (uint8_t**, int16_t**, float**); m[row][col].
// - The region is rows r0..r1-1 and columns c0..c1-1; an empty region is valid.
// - Checks run in this order: every matrix pointer (-1), any table pointer (-2),
//   the region (-21), then the routine's own parameters. A routine that returns
//   anything but 0 has written nothing.
// - Rows are visited in ascending order in the outer loop, columns in ascending
//   order in the inner loop; nothing outside the region is written.
// - Routines allocate no buffers, do no window or file I/O and show no messages.
#pragma once

#include <cstdint>

#include "ops/limits.h"

enum : int16_t {
    kOk = 0,
    kNullMatrix = -1,
    kNullTable = -2,
    kNoWorkMemory = -10,
    kBadRegion = -21,
    kBlockOutsideFrame = -22,
    kBlockOutsideFrameFloat = -23,
    kBadWindowSize = -24,
    kOrderOutOfRange = -25,
    kNotPowerOfTwo = -33,
    kNotSquare = -34,
    kOverlappingCopy = -36,
    kBadClipBounds = -41,
    kPixelOutsideImage = -44,
    kBadLevelCount = -62,
    kBadDirection = -70,
    kBadNoiseParameter = -80,
    kValueOutsideSet = -90,
    kNoStartCandidate = -91,  // an edge search whose start has no neighbour above the threshold
    kSearchExhausted = -92,   // an edge search that ran out of pixels before its end
    kTooManyRegions = -92,
    kTraceLeavesFrame = -93,   // a boundary walk or chain left the region and the ring around it
    kTooManySteps = -94,       // a chain code longer than its capacity
    kNoObject = -95,           // no object pixel in the region to trace
    kTooManyPoints = -96,      // more boundary points than the array holds
    kRunCountSaturated = -98,  // some counts held at the largest 16-bit count
    kNotBinary = -100,
    kSingularSystem = -110,  // a least-squares design has singular normal equations
    kCannotOpenFile = -300,
    kCannotWriteFile = -301,  // a write to an open file failed (disk full, I/O error); errno tells why
};

// True when the region breaks rule 4 of the contract: r0 < 0, c0 < 0,
// r1 > Y, c1 > X, r0 > r1 or c0 > c1 (Y and X from the operation limits).
inline bool region_invalid(int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    const OperationLimits& lim = operation_limits();
    return r0 < 0 || c0 < 0 || r1 > lim.rows || c1 > lim.cols || r0 > r1 || c0 > c1;
}
