// The image files of everyday formats in the File menu, dropped files and
// `veltra FILE` (see image_commands.h).
#include "shell/image_commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "buffers/store.h"
#include "dialogs/file_dialogs.h"
#include "dialogs/params.h"
#include "display/buffer_window.h"
#include "io/image_file.h"
#include "io/tiff.h"
#include "platform/script.h"
#include "shell/commands.h"
#include "shell/file_command_steps.h"
#include "shell/macro.h"
#include "shell/messages.h"
#include "shell/save_file.h"
#include "shell/startup.h"

namespace {

constexpr const char* kMsgResizeBuffers =
    "The image is %d \u00D7 %d; the buffers are %d \u00D7 %d. Resize all buffers to %d \u00D7 %d?";
constexpr const char* kMsgImageUnknown =
    "%s cannot be read.\nIt is not a PNG, JPEG, PGM, PPM, TIFF or TGA file.";
// The format's name and the reason the reader found.
constexpr const char* kMsgImageDamaged =
    "%s cannot be read.\nIt is not a %s file, or it is damaged or cut short: %s.";
constexpr const char* kMsgImageKind = "%s cannot be read.\n%s.";
constexpr const char* kMsgImageTooLarge =
    "%s cannot be read.\nIts image is %ld \u00D7 %ld pixels; images of up to 32767 \u00D7 32767 pixels are "
    "read.";
constexpr const char* kMsgImageEmpty = "%s cannot be read.\nIts image has no pixels.";
constexpr const char* kMsgSaveGreyName =
    "%s cannot be saved.\nA grey-level image is saved as .png, .jpg, .jpeg, .pgm or .pnm.";
constexpr const char* kMsgSaveColourName =
    "%s cannot be saved.\nA colour image is saved as .png, .jpg, .jpeg, .ppm or .pnm.";
constexpr const char* kMsgSaveRefused = "%s cannot be saved.\nThe image library could not encode the image.";

const char* format_name(ImageFormat f) {
    switch (f) {
        case ImageFormat::Png:
            return "PNG";
        case ImageFormat::Jpeg:
            return "JPEG";
        case ImageFormat::Pnm:
            return "PGM or PPM";
        case ImageFormat::Tiff:
            return "TIFF";
        case ImageFormat::Tga:
            return "TGA";
        case ImageFormat::Unknown:
            break;
    }
    return "known image";
}

// Tells why `name` of `format` cannot be read (memory running out is told
// by the command runner).
void tell_image_failure(HWND main, const char* name, ImageFormat format, int16_t status,
                        const ImageInfo& info) {
    switch (status) {
        case kImageDamaged:
            tell_file(main, kMsgImageDamaged, name, format_name(format), info.reason);
            break;
        case kImageNotSupported: {
            std::string reason = info.reason;
            if (!reason.empty() && reason[0] >= 'a' && reason[0] <= 'z')
                reason[0] = char(reason[0] - 'a' + 'A');
            tell_file(main, kMsgImageKind, name, reason.c_str());
            break;
        }
        case kImageTooLarge:
            if (info.width < 1 || info.height < 1)
                tell_file(main, kMsgImageEmpty, name);
            else
                tell_file(main, kMsgImageTooLarge, name, long(info.width), long(info.height));
            break;
        case kImageUnknownFormat:
            tell_file(main, kMsgImageUnknown, name);
            break;
        default:
            break;
    }
}

// A file loaded whole, its format and what its header says.
struct Source {
    ImageBytes bytes;
    ImageFormat format = ImageFormat::Unknown;
    bool own_tiff = false;  // our TIFF reader takes it
    ImageInfo info;
    Source() = default;
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    ~Source() { image_bytes_release(&bytes); }
};

// What our own TIFF reader says of the bytes; the size when it takes them.
int16_t own_tiff_size(const ImageBytes& bytes, uint32_t* rows, uint32_t* cols) {
    if (bytes.size == 0) return kTiffBadByteOrder;
    FILE* f = fmemopen(bytes.data, bytes.size, "rb");
    if (f == nullptr) return kNoWorkMemory;
    const int16_t s = tiff_read_size(f, rows, cols);
    std::fclose(f);
    return s;
}

// Loads `name` and reads its header. `forced`: the format it must be
// (Unknown: the one its first bytes name). False after telling the user
// why it cannot be read.
bool load_source(HWND main, const char* name, ImageFormat forced, Source* src) {
    int16_t s = image_file_load(name, &src->bytes);
    if (s == kCannotOpenFile) {
        const int error = errno;
        arrow();
        tell_cannot_open(main, name, error);
        return false;
    }
    if (s != kOk) return false;
    src->format = forced != ImageFormat::Unknown ? forced : image_format_of(src->bytes.data, src->bytes.size);
    if (src->format == ImageFormat::Tiff) {
        uint32_t rows = 0, cols = 0;
        s = own_tiff_size(src->bytes, &rows, &cols);
        if (s == kNoWorkMemory) return false;
        if (s == kOk && image_size_acceptable(cols, rows) == kOk) {
            src->own_tiff = true;
            src->info.width = int32_t(cols);
            src->info.height = int32_t(rows);
            src->info.channels = 1;
            return true;
        }
    }
    s = image_info(src->format, src->bytes.data, src->bytes.size, &src->info);
    if (s != kOk) {
        arrow();
        tell_image_failure(main, name, src->format, s, src->info);
        return false;
    }
    return true;
}

// The buffer first_text names, of the kind the image goes into: cmd_src for
// a grey-level buffer, cmd_color_src for a colour one. False after the
// message that the number cannot be used.
bool destination_valid(HWND main, bool colour) {
    if (!colour) return convert_arg(bw_arg(first_text, &cmd_src));
    if (color_count == 0) {
        arrow();
        refuse(main, kMsgNoColourProcessing, MB_OK | MB_ICONINFORMATION);
        return false;
    }
    return convert_arg(color_arg(first_text, &cmd_color_src));
}

// The last read into a buffer, for the window a dropped file shows.
struct LastRead {
    bool ok = false;
    int16_t number = 0, kind = kGreyKind;
};
LastRead last_read;

enum class ReadAs : uint8_t { Stored, Grey };

// The kind of buffer the read under way writes (image_read_writes).
bool reading_colour = false;

void wait_cursor() {
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
}

// Reads open_name into the buffer first_text names. `forced`: the format
// the command reads (Unknown: any).
void read_image(HWND main, ReadAs as, ImageFormat forced) {
    last_read = LastRead{};
    reading_colour = false;
    wait_cursor();
    Source src;
    if (!load_source(main, open_name, forced, &src)) {
        arrow();
        return;
    }
    const bool colour = as == ReadAs::Stored && src.info.channels == 3;
    if (!destination_valid(main, colour)) {
        arrow();
        return;
    }
    arrow();
    const ImageFit fit = fit_buffers_to(main, src.info.width, src.info.height);
    if (fit == ImageFit::Stop) return;
    // A resize may have left fewer buffers than asked for.
    if (fit == ImageFit::Fits && !destination_valid(main, colour)) return;
    reading_colour = colour;
    hourglass();  // the history saves the buffer about to be read into
    int16_t status = kOk;
    if (src.own_tiff) {
        FILE* f = fmemopen(src.bytes.data, src.bytes.size, "rb");
        if (f == nullptr) {
            arrow();
            return;
        }
        int16_t rows = 0, cols = 0;
        status = tiff_read(f, bw_table[cmd_src], 0, 0, &rows, &cols);
        std::fclose(f);
        if (status != kOk) {
            arrow();
            if (status != kNoWorkMemory)
                tell_file(main, kMsgImageDamaged, open_name, "TIFF", "its strips cannot be read");
            return;
        }
    } else {
        DecodedImage img;
        status = image_decode(src.format, src.bytes.data, src.bytes.size, &img, &src.info);
        if (status != kOk) {
            arrow();
            tell_image_failure(main, open_name, src.format, status, src.info);
            return;
        }
        image_bytes_release(&src.bytes);  // the pixels are all that is needed now
        if (colour)
            status = image_copy_window(img, color_plane(cmd_color_src, 0), color_plane(cmd_color_src, 1),
                                       color_plane(cmd_color_src, 2), image_rows, image_cols);
        else
            status = image_copy_window(img, bw_table[cmd_src], nullptr, nullptr, image_rows, image_cols);
        image_release(&img);
    }
    show_read(colour ? cmd_color_src : cmd_src, colour ? kColourKind : kGreyKind, status);
    arrow();
}

bool ends_with(const char* name, const char* ext) {
    const size_t n = std::strlen(name), e = std::strlen(ext);
    return n >= e && strcasecmp(name + n - e, ext) == 0;
}

void save_image(HWND main, bool colour) {
    if (!run_dialog(main, "SAVEIMAGE", SAVEIMAGEDLG)) return;
    if (!convert_arg(colour ? color_arg(first_text, &cmd_color_src) : bw_arg(first_text, &cmd_src))) return;
    // The extension names the format; a PGM holds a grey image, a PPM a colour one.
    const ImageFormat format = image_format_for_name(save_name);
    const bool fits = format == ImageFormat::Png || format == ImageFormat::Jpeg ||
                      (format == ImageFormat::Pnm && !ends_with(save_name, colour ? ".pgm" : ".ppm"));
    if (!fits) {
        tell_file(main, colour ? kMsgSaveColourName : kMsgSaveGreyName, save_name);
        return;
    }
    int16_t quality = 90;
    if (format == ImageFormat::Jpeg && !convert_arg(integer_arg(jpeg_quality_text, &quality, 1, 100))) return;
    hourglass();
    const int16_t number = colour ? cmd_color_src : cmd_src;
    const int16_t status = save_file(main, save_name, [=](const char* path) {
        uint8_t** first = colour ? color_plane(number, 0) : bw_table[number];
        return image_write(format, first, colour ? color_plane(number, 1) : nullptr,
                           colour ? color_plane(number, 2) : nullptr, image_rows, image_cols, quality, path);
    });
    arrow();
    if (status == kOk) set_buffer_changed(number, colour ? kColourKind : kGreyKind, false);
    if (status == kImageDamaged) tell_file(main, kMsgSaveRefused, save_name);
}

}  // namespace

ImageFit fit_buffers_to(HWND main, int32_t width, int32_t height) {
    if (width <= image_cols && height <= image_rows) return ImageFit::Fits;
    if (image_size_acceptable(width, height) != kOk) {
        tell_file(main, kMsgImageTooLarge, open_name, long(width), long(height));
        return ImageFit::Stop;
    }
    char text[200];
    std::snprintf(text, sizeof text, kMsgResizeBuffers, int(width), int(height), int(image_cols),
                  int(image_rows), int(width), int(height));
    switch (MessageBox(main, text, kAppTitle, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)) {
        case IDYES:
            return buffers_resize_grey(main, int16_t(height), int16_t(width)) ? ImageFit::Fits
                                                                              : ImageFit::Stop;
        case IDNO:
            return ImageFit::Window;
        default:
            return ImageFit::Stop;
    }
}

Writes image_read_writes() {
    return {reading_colour ? colour_out(cmd_color_src) : grey_out(cmd_src)};
}

void show_read(int16_t number, int16_t kind, int16_t status) {
    show_result(number, kind);
    if (status != kOk) return;
    set_buffer_changed(number, kind, false);
    last_read = LastRead{true, number, kind};
}

void open_image_command(HWND main) {
    if (!open_dialog_listing(main, kImageFilePatterns) || !run_dialog(main, "Choice1", CHOICE1IMAGE)) return;
    read_image(main, ReadAs::Stored, ImageFormat::Unknown);
}

void open_image_grey_command(HWND main) {
    if (!open_dialog_listing(main, kImageFilePatterns) || !run_dialog(main, "Choice1", CHOICE1IMAGE)) return;
    read_image(main, ReadAs::Grey, ImageFormat::Unknown);
}

void read_tiff_file(HWND main) {
    read_image(main, ReadAs::Stored, ImageFormat::Tiff);
}

void save_image_command(HWND main) {
    save_image(main, false);
}

void save_color_image_command(HWND main) {
    save_image(main, true);
}

// ---- Dropped files

bool file_is_image(const char* path) {
    uint8_t head[32];
    FILE* f = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (f == nullptr) return false;
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return image_format_of(head, n) != ImageFormat::Unknown;
}

namespace {

// The first buffer of the kind no window shows; 0 when all are shown.
int16_t unshown_buffer(bool colour) {
    const int16_t count = colour ? color_count : bw_count;
    for (int16_t n = 0; n < count; ++n)
        if (!buffer_shown(n, colour ? kColourKind : kGreyKind)) return n;
    return 0;
}

// The command a dropped file opens with, and whether it is a colour image.
struct DropPlan {
    UINT command = 200;
    bool colour = false;
    bool choice = true;  // the command asks for the buffer in "Choice1"
};

DropPlan plan_for(const char* path) {
    DropPlan plan;
    Source src;
    uint8_t head[32];
    FILE* f = std::fopen(path, "rb");
    size_t n = 0;
    if (f != nullptr) {
        n = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
    }
    ImageFormat format = image_format_of(head, n);
    if (format == ImageFormat::Unknown) {
        const ImageFormat named = image_format_for_name(path);
        if (named == ImageFormat::Tiff || named == ImageFormat::Tga) format = named;
    }
    if (format == ImageFormat::Unknown || f == nullptr) {
        plan.choice = false;  // "&Bin" asks for the buffer and the size together
        return plan;
    }
    // The kind decides the buffer; a file whose header cannot be read is
    // left to the command, which tells why.
    if (image_file_load(path, &src.bytes) == kOk) {
        uint32_t rows = 0, cols = 0;
        if (format == ImageFormat::Tiff && own_tiff_size(src.bytes, &rows, &cols) == kOk)
            src.info.channels = 1;
        else
            image_info(format, src.bytes.data, src.bytes.size, &src.info);
    }
    plan.colour = src.info.channels == 3;
    switch (format) {
        case ImageFormat::Tiff:
            plan.command = 207;
            break;
        case ImageFormat::Tga:
            plan.command = plan.colour ? 202 : 201;
            break;
        default:
            plan.command = 225;
            break;
    }
    return plan;
}

}  // namespace

void open_dropped_file(HWND main, const char* path) {
    const DropPlan plan = plan_for(path);
    const int16_t number = unshown_buffer(plan.colour);
    // The command runs as if chosen from the menu, its dialogs answered with
    // the file and the buffer; a name without an extension keeps it.
    char extension[kPatternSize];
    std::strcpy(extension, default_extension);
    default_extension[0] = '\0';
    script::queue_dialog(script::dialog("Open").type(kFileNameField, path).ok());
    if (plan.choice) script::queue_dialog(script::dialog("Choice1").type(701, std::to_string(number)).ok());
    last_read = LastRead{};
    script::choose_menu(main, plan.command);
    std::strcpy(default_extension, extension);
    script::clear_queues();
    if (last_read.ok) show_buffer(main, last_read.number, last_read.kind);
}

void open_dropped_files(HWND main, HDROP drop) {
    const UINT count = DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
    std::vector<std::string> files;
    for (UINT i = 0; i < count; ++i) {
        std::string name(DragQueryFile(drop, i, nullptr, 0), '\0');
        DragQueryFile(drop, i, name.data(), static_cast<UINT>(name.size() + 1));
        files.push_back(std::move(name));
    }
    DragFinish(drop);
    for (const std::string& f : files) open_dropped_file(main, f.c_str());
}

int veltra_open_image(const char* path) {
    HWND main = veltra_start();
    if (main == nullptr) {
        std::fprintf(stderr, "veltra: the program cannot start: %s\n", veltra_start_failure());
        return 1;
    }
    script::settle();
    open_dropped_file(main, path);
    const int code = veltra_message_loop();
    macro_record_stop();
    veltra_stop();
    return code;
}
