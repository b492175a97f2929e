// The Texture commands; see shell/texture_commands.h. Each is a function of
// its own: dialog, numbers (an invalid one ends the command silently),
// checks with their messages, hourglass, the routine, the repaint of what it
// wrote, arrow, then the plot or the result dialog.
#include "shell/texture_commands.h"

#include <cfloat>
#include <cstdio>

#include "buffers/store.h"
#include "dialogs/params.h"
#include "display/float_window.h"
#include "display/results.h"
#include "ops/point/convert.h"
#include "ops/segmentation/angular_radial.h"
#include "ops/segmentation/run_length.h"
#include "ops/segmentation/texture.h"
#include "ops/transforms/fft.h"
#include "shell/command_steps.h"
#include "shell/commands.h"
#include "shell/messages.h"

namespace {

constexpr UINT kInfoBox = MB_OK | MB_ICONINFORMATION;
constexpr int kRealTextSize = 16;

char glcm_mean_text[kRealTextSize];
char glcm_deviation_text[kRealTextSize];

// A buffer a matrix command filled: its number and its storage then, and
// the image size it was built for.
struct Remembered {
    bool set = false;
    int16_t number = 0;
    const void* storage = nullptr;
    int16_t rows = 0, cols = 0;
};
Remembered glcm_buffer;
Remembered run_buffer;

// Refusals of these commands are information boxes unless they say otherwise.
void tell(HWND main, const char* text) {
    refuse(main, text, kInfoBox);
}

// Destinations beyond the buffers there are, made of the size the
// matrices need.
BufferNeed co_occurrence_floats(int16_t number) {
    return {false, static_cast<int16_t>(number + 1), kGreyLevels, kGreyLevels, false};
}
BufferNeed run_length_integers(int16_t number) {
    return {true, static_cast<int16_t>(number + 1), kGreyLevels, static_cast<int16_t>(run_length_columns()),
            false};
}
BufferNeed spectrum_floats(int16_t number) {
    return {false, static_cast<int16_t>(number + 1), image_rows, image_cols, true};
}

// True when the float (or integer) buffers hold rows x cols; otherwise the
// message of `format` with the size needed and the offer to make them so.
bool buffers_hold(HWND main, const char* format, bool integer, int rows, int cols) {
    const BufferNeed need{integer, integer ? int_count : float_count, static_cast<int16_t>(rows),
                          static_cast<int16_t>(cols), false};
    if (buffers_meet(need)) return true;
    char text[128];
    std::snprintf(text, sizeof text, format, rows, cols);
    return offer_buffers(main, text, 0, need);
}

// The float buffer of the last co-occurrence matrix while it still holds it.
float** remembered_glcm() {
    const Remembered& r = glcm_buffer;
    if (!r.set || !float_number_valid(r.number) || float_table[r.number] != r.storage) return nullptr;
    if (float_rows < kGreyLevels || float_cols < kGreyLevels) return nullptr;
    return float_table[r.number];
}

// The integer buffer of the last run-length matrix while it still holds it
// for the image size in force.
int16_t** remembered_runs() {
    const Remembered& r = run_buffer;
    if (!r.set || !int_number_valid(r.number) || int_table[r.number] != r.storage) return nullptr;
    if (r.rows != image_rows || r.cols != image_cols) return nullptr;
    if (int_rows < kGreyLevels || int_cols < run_length_columns()) return nullptr;
    return int_table[r.number];
}

// The message of a displacement a pair builder (difference histogram,
// co-occurrence) refuses; true when the command ends there. A routine that
// ran out of work memory has counted the failure, and the dispatcher tells
// it once the command has ended.
bool refused(HWND main, int16_t status) {
    if (status == kBadRegion) tell(main, kMsgDisplacementTooLarge);
    return status != kOk;
}

bool power_of_two(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

}  // namespace

void grey_difference_command(HWND main) {
    if (!run_dialog(main, "GRAYHIST", CHOICE1IMWD)) return;
    if (!convert_all({bw_arg(first_text, &cmd_src), integer_arg(x_text, &cmd_param),
                      integer_arg(y_text, &cmd_param2)}))
        return;
    hourglass();
    const int16_t status = grey_difference_histogram(bw_table[cmd_src], vectors[0], cmd_param, cmd_param2,
                                                     roi.r0, roi.c0, roi.r1, roi.c1);
    arrow();
    if (refused(main, status)) return;
    DialogBox(app_instance, "SignDlg", main, SIGNDISP);
}

void difference_parameters_command(HWND main) {
    hourglass();
    const float* h = vectors[0];
    result_values[0] = gldh_contrast(h);
    result_values[1] = gldh_angular_second_moment(h);
    // A histogram with one difference gives -0 (the sum of -1 * ln 1); + 0 shows it as 0.
    result_values[2] = gldh_entropy(h) + 0.0f;
    result_values[3] = gldh_mean(h);
    arrow();
    DialogBox(app_instance, "DISPLAYPARAM2", main, DISPLAYPARAM2);
}

void co_occurrence_command(HWND main) {
    if (!run_dialog(main, "COOCCURR", CHOICE2IMWD)) return;
    if (!convert_all({bw_arg(first_text, &cmd_src),
                      float_dst_arg(second_text, &cmd_dst, co_occurrence_floats),
                      integer_arg(x_text, &cmd_param), integer_arg(y_text, &cmd_param2)}))
        return;
    if (!buffers_hold(main, kMsgFloatsTooSmall, false, kGreyLevels, kGreyLevels)) return;
    hourglass();
    const int16_t status = co_occurrence_matrix(bw_table[cmd_src], float_table[cmd_dst], cmd_param,
                                                cmd_param2, roi.r0, roi.c0, roi.r1, roi.c1);
    if (status != kOk) {
        arrow();
        refused(main, status);
        return;
    }
    glcm_buffer = {true, cmd_dst, float_table[cmd_dst], image_rows, image_cols};
    refresh_float_windows(cmd_dst);
    arrow();
}

void co_occurrence_parameters_command(HWND main) {
    if (remembered_glcm() == nullptr) {
        tell(main, kMsgNoCoOccurrenceMatrix);
        return;
    }
    if (!run_dialog(main, "CORRGLCM", CORRGLCMDLG)) return;
    float mean = 0.0f, deviation = 0.0f;
    if (!convert_all({real_arg(glcm_mean_text, &mean, -FLT_MAX, FLT_MAX),
                      real_arg(glcm_deviation_text, &deviation, -FLT_MAX, FLT_MAX)}))
        return;
    if (deviation == 0.0f) {
        tell(main, kMsgZeroDeviation);
        return;
    }
    float** P = remembered_glcm();
    if (P == nullptr) return;  // the buffer went while the dialog was open
    hourglass();
    // The typed deviation squared: pairs of equal levels then correlate to 1.
    const float divisor = deviation * deviation;
    float out[5];
    glcm_parameters(P, &mean, &divisor, out);
    for (int i = 0; i < 5; ++i) result_values[i] = out[i];
    result_values[3] = out[3] + 0.0f;  // -0 shows as 0
    arrow();
    DialogBox(app_instance, "DISPLAYPARAM4", main, DISPLAYPARAM4);
}

BOOL CORRGLCMDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    switch (message) {
        case WM_INITDIALOG: {
            double mean = 0.0, deviation = 0.0;
            if (float** P = remembered_glcm(); P != nullptr) glcm_row_marginal(P, &mean, &deviation);
            std::snprintf(glcm_mean_text, sizeof glcm_mean_text, "%g", mean);
            std::snprintf(glcm_deviation_text, sizeof glcm_deviation_text, "%g", deviation);
            SetDlgItemText(dialog, 701, glcm_mean_text);
            SetDlgItemText(dialog, 703, glcm_deviation_text);
            return 0;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                GetDlgItemText(dialog, 701, glcm_mean_text, kRealTextSize);
                GetDlgItemText(dialog, 703, glcm_deviation_text, kRealTextSize);
                EndDialog(dialog, 1);
                return 1;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, 0);
                return 0;
            }
            return 0;
        default:
            return 0;
    }
}

void run_length_command(HWND main) {
    if (!run_dialog(main, "RUNLENGTH", CHOICE3IMAGE)) return;
    if (!convert_all({bw_arg(first_text, &cmd_src), int_dst_arg(second_text, &cmd_dst, run_length_integers),
                      integer_arg(third_text, &cmd_param)}))
        return;
    if (!buffers_hold(main, kMsgIntsTooSmall, true, kGreyLevels, run_length_columns())) return;
    hourglass();
    const int16_t status =
        run_length_matrix(bw_table[cmd_src], int_table[cmd_dst], cmd_param, roi.r0, roi.c0, roi.r1, roi.c1);
    arrow();
    if (status == kValueOutsideSet) tell(main, kMsgBadRunOrientation);
    if (status != kOk && status != kRunCountSaturated) return;
    run_buffer = {true, cmd_dst, int_table[cmd_dst], image_rows, image_cols};
    if (status == kRunCountSaturated) say(main, kMsgRunCountsHeld, MB_OK | MB_ICONEXCLAMATION);
}

void run_length_parameters_command(HWND main) {
    int16_t** M = remembered_runs();
    if (M == nullptr) {
        tell(main, kMsgNoRunLengthMatrix);
        return;
    }
    hourglass();
    double out[6];
    rl_parameters(M, out);
    for (int i = 0; i < 6; ++i) result_values[i] = float(out[i]);
    arrow();
    DialogBox(app_instance, "DISPLAYPARAM3", main, DISPLAYPARAM3);
}

void angular_radial_command(HWND main) {
    if (!run_dialog(main, "PSRTHETA", CHOICE3IMAGE)) return;
    if (!convert_all({bw_arg(first_text, &cmd_src), float_dst_arg(second_text, &cmd_dst, spectrum_floats),
                      float_dst_arg(third_text, &cmd_third, spectrum_floats)}))
        return;
    if (cmd_dst == cmd_third) {
        tell(main, kMsgSameFloatBuffers);
        return;
    }
    const BufferNeed grey_size{false, float_count, image_rows, image_cols, true};
    if (!buffers_meet(grey_size) && !offer_buffers(main, kMsgFftFloats, MB_ICONINFORMATION, grey_size))
        return;
    if (image_rows != image_cols) {
        tell(main, kMsgNotSquare);
        return;
    }
    if (!power_of_two(image_rows)) {
        refuse(main, kMsgNotPowerOfTwo);
        return;
    }
    if (image_rows / 2 > vector_length) {
        char text[128];
        std::snprintf(text, sizeof text, kMsgVectorsTooShort, image_rows / 2);
        tell(main, text);
        return;
    }
    hourglass();
    float** re = float_table[cmd_dst];
    float** im = float_table[cmd_third];
    image_to_float(bw_table[cmd_src], re, 0, 0, 0, 0, image_rows, image_cols);
    matrix_fill(im, 0.0f, 0, 0, image_rows, image_cols);
    int16_t status = fft2d(re, im, re, im, 0, 0, 0, 0, 0, image_rows, image_cols);
    if (status == kOk) {
        power_spectrum(re, im, image_rows, image_cols);
        status = angular_radial_distribution(re, vectors[0], vectors[1], image_rows, image_cols,
                                             kMaxAngularSectors);
    }
    refresh_float_windows(cmd_dst);
    refresh_float_windows(cmd_third);
    arrow();
    // Only a transform out of memory fails here; it has counted the failure,
    // which the dispatcher tells once the command has ended.
    if (status != kOk) return;
    DialogBox(app_instance, "SignDlg", main, SIGNDISP);
}

void texture_commands_reset() {
    glcm_buffer = {};
    run_buffer = {};
    glcm_mean_text[0] = glcm_deviation_text[0] = '\0';
}
