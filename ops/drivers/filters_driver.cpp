// Test-only driver of the peer tests: runs one non-linear filter or
// morphology routine on raw files, so that a script can compare it with
// another library.
//
//   filters_driver OP ROWS COLS R0 C0 R1 C1 H W SRC OLD OUT [ARGS...]
//
// SRC and OLD are ROWS x COLS bytes: the source and what the destination
// holds before the call. OUT receives the destination afterwards. The
// region is R0 C0 R1 C1, the window H x W (the window limits are raised to
// fit it). OP and its ARGS:
//   erode dilate open close tophat            grey-level morphology
//   berode bdilate                            binary erosion and dilation
//   bopen bclose                              binary open and close; OUT.tmp gets the temporary
//   skeleton                                  OUT.orders gets the orders (16-bit, little-endian)
//   awmedian WC B     wmedian WC              adaptive weighted and weighted medians
//   maxmedian hybrid multistage sepmedian     the line and separable medians
//   atrimmed T        harmonic                alpha-trimmed and harmonic means
//   adaptl MU         (the window is H x H)   adaptive L-filter
//   optimal REF       (REF: ROWS x COLS)      optimal L-filter; OUT.coef gets the H W
//                                             coefficients (32-bit reals, little-endian)
//   localad NOISE                             local adaptive filter
//   sam T CA CB CC BT MIN MAX                 S.A.M filter
//   homomorphic GL GH D0 C                    homomorphic filter (H and W unused)
// Prints "status N" with the routine's status. Exit status 0, or 2 with a
// reason.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ops/drivers/driver_files.h"
#include "ops/filters/morphology.h"
#include "ops/filters/nonlinear.h"
#include "ops/limits.h"

namespace {

template <typename T>
void write_vector(const std::string& path, const std::vector<T>& data) {
    write_file(path, data.data(), data.size() * sizeof(T));
}

}  // namespace

int main(int argc, char** argv) {
    driver_name = "filters_driver";
    if (argc < 13) fail("usage: filters_driver OP ROWS COLS R0 C0 R1 C1 H W SRC OLD OUT [ARGS...]");
    const std::string op = argv[1];
    const int rows = number(argv[2]), cols = number(argv[3]);
    const auto r0 = int16_t(number(argv[4])), c0 = int16_t(number(argv[5])), r1 = int16_t(number(argv[6])),
               c1 = int16_t(number(argv[7]));
    const auto h = int16_t(number(argv[8])), w = int16_t(number(argv[9]));
    const std::string out_path = argv[12];
    char** args = argv + 13;
    const int nargs = argc - 13;
    auto need = [&](int n) {
        if (nargs != n) fail(op + " takes " + std::to_string(n) + " arguments");
    };
    set_operation_limits(int16_t(rows), int16_t(cols), std::max<int16_t>(15, h), std::max<int16_t>(15, w),
                         4096);
    DriverImage<uint8_t> src = read_image(argv[10], rows, cols);
    DriverImage<uint8_t> dst = read_image(argv[11], rows, cols);
    DriverImage<uint8_t> tmp = read_image(argv[11], rows, cols);
    DriverImage<int16_t> orders(rows, cols);
    std::vector<float> coef(std::size_t(std::max(1, h * w)), 0.0f);
    uint8_t** s = src.rows_ptr();
    uint8_t** d = dst.rows_ptr();
    int16_t status = 0;
    using Morph = int16_t (*)(uint8_t**, uint8_t**, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t);
    const std::pair<const char*, Morph> plain[] = {
        {"erode", image_erode},
        {"dilate", image_dilate},
        {"open", image_open},
        {"close", image_close},
        {"tophat", image_top_hat},
        {"berode", image_binary_erode},
        {"bdilate", image_binary_dilate},
        {"maxmedian", image_max_median},
        {"hybrid", image_hybrid_median},
        {"multistage", image_multistage_median},
        {"sepmedian", image_separable_median},
        {"harmonic", image_harmonic_mean},
    };
    bool done = false;
    for (const auto& [name, routine] : plain)
        if (op == name) {
            need(0);
            status = routine(s, d, h, w, r0, c0, r1, c1);
            done = true;
        }
    if (done) {
    } else if (op == "bopen" || op == "bclose") {
        need(0);
        status = (op == "bopen" ? image_binary_open : image_binary_close)(s, tmp.rows_ptr(), d, h, w, r0, c0,
                                                                          r1, c1);
        write_vector(out_path + ".tmp", tmp.data);
    } else if (op == "skeleton") {
        need(0);
        status = image_skeleton(s, d, orders.rows_ptr(), r0, c0, r1, c1);
        write_vector(out_path + ".orders", orders.data);
    } else if (op == "awmedian") {
        need(2);
        status = image_adaptive_weighted_median(s, d, int16_t(number(args[0])), real(args[1]), h, w, r0, c0,
                                                r1, c1);
    } else if (op == "wmedian") {
        need(1);
        status = image_weighted_median(s, d, int16_t(number(args[0])), h, w, r0, c0, r1, c1);
    } else if (op == "atrimmed") {
        need(1);
        status = image_alpha_trimmed_mean(s, d, int16_t(number(args[0])), h, w, r0, c0, r1, c1);
    } else if (op == "adaptl") {
        need(1);
        status = image_adaptive_l_filter(s, d, real(args[0]), h, r0, c0, r1, c1);
    } else if (op == "optimal") {
        need(1);
        DriverImage<uint8_t> ref = read_image(args[0], rows, cols);
        status = image_optimal_l_filter(s, ref.rows_ptr(), d, coef.data(), h, w, r0, c0, r1, c1);
        write_vector(out_path + ".coef", coef);
    } else if (op == "localad") {
        need(1);
        status = image_local_adaptive(s, d, real(args[0]), h, w, r0, c0, r1, c1);
    } else if (op == "sam") {
        need(7);
        const SamParameters sam{real(args[0]),           real(args[1]), real(args[2]),
                                real(args[3]),           real(args[4]), int16_t(number(args[5])),
                                int16_t(number(args[6]))};
        status = image_sam_filter(s, d, sam, h, w, r0, c0, r1, c1);
    } else if (op == "homomorphic") {
        need(4);
        status = image_homomorphic_filter(s, d, real(args[0]), real(args[1]), real(args[2]), real(args[3]),
                                          r0, c0, r1, c1);
    } else {
        fail("unknown routine " + op);
    }
    write_vector(out_path, dst.data);
    std::printf("status %d\n", status);
    return 0;
}
