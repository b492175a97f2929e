// Parameter dialog procedures: each is a description of its fields run by one
// generic handler.
#include "dialogs/params.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "buffers/store.h"

// Runs the parameter dialogs from constant tables: a ParamDialog lists what to show and what to
// read, and `run` carries it out for the procedures generated by the macro. Data goes in a loop,
// from shared text to edit field on opening and from field back to shared text on OK, after which
// one text may be copied into `remembered_source`. The arrays below outlive every dialog, so the
// dialogs confirmed earlier decide what the next one proposes. The tables hold pointers into these
// arrays. MESSAGE and ABOUT have no fields and stand apart from `run`.
char remembered_source[kRememberedSize] = "0";
char first_text[kArgTextSize];
char second_text[kArgTextSize];
char third_text[kArgTextSize];
char x_text[kArgTextSize];
char y_text[kArgTextSize];
char extra_text1[kArgTextSize];
char extra_text2[kArgTextSize];
char extra_text3[kArgTextSize];
char real_text[kArgTextSize];
char impulse_min_text[kArgTextSize];
char impulse_max_text[kArgTextSize];
char sam_bt_text[kArgTextSize];
char sam_min_text[kArgTextSize];
char sam_max_text[kArgTextSize];
char save_name[kSaveNameSize];
char tiff_order_text[kArgTextSize];
char tiff_bits_text[kArgTextSize];
char tiff_rows_text[kArgTextSize];
char jpeg_quality_text[kArgTextSize] = "90";

// Works together with the read limit of `save_name`, which is one character wider than the longest
// name allowed. With a maximum of 4095, a typed name of 5000 characters arrives here cut to 4096,
// which is still over the maximum and so is refused. With a narrower limit the cut name would pass
// as a different, valid one.
bool file_name_acceptable(HWND dialog, const char* name) {
    if (std::strlen(name) <= static_cast<size_t>(kFileNameMax)) return true;
    char text[80];
    std::snprintf(text, sizeof text, "The file name is longer than %d characters.", kFileNameMax);
    MessageBox(dialog, text, kAppTitle, MB_OK | MB_ICONEXCLAMATION);
    return false;
}

// Writing a terminator into the first byte is enough to empty a text, since the readers here treat
// them as C strings. The two texts with a non-empty start value are copied separately, and those
// literals must match the initializers above. A new shared text has to be added here too.
void dialog_texts_reset() {
    for (char* t : {first_text, second_text, third_text, x_text, y_text, extra_text1, extra_text2,
                    extra_text3, real_text, impulse_min_text, impulse_max_text, sam_bt_text, sam_min_text,
                    sam_max_text, save_name, tiff_order_text, tiff_bits_text, tiff_rows_text})
        t[0] = '\0';
    std::strcpy(remembered_source, "0");
    std::strcpy(jpeg_quality_text, "90");
}

namespace {

// What a field shows on opening: a shared text, or a constant.
struct Fill {
    int id;
    const char* shared;  // shared text, or null for `constant`
    const char* constant;
};
// Stores the pointer, not the characters, so the field shows what the text holds when the dialog
// opens, not when the table was built. Exactly one of the two pointers is set, which `run` relies
// on to choose.
Fill from(int id, const char* text) {
    return {id, text, nullptr};
}
Fill fixed(int id, const char* text) {
    return {id, nullptr, text};
}

// One field copied back on OK. `limit` counts the terminator and must not exceed the array behind
// `text`: a limit of 5 keeps four characters.
struct Read {
    int id;
    char* text;
    int limit;
};
// The name field of the save, dump and print dialogs.
const Read kNameRead{601, save_name, kSaveNameSize};

// Places the copy into `remembered_source` before or after EndDialog. In both cases it follows the
// reads, so it takes the value just typed.
enum class RememberWhen { Before, AfterEnding };

// The tables below initialize this by position, so reordering or inserting members silently
// changes their meaning. Trailing members left out keep the defaults, which remember nothing and
// switch the special fills off.
struct ParamDialog {
    std::vector<Fill> fills;
    std::vector<Read> reads;
    const char* remember = nullptr;  // copied into remembered_source on OK
    RememberWhen when = RememberWhen::Before;
    bool clears_save_name = false;
    bool fills_tiff_rows = false;    // 812 <- Y in decimal
    bool fills_buffer_size = false;  // 745 <- X, 747 <- Y in decimal
};

// strncpy adds no terminator when the source fills the count, so the last byte is set by hand. At
// most nine characters are kept.
void remember(const char* text) {
    std::strncpy(remembered_source, text, kRememberedSize - 1);
    remembered_source[kRememberedSize - 1] = '\0';
}

// The result tells whether the message was handled, while the dialog's own result is the value
// given to EndDialog: 1 for OK, 0 for Cancel.
BOOL run(const ParamDialog& d, HWND dialog, UINT message, WPARAM wParam) {
    if (message == WM_INITDIALOG) {
        // Must come before the fills, because the tables that set this flag also fill field 601
        // from `save_name`. The old name is therefore gone even if the user then cancels.
        if (d.clears_save_name) save_name[0] = '\0';
        for (const Fill& f : d.fills)
            SetDlgItemText(dialog, f.id, f.shared != nullptr ? f.shared : f.constant);
        // The row count is formatted at opening time because it is a number that can change
        // between dialogs, which a constant Fill could not follow.
        if (d.fills_tiff_rows) {
            char rows[kArgTextSize];
            std::snprintf(rows, sizeof rows, "%d", image_rows);
            SetDlgItemText(dialog, 812, rows);
        }
        if (d.fills_buffer_size) {
            char size[kArgTextSize];
            std::snprintf(size, sizeof size, "%d", image_cols);
            SetDlgItemText(dialog, 745, size);
            std::snprintf(size, sizeof size, "%d", image_rows);
            SetDlgItemText(dialog, 747, size);
        }
        return 0;
    }
    if (message != WM_COMMAND) return 0;
    switch (LOWORD(wParam)) {
        case IDOK:
            // The fields are read before the name is checked, so after a refusal the shared texts
            // already hold what was typed, while `remembered_source` is still unchanged.
            for (const Read& r : d.reads) GetDlgItemText(dialog, r.id, r.text, r.limit);
            // The name field is recognised by its target array, not by its id, so a table that
            // reads into `save_name` gets the check without a flag. Returning before EndDialog
            // keeps the dialog open for another try.
            for (const Read& r : d.reads)
                if (r.text == save_name && !file_name_acceptable(dialog, save_name)) return 1;
            if (d.remember != nullptr && d.when == RememberWhen::Before) remember(d.remember);
            EndDialog(dialog, 1);
            if (d.remember != nullptr && d.when == RememberWhen::AfterEnding) remember(d.remember);
            return 1;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return 0;
        default:
            return 0;
    }
}

// Reads used by several tables. The target belongs to the entry, not to the id: other tables send
// 705, 806 or 807 to different texts with entries of their own.
const Read r701{701, first_text, kNumberLimit};
const Read r703{703, second_text, kNumberLimit};
const Read r705{705, third_text, kNumberLimit};
const Read r806{806, x_text, kNumberLimit};
const Read r807{807, y_text, kNumberLimit};

// Names no text to remember, so OK leaves `remembered_source` as it was and the same proposal
// appears next time.
const ParamDialog kChoice1{{from(701, remembered_source)}, {r701}};
const ParamDialog kChoice2{{from(701, remembered_source), from(703, second_text)}, {r701, r703}, second_text};
// Field 701 opens from `first_text` here, so this dialog repeats its own last numbers instead of
// chaining on the remembered one.
const ParamDialog kChoice3{{from(701, first_text), from(703, second_text), from(705, third_text)},
                           {r701, r703, r705},
                           third_text,
                           RememberWhen::AfterEnding};
// There is no field 703 here, so the remembered text is whatever an earlier dialog left in
// `second_text`.
const ParamDialog kChoice1Wd{
    {from(701, remembered_source), fixed(806, ""), fixed(807, "")}, {r701, r806, r807}, second_text};
const ParamDialog kChoice2Wd{
    {from(701, remembered_source), from(703, second_text), fixed(806, "3"), fixed(807, "3")},
    {r701, r703, r806, r807},
    second_text};
const ParamDialog kChoice3Wd{{from(701, remembered_source), from(703, second_text), from(705, third_text),
                              fixed(806, "3"), fixed(807, "3")},
                             {r701, r703, r705, r806, r807},
                             second_text};
const ParamDialog kOrder{
    {from(701, remembered_source), from(703, second_text), fixed(806, "3"), fixed(807, "3"), fixed(705, "1")},
    {r701, r703, r806, r807, r705},
    second_text};
const ParamDialog kChoice3Param{
    {from(701, first_text), from(703, second_text), from(705, third_text), fixed(809, "0")},
    {r701, r703, r705, {809, extra_text3, kNumberLimit}},
    second_text,
    RememberWhen::AfterEnding};
// Fields 806 and 807 go to the impulse texts, which leaves `x_text` and `y_text` untouched. Field
// 808 takes seven characters instead of four, to leave room for a decimal fraction.
const ParamDialog kRotIm{{from(701, remembered_source), from(703, second_text), from(808, real_text),
                          from(806, impulse_min_text), from(807, impulse_max_text)},
                         {r701,
                          r703,
                          {808, real_text, kRealLimit},
                          {806, impulse_min_text, kNumberLimit},
                          {807, impulse_max_text, kNumberLimit}},
                         second_text};
const ParamDialog kRotIm1{{from(701, remembered_source), from(703, second_text), from(808, real_text)},
                          {r701, r703, {808, real_text, kRealLimit}},
                          second_text};
const ParamDialog kAdaptWei{{from(701, remembered_source), from(703, second_text), fixed(705, ""),
                             fixed(711, ""), fixed(806, "3"), fixed(807, "3")},
                            {r701, r703, r806, r807, r705, {711, extra_text1, kNumberLimit}},
                            second_text};
// Fields 705 and 910 to 915 are read but not filled, so they open with whatever the dialog
// template gives them and do not propose earlier values.
const ParamDialog kSam{
    {from(701, remembered_source), from(703, second_text), fixed(806, "3"), fixed(807, "3")},
    {r701,
     r703,
     r705,
     {910, extra_text1, kNumberLimit},
     {911, extra_text2, kNumberLimit},
     {912, extra_text3, kNumberLimit},
     {913, sam_bt_text, kNumberLimit},
     {914, sam_min_text, kNumberLimit},
     {915, sam_max_text, kNumberLimit},
     r806,
     r807},
    second_text};
// The raw-file dialog proposes the buffers' size (a file of that size fills a buffer).
const ParamDialog kFromBin{{from(701, remembered_source)},
                           {r701, {745, bw_cols_text, kSizeLimit}, {747, bw_rows_text, kSizeLimit}},
                           first_text,
                           RememberWhen::Before,
                           false,
                           false,
                           true};
// The size fields propose the texts typed last, unlike kFromBin, which shows the current image
// size but reads into the same two texts.
const ParamDialog kToBin{
    {from(701, remembered_source), from(745, bw_cols_text), from(747, bw_rows_text), from(601, save_name)},
    {r701, {745, bw_cols_text, kSizeLimit}, {747, bw_rows_text, kSizeLimit}, kNameRead},
    nullptr,
    RememberWhen::Before,
    true};
const ParamDialog kToFile{{from(701, remembered_source), from(601, save_name)},
                          {r701, kNameRead},
                          nullptr,
                          RememberWhen::Before,
                          true};
// The constant "300" is read back into `second_text`, so a later dialog that fills 703 from that
// text will propose it.
const ParamDialog kPrintHp{{from(701, remembered_source), fixed(703, "300"), from(601, save_name)},
                           {r701, r703, kNameRead},
                           nullptr,
                           RememberWhen::Before,
                           true};
const ParamDialog kToDiskDump{{from(701, remembered_source), from(601, save_name)},
                              {r701, kNameRead},
                              nullptr,
                              RememberWhen::Before,
                              true};
// Field 812 has a read but no Fill entry, because the last flag makes `run` fill it from
// `image_rows`.
const ParamDialog kSaveTiff{
    {from(701, remembered_source), fixed(810, "1"), fixed(811, "8"), from(601, save_name)},
    {r701,
     {810, tiff_order_text, kNumberLimit},
     {811, tiff_bits_text, kNumberLimit},
     {812, tiff_rows_text, kNumberLimit},
     kNameRead},
    nullptr,
    RememberWhen::Before,
    true,
    true};

// The image save dialog proposes the JPEG quality typed last.
const ParamDialog kSaveImage{
    {from(701, remembered_source), from(705, jpeg_quality_text), from(601, save_name)},
    {r701, {705, jpeg_quality_text, kNumberLimit}, kNameRead},
    nullptr,
    RememberWhen::Before,
    true};

}  // namespace

// A dialog procedure is a plain function pointer without room for a table argument, so each table
// needs a function of its own. The macro is used outside the unnamed namespace because the header
// declares these functions for other files.
#define VELTRA_PARAM_DIALOG(NAME, DESCRIPTION)                               \
    BOOL NAME(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) { \
        return run(DESCRIPTION, dialog, message, wParam);                    \
    }

VELTRA_PARAM_DIALOG(CHOICE1IMAGE, kChoice1)
VELTRA_PARAM_DIALOG(CHOICE2IMAGE, kChoice2)
VELTRA_PARAM_DIALOG(CHOICE3IMAGE, kChoice3)
VELTRA_PARAM_DIALOG(CHOICE1IMWD, kChoice1Wd)
VELTRA_PARAM_DIALOG(CHOICE2IMWD, kChoice2Wd)
VELTRA_PARAM_DIALOG(CHOICE3IMWD, kChoice3Wd)
VELTRA_PARAM_DIALOG(ORDERDLG, kOrder)
VELTRA_PARAM_DIALOG(CHOICE3PARAM, kChoice3Param)
VELTRA_PARAM_DIALOG(CHOICEROTIM, kRotIm)
VELTRA_PARAM_DIALOG(CHOICEROTIM1, kRotIm1)
VELTRA_PARAM_DIALOG(ADAPTWEI, kAdaptWei)
VELTRA_PARAM_DIALOG(SAMDLG, kSam)
VELTRA_PARAM_DIALOG(FROMDISKBIN, kFromBin)
VELTRA_PARAM_DIALOG(TODISKBIN, kToBin)
VELTRA_PARAM_DIALOG(TOFILE, kToFile)
VELTRA_PARAM_DIALOG(PRINTHP, kPrintHp)
VELTRA_PARAM_DIALOG(TODISKDUMP, kToDiskDump)
VELTRA_PARAM_DIALOG(SAVETIFFDLG, kSaveTiff)
VELTRA_PARAM_DIALOG(SAVEIMAGEDLG, kSaveImage)

#undef VELTRA_PARAM_DIALOG

BOOL MESSAGE(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    if (message != WM_COMMAND) return 0;
    switch (LOWORD(wParam)) {
        case IDOK:
            EndDialog(dialog, 1);
            return 1;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return 0;
        default:
            return 0;
    }
}

// Unlike in `run` and MESSAGE, OK and Cancel both end with 0, so the caller cannot tell them
// apart.
BOOL ABOUT(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    if (message == WM_INITDIALOG) return 1;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, 0);
        return 1;
    }
    return 0;
}
