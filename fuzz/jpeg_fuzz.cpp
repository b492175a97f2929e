// libFuzzer target for the reader of JPEG files (TurboJPEG): the input is
// the file (see image_fuzz.h).
#include "fuzz/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return image_fuzz::run(ImageFormat::Jpeg, data, size);
}
