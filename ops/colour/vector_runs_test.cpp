/*
 * Runs colour conversions under each instruction set that was both built and is supported by the
 * processor, and requires bit-identical output from all of them. Random byte planes feed the
 * forward conversions, and float planes filled once, before any target is forced, feed the inverse
 * ones. convert runs one conversion and raw flattens its three output planes, so results of either
 * element type compare as byte vectors. The first target's results serve as the reference for the
 * later ones.
 */
#include "ops/colour/vector_runs.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "ops/colour/colorimetric.h"
#include "ops/colour/conversion_checks.h"
#include "ops/colour/models.h"

namespace {

using Image = TestMatrix<uint8_t>;
using Floats = TestMatrix<float>;

// Outputs of one conversion as raw bytes, so that reals compare bit for bit.
template <typename T>
std::vector<uint8_t> raw(const TestMatrix<T> (&planes)[3]) {
    std::vector<uint8_t> bytes;
    for (const auto& p : planes) {
        // Comparing bytes lets a NaN match a NaN of the same bits and tells -0 from +0, which
        // comparing floats would not.
        const auto* first = reinterpret_cast<const uint8_t*>(p.data.data());
        bytes.insert(bytes.end(), first, first + p.data.size() * sizeof(T));
    }
    return bytes;
}

template <typename In, typename Out>
std::vector<uint8_t> convert(Conversion<In, Out> f, TestMatrix<In> (&in)[3], int rows, int cols) {
    TestMatrix<Out> out[3] = {TestMatrix<Out>(rows, cols), TestMatrix<Out>(rows, cols),
                              TestMatrix<Out>(rows, cols)};
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function must
    // return one.
    EXPECT_EQ(f(in[0].rows_ptr(), in[1].rows_ptr(), in[2].rows_ptr(), out[0].rows_ptr(), out[1].rows_ptr(),
                out[2].rows_ptr(), 0, 0, int16_t(rows), int16_t(cols)),
              kOk);
    return raw(out);
}

TEST(VectorRuns, EveryInstructionSetGivesTheSameResults) {
    // The kernels are compiled once for each instruction set and chosen at
    // run time; each one this processor runs must give the same bits. The
    // float planes hold round trips, random reals, special hues and angles
    // and non-finite values; the width is not a multiple of 8, so the
    // padded last pixels of each row are converted too.
    const int rows = 24, cols = 517;
    // The fixed seed makes the planes the same on every run, as long as the order of the draws is
    // kept.
    std::mt19937 rng(31);
    Image bytes[3];
    for (auto& p : bytes) p = random_bytes(rows, cols, rng);
    Floats hsi[3], stw[3], hsv[3], hls[3], uvw[3], luv[3];
    for (auto* set : {&hsi, &stw, &hsv, &hls, &uvw, &luv})
        for (auto& p : *set) p = Floats(rows, cols);
    auto fill = [&](Conversion<uint8_t, float> f, Floats(&planes)[3]) {
        ASSERT_EQ(f(bytes[0].rows_ptr(), bytes[1].rows_ptr(), bytes[2].rows_ptr(), planes[0].rows_ptr(),
                    planes[1].rows_ptr(), planes[2].rows_ptr(), 0, 0, rows, cols),
                  kOk);
        const float odd[] = {-1.0f, 0.0f, 360.0f, 1.5707964f, 4.712389f, 1e9f, -720.5f, kNaN, kInf, -kInf};
        std::uniform_real_distribution<float> wide(-400, 400);
        // Only rows 0 to 11 are overwritten, about a third of them with odd values; rows 12 to 23
        // keep the converted bytes.
        for (int r = 0; r < rows / 2; ++r)
            for (int c = 0; c < cols; ++c)
                for (auto& p : planes) p.at(r, c) = rng() % 3 == 0 ? odd[rng() % 10] : wide(rng);
    };
    fill(rgb_to_hsi, hsi);
    fill(xyz_to_sthetaw, stw);
    fill(rgb_to_hsv, hsv);
    fill(rgb_to_hls, hls);
    fill(xyz_to_uvw_star, uvw);
    fill(xyz_to_luv, luv);

    // xyz_to_uvw_star and xyz_to_luv only supply inputs above; vector_runs.h declares no kernel
    // for them.
    const struct {
        const char* name;
        Conversion<uint8_t, float> f;
    } forward[] = {{"rgb_to_hsi", rgb_to_hsi},
                   {"xyz_to_sthetaw", xyz_to_sthetaw},
                   {"rgb_to_hsv", rgb_to_hsv},
                   {"rgb_to_hls", rgb_to_hls}};
    const struct {
        const char* name;
        Conversion<float, uint8_t> f;
        Floats (&in)[3];
    } inverse[] = {{"hsi_to_rgb", hsi_to_rgb, hsi},           {"sthetaw_to_xyz", sthetaw_to_xyz, stw},
                   {"hsv_to_rgb", hsv_to_rgb, hsv},           {"hls_to_rgb", hls_to_rgb, hls},
                   {"uvw_star_to_xyz", uvw_star_to_xyz, uvw}, {"luv_to_xyz", luv_to_xyz, luv}};

    std::vector<std::vector<uint8_t>> first;
    const std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
    ASSERT_FALSE(targets.empty());
    for (int64_t target : targets) {
        hwy::SetSupportedTargetsForTest(target);
        std::vector<std::vector<uint8_t>> got;
        for (const auto& c : forward) got.push_back(convert(c.f, bytes, rows, cols));
        for (const auto& c : inverse) got.push_back(convert(c.f, c.in, rows, cols));
        // With a single target there is nothing to compare, and only the statuses are checked.
        if (first.empty()) {
            first = got;
            continue;
        }
        for (std::size_t k = 0; k < got.size(); ++k) {
            const std::size_t forwards = std::size(forward);
            // Results lie in push order, forward then inverse: k = 5 is inverse[1],
            // sthetaw_to_xyz.
            const char* name = k < forwards ? forward[k].name : inverse[k - forwards].name;
            EXPECT_TRUE(got[k] == first[k]) << name << " under " << hwy::TargetName(target);
        }
    }
    // The forced target is process-wide state; 0 restores normal detection for later tests.
    hwy::SetSupportedTargetsForTest(0);
}

}  // namespace
