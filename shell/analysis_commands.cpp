// The Analysis menu of Black and White: histograms, edge detection, segmentation, texture, shape, pyramid,
// thinning. One row per command, in menu order; see shell/commands.h for the row format.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "buffers/matrix.h"
#include "buffers/store.h"
#include "dialogs/params.h"
#include "display/results.h"
#include "io/raw.h"
#include "ops/edges/detectors.h"
#include "ops/edges/edge_follow.h"
#include "ops/edges/hough.h"
#include "ops/filters/histogram.h"
#include "ops/point/arith.h"
#include "ops/segmentation/histogram_params.h"
#include "ops/segmentation/labelling.h"
#include "ops/segmentation/quadtree.h"
#include "ops/segmentation/regions.h"
#include "ops/structure/contours.h"
#include "ops/structure/moments.h"
#include "ops/structure/pyramid.h"
#include "ops/structure/thinning.h"
#include "ops/work_memory.h"
#include "shell/command_rows.h"
#include "shell/command_steps.h"
#include "shell/history.h"
#include "shell/messages.h"
#include "shell/save_file.h"
#include "shell/texture_commands.h"

namespace {

// The histogram commands: the image number from "Choice1" / "CHOICE1", the
// histogram of the region into vector 0 under the hourglass, then the arrow
// and the result display. `compute` does the work after the histogram.
void histogram_command(HWND main, const char* dialog, void (*compute)(), const char* shown, DLGPROC proc) {
    if (DialogBox(app_instance, dialog, main, CHOICE1IMAGE) != 1) return;
    if (!convert_arg(bw_arg(first_text, &cmd_src))) return;
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    image_histogram(bw_table[cmd_src], vectors[0], roi.r0, roi.c0, roi.r1, roi.c1);
    if (compute != nullptr) compute();
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    DialogBox(app_instance, shown, main, proc);
}

// "&Histogram": the plot of the histogram.
void histogram_plot_command(HWND main) {
    histogram_command(main, "Choice1", nullptr, "SignDlg", SIGNDISP);
}

// "C&df Histogram": the cumulative histogram into vector 1, then copied into
// vector 0 for the plot.
void cdf_plot_command(HWND main) {
    histogram_command(
        main, "Choice1",
        [] {
            histogram_cdf(vectors[0], vectors[1]);
            for (int16_t i = 0; i < vector_length; ++i) vectors[0][i] = vectors[1][i];
        },
        "SignDlg", SIGNDISP);
}

// "Hist. &Parameters": mean, variance, skewness, kurtosis and entropy of the
// histogram in the first five result values.
void histogram_parameters_command(HWND main) {
    histogram_command(
        main, "CHOICE1",
        [] {
            result_values[0] = histogram_mean(vectors[0]);
            result_values[1] = histogram_variance(vectors[0]);
            result_values[2] = histogram_skewness(vectors[0]);
            result_values[3] = histogram_kurtosis(vectors[0]);
            // A single level gives -0 (the sum of -1 * ln 1); + 0 shows it as 0.
            result_values[4] = histogram_entropy(vectors[0]) + 0.0f;
        },
        "DISPLAYPARAM1", DISPLAYPARAM);
}

// ---- Region segmentation

bool same_images() {
    return cmd_src == cmd_dst;
}

// A buffer's pixels over the region, kept by a command that clears its
// destination before the routine, so they can be put back when the routine
// runs out of work memory.
class RegionCopy {
  public:
    explicit RegionCopy(int16_t buffer)
        : buffer_(buffer),
          width_(std::size_t(roi.c1 - roi.c0)),
          pixels_(std::size_t(roi.r1 - roi.r0) * width_) {
        if (!pixels_) return;
        for (int r = roi.r0; r < roi.r1; ++r)
            std::memcpy(pixels_.get() + std::size_t(r - roi.r0) * width_, bw_table[buffer_][r] + roi.c0,
                        width_);
    }
    explicit operator bool() const { return bool(pixels_); }
    void restore() const {
        for (int r = roi.r0; r < roi.r1; ++r)
            std::memcpy(bw_table[buffer_][r] + roi.c0, pixels_.get() + std::size_t(r - roi.r0) * width_,
                        width_);
    }

  private:
    int16_t buffer_;
    std::size_t width_;
    WorkArray<uint8_t> pixels_;
};

// "Region G&row": source, destination and threshold, then the destination
// is cleared over the region and the user clicks seed points in the window
// of the source while "REGIONGROW2" is open; each click labels its pixel of
// the destination 1, 2, ... (the buffer windows do that while pick_mode is
// Seeds). OK grows the regions from the seeds over the whole image; Cancel
// keeps the cleared destination with the labels clicked so far. The same
// buffer as source and destination ends the command before the clear, which
// would wipe the source.
void region_grow_command(HWND main) {
    if (DialogBox(app_instance, "REGIONGROW1", main, CHOICE3IMAGE) != 1) return;
    if (!convert_arg(bw_arg(first_text, &cmd_src)) || !convert_arg(bw_arg(second_text, &cmd_dst)) ||
        !convert_arg(integer_arg(third_text, &cmd_param, 0, 255)))
        return;
    if (same_images()) return;
    const RegionCopy before(cmd_dst);
    if (!before) return;
    // The destination changes from here on: the history saves it first.
    history_save_declared();
    image_clear(bw_table[cmd_dst], 0, roi.r0, roi.c0, roi.r1, roi.c1);
    pick_mode = PickMode::Seeds;
    pick_count = 0;
    const int result = DialogBox(app_instance, "REGIONGROW2", main, MESSAGE);
    pick_mode = PickMode::None;
    if (result != 1) return;
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    if (image_region_grow(bw_table[cmd_src], bw_table[cmd_dst], 0, 0, image_rows, image_cols, pick_count,
                          cmd_param) == kNoWorkMemory)
        before.restore();
    show_result(cmd_dst, kGreyKind);
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

// What the commands with a grey-level destination in their second field write.
Writes grey_destination() {
    return {grey_out(cmd_dst)};
}

// "Edge following" (387) and the two searches, "Heurist. Edge following"
// (388) and "Dynamic progr. Edge foll." (389): source, destination,
// threshold T (0..255), difference threshold Td (806) and convergence factor
// K (807), then the user clicks in the source's window while "EDGEFOL2" is
// open: the start, and for the searches the end. OK without the clicks
// needed ends the command. The followers work on a copy of the whole
// source, so the user's buffer keeps its pixels; they use the whole image,
// not the region.
int16_t edge_td, edge_k;

void edge_follow_command(HWND main, uint16_t id) {
    if (!run_dialog(main, "EDGEFOL", CHOICE3IMWD)) return;
    if (!convert_all({bw_arg(first_text, &cmd_src), bw_arg(second_text, &cmd_dst),
                      integer_arg(third_text, &cmd_param, 0, 255), integer_arg(x_text, &edge_td),
                      integer_arg(y_text, &edge_k)}))
        return;
    const bool simple = id == 387;
    pick_mode = simple ? PickMode::OnePoint : PickMode::TwoPoints;
    pick_count = 0;
    const bool ok = run_dialog(main, "EDGEFOL2", MESSAGE);
    // One-point picking ends its mode with the click.
    const bool clicked = simple ? pick_mode == PickMode::None : pick_count >= 2;
    pick_mode = PickMode::None;
    if (!ok || !clicked) return;

    hourglass();
    const std::size_t rows = std::size_t(image_rows), cols = std::size_t(image_cols);
    WorkArray<uint8_t> pixels(rows * cols);
    WorkArray<uint8_t*> work(pixels ? rows : 0);
    if (!work) return;
    uint8_t** src = bw_table[cmd_src];
    uint8_t** dst = bw_table[cmd_dst];
    for (std::size_t r = 0; r < rows; ++r) {
        work[r] = pixels.get() + r * cols;
        std::copy(src[r], src[r] + cols, work[r]);
    }
    const PickedPoint start = picked_points[0], end = picked_points[1];
    if (simple) {
        image_clear(dst, 0, 0, 0, image_rows, image_cols);
        edge_follow_simple(dst, work.get(), start.row, start.col, edge_td, cmd_param, edge_k);
    } else {
        TripleStack path;
        const int32_t cost = src[start.row][start.col];
        const int16_t st = id == 388 ? edge_follow_heuristic(start.row, start.col, cost, end.row, end.col,
                                                             work.get(), cmd_param, &path)
                                     : edge_follow_min_cost(start.row, start.col, cost, end.row, end.col,
                                                            work.get(), cmd_param, &path);
        // Whatever the search's end, the path it holds (the start alone when
        // the start has no candidate); out of memory, the destination stays
        // as it was and the user is told.
        if (st != kNoWorkMemory) edge_path_draw(&path, dst);
        triple_stack_free(&path);
    }
    show_result(cmd_dst, kGreyKind);
    arrow();
}

void edge_follow_simple_command(HWND main) {
    edge_follow_command(main, 387);
}
void edge_follow_heuristic_command(HWND main) {
    edge_follow_command(main, 388);
}
void edge_follow_min_cost_command(HWND main) {
    edge_follow_command(main, 389);
}

// The Shape Analysis commands trace the first object of the region. "Image
// is not Binary" when they need 0s and 1s and the region holds others; a
// region without an object is told and nothing is written.
bool region_binary(HWND main) {
    if (image_check_binary(bw_table[cmd_src], roi.r0, roi.c0, roi.r1, roi.c1) == 0) return true;
    say(main, kMsgNotBinary, MB_OK | MB_ICONINFORMATION);
    return false;
}

// Shows the traced status's message; true when there is a boundary.
bool traced(HWND main, int16_t status) {
    if (status == kOk) return true;
    arrow();
    if (status == kNoObject) say(main, kMsgNoObject, MB_OK | MB_ICONINFORMATION);
    return false;
}

// "Boundary Features": the five descriptors of the boundary of the 1s, with
// the count of the 1s of the region as the area, in "DISPLAYPARAM6".
void boundary_features_command(HWND main) {
    if (!run_dialog(main, "Choice1", CHOICE1IMAGE)) return;
    if (!convert_arg(bw_arg(first_text, &cmd_src)) || !region_binary(main)) return;
    hourglass();
    uint8_t** img = bw_table[cmd_src];
    PointList list;
    if (!traced(main, boundary_point_list(img, &list, roi.r0, roi.c0, roi.r1, roi.c1))) return;
    const double area = image_central_moment(img, 0, 0, roi.r0, roi.c0, roi.r1, roi.c1, 0, 0);
    float* r = result_values;
    boundary_features(list.first, list.end, &r[0], &r[1], &r[2], &r[3], &r[4], area);
    list_free(&list);
    arrow();
    DialogBox(app_instance, "DISPLAYPARAM6", main, DISPLAYPARAM6);
}

// "Turtle Follow": the pixels the tracer stands on, each as 65536 row +
// column, after the start row and column, in a list file.
void turtle_follow_command(HWND main) {
    if (!run_dialog(main, "SAVELIST", TODISKDUMP)) return;
    if (!convert_arg(bw_arg(first_text, &cmd_src)) || !region_binary(main)) return;
    hourglass();
    PointList list;
    if (!traced(main, boundary_point_list(bw_table[cmd_src], &list, roi.r0, roi.c0, roi.r1, roi.c1))) return;
    const int16_t row = point_row(list.first->value), col = point_col(list.first->value);
    save_file(main, save_name,
              [&](const char* path) { return point_list_save(path, row, col, list.first, list.end); });
    list_free(&list);
    arrow();
}

// "Chain Coding": the direction codes of the boundary of the first non-zero
// pixel's object, after the start row and column, in a list file. The
// capacity, 4 (h + 2) (w + 2) held at 2^31 - 1, is more than a boundary
// of the region has steps.
void chain_coding_command(HWND main) {
    if (!run_dialog(main, "SAVELIST", TODISKDUMP)) return;
    if (!convert_arg(bw_arg(first_text, &cmd_src))) return;
    hourglass();
    CodeList codes;
    int16_t row = 0, col = 0;
    const int64_t steps = 4 * int64_t(roi.r1 - roi.r0 + 2) * int64_t(roi.c1 - roi.c0 + 2);
    const int32_t capacity = int32_t(std::min<int64_t>(steps, INT32_MAX));
    if (!traced(main, boundary_chain_code(bw_table[cmd_src], &codes, &row, &col, capacity, roi.r0, roi.c0,
                                          roi.r1, roi.c1)))
        return;
    save_file(main, save_name,
              [&](const char* path) { return code_list_save(path, row, col, codes.first, codes.end); });
    list_free(&codes);
    arrow();
}

// "Hough": the angles (807) and distance bins (806) of the accumulator.
int16_t hough_angles, hough_bins;

// Tables and accumulator live for the command only, as work storage: when
// they cannot be had the command ends with its message and the destination
// keeps its pixels.
void hough_command() {
    const std::size_t angles = std::size_t(hough_angles), bins = std::size_t(hough_bins);
    WorkArray<float> tables(2 * angles);
    WorkArray<int32_t> cells(tables ? angles * bins : 0);
    WorkArray<int32_t*> acc(cells ? angles : 0);
    if (!tables || !cells || !acc) return;
    for (std::size_t k = 0; k < angles; ++k) acc[k] = cells.get() + k * bins;
    float* a = tables.get();
    float* b = a + angles;
    uint8_t** src = bw_table[cmd_src];
    uint8_t** dst = bw_table[cmd_dst];
    hough_tables(a, b, hough_angles);
    hough_accumulate(src, acc.get(), hough_angles, hough_bins, image_rows, image_cols, a, b);
    hough_threshold(acc.get(), hough_angles, hough_bins, cmd_param);
    hough_draw_lines(src, dst, acc.get(), image_rows, image_cols, hough_angles, hough_bins, a, b);
}

CommandRow hough_row() {
    CommandRow row = src_dst(385, "HOUGH", ORDERDLG, hough_command);
    row.args.push_back(integer_arg(y_text, &hough_angles, 2, INT16_MAX));
    row.args.push_back(integer_arg(x_text, &hough_bins, 2, INT16_MAX));
    row.args.push_back(integer_arg(third_text, &cmd_param));
    return row;
}

// "Central Moment": the indices p (806) and q (807).
int16_t moment_p, moment_q;

// mu_pq about the centre of the pixels equal to 1 in the region (the origin
// when there is none).
void central_moment_command() {
    uint8_t** img = bw_table[cmd_src];
    const double m00 = image_central_moment(img, 0, 0, roi.r0, roi.c0, roi.r1, roi.c1, 0, 0);
    double xc = 0, yc = 0;
    if (m00 > 0) {
        xc = image_central_moment(img, 1, 0, roi.r0, roi.c0, roi.r1, roi.c1, 0, 0) / m00;
        yc = image_central_moment(img, 0, 1, roi.r0, roi.c0, roi.r1, roi.c1, 0, 0) / m00;
    }
    result_values[0] =
        float(image_central_moment(img, moment_p, moment_q, roi.r0, roi.c0, roi.r1, roi.c1, xc, yc));
}

// What the last counting or region command found, for its report: a count
// (-1: nothing to show) and whether it stopped early.
struct Found {
    int count = -1;
    bool stopped = false;
};
Found found;

void report(HWND main, const char* format, const char* stopped_format) {
    if (found.count < 0) return;
    char text[96];
    std::snprintf(text, sizeof text, found.stopped ? stopped_format : format, found.count);
    MessageBox(main, text, kAppTitle, MB_OK | MB_ICONINFORMATION);
}
void report_objects(HWND main) {
    report(main, kMsgObjectCount, kMsgObjectsLeft);
}
void report_regions(HWND main) {
    report(main, kMsgRegionCount, kMsgRegionLimit);
}

bool region_has_pixels(uint8_t** m) {
    for (int r = roi.r0; r < roi.r1; ++r)
        for (int c = roi.c0; c < roi.c1; ++c)
            if (m[r][c] != 0) return true;
    return false;
}

bool source_not_binary() {
    return image_check_binary(bw_table[cmd_src], roi.r0, roi.c0, roi.r1, roi.c1) != 0;
}

// "&Count items": the label image is cleared over the region and the
// source's components are labelled into it, at most 255 (sizes into vector
// 0). The source is consumed, so it is repainted too.
void count_items() {
    found = {};
    uint8_t** src = bw_table[cmd_src];
    const RegionCopy before(cmd_dst);
    if (!before) return;
    image_clear(bw_table[cmd_dst], 0, roi.r0, roi.c0, roi.r1, roi.c1);
    int16_t count = 0;
    const int16_t status =
        label_components(src, bw_table[cmd_dst], &count, vectors[0], 254, roi.r0, roi.c0, roi.r1, roi.c1);
    if (status == kOk) found = {count, region_has_pixels(src)};
    if (status == kNoWorkMemory) before.restore();
    refresh_buffer_windows(cmd_src, kGreyKind);
}

void region_merge() {
    const int16_t s = image_region_merge(bw_table[cmd_src], bw_table[cmd_dst], roi.r0, roi.c0, roi.r1, roi.c1,
                                         cmd_param, cmd_param2);
    found = {s >= 1 ? s : -1, false};
}

void region_split() {
    int32_t n = 0;
    const int16_t status = image_region_split(bw_table[cmd_src], bw_table[cmd_dst], roi.r0, roi.c0, roi.r1,
                                              roi.c1, &n, cmd_param);
    found = {status == kOk ? int(n) : -1, false};
}

// "Region S&plit Merge": the labelled form, with a zeroed table of f + 1
// means and a zeroed label matrix of the image size of its own, over a
// destination cleared over the region.
void split_merge() {
    found = {};
    const std::size_t entries = std::size_t(cmd_param2) + 1;
    WorkArray<uint8_t> means(entries);
    if (!means) return;
    int16_t** labels = int_matrix_alloc(image_rows, image_cols);
    if (labels == nullptr) return;
    std::memset(means.get(), 0, entries);
    for (int r = 0; r < image_rows; ++r) std::memset(labels[r], 0, sizeof(int16_t) * std::size_t(image_cols));
    const RegionCopy before(cmd_dst);
    int16_t status = kNoWorkMemory;
    int32_t n = 0;
    if (before) {
        image_clear(bw_table[cmd_dst], 0, roi.r0, roi.c0, roi.r1, roi.c1);
        status = image_split_merge_labels(bw_table[cmd_src], bw_table[cmd_dst], means.get(), labels, roi.r0,
                                          roi.c0, roi.r1, roi.c1, &n, cmd_param, cmd_param2);
        if (status == kNoWorkMemory) before.restore();
    }
    int_matrix_free(labels, image_rows);
    if (status == kOk || status == kTooManyRegions) found = {int(n), status == kTooManyRegions};
}

// "REGIONMERGE": source, destination, the threshold (806) and the most
// regions (807).
CommandRow threshold_and_limit(uint16_t id, CommandArg limit, Call call) {
    CommandRow row = src_dst(id, "REGIONMERGE", CHOICE2IMWD, call);
    row.args.push_back(integer_arg(x_text, &cmd_param));
    row.args.push_back(limit);
    return row;
}

}  // namespace

std::vector<CommandRow> analysis_command_rows() {
    return {
        special(333, histogram_plot_command, "Choice1", CHOICE1IMAGE),
        special(354, cdf_plot_command, "Choice1", CHOICE1IMAGE),
        special(814, histogram_parameters_command, "CHOICE1", CHOICE1IMAGE),
        src_dst(326, "CHOICE2", CHOICE2IMAGE,
                [] { image_laplace(bw_table[cmd_src], bw_table[cmd_dst], roi.r0, roi.c0, roi.r1, roi.c1); }),
        src_dst(327, "CHOICE2", CHOICE2IMAGE,
                [] { image_prewitt(bw_table[cmd_src], bw_table[cmd_dst], roi.r0, roi.c0, roi.r1, roi.c1); }),
        src_dst(328, "CHOICE2", CHOICE2IMAGE,
                [] { image_roberts(bw_table[cmd_src], bw_table[cmd_dst], roi.r0, roi.c0, roi.r1, roi.c1); }),
        src_dst(329, "Choice2", CHOICE2IMAGE,
                [] { image_sobel(bw_table[cmd_src], bw_table[cmd_dst], roi.r0, roi.c0, roi.r1, roi.c1); }),
        src_dst_window(320, "CHOICE2WD",
                       [] {
                           image_range(bw_table[cmd_src], bw_table[cmd_dst], window_rows, window_cols, roi.r0,
                                       roi.c0, roi.r1, roi.c1);
                       }),
        src_dst_param(349, "COMPASS", integer_arg(third_text, &cmd_param),
                      [] {
                          image_compass(bw_table[cmd_src], bw_table[cmd_dst], cmd_param, roi.r0, roi.c0,
                                        roi.r1, roi.c1);
                      }),
        src_dst_param(330, "Linedetect", integer_arg(third_text, &cmd_param),
                      [] {
                          image_line_detect(bw_table[cmd_src], bw_table[cmd_dst], cmd_param, roi.r0, roi.c0,
                                            roi.r1, roi.c1);
                      }),
        src_dst(
            331, "Choice2", CHOICE2IMAGE,
            [] { image_point_detect(bw_table[cmd_src], bw_table[cmd_dst], roi.r0, roi.c0, roi.r1, roi.c1); }),
        hough_row(),
        writing(special(387, edge_follow_simple_command, "EDGEFOL", CHOICE3IMWD), grey_destination),
        writing(special(388, edge_follow_heuristic_command, "EDGEFOL", CHOICE3IMWD), grey_destination),
        writing(special(389, edge_follow_min_cost_command, "EDGEFOL", CHOICE3IMWD), grey_destination),
        src_dst_param(334, "Threshold", integer_arg(third_text, &cmd_param, 0, 255),
                      [] {
                          image_threshold(bw_table[cmd_src], bw_table[cmd_dst], cmd_param, roi.r0, roi.c0,
                                          roi.r1, roi.c1);
                      }),
        // The source is consumed as its objects are counted.
        writing(reporting(refusing(ending_when(src_dst(352, "COUNT", CHOICE2IMAGE, count_items), same_images),
                                   source_not_binary, kMsgNotBinary),
                          report_objects),
                [] { return Writes{grey_out(cmd_src)}; }),
        // "Number of Regions:" is passed as typed; the routine refuses n outside 1..256.
        src_dst_param(351, "Segmentation", integer_arg(third_text, &cmd_param),
                      [] {
                          image_segment(bw_table[cmd_src], bw_table[cmd_dst], cmd_param, roi.r0, roi.c0,
                                        roi.r1, roi.c1);
                      }),
        writing(special(392, region_grow_command, "REGIONGROW1", CHOICE3IMAGE), grey_destination),
        reporting(ending_when(threshold_and_limit(393, integer_arg(y_text, &cmd_param2), region_merge),
                              same_images),
                  report_regions),
        reporting(src_dst_param(394, "Threshold", integer_arg(third_text, &cmd_param), region_split),
                  report_regions),
        reporting(
            ending_when(threshold_and_limit(395, integer_arg(y_text, &cmd_param2, 1, INT16_MAX), split_merge),
                        same_images),
            report_regions),
        special(815, grey_difference_command, "GRAYHIST", CHOICE1IMWD),
        special(816, difference_parameters_command),
        writing(special(817, run_length_command, "RUNLENGTH", CHOICE3IMAGE),
                [] { return Writes{int_out(cmd_dst)}; }),
        special(818, run_length_parameters_command),
        writing(special(819, co_occurrence_command, "COOCCURR", CHOICE2IMWD),
                [] { return Writes{float_out(cmd_dst)}; }),
        // Refused before its dialog until a matrix is built, so no first dialog.
        special(820, co_occurrence_parameters_command),
        writing(special(821, angular_radial_command, "PSRTHETA", CHOICE3IMAGE),
                [] {
                    return Writes{float_out(cmd_dst), float_out(cmd_third)};
                }),
        with_result_box(measure(350, "FINDCH", CHOICE1IMWD, {integer_arg(x_text, &cmd_param)},
                                [] {
                                    float* r = result_values;
                                    image_find_characteristics(bw_table[cmd_src], cmd_param, &r[0], &r[1],
                                                               &r[2], &r[3], &r[4], roi.r0, roi.c0, roi.r1,
                                                               roi.c1);
                                }),
                        kMsgFindCharacteristics),
        with_result_box(
            measure(831, "MOMENT", CHOICE1IMWD,
                    {integer_arg(x_text, &moment_p, 0, 16), integer_arg(y_text, &moment_q, 0, 16)},
                    central_moment_command),
            kMsgCentralMoment),
        with_result_dialog(measure(832, "Choice1", CHOICE1IMAGE, {},
                                   [] {
                                       float* r = result_values;
                                       image_moment_features(bw_table[cmd_src], roi.r0, roi.c0, roi.r1,
                                                             roi.c1, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5],
                                                             &r[6]);
                                   }),
                           "DISPLAYPARAM5", DISPLAYPARAM5),
        special(833, boundary_features_command, "Choice1", CHOICE1IMAGE),
        special(834, turtle_follow_command, "SAVELIST", TODISKDUMP),
        special(822, chain_coding_command, "SAVELIST", TODISKDUMP),
        {.id = 827,
         .dialog = "CHOICE2",
         .proc = CHOICE2IMAGE,
         .args = {bw_arg(first_text, &cmd_src), bw_arg(second_text, &cmd_dst)},
         // The region only selects what the binary test looks at.
         .call = [] { image_or_pyramid(bw_table[cmd_src], bw_table[cmd_dst], image_rows, image_rows); },
         .refresh = refresh_grey(&cmd_dst),
         .checks = {{[] {
                         return image_check_binary(bw_table[cmd_src], roi.r0, roi.c0, roi.r1, roi.c1) != 0;
                     },
                     kMsgNotBinary},
                    {[] { return image_rows != image_cols; }, kMsgNotSquare}}},
        one_image(837, "CHOICE1",
                  [] { image_thin_one_pass(bw_table[cmd_src], roi.r0, roi.c0, roi.r1, roi.c1); }),
        one_image(838, "CHOICE1",
                  [] { image_thin_two_pass(bw_table[cmd_src], roi.r0, roi.c0, roi.r1, roi.c1); }),
    };
}
