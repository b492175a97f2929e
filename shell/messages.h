// The messages the command dispatcher shows, all in boxes owned by the main
// window and titled "VELTRA for Windows" (kAppTitle). "\n" breaks a line.
#pragma once

// A command that ran out of memory (exclamation icon); buffers and windows
// are as they were before it, or as far as it got.
constexpr const char* kMsgNoMemory = "Not enough memory for this command";
// "Stat&us": the counts and sizes (see status_text in buffers/store.h).
constexpr const char* kMsgStatus =
    " %d BW Images: %dX%d\n or %d Color Images: %dX%d\n %d Float Buffers: %dX%d\n %d Integer Buffers: %dX%d";
// "D&ump" after writing: columns (c1 - c0), rows (r1 - r0).
constexpr const char* kMsgDumpDimensions = " Output image dimensions : %dX%d";
// Colour "&Display" and "Pre&view" with fewer than 3 grey-level buffers (information icon).
constexpr const char* kMsgNoColourDisplay = "Not enough memory for color display";
// Colour commands refused while no colour buffer exists (information icon).
constexpr const char* kMsgNoColourProcessing = "Not enough memory for color proccessing";
constexpr const char* kMsgNoColourAnalysis = "Not enough memory for color analysis";
// "&Periodogram" (information icon).
constexpr const char* kMsgPeriodogramFloats =
    "At least two float buffers, having the same \n size with the BW buffers, are needed \n for this "
    "operation";
// "2-D &FFT" (information icon; two blanks before "size").
constexpr const char* kMsgFftFloats =
    "At least two float buffers, having the same \n  size with the BW buffers, are needed \n for this "
    "operation";
// "&Convolution" of the Transforms menu.
constexpr const char* kMsgConvolutionFloats = "At least 3 float buffers\nare needed for this operation";
constexpr const char* kMsgNotPowerOfTwo = "One of the dimensions is not a power of 2";
// Its confirmation: OK and Cancel, information icon.
constexpr const char* kMsgDestroysFloats = "This operation will destroy \n the last two float buffers";
// "&Find char." and "Central Moment": result values 0..4 and 0.
constexpr const char* kMsgFindCharacteristics =
    "Area : %f\nCenter of Grav. X : %f\nCenter of Grav. Y : %f\nOrientation : %f\nMass : %f";
constexpr const char* kMsgCentralMoment = "Central Moment : %f";
// "Pyramid", the binary morphology and "Skeleton" (information icon).
constexpr const char* kMsgNotBinary = "Image is not Binary";
// "Optimal L-filter" when the source's windows admit no least-squares design.
constexpr const char* kMsgOptimalLFilter = "The optimal L-filter cannot be designed for these images";
constexpr const char* kMsgNotSquare = "The image must be square";
// "Boundary Features", "Turtle Follow" and "Chain Coding" (information icon).
constexpr const char* kMsgNoObject = "There is no object in the region";
// "Matrix to Image".
constexpr const char* kMsgMatrixSize = "Float buffer dimensions must be\nequal to BW buffer dimensions";
// "D&ecim", grey-level and colour, with a typed factor below 1.
constexpr const char* kMsgDecimationFactor = "The decimation factor must be 1 or more";
// "Dith&er" with a matrix size outside 2..16.
constexpr const char* kMsgDitherSize = "The matrix size must be 2 to 16";
// Colour conversions with a float side: first buffer, last buffer, columns, rows.
constexpr const char* kMsgFloatPlanes = "Needs float buffers %d to %d of at least %d x %d";
// "Fill with HLS colour" with a value outside its range.
constexpr const char* kMsgHlsRange = "Hue must be in [0,360), lightness and saturation in [0,100]";
// Float and integer results that need buffers of at least a size (rows, columns).
constexpr const char* kMsgFloatsTooSmall = "The float buffers must be at least\n%d rows by %d columns";
constexpr const char* kMsgIntsTooSmall = "The integer buffers must be at least\n%d rows by %d columns";
// The texture commands.
constexpr const char* kMsgDisplacementTooLarge = "The displacement must be smaller than the region";
constexpr const char* kMsgNoCoOccurrenceMatrix = "Build a co-occurrence matrix first";
constexpr const char* kMsgZeroDeviation = "The standard deviation must not be 0";
constexpr const char* kMsgBadRunOrientation = "The run orientation must be 0, 45, 90 or 135";
constexpr const char* kMsgRunCountsHeld =
    "Some run counts exceed 32767 and are held at 32767:\nthe run-length parameters are approximate";
constexpr const char* kMsgNoRunLengthMatrix = "Build a run-length matrix first";
constexpr const char* kMsgSameFloatBuffers = "Float buffers #1 and #2 must differ";
// "&Angular-Radial" on an image whose half side exceeds the vector length.
constexpr const char* kMsgVectorsTooShort = "The vectors must hold at least %d values\nfor this image size";
// "&Count items": the components labelled, and when more were left in the source.
constexpr const char* kMsgObjectCount = "Number of objects: %d";
constexpr const char* kMsgObjectsLeft = "Number of objects: %d\nMore objects were left in the source image";
// "Region &Merge", "Region &Split" and "Region S&plit Merge": the regions found,
// and when the maximum number of regions stopped the split and merge.
constexpr const char* kMsgRegionCount = "Number of regions: %d";
constexpr const char* kMsgRegionLimit = "Number of regions: %d\nThe maximum number of regions was reached";
