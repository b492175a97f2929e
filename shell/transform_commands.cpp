// The Transforms menu of Black and White: FFT, convolution, correlation, spectra, DCT.
// One row per command, in menu order; see shell/commands.h for the row format.
//
// The FFT, spectrum, PSD and DCT commands check the float buffers between their
// dialog and their call and show messages there, so each is a function of
// its own: dialog, numbers, checks with their messages, hourglass, the
// routines, the repaint of what they wrote, arrow. Float results are shown by
// "&Show Matrix" windows, which repaint when these commands write their buffer.
// The FFTs, "&Periodogram" and the PSD estimates take images of any size;
// convolution and correlation need sides that are powers of two and say so.
#include "shell/transform_commands.h"

#include <cstdio>
#include <cstring>

#include "buffers/numbers.h"
#include "buffers/store.h"
#include "dialogs/params.h"
#include "display/float_window.h"
#include "ops/point/convert.h"
#include "ops/transforms/dct.h"
#include "ops/transforms/fft.h"
#include "ops/transforms/psd.h"
#include "ops/transforms/spectrum.h"
#include "shell/command_rows.h"
#include "shell/command_steps.h"
#include "shell/messages.h"

char show_matrix_text[16] = "0";
uint16_t show_matrix_flags = 0;

namespace {

// Messages of these commands beyond the dispatcher's catalogue.
constexpr const char* kMsgArSizes =
    "The window sizes must be 0 or more, and\n(Y + 1) x (X Left + X Right + 1) at most %d";
constexpr const char* kMsgBtSizes = "The window sizes must be 1 or more";
constexpr const char* kMsgBtImageSize =
    "The image must have at least 2 rows and 2 columns\nfor this estimate";
constexpr const char* kMsgModelNotFittable = "The model cannot be fitted\n to this image";
constexpr const char* kMsgBlockSize = "The block size must be a power of 2\nno larger than the image";

constexpr UINT kInfoBox = MB_OK | MB_ICONINFORMATION;
constexpr int16_t kLogBox = 720;
constexpr int16_t kCentreBox = 721;

// Float buffers of the grey-level size, as the transform commands need:
// exactly, or at least.
BufferNeed floats_of_grey_size(int16_t count, bool exact) {
    return {false, count, image_rows, image_cols, exact};
}

// Two float buffers of the grey-level size, or the message `text` with the
// offer to make them; true when they are there.
bool two_floats_of_grey_size(HWND main, const char* text) {
    const BufferNeed need = floats_of_grey_size(2, true);
    return buffers_meet(need) || offer_buffers(main, text, MB_ICONINFORMATION, need);
}

// Float results of Y x X need float buffers at least that large; says so
// when they are smaller, and offers to make them so.
bool floats_hold_image(HWND main) {
    if (float_rows >= image_rows && float_cols >= image_cols) return true;
    char text[128];
    std::snprintf(text, sizeof text, kMsgFloatsTooSmall, image_rows, image_cols);
    return offer_buffers(main, text, 0, floats_of_grey_size(float_count, false));
}

bool power_of_two(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

// Y and X powers of two, or the message.
bool sides_power_of_two(HWND main) {
    if (power_of_two(image_rows) && power_of_two(image_cols)) return true;
    refuse(main, kMsgNotPowerOfTwo);
    return false;
}

// A DCT block size: a power of two no larger than the image's rows and
// columns, or the message.
bool block_size_fits(HWND main, int16_t block) {
    if (power_of_two(block) && block <= image_rows && block <= image_cols) return true;
    refuse(main, kMsgBlockSize);
    return false;
}

float** whole_float(int16_t n) {
    return float_table[n];
}

// "&Convolution" and "Co&rrelation": two grey-level sources, a float
// destination; the top-left quarters of the sources, converted into the last
// two float buffers, give the Y x X result.
void pair_command(HWND main, bool correlate) {
    if (!run_dialog(main, "CONVO", CHOICE3IMAGE)) return;
    // Three float buffers are asked for before the destination is read, so
    // that the offer to make them comes once.
    if (float_count < 3 && !offer_buffers(main, kMsgConvolutionFloats, 0, floats_of_grey_size(3, false)))
        return;
    if (!convert_all({bw_arg(first_text, &cmd_src), bw_arg(second_text, &cmd_dst),
                      float_dst_arg(third_text, &cmd_third)}))
        return;
    hourglass();
    // The size of the float buffers is checked after the sides, so a side
    // that is not a power of two is always reported as such.
    if (!sides_power_of_two(main) || !floats_hold_image(main)) {
        arrow();
        return;
    }
    if (MessageBox(main, kMsgDestroysFloats, kAppTitle, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) {
        arrow();
        return;
    }
    const auto a = static_cast<int16_t>(float_count - 2);
    const auto b = static_cast<int16_t>(float_count - 1);
    image_to_float(bw_table[cmd_src], float_table[a], 0, 0, 0, 0, image_rows, image_cols);
    image_to_float(bw_table[cmd_dst], float_table[b], 0, 0, 0, 0, image_rows, image_cols);
    const auto r = static_cast<int16_t>(image_rows / 2);
    const auto c = static_cast<int16_t>(image_cols / 2);
    if (!correlate)
        fft_convolve(float_table[a], float_table[b], float_table[cmd_third], 0, 0, 0, 0, r, c);
    else if (cmd_src == cmd_dst)  // one image twice: the cheaper auto-correlation
        fft_correlate(float_table[a], float_table[a], float_table[cmd_third], 0, 0, 0, 0, r, c);
    else
        fft_correlate(float_table[a], float_table[b], float_table[cmd_third], 0, 0, 0, 0, r, c);
    for (int16_t n : {a, b, cmd_third}) refresh_float_windows(n);
    arrow();
}

Writes pair_writes() {
    return {float_out(static_cast<int16_t>(float_count - 2)),
            float_out(static_cast<int16_t>(float_count - 1)), float_out(cmd_third)};
}

}  // namespace

void fft_command(HWND main) {
    if (!run_dialog(main, "FFT2D", CHOICE3IMAGE)) return;
    if (!two_floats_of_grey_size(main, kMsgFftFloats)) return;
    if (!convert_all({bw_arg(first_text, &cmd_src), float_dst_arg(second_text, &cmd_dst),
                      float_dst_arg(third_text, &cmd_third)}))
        return;
    hourglass();
    float** re = whole_float(cmd_dst);
    float** im = whole_float(cmd_third);
    matrix_fill(re, 0.0f, 0, 0, image_rows, image_cols);
    matrix_fill(im, 0.0f, 0, 0, image_rows, image_cols);
    image_to_float(bw_table[cmd_src], re, 0, 0, 0, 0, image_rows, image_cols);
    // The same buffer for both parts is refused by the transform (-36), after
    // the buffer already holds the image.
    fft2d(re, im, re, im, 0, 0, 0, 0, 0, image_rows, image_cols);
    refresh_float_windows(cmd_dst);
    refresh_float_windows(cmd_third);
    arrow();
}

void inverse_fft_command(HWND main) {
    if (!run_dialog(main, "IFFT2D", CHOICE3IMAGE)) return;
    // Its float buffers are its sources: nothing to offer.
    if (!buffers_meet(floats_of_grey_size(2, true))) {
        refuse(main, kMsgFftFloats, kInfoBox);
        return;
    }
    if (!convert_all({float_arg(first_text, &cmd_src), float_arg(second_text, &cmd_dst),
                      bw_arg(third_text, &cmd_third)}))
        return;
    hourglass();
    float** re = whole_float(cmd_src);
    float** im = whole_float(cmd_dst);
    // The real part, rounded to the nearest integer and limited to 0..255,
    // is the output image: a forward then inverse transform gives the image
    // back exactly. A refused transform leaves the image as it was.
    if (fft2d(re, im, re, im, 1, 0, 0, 0, 0, image_rows, image_cols) == 0)
        float_to_image(re, bw_table[cmd_third], 0, 0, 0, 0, image_rows, image_cols);
    refresh_float_windows(cmd_src);
    refresh_float_windows(cmd_dst);
    show_result(cmd_third, kGreyKind);
    arrow();
}

void periodogram_command(HWND main) {
    if (!run_dialog(main, "Choice2", CHOICE2IMAGE)) return;
    if (!convert_all({bw_arg(first_text, &cmd_src), bw_arg(second_text, &cmd_dst)})) return;
    if (!two_floats_of_grey_size(main, kMsgPeriodogramFloats)) return;
    hourglass();
    float** re = float_table[0];
    float** im = float_table[1];
    image_to_float(bw_table[cmd_src], re, 0, 0, 0, 0, image_rows, image_cols);
    matrix_fill(im, 0.0f, 0, 0, image_rows, image_cols);
    fft2d(re, im, re, im, 0, 0, 0, 0, 0, image_rows, image_cols);
    spectrum_log_display(re, im, bw_table[cmd_dst], 0, 0, 0, 0, image_rows, image_cols);
    show_result(cmd_dst, kGreyKind);
    refresh_float_windows(0);
    refresh_float_windows(1);
    arrow();
}

void convolution_command(HWND main) {
    pair_command(main, false);
}

void correlation_command(HWND main) {
    pair_command(main, true);
}

void ar_psd_command(HWND main) {
    if (!run_dialog(main, "ARPSD", CHOICE3IMWD)) return;
    int16_t nxl = 0;
    if (!convert_all({bw_arg(first_text, &cmd_src), float_dst_arg(second_text, &cmd_dst),
                      integer_arg(third_text, &nxl), integer_arg(x_text, &window_cols),
                      integer_arg(y_text, &window_rows)}))
        return;
    const int16_t nxr = window_cols, ny = window_rows;
    // The normal equations have (ny + 1)(nxl + nxr + 1) positions; more than
    // a vector's length is refused before any work.
    const long long positions = (ny + 1LL) * (nxl + nxr + 1LL);
    if (nxl < 0 || nxr < 0 || ny < 0 || positions > vector_length) {
        char text[128];
        std::snprintf(text, sizeof text, kMsgArSizes, vector_length);
        refuse(main, text);
        return;
    }
    if (!floats_hold_image(main)) return;
    hourglass();
    const int16_t status =
        psd_autoregressive(bw_table[cmd_src], float_table[cmd_dst], image_rows, image_cols, ny, nxr, nxl);
    arrow();
    if (status == kModelNotFittable) {
        refuse(main, kMsgModelNotFittable);
        return;
    }
    refresh_float_windows(cmd_dst);
}

void blackman_tukey_command(HWND main) {
    if (!run_dialog(main, "BTPSD", CHOICE2IMWD)) return;
    if (!convert_all({bw_arg(first_text, &cmd_src), float_dst_arg(second_text, &cmd_dst),
                      integer_arg(x_text, &window_cols), integer_arg(y_text, &window_rows)}))
        return;
    if (window_rows < 1 || window_cols < 1) {
        refuse(main, kMsgBtSizes);
        return;
    }
    if (!floats_hold_image(main)) return;
    // The estimate is made from the image's top-left quarter.
    if (image_rows < 2 || image_cols < 2) {
        refuse(main, kMsgBtImageSize);
        return;
    }
    hourglass();
    // The 2R x 2C estimate of the top-left quarter fills a Y x X buffer (its
    // last row or column stays as it was when Y or X is odd).
    psd_blackman_tukey(bw_table[cmd_src], float_table[cmd_dst], window_rows, window_cols,
                       static_cast<int16_t>(image_rows / 2), static_cast<int16_t>(image_cols / 2));
    refresh_float_windows(cmd_dst);
    arrow();
}

namespace {

// "&DCT" (grey-level source 701, coefficient float buffer 703) and
// "In&verse DCT" (coefficient float buffer 701, grey-level destination 703),
// block size 705, over the whole image.
void dct_blocks_command(HWND main, bool inverse) {
    if (!run_dialog(main, inverse ? "IDCT" : "DCT", CHOICE3IMAGE)) return;
    const CommandArg image = bw_arg(inverse ? second_text : first_text, inverse ? &cmd_dst : &cmd_src);
    const CommandArg coef = inverse ? float_arg(first_text, &cmd_src) : float_dst_arg(second_text, &cmd_dst);
    if (!convert_all({inverse ? coef : image, inverse ? image : coef, integer_arg(third_text, &cmd_param)}))
        return;
    // The inverse reads its coefficients: nothing to offer for them.
    if (inverse && (float_rows < image_rows || float_cols < image_cols)) {
        char text[128];
        std::snprintf(text, sizeof text, kMsgFloatsTooSmall, image_rows, image_cols);
        refuse(main, text);
        return;
    }
    if (!floats_hold_image(main) || !block_size_fits(main, cmd_param)) return;
    hourglass();
    if (inverse) {
        image_idct_blocks(whole_float(cmd_src), bw_table[cmd_dst], cmd_param, 0, 0, image_rows, image_cols);
        show_result(cmd_dst, kGreyKind);
    } else {
        image_dct_blocks(bw_table[cmd_src], whole_float(cmd_dst), cmd_param, 0, 0, image_rows, image_cols);
        refresh_float_windows(cmd_dst);
    }
    arrow();
}

}  // namespace

void dct_command(HWND main) {
    dct_blocks_command(main, false);
}

void inverse_dct_command(HWND main) {
    dct_blocks_command(main, true);
}

void show_matrix_command(HWND main) {
    if (!run_dialog(main, "SHOWMATRIX", SHOWMATRIXDLG)) return;
    if (!convert_all({float_arg(show_matrix_text, &cmd_src)})) return;
    open_float_window(main, cmd_src, show_matrix_flags);
}

BOOL SHOWMATRIXDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    switch (message) {
        case WM_INITDIALOG:
            SetDlgItemText(dialog, 701, show_matrix_text);
            CheckDlgButton(dialog, kLogBox, (show_matrix_flags & kFloatViewLog) != 0 ? 1 : 0);
            CheckDlgButton(dialog, kCentreBox, (show_matrix_flags & kFloatViewCentred) != 0 ? 1 : 0);
            return 1;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                GetDlgItemText(dialog, 701, show_matrix_text, kNumberLimit);
                show_matrix_flags = 0;
                if (IsDlgButtonChecked(dialog, kLogBox) != 0) show_matrix_flags |= kFloatViewLog;
                if (IsDlgButtonChecked(dialog, kCentreBox) != 0) show_matrix_flags |= kFloatViewCentred;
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

void show_matrix_reset() {
    std::snprintf(show_matrix_text, sizeof show_matrix_text, "0");
    show_matrix_flags = 0;
}

std::vector<CommandRow> transform_command_rows() {
    return {
        // Both sources go into the last two float buffers first.
        writing(special(357, convolution_command), pair_writes),
        writing(special(358, correlation_command), pair_writes),
        writing(special(360, fft_command),
                [] {
                    return Writes{float_out(cmd_dst), float_out(cmd_third)};
                }),
        // The transform runs in place in both float buffers.
        writing(special(362, inverse_fft_command),
                [] {
                    return Writes{float_out(cmd_src), float_out(cmd_dst), grey_out(cmd_third)};
                }),
        writing(special(359, periodogram_command),
                [] {
                    return Writes{float_out(0), float_out(1), grey_out(cmd_dst)};
                }),
        writing(special(355, ar_psd_command), [] { return Writes{float_out(cmd_dst)}; }),
        writing(special(356, blackman_tukey_command), [] { return Writes{float_out(cmd_dst)}; }),
        writing(special(364, dct_command), [] { return Writes{float_out(cmd_dst)}; }),
        writing(special(365, inverse_dct_command), [] { return Writes{grey_out(cmd_dst)}; }),
    };
}
