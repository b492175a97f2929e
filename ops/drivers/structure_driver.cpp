// Test-only driver of the peer tests: runs one routine of the Hough,
// pyramid, thinning or moment families on raw files, so that a script can
// compare it with another library.
//
//   structure_driver hough ROWS COLS T R IN OUT    IN: ROWS x COLS bytes; OUT: the T x R 32-bit
//                                                  counters (little-endian) of hough_accumulate
//   structure_driver tables T OUT                  A then B of hough_tables, 32-bit reals
//   structure_driver thin1 ROWS COLS IN OUT        image_thin_one_pass over the whole image
//   structure_driver thin2 ROWS COLS IN OUT        image_thin_two_pass over the whole image
//   structure_driver pyramid N IN OUT              image_or_pyramid of the N x N image
//   structure_driver moments ROWS COLS T IN        prints, one per line:
//       find AREA X Y ORIENTATION MASS             image_find_characteristics with threshold T
//       features AREA X Y ORIENTATION E1 E2 SPREAD image_moment_features
//       central P Q VALUE                          image_central_moment about m10/m00, m01/m00,
//                                                  for every P + Q from 2 to 3, and m00 m10 m01
// Every routine gets the whole image as its region; the operation limits are
// set to the image size. Exit status 0, or 2 with a reason.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ops/drivers/driver_files.h"
#include "ops/edges/hough.h"
#include "ops/limits.h"
#include "ops/structure/moments.h"
#include "ops/structure/pyramid.h"
#include "ops/structure/thinning.h"

namespace {

using Image = DriverImage<uint8_t>;

void limits(int rows, int cols) {
    set_operation_limits(int16_t(rows), int16_t(cols), 15, 15, 512);
}

int hough(char** argv) {
    const int rows = number(argv[2]), cols = number(argv[3]), angles = number(argv[4]),
              bins = number(argv[5]);
    if (angles < 2 || bins < 2) fail("T and R must be 2 or more");
    Image img = read_image(argv[6], rows, cols);
    std::vector<float> a(static_cast<std::size_t>(angles)), b(static_cast<std::size_t>(angles));
    std::vector<int32_t> cells(std::size_t(angles) * std::size_t(bins));
    std::vector<int32_t*> acc(static_cast<std::size_t>(angles));
    for (int k = 0; k < angles; ++k) acc[std::size_t(k)] = cells.data() + std::size_t(k) * std::size_t(bins);
    hough_tables(a.data(), b.data(), int16_t(angles));
    hough_accumulate(img.rows_ptr(), acc.data(), int16_t(angles), int16_t(bins), int16_t(rows), int16_t(cols),
                     a.data(), b.data());
    write_file(argv[7], cells.data(), cells.size() * sizeof(int32_t));
    return 0;
}

int tables(char** argv) {
    const int angles = number(argv[2]);
    if (angles < 2) fail("T must be 2 or more");
    std::vector<float> ab(2 * std::size_t(angles));
    hough_tables(ab.data(), ab.data() + angles, int16_t(angles));
    write_file(argv[3], ab.data(), ab.size() * sizeof(float));
    return 0;
}

int thin(char** argv, bool two_pass) {
    const int rows = number(argv[2]), cols = number(argv[3]);
    limits(rows, cols);
    Image img = read_image(argv[4], rows, cols);
    const int16_t s = two_pass ? image_thin_two_pass(img.rows_ptr(), 0, 0, int16_t(rows), int16_t(cols))
                               : image_thin_one_pass(img.rows_ptr(), 0, 0, int16_t(rows), int16_t(cols));
    if (s != 0) fail("status " + std::to_string(s));
    write_file(argv[5], img.data.data(), img.data.size());
    return 0;
}

int pyramid(char** argv) {
    const int n = number(argv[2]);
    Image src = read_image(argv[3], n, n), dst(n, n);
    if (image_or_pyramid(src.rows_ptr(), dst.rows_ptr(), int16_t(n), int16_t(n)) != 1)
        fail("pyramid refused");
    write_file(argv[4], dst.data.data(), dst.data.size());
    return 0;
}

int moments(char** argv) {
    const int rows = number(argv[2]), cols = number(argv[3]), t = number(argv[4]);
    limits(rows, cols);
    Image img = read_image(argv[5], rows, cols);
    uint8_t** m = img.rows_ptr();
    const auto r1 = int16_t(rows), c1 = int16_t(cols);
    float f[7];
    if (image_find_characteristics(m, int16_t(t), &f[0], &f[1], &f[2], &f[3], &f[4], 0, 0, r1, c1) != 0)
        fail("find refused");
    std::printf("find %.9g %.9g %.9g %.9g %.9g\n", f[0], f[1], f[2], f[3], f[4]);
    if (image_moment_features(m, 0, 0, r1, c1, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6]) != 0)
        fail("features refused");
    std::printf("features %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
    const double m00 = image_central_moment(m, 0, 0, 0, 0, r1, c1, 0, 0);
    const double m10 = image_central_moment(m, 1, 0, 0, 0, r1, c1, 0, 0);
    const double m01 = image_central_moment(m, 0, 1, 0, 0, r1, c1, 0, 0);
    std::printf("raw %.17g %.17g %.17g\n", m00, m10, m01);
    const double xc = m00 > 0 ? m10 / m00 : 0, yc = m00 > 0 ? m01 / m00 : 0;
    for (int order = 2; order <= 3; ++order)
        for (int p = order; p >= 0; --p) {
            const int q = order - p;
            std::printf("central %d %d %.17g\n", p, q,
                        image_central_moment(m, int16_t(p), int16_t(q), 0, 0, r1, c1, xc, yc));
        }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    driver_name = "structure_driver";
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "hough" && argc == 8) return hough(argv);
    if (what == "tables" && argc == 4) return tables(argv);
    if ((what == "thin1" || what == "thin2") && argc == 6) return thin(argv, what == "thin2");
    if (what == "pyramid" && argc == 5) return pyramid(argv);
    if (what == "moments" && argc == 6) return moments(argv);
    fail("usage: hough|tables|thin1|thin2|pyramid|moments ARGS (see the source)");
}
