// Non-linear filters and morphology on 1024 x 1024 images, each timed beside
// what an OpenCV user would run instead (one thread), when OpenCV is
// available:
//   - erode, dilate: cv::erode / cv::dilate with a rectangle (the default
//     border clips the window as ours does); open, close, top hat:
//     cv::morphologyEx; binary erode and open on 0/1 blobs; the skeleton
//     against the usual erode / open / subtract / or loop;
//   - local adaptive filter: boxFilter and sqrBoxFilter, then the formula;
//   - homomorphic filter: log, dft, mulSpectrums, idft, exp, normalize;
//   - separable, weighted, alpha-trimmed and hybrid medians: medianBlur of
//     the same side.
// The other filters run alone. Every benchmark reports megapixels per
// second; ours also report "vs_opencv" (above 1 is faster than the peer).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "ops/filters/morphology.h"
#include "ops/filters/nonlinear.h"

#ifdef VELTRA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Blobs of 1s on 0: random noise smoothed by a 9 x 9 majority.
Image random_blobs() {
    // Splits the 9 x 9 count into two passes, columns then rows, so a pixel costs 18 additions
    // instead of 81. Only the lowest bit of each noise pixel is used, as a 0 or 1.
    Image noise = random_image(7), out(kSide, kSide);
    std::vector<int> col(std::size_t(kSide) * kSide, 0);
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) {
            int n = 0;
            // The clamped bounds cut the window at the top and bottom edges, so rows near them
            // count fewer than 9 pixels.
            for (int p = std::max(0, r - 4); p <= std::min(kSide - 1, r + 4); ++p) n += noise.at(p, c) & 1;
            col[std::size_t(r) * kSide + c] = n;
        }
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) {
            int n = 0;
            for (int q = std::max(0, c - 4); q <= std::min(kSide - 1, c + 4); ++q)
                n += col[std::size_t(r) * kSide + q];
            // 41 or more of 81 is a majority. The threshold stays the same where the window is
            // clipped: a corner window holds 5 x 5 = 25 pixels and can never pass 40, so the
            // corners are 0, and a pixel on an edge needs 41 of its 45.
            out.at(r, c) = n > 40 ? 1 : 0;
        }
    return out;
}

// The images a benchmark works on: a random source, a second source, blobs
// of 0/1, and two destinations.
struct Images {
    Image src = random_image(1);
    // Read only by the optimal L filter, as its second input.
    Image ref = random_image(2);
    Image blobs = random_blobs();
    Image dst = Image(kSide, kSide);
    // Takes the intermediate erosion of the binary opening, in our routine and in the peer alike.
    Image tmp = Image(kSide, kSide);
};

// Built on the first call, which comes from a running benchmark and not from registration, so
// registering the pairs creates no pictures. All benchmarks then share this one set: the sources
// must stay unchanged, while dst and tmp hold whatever the previous body left there.
Images& images() {
    static Images im;
    return im;
}

using Body = std::function<void(Images&)>;

// One comparison. Both runs pass the same name to timed, which is what ties the two results
// together, so names must be unique among the pairs.
struct Pair {
    std::string name;
    int window_limit;  // the window limits the routine runs under
    Body ours;
    Body peer;  // empty: ours runs alone
};

// Builds the whole table without running anything. The bodies are called long after this function
// has returned, so each lambda captures its parameters by value; a reference to a local here would
// dangle.
std::vector<Pair> pairs() {
    std::vector<Pair> out;
    for (int n : {3, 15, 63}) {
        const auto w = int16_t(n);
        const std::string size = std::to_string(n) + "x" + std::to_string(n);
        // 15 for the 3 and 15 windows, 63 for the 63 window: the limit rises only where the window
        // needs it.
        const int limit = std::max(15, n);
        out.push_back(
            {"erode_" + size, limit,
             [w](Images& m) { image_erode(m.src.rows_ptr(), m.dst.rows_ptr(), w, w, 0, 0, kSide, kSide); },
#ifdef VELTRA_HAVE_OPENCV
             [n](Images& m) {
                 // The structuring element is built inside the body, so making it is part of the
                 // peer's measured time. The output already has the right size and type, so OpenCV
                 // writes into dst's own pixels instead of allocating.
                 cv::erode(as_mat(m.src), as_mat(m.dst),
                           cv::getStructuringElement(cv::MORPH_RECT, cv::Size(n, n)));
             }
#else
                       {}
#endif
            });
        out.push_back(
            {"dilate_" + size, limit,
             [w](Images& m) { image_dilate(m.src.rows_ptr(), m.dst.rows_ptr(), w, w, 0, 0, kSide, kSide); },
#ifdef VELTRA_HAVE_OPENCV
             [n](Images& m) {
                 cv::dilate(as_mat(m.src), as_mat(m.dst),
                            cv::getStructuringElement(cv::MORPH_RECT, cv::Size(n, n)));
             }
#else
                       {}
#endif
            });
    }
    // The three routines share one signature, so a single loop can make their pairs from this
    // table. Only the OpenCV peer reads op, hence the 0 in the build without it.
    struct Composite {
        const char* name;
        int16_t (*routine)(uint8_t**, uint8_t**, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t);
        int op;
    };
#ifdef VELTRA_HAVE_OPENCV
    const Composite composites[] = {{"open_", image_open, cv::MORPH_OPEN},
                                    {"close_", image_close, cv::MORPH_CLOSE},
                                    {"tophat_", image_top_hat, cv::MORPH_TOPHAT}};
#else
    const Composite composites[] = {
        {"open_", image_open, 0}, {"close_", image_close, 0}, {"tophat_", image_top_hat, 0}};
#endif
    for (const Composite& k : composites)
        for (int n : {3, 15}) {
            const auto w = int16_t(n);
            // Copies the function pointer out of the table, because composites is gone by the time
            // the lambda runs.
            auto routine = k.routine;
            out.push_back({k.name + std::to_string(n) + "x" + std::to_string(n), 15,
                           [routine, w](Images& m) {
                               routine(m.src.rows_ptr(), m.dst.rows_ptr(), w, w, 0, 0, kSide, kSide);
                           },
#ifdef VELTRA_HAVE_OPENCV
                           [n, op = k.op](Images& m) {
                               cv::morphologyEx(as_mat(m.src), as_mat(m.dst), op,
                                                cv::getStructuringElement(cv::MORPH_RECT, cv::Size(n, n)));
                           }
#else
                           {}
#endif
            });
        }
    for (int n : {3, 15}) {
        const auto w = int16_t(n);
        const std::string size = std::to_string(n) + "x" + std::to_string(n);
        out.push_back({"binary_erode_" + size, 15,
                       [w](Images& m) {
                           image_binary_erode(m.blobs.rows_ptr(), m.dst.rows_ptr(), w, w, 0, 0, kSide, kSide);
                       },
#ifdef VELTRA_HAVE_OPENCV
                       [n](Images& m) {
                           cv::erode(as_mat(m.blobs), as_mat(m.dst),
                                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(n, n)));
                       }
#else
                       {}
#endif
        });
        out.push_back({"binary_open_" + size, 15,
                       [w](Images& m) {
                           image_binary_open(m.blobs.rows_ptr(), m.tmp.rows_ptr(), m.dst.rows_ptr(), w, w, 0,
                                             0, kSide, kSide);
                       },
#ifdef VELTRA_HAVE_OPENCV
                       // The same two images written: the erosion, then the opening.
                       [n](Images& m) {
                           // One kernel serves both steps: a rectangle with odd sides is symmetric
                           // about its centre, so it needs no reflection between the erosion and
                           // the dilation.
                           const cv::Mat k = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(n, n));
                           cv::erode(as_mat(m.blobs), as_mat(m.tmp), k);
                           cv::dilate(as_mat(m.tmp), as_mat(m.dst), k);
                       }
#else
                       {}
#endif
        });
    }
    out.push_back(
        {"skeleton", 15,
         [](Images& m) { image_skeleton(m.blobs.rows_ptr(), m.dst.rows_ptr(), nullptr, 0, 0, kSide, kSide); },
#ifdef VELTRA_HAVE_OPENCV
         [](Images& m) {
             const cv::Mat k = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
             // Cloned because the swap at the end of the loop makes x's buffer the target of the
             // next erosion, which would otherwise overwrite the shared blobs.
             cv::Mat x = as_mat(m.blobs).clone(), eroded, opened, part;
             cv::Mat skel = as_mat(m.dst);
             // The loop only ever adds pixels to skel, which is dst itself, so the previous run's
             // result has to be cleared first.
             skel.setTo(0);
             while (true) {
                 // The constant 0 border makes everything outside the image background, so shapes
                 // touching the edge shrink too. With OpenCV's default border value an image full
                 // of 1s would never erode and the loop would not end.
                 cv::erode(x, eroded, k, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, 0);
                 cv::dilate(eroded, opened, k, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, 0);
                 // The opening lies within x, so on 0/1 images the difference is also 0 or 1: the
                 // pixels this round's opening loses.
                 cv::subtract(x, opened, part);
                 cv::bitwise_or(skel, part, skel);
                 // Tested after the or, since the last round still contributes. A 3 x 3 square
                 // erodes to its centre and opens back to itself, adding nothing; in the second
                 // round the centre erodes away, the opening is empty, and the centre joins the
                 // skeleton.
                 if (cv::countNonZero(eroded) == 0) break;
                 // Exchanges the headers without copying pixels; the old x becomes the buffer for
                 // the next erosion.
                 std::swap(x, eroded);
             }
         }
#else
                   {}
#endif
        });
    out.push_back({"local_adaptive_7x7", 15,
                   [](Images& m) {
                       image_local_adaptive(m.src.rows_ptr(), m.dst.rows_ptr(), 300.0f, 7, 7, 0, 0, kSide,
                                            kSide);
                   },
#ifdef VELTRA_HAVE_OPENCV
                   // The gain max(var - noise, 0) / max(var, noise) blends the
                   // mean and the pixel as the formula does.
                   [](Images& m) {
                       cv::Mat f, mean, sq;
                       as_mat(m.src).convertTo(f, CV_32F);
                       cv::boxFilter(f, mean, CV_32F, cv::Size(7, 7));
                       cv::sqrBoxFilter(f, sq, CV_32F, cv::Size(7, 7));
                       // Variance as the mean of the squares less the square of the mean. Float
                       // rounding can leave it slightly below 0 on flat areas, which the max in
                       // the gain absorbs.
                       const cv::Mat var = sq - mean.mul(mean);
                       // The divisor is at least 300, so flat areas cannot divide by zero; they
                       // get gain 0 and become the mean. With variance 1200 the gain is 900 / 1200
                       // = 0.75, so a pixel of 140 over a mean of 100 becomes 130.
                       const cv::Mat gain = cv::max(var - 300.0, 0.0) / cv::max(var, 300.0);
                       const cv::Mat res = mean + gain.mul(f - mean);
                       res.convertTo(as_mat(m.dst), CV_8U);
                   }
#else
                   {}
#endif
    });
    out.push_back({"homomorphic", 15,
                   [](Images& m) {
                       image_homomorphic_filter(m.src.rows_ptr(), m.dst.rows_ptr(), 0.5f, 2.0f, 32.0f, 1.0f,
                                                0, 0, kSide, kSide);
                   },
#ifdef VELTRA_HAVE_OPENCV
                   // The filter, made once outside the timing, as a complex
                   // spectrum for mulSpectrums.
                   [](Images& m) {
                       static const cv::Mat filter = [] {
                           cv::Mat h(kSide, kSide, CV_32FC2);
                           for (int u = 0; u < kSide; ++u)
                               for (int v = 0; v < kSide; ++v) {
                                   // The DFT puts frequency zero at index 0 and the negative
                                   // frequencies in the upper half, so distances fold: for a side
                                   // of 1024, row 1023 is at distance 1. The folding also keeps
                                   // the filter symmetric, which the real-valued inverse relies
                                   // on.
                                   const double du = std::min(u, kSide - u), dv = std::min(v, kSide - v);
                                   const double g =
                                       0.5 + 1.5 * (1 - std::exp(-(du * du + dv * dv) / (32.0 * 32.0)));
                                   h.at<cv::Vec2f>(u, v) = cv::Vec2f(float(g), 0.0f);
                               }
                           return h;
                       }();
                       cv::Mat f, spectrum, g;
                       as_mat(m.src).convertTo(f, CV_32F);
                       // Keeps the logarithm finite for black pixels: 0 becomes log 1 = 0. The
                       // subtraction after exp undoes it.
                       f += 1.0;
                       cv::log(f, f);
                       // Asks for the full two-channel spectrum; the default packed form for real
                       // input would not match the two-channel filter in mulSpectrums.
                       cv::dft(f, spectrum, cv::DFT_COMPLEX_OUTPUT);
                       cv::mulSpectrums(spectrum, filter, spectrum, 0);
                       // The forward transform is unscaled, so the inverse has to divide by the
                       // number of pixels.
                       cv::idft(spectrum, g, cv::DFT_SCALE | cv::DFT_REAL_OUTPUT);
                       cv::exp(g, g);
                       g -= 1.0;
                       cv::normalize(g, as_mat(m.dst), 0, 255, cv::NORM_MINMAX, CV_8U);
                   }
#else
                   {}
#endif
    });
    struct Median {
        const char* name;
        int side;
        std::function<void(Images&)> ours;
    };
    // side is the peer's aperture, which medianBlur requires to be odd; above 5 it accepts only
    // 8-bit images, as these are.
    const Median medians[] = {
        {"separable_median_15x15", 15,
         [](Images& m) {
             image_separable_median(m.src.rows_ptr(), m.dst.rows_ptr(), 15, 15, 0, 0, kSide, kSide);
         }},
        {"weighted_median_5x5", 5,
         [](Images& m) {
             image_weighted_median(m.src.rows_ptr(), m.dst.rows_ptr(), 3, 5, 5, 0, 0, kSide, kSide);
         }},
        {"atrimmed_5x5", 5,
         [](Images& m) {
             image_alpha_trimmed_mean(m.src.rows_ptr(), m.dst.rows_ptr(), 5, 5, 5, 0, 0, kSide, kSide);
         }},
        {"hybrid_median_5x5", 5,
         [](Images& m) {
             image_hybrid_median(m.src.rows_ptr(), m.dst.rows_ptr(), 5, 5, 0, 0, kSide, kSide);
         }},
    };
    for (const Median& k : medians)
        out.push_back({k.name, 15, k.ours,
#ifdef VELTRA_HAVE_OPENCV
                       [side = k.side](Images& m) { cv::medianBlur(as_mat(m.src), as_mat(m.dst), side); }
#else
                       {}
#endif
        });
    const SamParameters sam{20.0f, 0.8f, 50.0f, 10.0f, 4.0f, 10, 245};
    const std::pair<const char*, Body> alone[] = {
        {"adaptive_weighted_median_5x5",
         [](Images& m) {
             image_adaptive_weighted_median(m.src.rows_ptr(), m.dst.rows_ptr(), 9, 0.05f, 5, 5, 0, 0, kSide,
                                            kSide);
         }},
        {"max_median_5x5",
         [](Images& m) { image_max_median(m.src.rows_ptr(), m.dst.rows_ptr(), 5, 5, 0, 0, kSide, kSide); }},
        {"multistage_median_5x5",
         [](Images& m) {
             image_multistage_median(m.src.rows_ptr(), m.dst.rows_ptr(), 5, 5, 0, 0, kSide, kSide);
         }},
        {"adaptive_l_5x5",
         [](Images& m) {
             image_adaptive_l_filter(m.src.rows_ptr(), m.dst.rows_ptr(), 0.01f, 5, 0, 0, kSide, kSide);
         }},
        {"optimal_l_5x5",
         [](Images& m) {
             // Static, so the same array is handed to every call and keeps its contents between
             // them.
             static float coef[512];
             image_optimal_l_filter(m.src.rows_ptr(), m.ref.rows_ptr(), m.dst.rows_ptr(), coef, 5, 5, 0, 0,
                                    kSide, kSide);
         }},
        {"harmonic_5x5",
         [](Images& m) {
             image_harmonic_mean(m.src.rows_ptr(), m.dst.rows_ptr(), 5, 5, 0, 0, kSide, kSide);
         }},
        {"sam_5x5",
         [sam](Images& m) {
             image_sam_filter(m.src.rows_ptr(), m.dst.rows_ptr(), sam, 5, 5, 0, 0, kSide, kSide);
         }},
    };
    // The empty peer converts to false, which register_pairs tests.
    for (const auto& [name, body] : alone) out.push_back({name, 15, body, {}});
    return out;
}

// Registers, for every pair, the OpenCV peer first and ours right after it.
int register_pairs() {
    // Google Benchmark runs benchmarks in registration order, so the peer's time is known when
    // ours computes its ratio. Each lambda copies its Pair, because the vector is destroyed when
    // this loop ends.
    for (const Pair& p : pairs()) {
#ifdef VELTRA_HAVE_OPENCV
        if (p.peer)
            benchmark::RegisterBenchmark((p.name + "/opencv").c_str(), [p](benchmark::State& st) {
                // A process-wide OpenCV setting, so it is made again in each peer and does not
                // depend on which benchmarks a filter selects.
                cv::setNumThreads(1);
                Images& m = images();
                timed(st, p.name, true, [&] {
                    p.peer(m);
                    benchmark::DoNotOptimize(m.dst.data.data());
                });
            })->Unit(benchmark::kMillisecond);
#endif
        benchmark::RegisterBenchmark((p.name + "/veltra").c_str(), [p](benchmark::State& st) {
            // Set at the start of every run of ours, outside the timed body, since the limit
            // differs between pairs: a 63 x 63 run must not inherit 15 from the one before.
            set_operation_limits(kSide, kSide, int16_t(p.window_limit), int16_t(p.window_limit), 512);
            Images& m = images();
            timed(st, p.name, false, [&] {
                p.ours(m);
                benchmark::DoNotOptimize(m.dst.data.data());
            });
        })->Unit(benchmark::kMillisecond);
    }
    return 0;
}

// The value is unused. Initialising it registers the benchmarks before main starts, so that
// BENCHMARK_MAIN finds them.
const int kRegistered = register_pairs();

}  // namespace

BENCHMARK_MAIN();
