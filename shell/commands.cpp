// The command table of the File, Black and White and Help menus, and the
// runner shared with the colour table.
#include "shell/commands.h"

#include "buffers/numbers.h"
#include "buffers/store.h"
#include "dialogs/params.h"
#include "display/buffer_window.h"
#include "ops/point/arith.h"
#include "ops/point/convert.h"
#include "shell/mainwnd.h"
#include "shell/messages.h"

CommandArg bw_arg(const char* text, int16_t* operand) {
    return {ArgKind::BwNumber, text, operand};
}
CommandArg color_arg(const char* text, int16_t* operand) {
    return {ArgKind::ColorNumber, text, operand};
}
CommandArg float_arg(const char* text, int16_t* operand) {
    return {ArgKind::FloatNumber, text, operand};
}
CommandArg int_arg(const char* text, int16_t* operand) {
    return {ArgKind::IntNumber, text, operand};
}
CommandArg integer_arg(const char* text, int16_t* operand) {
    return {ArgKind::Integer, text, operand};
}
CommandArg integer_arg(const char* text, int16_t* operand, int16_t lo, int16_t hi) {
    return {ArgKind::Integer, text, operand, nullptr, true, static_cast<double>(lo), static_cast<double>(hi)};
}
CommandArg real_arg(const char* text, float* value) {
    return {ArgKind::Real, text, nullptr, value};
}
CommandArg real_arg(const char* text, float* value, double lo, double hi) {
    return {ArgKind::Real, text, nullptr, value, true, lo, hi};
}

CommandRefresh refresh_grey(const int16_t* number) {
    return {kGreyKind, number};
}
CommandRefresh refresh_colour(const int16_t* number) {
    return {kColourKind, number};
}

bool convert_arg(const CommandArg& arg) {
    if (arg.kind == ArgKind::Real) {
        const float v = text_to_real(arg.text);
        if (arg.real != nullptr) *arg.real = v;
        return !arg.ranged || (v >= arg.lo && v <= arg.hi);
    }
    const int16_t v = text_to_int16(arg.text);
    if (arg.operand != nullptr) *arg.operand = v;
    switch (arg.kind) {
        case ArgKind::BwNumber:
            return bw_number_valid(v);
        case ArgKind::ColorNumber:
            return color_number_valid(v);
        case ArgKind::FloatNumber:
            return float_number_valid(v);
        case ArgKind::IntNumber:
            return int_number_valid(v);
        default:
            return !arg.ranged || (v >= arg.lo && v <= arg.hi);
    }
}

void run_command(HWND main, const CommandRow& row) {
    if (row.special != nullptr) {
        row.special(main);
        return;
    }
    if (row.precheck.refused != nullptr && row.precheck.refused()) {
        MessageBox(main, row.precheck.message, kAppTitle, row.precheck.box);
        return;
    }
    if (row.dialog != nullptr && DialogBox(app_instance, row.dialog, main, row.proc) != 1) return;
    for (const CommandArg& arg : row.args)
        if (!convert_arg(arg)) return;
    for (const CommandPrecheck& check : row.checks) {
        if (check.refused()) {
            MessageBox(main, check.message, kAppTitle, check.box);
            return;
        }
    }
    if (row.call == nullptr && row.per_plane == nullptr) return;  // operation not wired yet

    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    if (row.call != nullptr) row.call();
    if (row.per_plane != nullptr)
        for (int p = 0; p < 3; ++p) row.per_plane(p);
    if (row.refresh.number != nullptr) refresh_buffer_windows(*row.refresh.number, row.refresh.kind);
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

namespace {

// Row makers for the common shapes. Each takes the call, null until the
// operation is wired.
using Call = void (*)();

// Source and destination grey-level buffers (701, 703); refresh the destination.
CommandRow src_dst(uint16_t id, const char* dialog, DLGPROC proc, Call call = nullptr) {
    return {.id = id,
            .dialog = dialog,
            .proc = proc,
            .args = {bw_arg(first_text, &cmd_src), bw_arg(second_text, &cmd_dst)},
            .call = call,
            .refresh = refresh_grey(&cmd_dst)};
}

// Sources a and b (701, 703) and destination (705); refresh the destination.
CommandRow three_images(uint16_t id, Call call = nullptr) {
    return {
        .id = id,
        .dialog = "Choice3",
        .proc = CHOICE3IMAGE,
        .args = {bw_arg(first_text, &cmd_src), bw_arg(second_text, &cmd_dst), bw_arg(third_text, &cmd_third)},
        .call = call,
        .refresh = refresh_grey(&cmd_third)};
}

// Source, destination and a parameter from the third field.
CommandRow src_dst_param(uint16_t id, const char* dialog, CommandArg param, Call call = nullptr) {
    CommandRow row = src_dst(id, dialog, CHOICE3IMAGE, call);
    row.args.push_back(param);
    return row;
}

// Source, destination and the window size (806 width, 807 height).
CommandRow src_dst_window(uint16_t id, const char* dialog, Call call = nullptr) {
    CommandRow row = src_dst(id, dialog, CHOICE2IMWD, call);
    row.args.push_back(integer_arg(x_text, &window_cols));
    row.args.push_back(integer_arg(y_text, &window_rows));
    return row;
}

// One grey-level buffer from the first field; refresh it.
CommandRow one_image(uint16_t id, const char* dialog, Call call = nullptr, bool refresh = true) {
    return {.id = id,
            .dialog = dialog,
            .proc = CHOICE1IMAGE,
            .args = {bw_arg(first_text, &cmd_src)},
            .call = call,
            .refresh = refresh ? refresh_grey(&cmd_src) : CommandRefresh{}};
}

// A command whose wiring (operands, checks, call) comes with its operation;
// until then it runs the dialog whose fields fit it.
CommandRow dialog_only(uint16_t id, const char* dialog, DLGPROC proc) {
    return {.id = id, .dialog = dialog, .proc = proc};
}

// A command with no dialog of its own yet.
CommandRow pending(uint16_t id) {
    return {.id = id};
}

CommandRow special(uint16_t id, void (*fn)(HWND), const char* dialog = nullptr, DLGPROC proc = nullptr) {
    return {.id = id, .dialog = dialog, .proc = proc, .special = fn};
}

// "Region G&row": source, destination and threshold, then the destination
// is cleared over the region and the user clicks seed points in the window
// of the source while "REGIONGROW2" is open; each click labels its pixel of
// the destination 1, 2, ... (the buffer windows do that while pick_mode is
// Seeds). OK grows the regions from the seeds over the whole image; Cancel
// keeps the cleared destination with the labels clicked so far.
void region_grow_command(HWND main) {
    if (DialogBox(app_instance, "REGIONGROW1", main, CHOICE3IMAGE) != 1) return;
    if (!convert_arg(bw_arg(first_text, &cmd_src)) || !convert_arg(bw_arg(second_text, &cmd_dst)) ||
        !convert_arg(integer_arg(third_text, &cmd_param, 0, 255)))
        return;
    image_clear(bw_table[cmd_dst], 0, roi.r0, roi.c0, roi.r1, roi.c1);
    pick_mode = PickMode::Seeds;
    pick_count = 0;
    const int result = DialogBox(app_instance, "REGIONGROW2", main, MESSAGE);
    pick_mode = PickMode::None;
    if (result != 1) return;
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    // The growing itself (from the pick_count seeds, threshold cmd_param,
    // over 0, 0, Y, X) is called here once the segmentation routine exists.
    refresh_buffer_windows(cmd_dst, kGreyKind);
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

std::vector<CommandRow> make_command_table() {
    return {
        // ---- File
        pending(200),  // "&Bin" (Open): the open dialog, then "FromBin"
        pending(201),  // "&BW" (Open / Tga): the open dialog, then "Choice1"
        pending(202),  // "&Color" (Open / Tga)
        dialog_only(203, "TOBIN", TODISKBIN),
        pending(204),  // "&BW" (Save / Tga): the save dialog with a buffer number
        pending(205),  // "&Color 16"
        pending(206),  // "&Color 32"
        pending(207),  // "&Tiff" (Open)
        special(210, exit_command),
        special(211, buffers_command, "BUFFERS", BUFFERDIALOG),
        special(212, toggle_readout),
        special(213, arm_write_pixel),
        special(215, dos_prompt_command),
        special(216, status_command),
        pending(217),  // "&Float matrix" (Open): the open dialog, then "FromBin"
        dialog_only(218, "TOBIN", TODISKBIN),
        dialog_only(219, "Choice1", CHOICE1IMAGE),
        dialog_only(220, "PRINTHP1", PRINTHP),
        dialog_only(221, "PRINTSTAR", TOFILE),
        dialog_only(222, "PRINTHP", PRINTHP),
        pending(223),  // "&Color 24"
        dialog_only(224, "SAVETIFF", SAVETIFFDLG),
        {.id = 341, .dialog = "Dumpbuff", .proc = TODISKDUMP, .args = {bw_arg(first_text, &cmd_src)}},
        {.id = 342,
         .dialog = "DumpSignal",
         .proc = TODISKDUMP,
         .args = {integer_arg(first_text, &cmd_src, 0, 1)}},

        // ---- Black and White
        {.id = 301,
         .dialog = "ChoiceImPar",
         .proc = CHOICE2IMAGE,
         .args = {bw_arg(first_text, &cmd_src), integer_arg(second_text, &cmd_param, 0, 255)},
         .call = [] { image_clear(bw_table[cmd_src], cmd_param, roi.r0, roi.c0, roi.r1, roi.c1); },
         .refresh = refresh_grey(&cmd_src)},
        src_dst(
            302, "Choice2", CHOICE2IMAGE,
            [] { image_copy(bw_table[cmd_src], bw_table[cmd_dst], 0, 0, roi.r0, roi.c0, roi.r1, roi.c1); }),
        three_images(303,
                     [] {
                         image_add(bw_table[cmd_src], bw_table[cmd_dst], bw_table[cmd_third], roi.r0, roi.c0,
                                   roi.r1, roi.c1);
                     }),
        three_images(304,
                     [] {
                         image_and(bw_table[cmd_src], bw_table[cmd_dst], bw_table[cmd_third], roi.r0, roi.c0,
                                   roi.r1, roi.c1);
                     }),
        three_images(305,
                     [] {
                         image_diff(bw_table[cmd_src], bw_table[cmd_dst], bw_table[cmd_third], roi.r0, roi.c0,
                                    roi.r1, roi.c1);
                     }),
        three_images(306,
                     [] {
                         image_or(bw_table[cmd_src], bw_table[cmd_dst], bw_table[cmd_third], roi.r0, roi.c0,
                                  roi.r1, roi.c1);
                     }),
        three_images(307,
                     [] {
                         image_xor(bw_table[cmd_src], bw_table[cmd_dst], bw_table[cmd_third], roi.r0, roi.c0,
                                   roi.r1, roi.c1);
                     }),
        src_dst_param(308, "Decimate", integer_arg(third_text, &cmd_param)),
        src_dst_param(309, "Zoom", integer_arg(third_text, &cmd_param)),
        src_dst_param(310, "AddMult", integer_arg(third_text, &cmd_param),
                      [] {
                          image_addc(bw_table[cmd_src], bw_table[cmd_dst], cmd_param, roi.r0, roi.c0, roi.r1,
                                     roi.c1);
                      }),
        src_dst_param(311, "AddMult", real_arg(third_text, &result_values[0]),
                      [] {
                          image_multc(bw_table[cmd_src], bw_table[cmd_dst], result_values[0], roi.r0, roi.c0,
                                      roi.r1, roi.c1);
                      }),
        src_dst(312, "Choice2", CHOICE2IMAGE),
        src_dst(313, "Choice2", CHOICE2IMAGE,
                [] { image_neg(bw_table[cmd_src], bw_table[cmd_dst], roi.r0, roi.c0, roi.r1, roi.c1); }),
        src_dst(314, "Choice2", CHOICE2IMAGE),
        dialog_only(315, "CHOICE2WD", CHOICE2IMWD),
        src_dst_window(316, "Choice2WD"),
        dialog_only(317, "CHOICE2WD", CHOICE2IMWD),
        src_dst_window(318, "Choice2WD"),
        dialog_only(319, "ORDER", ORDERDLG),
        dialog_only(320, "CHOICE2WD", CHOICE2IMWD),
        src_dst_param(321, "Gauss", real_arg(third_text, &result_values[0])),
        dialog_only(322, "LAPLACE", CHOICE3IMAGE),
        dialog_only(323, "UNIFORM", CHOICE3IMAGE),
        dialog_only(324, "Gauss", CHOICE3IMAGE),
        dialog_only(325, "UNIFORM", CHOICE3IMAGE),
        dialog_only(326, "CHOICE2", CHOICE2IMAGE),
        dialog_only(327, "CHOICE2", CHOICE2IMAGE),
        dialog_only(328, "CHOICE2", CHOICE2IMAGE),
        src_dst(329, "Choice2", CHOICE2IMAGE),
        src_dst_param(330, "Linedetect", integer_arg(third_text, &cmd_param)),
        src_dst(331, "Choice2", CHOICE2IMAGE),
        one_image(
            332, "Choice1", [] { open_buffer_window(main_window, cmd_src, kGreyKind); }, false),
        one_image(333, "Choice1", nullptr, false),  // then the plot of vector 0
        src_dst_param(334, "Threshold", integer_arg(third_text, &cmd_param, 0, 255),
                      [] {
                          image_threshold(bw_table[cmd_src], bw_table[cmd_dst], cmd_param, roi.r0, roi.c0,
                                          roi.r1, roi.c1);
                      }),
        {.id = 336,
         .dialog = "Clip",
         .proc = CHOICE2IMWD,
         .args = {bw_arg(first_text, &cmd_src), bw_arg(second_text, &cmd_dst),
                  integer_arg(x_text, &cmd_param, 0, 255), integer_arg(y_text, &cmd_param2, 0, 255)},
         .call =
             [] {
                 image_clip(bw_table[cmd_src], bw_table[cmd_dst], cmd_param, cmd_param2, roi.r0, roi.c0,
                            roi.r1, roi.c1);
             },
         .refresh = refresh_grey(&cmd_dst)},
        {.id = 337,
         .dialog = "Choice4",
         .proc = CHOICE2IMWD,
         .args = {bw_arg(first_text, &cmd_src), bw_arg(second_text, &cmd_dst), bw_arg(x_text, &cmd_third),
                  bw_arg(y_text, &cmd_fourth)},
         .call =
             [] {
                 image_overmix(bw_table[cmd_src], bw_table[cmd_dst], bw_table[cmd_third],
                               bw_table[cmd_fourth], roi.r0, roi.c0, roi.r1, roi.c1);
             },
         .refresh = refresh_grey(&cmd_fourth)},
        src_dst_param(338, "Halftone", integer_arg(third_text, &cmd_param)),
        dialog_only(339, "DITHER", CHOICE3IMAGE),
        src_dst(343, "Choice2", CHOICE2IMAGE,
                [] { image_not(bw_table[cmd_src], bw_table[cmd_dst], roi.r0, roi.c0, roi.r1, roi.c1); }),
        {.id = 344,
         .dialog = "Rotate",
         .proc = CHOICEROTIM1,
         .args = {bw_arg(first_text, &cmd_src), bw_arg(second_text, &cmd_dst),
                  real_arg(real_text, &result_values[0])},
         .refresh = refresh_grey(&cmd_dst)},
        dialog_only(345, "Choice2WD", CHOICE2IMWD),
        dialog_only(346, "Choice2WD", CHOICE2IMWD),
        pending(347),
        pending(348),
        dialog_only(349, "COMPASS", CHOICE3IMAGE),
        dialog_only(350, "FINDCH", CHOICE1IMWD),
        src_dst_param(351, "Segmentation", integer_arg(third_text, &cmd_param)),
        dialog_only(352, "COUNT", CHOICE2IMAGE),
        dialog_only(353, "OVERDISP", CHOICE2IMAGE),
        one_image(354, "Choice1", nullptr, false),
        dialog_only(355, "ARPSD", CHOICE3IMWD),
        pending(356),
        {.id = 357,
         .dialog = "CONVO",
         .proc = CHOICE3IMAGE,
         .args = {bw_arg(first_text, &cmd_src), bw_arg(second_text, &cmd_dst),
                  float_arg(third_text, &cmd_third)}},
        dialog_only(358, "CONVO", CHOICE3IMAGE),
        src_dst(359, "Choice2", CHOICE2IMAGE),
        dialog_only(360, "FFT2D", CHOICE3IMAGE),
        dialog_only(362, "IFFT2D", CHOICE3IMAGE),
        dialog_only(364, "DCT", CHOICE3IMAGE),
        dialog_only(365, "IDCT", CHOICE3IMAGE),
        dialog_only(366, "ADAPTL", CHOICE3PARAM),
        dialog_only(367, "ADAPTWEI", ADAPTWEI),
        dialog_only(368, "ATRIMMED", ORDERDLG),
        dialog_only(369, "OPENCLOSE", CHOICE2IMWD),
        dialog_only(370, "OPENCLOSE", CHOICE2IMWD),
        dialog_only(371, "BERODEDILATE", CHOICE2IMWD),
        dialog_only(372, "BERODEDILATE", CHOICE2IMWD),
        dialog_only(373, "IMOPENCLOSE", CHOICE3IMWD),
        dialog_only(374, "IMOPENCLOSE", CHOICE3IMWD),
        pending(375),
        pending(376),
        dialog_only(377, "LOCALAD", CHOICE3IMWD),
        pending(378),
        pending(379),
        pending(380),
        pending(381),
        pending(382),
        dialog_only(383, "SAM", SAMDLG),
        pending(384),
        dialog_only(385, "HOUGH", ORDERDLG),
        dialog_only(387, "EDGEFOL", CHOICE3IMWD),
        dialog_only(388, "EDGEFOL", CHOICE3IMWD),
        dialog_only(389, "EDGEFOL", CHOICE3IMWD),
        {.id = 390,
         .dialog = "MIX",
         .proc = CHOICE3IMWD,
         .args = {bw_arg(first_text, &cmd_src), bw_arg(second_text, &cmd_dst), bw_arg(third_text, &cmd_third),
                  real_arg(x_text, &result_values[0]), real_arg(y_text, &result_values[1])},
         .call =
             [] {
                 image_mix(bw_table[cmd_src], bw_table[cmd_dst], bw_table[cmd_third], result_values[0],
                           result_values[1], roi.r0, roi.c0, roi.r1, roi.c1);
             },
         .refresh = refresh_grey(&cmd_third)},
        {.id = 391,
         .dialog = "Impulsive",
         .proc = CHOICEROTIM,
         .args = {bw_arg(first_text, &cmd_src), bw_arg(second_text, &cmd_dst),
                  real_arg(real_text, &result_values[0], 0.0, 1.0),
                  integer_arg(impulse_min_text, &cmd_param, 0, 255),
                  integer_arg(impulse_max_text, &cmd_param2, 0, 255)},
         .refresh = refresh_grey(&cmd_dst)},
        special(392, region_grow_command, "REGIONGROW1", CHOICE3IMAGE),
        dialog_only(393, "REGIONMERGE", CHOICE2IMWD),
        pending(394),
        dialog_only(395, "REGIONMERGE", CHOICE2IMWD),
        dialog_only(396, "Input2Image", CHOICE2IMAGE),
        dialog_only(397, "INPUT4IMAGE", CHOICE3PARAM),
        dialog_only(398, "Input2Image", CHOICE2IMAGE),
        pending(399),
        pending(813),
        one_image(814, "CHOICE1", nullptr, false),  // then the histogram parameters
        dialog_only(815, "GRAYHIST", CHOICE1IMWD),
        pending(816),
        dialog_only(817, "RUNLENGTH", CHOICE3IMAGE),
        pending(818),
        dialog_only(819, "COOCCURR", CHOICE2IMWD),
        dialog_only(820, "CORRGLCM", CHOICE2IMAGE),
        dialog_only(821, "PSRTHETA", CHOICE3IMAGE),
        pending(822),
        {.id = 827,
         .dialog = "CHOICE2",
         .proc = CHOICE2IMAGE,
         .args = {bw_arg(first_text, &cmd_src), bw_arg(second_text, &cmd_dst)},
         .refresh = refresh_grey(&cmd_dst),
         .checks = {{[] {
                         return image_check_binary(bw_table[cmd_src], roi.r0, roi.c0, roi.r1, roi.c1) != 0;
                     },
                     kMsgNotBinary},
                    {[] { return image_rows != image_cols; }, kMsgNotSquare}}},
        dialog_only(831, "MOMENT", CHOICE1IMWD),
        pending(832),
        pending(833),
        dialog_only(834, "SAVELIST", TODISKDUMP),
        one_image(837, "CHOICE1"),
        dialog_only(838, "CHOICE1", CHOICE1IMAGE),
        {.id = 839,
         .dialog = "MAT2IM",
         .proc = CHOICE2IMAGE,
         .args = {float_arg(first_text, &cmd_src), bw_arg(second_text, &cmd_dst)},
         .call = [] { matrix_to_image(float_table[cmd_src], bw_table[cmd_dst]); },
         .refresh = refresh_grey(&cmd_dst),
         .checks = {{[] { return float_rows != image_rows || float_cols != image_cols; }, kMsgMatrixSize,
                     MB_OK}}},
        pending(840),

        // ---- Help
        special(701, about_command),

        // ---- Macros (recording and replay of commands)
        pending(940),
        pending(941),
        pending(942),
    };
}

}  // namespace

const std::vector<CommandRow>& command_table() {
    static const std::vector<CommandRow> table = make_command_table();
    return table;
}

const CommandRow* find_command_row(uint16_t id) {
    for (const auto* table : {&color_command_table(), &command_table()})
        for (const CommandRow& row : *table)
            if (row.id == id) return &row;
    return nullptr;
}

void dispatch_grey_command(HWND main, uint16_t id) {
    for (const CommandRow& row : command_table()) {
        if (row.id == id) {
            run_command(main, row);
            return;
        }
    }
}
