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
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ops/filters/morphology.h"
#include "ops/filters/nonlinear.h"
#include "ops/limits.h"

namespace {

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "filters_driver: %s\n", why.c_str());
    std::exit(2);
}

int16_t number(const char* text) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < -32768 || v > 32767) fail(std::string("not a number: ") + text);
    return int16_t(v);
}

float real(const char* text) {
    char* end = nullptr;
    const float v = std::strtof(text, &end);
    if (end == text || *end != '\0') fail(std::string("not a real: ") + text);
    return v;
}

template <typename T>
struct Matrix {
    std::vector<T> data;
    std::vector<T*> rows;
    Matrix(int r, int c) : data(std::size_t(r) * std::size_t(c)), rows(std::size_t(r)) {
        for (int i = 0; i < r; ++i) rows[std::size_t(i)] = data.data() + std::size_t(i) * std::size_t(c);
    }
    T** ptr() { return rows.data(); }
};

Matrix<uint8_t> read_image(const char* path, int rows, int cols) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(std::string("cannot open ") + path);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Matrix<uint8_t> img(rows, cols);
    if (bytes.size() != img.data.size()) fail(std::string("wrong size: ") + path);
    std::memcpy(img.data.data(), bytes.data(), bytes.size());
    return img;
}

template <typename T>
void write_file(const std::string& path, const std::vector<T>& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size() * sizeof(T)));
    if (!out) fail("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 13) fail("usage: filters_driver OP ROWS COLS R0 C0 R1 C1 H W SRC OLD OUT [ARGS...]");
    const std::string op = argv[1];
    const int rows = number(argv[2]), cols = number(argv[3]);
    const int16_t r0 = number(argv[4]), c0 = number(argv[5]), r1 = number(argv[6]), c1 = number(argv[7]);
    const int16_t h = number(argv[8]), w = number(argv[9]);
    const std::string out_path = argv[12];
    char** args = argv + 13;
    const int nargs = argc - 13;
    auto need = [&](int n) {
        if (nargs != n) fail(op + " takes " + std::to_string(n) + " arguments");
    };
    set_operation_limits(int16_t(rows), int16_t(cols), std::max<int16_t>(15, h), std::max<int16_t>(15, w),
                         4096);
    Matrix<uint8_t> src = read_image(argv[10], rows, cols);
    Matrix<uint8_t> dst = read_image(argv[11], rows, cols);
    Matrix<uint8_t> tmp = read_image(argv[11], rows, cols);
    Matrix<int16_t> orders(rows, cols);
    std::vector<float> coef(std::size_t(std::max(1, h * w)), 0.0f);
    uint8_t** s = src.ptr();
    uint8_t** d = dst.ptr();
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
        status =
            (op == "bopen" ? image_binary_open : image_binary_close)(s, tmp.ptr(), d, h, w, r0, c0, r1, c1);
        write_file(out_path + ".tmp", tmp.data);
    } else if (op == "skeleton") {
        need(0);
        status = image_skeleton(s, d, orders.ptr(), r0, c0, r1, c1);
        write_file(out_path + ".orders", orders.data);
    } else if (op == "awmedian") {
        need(2);
        status = image_adaptive_weighted_median(s, d, number(args[0]), real(args[1]), h, w, r0, c0, r1, c1);
    } else if (op == "wmedian") {
        need(1);
        status = image_weighted_median(s, d, number(args[0]), h, w, r0, c0, r1, c1);
    } else if (op == "atrimmed") {
        need(1);
        status = image_alpha_trimmed_mean(s, d, number(args[0]), h, w, r0, c0, r1, c1);
    } else if (op == "adaptl") {
        need(1);
        status = image_adaptive_l_filter(s, d, real(args[0]), h, r0, c0, r1, c1);
    } else if (op == "optimal") {
        need(1);
        Matrix<uint8_t> ref = read_image(args[0], rows, cols);
        status = image_optimal_l_filter(s, ref.ptr(), d, coef.data(), h, w, r0, c0, r1, c1);
        write_file(out_path + ".coef", coef);
    } else if (op == "localad") {
        need(1);
        status = image_local_adaptive(s, d, real(args[0]), h, w, r0, c0, r1, c1);
    } else if (op == "sam") {
        need(7);
        const SamParameters sam{real(args[0]), real(args[1]),   real(args[2]),  real(args[3]),
                                real(args[4]), number(args[5]), number(args[6])};
        status = image_sam_filter(s, d, sam, h, w, r0, c0, r1, c1);
    } else if (op == "homomorphic") {
        need(4);
        status = image_homomorphic_filter(s, d, real(args[0]), real(args[1]), real(args[2]), real(args[3]),
                                          r0, c0, r1, c1);
    } else {
        fail("unknown routine " + op);
    }
    write_file(out_path, dst.data);
    std::printf("status %d\n", status);
    return 0;
}
