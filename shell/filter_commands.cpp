// The Filtering menu of Black and White: equalisation, rank and local filters, error metrics.
// One row per command, in menu order; see shell/commands.h for the row format.
#include <cstdio>
#include <vector>

#include "buffers/store.h"
#include "dialogs/params.h"
#include "ops/filters/histogram.h"
#include "ops/filters/local.h"
#include "ops/filters/rank.h"
#include "shell/command_rows.h"
#include "shell/messages.h"
#include "shell/startup.h"

namespace {

// "L &Filter" and "&Convolution" take their window from this file.
constexpr const char* kMsgNoFloatWindow =
    "The window file win_f.par is missing or invalid.\nIt must give the window width, its height and then "
    "the coefficients row by row.";

constexpr const char* kMsgRatioUndefined = "The L2 error ratio cannot be computed for these images";
constexpr const char* kMsgSnrUndefined = "The SNR cannot be computed for these images";

// Reads "win_f.par" anew, so the file can be edited between commands; true
// when it cannot be used.
bool float_window_unreadable() {
    return read_float_window() != 0;
}

// The metric commands: the images of the dialog, the value under the
// hourglass into result value 0, then a box with the value (or, when the
// value has no meaning for these images, a box saying so).
struct Metric {
    const char* dialog;
    DLGPROC proc;
    int images;
    int16_t (*compute)(float* e);
    const char* format;
    const char* undefined;
};

void metric_command(HWND main, const Metric& m) {
    if (DialogBox(app_instance, m.dialog, main, m.proc) != 1) return;
    const char* texts[] = {first_text, second_text, third_text, extra_text3};
    int16_t* operands[] = {&cmd_src, &cmd_dst, &cmd_third, &cmd_fourth};
    for (int i = 0; i < m.images; ++i)
        if (!convert_arg(bw_arg(texts[i], operands[i]))) return;
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    float value = 0.0f;
    const int16_t status = m.compute(&value);
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    if (status == 0) {
        result_values[0] = value;
        char text[64];
        std::snprintf(text, sizeof text, m.format, static_cast<double>(value));
        MessageBox(main, text, kAppTitle, MB_OK | MB_ICONINFORMATION);
    } else if (status == kMetricUndefined && m.undefined != nullptr) {
        MessageBox(main, m.undefined, kAppTitle, MB_OK | MB_ICONINFORMATION);
    }
}

void l2_norm_command(HWND main) {
    metric_command(main, {"Input2Image", CHOICE2IMAGE, 2,
                          [](float* e) {
                              return image_l2_error_norm(bw_table[cmd_src], bw_table[cmd_dst], e, roi.r0,
                                                         roi.c0, roi.r1, roi.c1);
                          },
                          "L2 Error Norm : %f", nullptr});
}

void l2_ratio_command(HWND main) {
    metric_command(main, {"INPUT4IMAGE", CHOICE3PARAM, 4,
                          [](float* e) {
                              return image_l2_error_ratio(bw_table[cmd_src], bw_table[cmd_dst],
                                                          bw_table[cmd_third], bw_table[cmd_fourth], e,
                                                          roi.r0, roi.c0, roi.r1, roi.c1);
                          },
                          "L2 Error Ratio : %f", kMsgRatioUndefined});
}

void snr_command(HWND main) {
    metric_command(main, {"Input2Image", CHOICE2IMAGE, 2,
                          [](float* e) {
                              return image_snr(bw_table[cmd_src], bw_table[cmd_dst], e, roi.r0, roi.c0,
                                               roi.r1, roi.c1);
                          },
                          "SNR : %f", kMsgSnrUndefined});
}

// Source and destination from "Choice2", then the window of "win_f.par".
CommandRow float_window_filter(uint16_t id, Call call) {
    CommandRow row = src_dst(id, "Choice2", CHOICE2IMAGE, call);
    row.checks.push_back({float_window_unreadable, kMsgNoFloatWindow});
    return row;
}

}  // namespace

std::vector<CommandRow> filter_command_rows() {
    return {
        src_dst(312, "Choice2", CHOICE2IMAGE,
                [] {
                    image_histogram(bw_table[cmd_src], vectors[0], roi.r0, roi.c0, roi.r1, roi.c1);
                    histogram_cdf(vectors[0], vectors[1]);
                    image_equalize(bw_table[cmd_src], bw_table[cmd_dst], vectors[1], roi.r0, roi.c0, roi.r1,
                                   roi.c1);
                }),
        // The mask is the file's window as it stands, window_rows x window_cols.
        float_window_filter(348,
                            [] {
                                image_mask_convolve(bw_table[cmd_src], bw_table[cmd_dst], float_window,
                                                    window_rows, window_cols, roi.r0, roi.c0, roi.r1, roi.c1);
                            }),
        src_dst_window(315, "CHOICE2WD",
                       [] {
                           image_max_filter(bw_table[cmd_src], bw_table[cmd_dst], window_rows, window_cols,
                                            roi.r0, roi.c0, roi.r1, roi.c1);
                       }),
        src_dst_window(316, "Choice2WD",
                       [] {
                           image_median_filter(bw_table[cmd_src], bw_table[cmd_dst], window_rows, window_cols,
                                               roi.r0, roi.c0, roi.r1, roi.c1);
                       }),
        // The coefficients are the file's values row by row: coefficient m
        // weights the m-th smallest of the window_rows x window_cols values.
        float_window_filter(347,
                            [] {
                                std::vector<float> coef;
                                for (int16_t r = 0; r < window_rows; ++r)
                                    for (int16_t c = 0; c < window_cols; ++c)
                                        coef.push_back(float_window[r][c]);
                                image_l_filter(bw_table[cmd_src], bw_table[cmd_dst], coef.data(), window_rows,
                                               window_cols, roi.r0, roi.c0, roi.r1, roi.c1);
                            }),
        src_dst_window(317, "CHOICE2WD",
                       [] {
                           image_min_filter(bw_table[cmd_src], bw_table[cmd_dst], window_rows, window_cols,
                                            roi.r0, roi.c0, roi.r1, roi.c1);
                       }),
        src_dst_window(318, "Choice2WD",
                       [] {
                           image_moving_average(bw_table[cmd_src], bw_table[cmd_dst], window_rows,
                                                window_cols, roi.r0, roi.c0, roi.r1, roi.c1);
                       }),
        {.id = 319,
         .dialog = "ORDER",
         .proc = ORDERDLG,
         .args = {bw_arg(first_text, &cmd_src), bw_arg(second_text, &cmd_dst),
                  window_arg(x_text, &window_cols, &window_max_cols),
                  window_arg(y_text, &window_rows, &window_max_rows), integer_arg(third_text, &cmd_param)},
         .call =
             [] {
                 image_order_filter(bw_table[cmd_src], bw_table[cmd_dst], cmd_param, window_rows, window_cols,
                                    roi.r0, roi.c0, roi.r1, roi.c1);
             },
         .refresh = refresh_grey(&cmd_dst)},
        special(396, l2_norm_command, "Input2Image", CHOICE2IMAGE),
        special(397, l2_ratio_command, "INPUT4IMAGE", CHOICE3PARAM),
        special(398, snr_command, "Input2Image", CHOICE2IMAGE),
    };
}
