// The colour command table and its dispatcher.
//
// Colour buffer c is grey-level buffers 3c (red), 3c+1 (green), 3c+2 (blue).
// Most colour commands run the grey-level operation on the three planes in
// turn (`per_plane`, called for p = 0, 1, 2 with the colour operands set);
// the representation conversions take all three planes at once (`call`).
// Commands that need colour buffers refuse before their dialog while none
// exists. Every colour command refreshes its destination, whose planes'
// grey-level windows repaint with its colour windows.
#include <cstdio>

#include "buffers/store.h"
#include "dialogs/params.h"
#include "display/buffer_window.h"
#include "display/float_window.h"
#include "ops/colour/colorimetric.h"
#include "ops/colour/models.h"
#include "ops/edges/detectors.h"
#include "ops/filters/histogram.h"
#include "ops/filters/local.h"
#include "ops/filters/noise.h"
#include "ops/filters/rank.h"
#include "ops/point/arith.h"
#include "ops/point/resample.h"
#include "ops/segmentation/regions.h"
#include "shell/command_rows.h"
#include "shell/messages.h"

namespace {

constexpr const char* kNeedsColourProcessing = kMsgNoColourProcessing;
constexpr const char* kNeedsColourAnalysis = kMsgNoColourAnalysis;
constexpr const char* kNeedsColourDisplay = kMsgNoColourDisplay;

using PlaneCall = void (*)(int p);

bool no_colour() {
    return color_available == 0;
}
bool too_few_for_colour() {
    return bw_count < 3;
}

// Colour source and destination (701, 703); refresh the destination.
CommandRow color_src_dst(uint16_t id, const char* dialog, DLGPROC proc, PlaneCall per_plane = nullptr) {
    return {.id = id,
            .dialog = dialog,
            .proc = proc,
            .args = {color_arg(first_text, &cmd_color_src), color_arg(second_text, &cmd_color_dst)},
            .per_plane = per_plane,
            .refresh = refresh_colour(&cmd_color_dst)};
}

CommandRow needing_colour(CommandRow row, const char* message) {
    row.precheck = {no_colour, message};
    return row;
}

// Colour sources a, b (701, 703) and destination (705).
CommandRow color_three(uint16_t id, PlaneCall per_plane = nullptr) {
    return {.id = id,
            .dialog = "Choice3",
            .proc = CHOICE3IMAGE,
            .args = {color_arg(first_text, &cmd_color_src), color_arg(second_text, &cmd_color_dst),
                     color_arg(third_text, &cmd_color_third)},
            .per_plane = per_plane,
            .refresh = refresh_colour(&cmd_color_third)};
}

// Colour source, destination and a parameter from the third field.
CommandRow color_param(uint16_t id, const char* dialog, CommandArg param, PlaneCall per_plane = nullptr) {
    CommandRow row = color_src_dst(id, dialog, CHOICE3IMAGE, per_plane);
    row.args.push_back(param);
    return row;
}

// Colour source, destination and the window size (806 width, 807 height).
CommandRow color_window_any(uint16_t id, const char* dialog, PlaneCall per_plane) {
    CommandRow row = color_src_dst(id, dialog, CHOICE2IMWD, per_plane);
    row.args.push_back(window_arg(x_text, &window_cols, &window_max_cols));
    row.args.push_back(window_arg(y_text, &window_rows, &window_max_rows));
    return row;
}
// The same, refused while no colour buffer exists.
CommandRow color_window(uint16_t id, PlaneCall per_plane = nullptr) {
    return needing_colour(color_window_any(id, "Choice2WD", per_plane), kNeedsColourAnalysis);
}

// A colour window of the buffer: kind 1 (adaptive palette) or 0 (fixed).
CommandRow color_display(uint16_t id, void (*open)()) {
    return {.id = id,
            .dialog = "Choice1",
            .proc = CHOICE1IMAGE,
            .args = {color_arg(first_text, &cmd_color_src)},
            .call = open,
            .precheck = {too_few_for_colour, kNeedsColourDisplay}};
}

// Plane p of the colour operands.
uint8_t** src_plane(int p) {
    return color_plane(cmd_color_src, static_cast<int16_t>(p));
}
uint8_t** dst_plane(int p) {
    return color_plane(cmd_color_dst, static_cast<int16_t>(p));
}
uint8_t** third_plane(int p) {
    return color_plane(cmd_color_third, static_cast<int16_t>(p));
}

// Colour source, destination and a noise parameter: each plane takes the
// generator's next draws in turn from the one random source, so each gets its
// own noise. The parameter is passed as typed; the routines check it.
template <int16_t (*Noise)(uint8_t**, uint8_t**, float, int16_t, int16_t, int16_t, int16_t)>
CommandRow color_noise(uint16_t id, const char* dialog) {
    return color_param(id, dialog, real_arg(third_text, &result_values[0]), [](int p) {
        Noise(src_plane(p), dst_plane(p), result_values[0], roi.r0, roi.c0, roi.r1, roi.c1);
    });
}

// ---- Colour representations: one routine over the three planes of each side.
// 8-bit sides are colour buffers; a float side is the three consecutive float
// buffers cmd_param, cmd_param + 1, cmd_param + 2.

using ColourToColour = int16_t (*)(uint8_t**, uint8_t**, uint8_t**, uint8_t**, uint8_t**, uint8_t**, int16_t,
                                   int16_t, int16_t, int16_t);
using ColourToFloats = int16_t (*)(uint8_t**, uint8_t**, uint8_t**, float**, float**, float**, int16_t,
                                   int16_t, int16_t, int16_t);
using FloatsToColour = int16_t (*)(float**, float**, float**, uint8_t**, uint8_t**, uint8_t**, int16_t,
                                   int16_t, int16_t, int16_t);

float** float_plane(int p) {
    return float_table[cmd_param + p];
}

template <ColourToColour convert>
void colour_to_colour() {
    convert(src_plane(0), src_plane(1), src_plane(2), dst_plane(0), dst_plane(1), dst_plane(2), roi.r0,
            roi.c0, roi.r1, roi.c1);
}
template <ColourToFloats convert>
void colour_to_floats() {
    convert(src_plane(0), src_plane(1), src_plane(2), float_plane(0), float_plane(1), float_plane(2), roi.r0,
            roi.c0, roi.r1, roi.c1);
    for (int16_t p = 0; p < 3; ++p) refresh_float_windows(static_cast<int16_t>(cmd_param + p));
}
template <FloatsToColour convert>
void floats_to_colour() {
    convert(float_plane(0), float_plane(1), float_plane(2), dst_plane(0), dst_plane(1), dst_plane(2), roi.r0,
            roi.c0, roi.r1, roi.c1);
}

// The conversion routines do not compare the region with their matrices, so
// the three float buffers must exist and reach the region's far corner.
char float_planes_message[96];
bool float_planes_missing() {
    const int first = cmd_param;
    if (first + 2 < float_count && float_rows >= roi.r1 && float_cols >= roi.c1) return false;
    std::snprintf(float_planes_message, sizeof float_planes_message, kMsgFloatPlanes, first, first + 2,
                  roi.c1, roi.r1);
    return true;
}

// The float buffers a conversion into floats writes: from the one typed,
// three of the grey-level size.
BufferNeed float_planes_needed() {
    return {false, static_cast<int16_t>(cmd_param + 3), image_rows, image_cols, false};
}

Writes float_planes_written() {
    return {float_out(cmd_param), float_out(static_cast<int16_t>(cmd_param + 1)),
            float_out(static_cast<int16_t>(cmd_param + 2))};
}

// The first float buffer as typed; one beyond the table ends the command silently.
CommandArg first_float_arg(const char* text) {
    return integer_arg(text, &cmd_param, 0, kMaxBuffers - 1);
}

// Source and destination colour buffers (Choice2); refresh the destination.
template <ColourToColour convert>
CommandRow colour_conversion(uint16_t id) {
    return {.id = id,
            .dialog = "Choice2",
            .proc = CHOICE2IMAGE,
            .args = {color_arg(first_text, &cmd_color_src), color_arg(second_text, &cmd_color_dst)},
            .call = colour_to_colour<convert>,
            .refresh = refresh_colour(&cmd_color_dst)};
}
// Source colour buffer (701) into the float buffers from the one in 703.
template <ColourToFloats convert>
CommandRow to_float_conversion(uint16_t id) {
    return {.id = id,
            .dialog = "ColorToFloat",
            .proc = CHOICE2IMAGE,
            .args = {color_arg(first_text, &cmd_color_src), first_float_arg(second_text)},
            .call = colour_to_floats<convert>,
            .checks = {{float_planes_missing, float_planes_message, MB_OK | MB_ICONINFORMATION,
                        float_planes_needed}},
            .writes = float_planes_written};
}
// The float buffers from the one in 701 into the colour buffer in 703.
template <FloatsToColour convert>
CommandRow from_float_conversion(uint16_t id) {
    return {.id = id,
            .dialog = "FloatToColor",
            .proc = CHOICE2IMAGE,
            .args = {first_float_arg(first_text), color_arg(second_text, &cmd_color_dst)},
            .call = floats_to_colour<convert>,
            .refresh = refresh_colour(&cmd_color_dst),
            .checks = {{float_planes_missing, float_planes_message}}};
}

// "Fill with HLS colour": hue in degrees, lightness and saturation in percent.
bool hls_out_of_range() {
    const float hue = result_values[0], lightness = result_values[1], saturation = result_values[2];
    return !(hue >= 0 && hue < 360 && lightness >= 0 && lightness <= 100 && saturation >= 0 &&
             saturation <= 100);
}
void fill_hls() {
    // A saturation of 0 is the achromatic colour of that lightness; hls_to_rgb
    // knows it by the hue -1 (any other hue with S = 0 gives black).
    float hue = result_values[2] == 0 ? -1.0f : result_values[0];
    float lightness = result_values[1] / 100.0f;
    float saturation = result_values[2] / 100.0f;
    float* h = &hue;
    float* l = &lightness;
    float* s = &saturation;
    uint8_t rgb[3] = {};
    uint8_t* rows[3] = {&rgb[0], &rgb[1], &rgb[2]};
    hls_to_rgb(&h, &l, &s, &rows[0], &rows[1], &rows[2], 0, 0, 1, 1);
    for (int p = 0; p < 3; ++p) image_clear(dst_plane(p), rgb[p], roi.r0, roi.c0, roi.r1, roi.c1);
}

std::vector<CommandRow> make_color_table() {
    return {
        // ---- Basic
        {.id = 401,
         .dialog = "Choice1",
         .proc = CHOICE1IMAGE,
         .args = {color_arg(first_text, &cmd_color_src)},
         .per_plane = [](int p) { image_clear(src_plane(p), 0, roi.r0, roi.c0, roi.r1, roi.c1); },
         .refresh = refresh_colour(&cmd_color_src)},
        color_src_dst(
            402, "Choice2", CHOICE2IMAGE,
            [](int p) { image_copy(src_plane(p), dst_plane(p), 0, 0, roi.r0, roi.c0, roi.r1, roi.c1); }),
        color_three(403,
                    [](int p) {
                        image_add(src_plane(p), dst_plane(p), third_plane(p), roi.r0, roi.c0, roi.r1, roi.c1);
                    }),
        color_three(404,
                    [](int p) {
                        image_and(src_plane(p), dst_plane(p), third_plane(p), roi.r0, roi.c0, roi.r1, roi.c1);
                    }),
        color_three(405,
                    [](int p) {
                        image_diff(src_plane(p), dst_plane(p), third_plane(p), roi.r0, roi.c0, roi.r1,
                                   roi.c1);
                    }),
        color_three(406,
                    [](int p) {
                        image_or(src_plane(p), dst_plane(p), third_plane(p), roi.r0, roi.c0, roi.r1, roi.c1);
                    }),
        color_three(407,
                    [](int p) {
                        image_xor(src_plane(p), dst_plane(p), third_plane(p), roi.r0, roi.c0, roi.r1, roi.c1);
                    }),
        // A decimation factor below 1 is refused before the planes are touched.
        refusing(
            color_param(408, "Decimate", integer_arg(third_text, &cmd_param),
                        [](int p) {
                            image_decimate(src_plane(p), dst_plane(p), cmd_param, 0, 0, roi.r0, roi.c0,
                                           roi.r1, roi.c1);
                        }),
            [] { return cmd_param < 1; }, kMsgDecimationFactor),
        color_param(409, "Zoom", integer_arg(third_text, &cmd_param),
                    [](int p) {
                        image_zoom(src_plane(p), dst_plane(p), cmd_param, 0, 0, roi.r0, roi.c0, roi.r1,
                                   roi.c1);
                    }),
        color_param(
            410, "AddMult", integer_arg(third_text, &cmd_param),
            [](int p) { image_addc(src_plane(p), dst_plane(p), cmd_param, roi.r0, roi.c0, roi.r1, roi.c1); }),
        color_param(411, "AddMult", real_arg(third_text, &result_values[0]),
                    [](int p) {
                        image_multc(src_plane(p), dst_plane(p), result_values[0], roi.r0, roi.c0, roi.r1,
                                    roi.c1);
                    }),

        // ---- Processing
        // Each plane equalised with its own histogram; vectors 0 and 1 keep
        // those of the blue plane.
        color_src_dst(431, "Choice2", CHOICE2IMAGE,
                      [](int p) {
                          image_histogram(src_plane(p), vectors[0], roi.r0, roi.c0, roi.r1, roi.c1);
                          histogram_cdf(vectors[0], vectors[1]);
                          image_equalize(src_plane(p), dst_plane(p), vectors[1], roi.r0, roi.c0, roi.r1,
                                         roi.c1);
                      }),
        needing_colour(color_src_dst(433, "Choice2", CHOICE2IMAGE,
                                     [](int p) {
                                         image_sharpen(src_plane(p), dst_plane(p), roi.r0, roi.c0, roi.r1,
                                                       roi.c1);
                                     }),
                       kNeedsColourProcessing),
        color_window_any(434, "CHOICE2WD",
                         [](int p) {
                             image_max_filter(src_plane(p), dst_plane(p), window_rows, window_cols, roi.r0,
                                              roi.c0, roi.r1, roi.c1);
                         }),
        color_window(435,
                     [](int p) {
                         image_median_filter(src_plane(p), dst_plane(p), window_rows, window_cols, roi.r0,
                                             roi.c0, roi.r1, roi.c1);
                     }),
        color_window_any(436, "CHOICE2WD",
                         [](int p) {
                             image_min_filter(src_plane(p), dst_plane(p), window_rows, window_cols, roi.r0,
                                              roi.c0, roi.r1, roi.c1);
                         }),
        color_window(437,
                     [](int p) {
                         image_moving_average(src_plane(p), dst_plane(p), window_rows, window_cols, roi.r0,
                                              roi.c0, roi.r1, roi.c1);
                     }),
        {.id = 438,
         .dialog = "ORDER",
         .proc = ORDERDLG,
         .args = {color_arg(first_text, &cmd_color_src), color_arg(second_text, &cmd_color_dst),
                  window_arg(x_text, &window_cols, &window_max_cols),
                  window_arg(y_text, &window_rows, &window_max_rows), integer_arg(third_text, &cmd_param)},
         .per_plane =
             [](int p) {
                 image_order_filter(src_plane(p), dst_plane(p), cmd_param, window_rows, window_cols, roi.r0,
                                    roi.c0, roi.r1, roi.c1);
             },
         .refresh = refresh_colour(&cmd_color_dst)},
        color_window_any(439, "CHOICE2WD",
                         [](int p) {
                             image_range(src_plane(p), dst_plane(p), window_rows, window_cols, roi.r0, roi.c0,
                                         roi.r1, roi.c1);
                         }),
        color_noise<image_add_gauss>(440, "Gauss"),
        color_noise<image_add_laplace>(441, "LAPLACE"),
        color_noise<image_add_uniform>(442, "UNIFORM"),
        color_noise<image_mult_gauss>(443, "Gauss"),
        color_noise<image_mult_uniform>(444, "UNIFORM"),

        // ---- Analysis
        color_src_dst(
            455, "CHOICE2", CHOICE2IMAGE,
            [](int p) { image_laplace(src_plane(p), dst_plane(p), roi.r0, roi.c0, roi.r1, roi.c1); }),
        color_src_dst(
            456, "CHOICE2", CHOICE2IMAGE,
            [](int p) { image_prewitt(src_plane(p), dst_plane(p), roi.r0, roi.c0, roi.r1, roi.c1); }),
        color_src_dst(
            457, "CHOICE2", CHOICE2IMAGE,
            [](int p) { image_roberts(src_plane(p), dst_plane(p), roi.r0, roi.c0, roi.r1, roi.c1); }),
        needing_colour(color_src_dst(458, "Choice2", CHOICE2IMAGE,
                                     [](int p) {
                                         image_sobel(src_plane(p), dst_plane(p), roi.r0, roi.c0, roi.r1,
                                                     roi.c1);
                                     }),
                       kNeedsColourAnalysis),
        color_param(459, "Linedetect", integer_arg(third_text, &cmd_param),
                    [](int p) {
                        image_line_detect(src_plane(p), dst_plane(p), cmd_param, roi.r0, roi.c0, roi.r1,
                                          roi.c1);
                    }),
        color_src_dst(
            460, "Choice2", CHOICE2IMAGE,
            [](int p) { image_point_detect(src_plane(p), dst_plane(p), roi.r0, roi.c0, roi.r1, roi.c1); }),
        color_display(461, [] { open_buffer_window(main_window, cmd_color_src, kColourKind); }),
        color_display(463, [] { open_buffer_window(main_window, cmd_color_src, kFixedPaletteKind); }),
        color_param(472, "Segmentation", integer_arg(third_text, &cmd_param),
                    [](int p) {
                        image_segment(src_plane(p), dst_plane(p), cmd_param, roi.r0, roi.c0, roi.r1, roi.c1);
                    }),

        // ---- Colour representations (all three planes at once)
        colour_conversion<cie_rgb_to_xyz>(510),
        colour_conversion<xyz_to_cie_rgb>(511),
        to_float_conversion<xyz_to_xyy>(512),
        from_float_conversion<xyy_to_xyz>(513),
        from_float_conversion<uvy_to_xyz>(514),
        to_float_conversion<xyz_to_uvy>(515),
        to_float_conversion<xyz_to_uvw>(516),
        from_float_conversion<uvw_to_xyz>(517),
        to_float_conversion<xyz_to_uvw_star>(518),
        from_float_conversion<uvw_star_to_xyz>(519),
        to_float_conversion<xyz_to_sthetaw>(520),
        from_float_conversion<sthetaw_to_xyz>(521),
        to_float_conversion<xyz_to_lab>(522),
        from_float_conversion<lab_to_xyz>(523),
        to_float_conversion<xyz_to_luv>(524),
        from_float_conversion<luv_to_xyz>(525),
        colour_conversion<ntsc_rgb_to_xyz>(526),
        colour_conversion<xyz_to_ntsc_rgb>(527),
        colour_conversion<rgb_to_yiq>(528),
        colour_conversion<yiq_to_rgb>(529),
        needing_colour(colour_conversion<rgb_to_cmy>(530), kNeedsColourProcessing),
        needing_colour(colour_conversion<cmy_to_rgb>(531), kNeedsColourProcessing),
        // The source field of its template is disabled: the fill takes a destination only.
        {.id = 532,
         .dialog = "HLSDLG",
         .proc = CHOICE3IMWD,
         .args = {color_arg(second_text, &cmd_color_dst), real_arg(third_text, &result_values[0]),
                  real_arg(x_text, &result_values[1]), real_arg(y_text, &result_values[2])},
         .call = fill_hls,
         .refresh = refresh_colour(&cmd_color_dst),
         .checks = {{hls_out_of_range, kMsgHlsRange}}},
        to_float_conversion<rgb_to_hsi>(534),
        from_float_conversion<hsi_to_rgb>(535),
        to_float_conversion<rgb_to_hsv>(536),
        from_float_conversion<hsv_to_rgb>(537),
        to_float_conversion<rgb_to_hls>(538),
        from_float_conversion<hls_to_rgb>(539),
    };
}

}  // namespace

const std::vector<CommandRow>& color_command_table() {
    static const std::vector<CommandRow> table = make_color_table();
    return table;
}

void dispatch_color_command(HWND main, uint16_t id) {
    for (const CommandRow& row : color_command_table()) {
        if (row.id == id) {
            run_command(main, row);
            return;
        }
    }
}
