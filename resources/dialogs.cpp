// Every dialog template of the program: name, caption and controls in tab
// order.
//
// Field numbers follow the shared argument texts the dialog procedures read:
// 701, 703, 705 buffer numbers or a third parameter, 806 and 807 window sizes
// or two parameters, 808 a real, 809 and 711 extra parameters, 910-915 the
// S.A.M parameters, 810-812 the TIFF settings, 745 and 747 raw-file sizes,
// 601 a file name, 101-109 the buffer counts and sizes. Labels are static
// texts nobody addresses (0xFFFF) placed before their field.
//
// Every template carries its size and the place of each control in dialog
// units (a quarter of the average character width across, an eighth of the
// character height down), laid out here once from the control order: a
// label and its field (or a result dialog's label and its value) share a
// row, the label on the left; notes, lists and check boxes take a row of
// their own; the buttons sit in a row at the bottom, on the right.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>

#include "resources/resources.h"

namespace {

// Shared by the labels and the icon, so it identifies no single control. labels_next also reads it
// to tell a label or note from a static with a number of its own, which is a value the dialog
// procedure prints.
constexpr uint16_t kUnaddressed = 0xFFFF;

// Builds one control with a kind, a number and a text. Its position and size keep their initial
// values until lay_out fills them in, or until the template does so by hand as signal_display
// does. The text is taken by value and moved, so a temporary string is not copied a second time.
ControlResource control(ControlKind kind, uint16_t id, std::string text) {
    ControlResource c{};
    c.kind = kind;
    c.id = id;
    c.text = std::move(text);
    return c;
}

// Captions and notes both come from here, and nothing in the control says which one it is. lay_out
// decides that from the control that follows, so the place of a label in the list carries meaning.
ControlResource label(const char* text) {
    return control(ControlKind::Static, kUnaddressed, text);
}
// Number 1 is the standard Windows IDOK. The DefButton kind marks it as the default button, the
// one the Enter key presses in a standard dialog.
ControlResource ok_button() {
    return control(ControlKind::DefButton, 1, "OK");
}
// Number 2 is the standard Windows IDCANCEL, which the Escape key also sends in a standard dialog.
ControlResource cancel_button() {
    return control(ControlKind::Button, 2, "Cancel");
}

// A labelled edit field: its label, the field number and the template text
// the field shows when no procedure fills it.
struct Field {
    const char* label;
    uint16_t id;
    // The default lets the tables below leave out the third entry; a field such as {"DPI:", 703,
    // "300"} opens with that text already in it.
    const char* text = "";
};

// The common parameter dialog: labelled edit fields, then OK and Cancel.
DialogResource input_dialog(const char* name, const char* caption, std::initializer_list<Field> fields) {
    DialogResource d;
    d.name = name;
    d.caption = caption;
    // Each field becomes two controls in a fixed order, the label and then its edit. Field n,
    // counted from 0, therefore has its label at index 2n and its edit at 2n + 1. labels_next
    // depends on the two being neighbours, and hls_fill and save_tiff count on these indexes.
    for (const Field& f : fields) {
        d.controls.push_back(label(f.label));
        d.controls.push_back(control(ControlKind::Edit, f.id, f.text));
    }
    // The buttons are placed from left to right in list order, so OK stands to the left of Cancel.
    d.controls.push_back(ok_button());
    d.controls.push_back(cancel_button());
    return d;
}

// The same with static notes shown above the fields.
DialogResource noted_input_dialog(const char* name, const char* caption,
                                  std::initializer_list<const char*> notes,
                                  std::initializer_list<Field> fields) {
    // The notes are put in front of a finished input dialog, which moves the index of each field
    // by the number of notes.
    DialogResource d = input_dialog(name, caption, fields);
    std::vector<ControlResource> head;
    for (const char* n : notes) head.push_back(label(n));
    // The last note must be followed by a label, not by an edit field. labels_next sees two
    // unaddressed statics in a row and gives the note a row of its own; directly before an edit,
    // the note would be taken for that field's label.
    d.controls.insert(d.controls.begin(), head.begin(), head.end());
    return d;
}

// A message that stays open while the user clicks in a buffer window.
DialogResource click_dialog(const char* name, const char* caption, const char* first_line) {
    DialogResource d;
    d.name = name;
    d.caption = caption;
    // Neither text stands before a field, so lay_out gives each a full row: 7 + 12 + 12 + 4 puts
    // the buttons at y = 35, and the dialog is 35 + 14 + 7 = 56 units high.
    d.controls = {label(first_line), label("Click OK when you are done."), ok_button(), cancel_button()};
    return d;
}

// A result dialog: optional heading lines, then for each row its label and
// the static field the procedure prints the value into; OK only.
struct ResultRow {
    const char* label;
    uint16_t id;
};

DialogResource result_dialog(const char* name, const char* caption,
                             std::initializer_list<const char*> heading,
                             std::initializer_list<ResultRow> rows) {
    DialogResource d;
    d.name = name;
    d.caption = caption;
    // The headings come before the rows, and the first row starts with an unaddressed label, so
    // the last heading is not paired with a value.
    for (const char* h : heading) d.controls.push_back(label(h));
    for (const ResultRow& r : rows) {
        // The value control has a number of its own, unlike the label before it. That difference
        // is how labels_next recognises the pair when both are statics.
        d.controls.push_back(label(r.label));
        // Created empty, so its width cannot come from its text; field_width gives it the fixed
        // width of a printed value.
        d.controls.push_back(control(ControlKind::Static, r.id, ""));
    }
    d.controls.push_back(ok_button());
    return d;
}

// The two file-name dialogs with a directory list: name field 601, current
// directory 603, list of files, directories and drives 604.
DialogResource file_list_dialog(const char* name, const char* caption, bool with_buffer) {
    DialogResource d;
    d.name = name;
    d.caption = caption;
    d.controls.push_back(label("File &Name:"));
    d.controls.push_back(control(ControlKind::Edit, 601, ""));
    // Stands alone between the name field and the list, so it takes a full row. Its text is empty
    // in the template, and lay_out therefore reserves kPathWidth for it by its number.
    d.controls.push_back(control(ControlKind::Static, 603, ""));
    d.controls.push_back(control(ControlKind::ListBox, 604, ""));
    // The buffer row makes the dialog wider as well as taller. Without it, the 200 units of the
    // directory line decide the inner width. With it, the label of 15 characters takes 64 units,
    // and 64 + 6 + 136 = 206 is larger.
    if (with_buffer) {
        // This label has a number of its own, so a procedure can address it. It is still laid out
        // as a label, because labels_next accepts any static that stands before an edit field.
        d.controls.push_back(control(ControlKind::Static, 110, "Buffer Number :"));
        d.controls.push_back(control(ControlKind::Edit, 701, ""));
    }
    d.controls.push_back(ok_button());
    d.controls.push_back(cancel_button());
    return d;
}

// The icon and the two texts take a row each. The second text has 28 characters, which gives 28 *
// 4 + 4 + 12 = 128 units of inner width and a dialog 142 units wide.
DialogResource about_box() {
    DialogResource d;
    d.name = "AboutBox";
    d.caption = "About";
    d.controls = {
        control(ControlKind::Icon, kUnaddressed, "Veltra"),
        label("VELTRA for Windows"),
        label("Version 1.0 for Linux and Qt"),
        ok_button(),
    };
    return d;
}

// The plot draws its axes from (10, 0) to (300, 205) pixels of the client
// area; the OK button sits below them. Sized by hand: the layout below
// knows nothing of the plot.
DialogResource signal_display() {
    DialogResource d;
    d.name = "SignDlg";
    d.caption = "Signal Display";
    d.controls = {ok_button()};
    // A width other than 0 is also the sign that this template is already placed: veltra_dialogs
    // then leaves it alone. Going back to 0 would let lay_out shrink the dialog to fit its single
    // button.
    d.w = 162;
    d.h = 132;
    // The reference points into the controls vector, so it must be taken after the vector is
    // filled and used before anything is added to it.
    ControlResource& ok = d.controls[0];
    ok.w = 44;
    ok.h = 14;
    // The 7, 44 and 14 repeat the margin and button size of the general layout, whose constants
    // are declared further down. The button lands at x = 162 - 7 - 44 = 111 and y = 132 - 7 - 14 =
    // 111. With a character cell of 8 by 16 pixels, that y is pixel 222, below the plot's last row
    // at 205.
    ok.x = static_cast<int16_t>(d.w - 7 - ok.w);
    ok.y = static_cast<int16_t>(d.h - 7 - ok.h);
    return d;
}

// Written out by hand because input_dialog can add nothing but labelled edit fields. The longer
// check box text has 28 characters and sets the inner width to 128 units. The height is 7 + 16 +
// 14 + 14 + 4 + 14 + 7 = 76.
DialogResource show_matrix() {
    DialogResource d;
    d.name = "SHOWMATRIX";
    d.caption = "Show Matrix";
    d.controls = {
        label("Float Buffer:"),
        control(ControlKind::Edit, 701, ""),
        control(ControlKind::CheckBox, 720, "Logarithmic scale"),
        control(ControlKind::CheckBox, 721, "Zero frequency in the centre"),
        ok_button(),
        cancel_button(),
    };
    return d;
}

DialogResource hls_fill() {
    DialogResource d = input_dialog("HLSDLG", "Hls Input",
                                    {
                                        {"Source Color Image:", 701},
                                        {"Destination Color Image:", 703},
                                        {"Hue [0,360):", 705},
                                        {"Lightness [0,100]:", 806},
                                        {"Saturation [0,100]:", 807},
                                    });
    // The fill takes only a destination; the source field is kept but unused.
    d.controls[1].disabled = true;
    return d;
}

DialogResource save_tiff() {
    DialogResource d = input_dialog("SAVETIFF", "Save Tiff",
                                    {
                                        {"Buffer Number:", 701},
                                        {"(0: Motorola, 1:Intel) :", 810, "1"},
                                        {"Bits/sample:", 811, "8"},
                                        {"Rows/strip:", 812},
                                        {"Output File &Name:", 601},
                                    });
    // The byte order field has a heading of its own above its hint.
    d.controls.insert(d.controls.begin() + 2, label("Format"));
    return d;
}

// Declared here and defined after veltra_dialogs, which calls it. The unnamed namespace is
// reopened below for the definition; within one source file both blocks are the same namespace, so
// the two refer to one function.
std::vector<DialogResource> unplaced_dialogs();

// ---- Layout, in dialog units ----

constexpr int kMargin = 7;
// Follows from the unit itself: a horizontal dialog unit is a quarter of the average character
// width.
constexpr int kCharWidth = 4;  // an average character
// Used across, between a label and its field and between buttons, and also down, below a list.
constexpr int kGap = 6;
// The step from one field to the next: the 12 units of the field and 4 of space. The heights of
// notes and check boxes likewise include 2 units of space below the control.
constexpr int kRowHeight = 16;  // a labelled field
constexpr int kFieldHeight = 12;
constexpr int kTextHeight = 10;
constexpr int kNoteHeight = 12;
constexpr int kCheckHeight = 14;
constexpr int kListHeight = 92;
constexpr int kIconSize = 20;
constexpr int kButtonWidth = 44;
constexpr int kButtonHeight = 14;
constexpr int kNumberWidth = 40;  // a number field
constexpr int kNameWidth = 136;   // a file name field
constexpr int kValueWidth = 64;   // a printed "%f" value
constexpr int kPathWidth = 200;   // the current directory of the file dialogs

// Estimates the width from the number of characters, since no font is available here. An ampersand
// marks the shortcut letter and is not drawn, so it is not counted. One extra character is added
// as slack: "File &Name:" counts as 10 characters and gives 10 * 4 + 4 = 44 units.
int text_width(const std::string& text) {
    int n = 0;
    for (char c : text)
        if (c != '&') ++n;
    return n * kCharWidth + kCharWidth;
}

// Separates the controls of the bottom row from those that flow downwards; lay_out asks this in
// both of its passes.
bool is_button(const ControlResource& c) {
    return c.kind == ControlKind::Button || c.kind == ControlKind::DefButton;
}

// A label and what it labels: a static before an edit field, or an
// unaddressed static before an addressed one (a result value).
bool labels_next(const std::vector<ControlResource>& cs, size_t i) {
    // The bounds check comes first because the next control is read right after it; the last
    // control of a dialog can label nothing.
    if (i + 1 >= cs.size() || cs[i].kind != ControlKind::Static) return false;
    const ControlResource& next = cs[i + 1];
    // The number of the static does not matter here, which lets the numbered label 110 pair with
    // its edit field.
    if (next.kind == ControlKind::Edit) return true;
    // Two unaddressed statics in a row are a note and whatever follows it, so they do not pair.
    // Number 603 is left out because the current directory needs a full row and must not be
    // squeezed into the value column.
    return cs[i].id == kUnaddressed && next.kind == ControlKind::Static && next.id != kUnaddressed &&
           next.id != 603;
}

// Width of the control in the field column. A static is a result value here, 601 is a file name
// and needs more room, and other edit fields hold short numbers. Callers pass just statics and
// edit fields.
int field_width(const ControlResource& c) {
    if (c.kind == ControlKind::Static) return kValueWidth;
    return c.id == 601 ? kNameWidth : kNumberWidth;
}

// Works in two passes over the controls. The first measures the columns and counts the buttons;
// the second places the rows from the top down, and the button row follows at the end. Both passes
// ask labels_next about the same positions, so a control measured as part of a pair is also placed
// as one. The list order is left unchanged, since it is the tab order.
void lay_out(DialogResource& d) {
    std::vector<ControlResource>& cs = d.controls;
    // The label column is as wide as the widest label, the field column as
    // the widest field; whole-row controls and the buttons may widen the
    // dialog further.
    int label_w = 0, field_w = 0, row_w = 0;
    int buttons = 0;
    for (size_t i = 0; i < cs.size(); ++i) {
        if (is_button(cs[i])) {
            ++buttons;
        } else if (labels_next(cs, i)) {
            label_w = std::max(label_w, text_width(cs[i].text));
            field_w = std::max(field_w, field_width(cs[i + 1]));
            // Steps over the field just measured. Otherwise a result value would be looked at
            // again as a note and would count towards the full-row width.
            ++i;
        } else if (cs[i].kind == ControlKind::Edit) {
            field_w = std::max(field_w, field_width(cs[i]));
        } else if (cs[i].kind == ControlKind::Static || cs[i].kind == ControlKind::CheckBox) {
            // Notes and check boxes get 12 units beyond their text, which for a check box leaves
            // space for the square. Lists and icons are not measured: a list simply takes whatever
            // inner width results.
            row_w = std::max(row_w, cs[i].id == 603 ? kPathWidth : text_width(cs[i].text) + 12);
        }
    }
    const int paired_w = label_w + (label_w > 0 ? kGap : 0) + field_w;
    // One button needs 44 units and two need 44 + 6 + 44 = 94. The inner max keeps a dialog
    // without buttons from getting a negative gap.
    const int buttons_w = buttons * kButtonWidth + std::max(0, buttons - 1) * kGap;
    // The widest part wins, with 100 as the minimum. For "Choice1" the label of 13 characters
    // takes 56 units, so the pair needs 56 + 6 + 40 = 102 against 94 for the buttons, and the
    // inner width is 102.
    const int inner = std::max({paired_w, row_w, buttons_w, 100});

    int y = kMargin;
    // Narrows to the 16-bit fields of the control in one spot. The tables stay far below that
    // limit: the longest note has 65 characters and leads to a dialog 290 units wide.
    auto place = [](ControlResource& c, int x, int top, int w, int h) {
        c.x = static_cast<int16_t>(x);
        c.y = static_cast<int16_t>(top);
        c.w = static_cast<int16_t>(w);
        c.h = static_cast<int16_t>(h);
    };
    for (size_t i = 0; i < cs.size(); ++i) {
        ControlResource& c = cs[i];
        // Buttons wait until the height of everything above them is known, so their position in
        // the list does not affect the rows.
        if (is_button(c)) continue;
        if (labels_next(cs, i)) {
            // The label is 2 units lower than the edit field beside it, so it starts 1 unit
            // further down to sit centred. It gets the full column width, which lines up the
            // fields of successive rows.
            place(c, kMargin, y + (kFieldHeight - kTextHeight) / 2, label_w, kTextHeight);
            ControlResource& field = cs[i + 1];
            // A result value takes the whole field column, while an edit keeps its own width. In a
            // dialog that also asks for a file name, a number field thus stays at 40 units next to
            // one of 136.
            place(field, kMargin + label_w + kGap, y,
                  field.kind == ControlKind::Static ? field_w : field_width(field),
                  field.kind == ControlKind::Static ? kTextHeight : kFieldHeight);
            // A value is text of the same height as its label, so it takes the label's top, 1 unit
            // below the row, and both print on one line.
            if (field.kind == ControlKind::Static) field.y = c.y;
            y += kRowHeight;
            // The field was placed together with its label. Without this step the next turn would
            // place it again on a row of its own.
            ++i;
            continue;
        }
        switch (c.kind) {
            case ControlKind::Edit:
                // An edit without a label before it still goes into the field column, so it lines
                // up with the labelled ones. If the dialog has no labels at all, it starts at the
                // margin.
                place(c, kMargin + label_w + (label_w > 0 ? kGap : 0), y, field_width(c), kFieldHeight);
                y += kRowHeight;
                break;
            case ControlKind::ListBox:
                // The list fills the inner width, so in the file dialogs it is as wide as the
                // directory line or the name row, whichever needs more.
                place(c, kMargin, y, inner, kListHeight);
                y += kListHeight + kGap;
                break;
            case ControlKind::CheckBox:
                // The control is 2 units shorter than its row, which keeps neighbouring check
                // boxes apart.
                place(c, kMargin, y, inner, kCheckHeight - 2);
                y += kCheckHeight;
                break;
            case ControlKind::Icon:
                place(c, kMargin, y, kIconSize, kIconSize);
                y += kIconSize + 4;
                break;
            default:  // a note or heading
                place(c, kMargin, y, inner, kTextHeight);
                y += kNoteHeight;
                break;
        }
    }
    // Extra space that sets the button row apart from the last control.
    y += 4;
    // Aligns the buttons to the right: the row ends where the inner width ends. In "Choice1" the
    // first starts at 7 + 102 - 94 = 15 and the second at 65, ending at 109, the same as 7 + 102.
    int x = kMargin + inner - buttons_w;
    for (ControlResource& c : cs) {
        if (!is_button(c)) continue;
        place(c, x, y, kButtonWidth, kButtonHeight);
        x += kButtonWidth + kGap;
    }
    // Adds the margin on both sides. This also makes the width nonzero, which marks the dialog as
    // placed.
    d.w = static_cast<int16_t>(inner + 2 * kMargin);
    // y is the top of the button row at this point. "Choice1" has one field, so y is 7 + 16 + 4 =
    // 27 and the height 27 + 14 + 7 = 48. Without buttons just the bottom margin is added.
    d.h = static_cast<int16_t>(y + (buttons > 0 ? kButtonHeight : 0) + kMargin);
}

}  // namespace

// The way into this table for the rest of the program. Each call builds the templates afresh and
// returns them by value, so a caller may change its copy without affecting a later call.
std::vector<DialogResource> veltra_dialogs() {
    std::vector<DialogResource> all = unplaced_dialogs();
    // The loop needs a reference, because lay_out writes the positions into the dialog itself. A
    // template with a width of its own, such as the signal display, is skipped.
    for (DialogResource& d : all)
        if (d.w == 0) lay_out(d);
    return all;
}

namespace {

// The table itself, with positions still missing except in the signal display. A control number
// has a meaning only within its template: 701 is a source image in one and a printed result in
// another. Labels are no substitute, since "Choice3" has two fields called "Source Image:",
// numbered 701 and 703. Rows follow the order on screen, not the numbers; "HOUGH" lists 807, its Y
// size, before 806, its X size. When adding a field, keep its number in step with what the dialog
// procedure reads.
std::vector<DialogResource> unplaced_dialogs() {
    // The caption shared by the many plain parameter dialogs. It is copied into each template's
    // caption, so changing it here retitles those dialogs together, while dialogs with a caption
    // of their own are unaffected.
    const char* kInput = "Image Input";
    return {
        // Help and result displays.
        about_box(),
        signal_display(),
        result_dialog("DISPLAYPARAM1", "Histogram Parameters", {"Parameters of the Image Histogram:"},
                      {
                          {"Mean Value.........", 701},
                          {"Variance..............", 703},
                          {"Skewness.............", 705},
                          {"Kurtosis...............", 711},
                          {"Entropy................", 713},
                      }),
        result_dialog("DISPLAYPARAM2", "Gray Level Dif. Histogram Parmeters",
                      {"Parameters of the Image Histogram", "of Gray Level Differences :"},
                      {
                          {"Contrast.........................", 701},
                          {"Ang. Sec. Mom. ....", 703},
                          {"Entropy........................", 705},
                          {"Mean Value...........", 711},
                      }),
        result_dialog("DISPLAYPARAM3", "Run-Length Matrix  Parmeters",
                      {"Parameters of the Run-Length Matrix :"},
                      {
                          {"Double Sum........", 701},
                          {"Short Run Emph.", 703},
                          {"Long Run Emph.", 705},
                          {"Grey Lev. Distr.", 711},
                          {"Run-Length Distr.", 713},
                          {"Run Percentages", 715},
                      }),
        result_dialog("DISPLAYPARAM4", "Co-Occurrence Matrix Parameters",
                      {"Parameters of the Co-Occurrence Matrix :"},
                      {
                          {"Contract....................", 701},
                          {"Ang. Sec. Moment", 703},
                          {"Inv. Dif. Moment...", 705},
                          {"Entropy.................", 711},
                          {"Correlation..............", 713},
                      }),
        result_dialog("DISPLAYPARAM5", "Moment-Related Features", {},
                      {
                          {"Area...........................", 701},
                          {"Center of Grav. X", 703},
                          {"Center of Grav. Y", 705},
                          {"Orientation............", 711},
                          {"Eccentricity 1......", 713},
                          {"Eccentricity 2......", 715},
                          {"Spread....................", 809},
                      }),
        result_dialog("DISPLAYPARAM6", "Boundary-Related Features", {},
                      {
                          {"Perimeter....................", 701},
                          {"Bending Energy.......", 703},
                          {"Norm. B. Energy......", 705},
                          {"Compactness............", 711},
                          {"Norm. Compactness", 713},
                      }),

        // Buffer store.
        input_dialog("BUFFERS", "Buffers",
                     {
                         {"Number of BW Buffers:", 101},
                         {"BW Buffer Size X:", 102},
                         {"BW Buffer Size Y:", 103},
                         {"Number of Float Buffers:", 104},
                         {"Float Buffer Size X:", 105},
                         {"Float Buffer Size Y:", 106},
                         {"Number of Integer Buffers:", 107},
                         {"Integer Buffer Size X:", 108},
                         {"Integer Buffer Size Y:", 109},
                     }),

        // Files, dumps and printing.
        file_list_dialog("Open", "Open", false),
        file_list_dialog("TSAVE", "Save", true),
        input_dialog("FromBin", kInput,
                     {
                         {"Image Number:", 701},
                         {"Image Dimensions (X):", 745},
                         {"Image Dimensions (Y):", 747},
                     }),
        input_dialog("TOBIN", "Save Input",
                     {
                         {"Image Number:", 701},
                         {"Image Dimensions (X):", 745},
                         {"Image Dimensions (Y):", 747},
                         {"Open File &Name:", 601},
                     }),
        input_dialog("Dumpbuff", "Dump", {{"Image Number:", 701}, {"Output File &Name:", 601}}),
        input_dialog("DumpSignal", "Dump Vector", {{"Vector Number:", 701}, {"Output File &Name:", 601}}),
        input_dialog("SAVELIST", "Save List", {{"Image:", 701}, {"Output File &Name:", 601}}),
        input_dialog("TOFILE", "Output File", {{"Buffer Number:", 701}, {"Output File &Name:", 601}}),
        input_dialog("PRINTSTAR", "Print", {{"Buffer Number:", 701}, {"Output File &Name:", 601}}),
        input_dialog("PRINTHP", "Print",
                     {{"Buffer Number:", 701}, {"DPI", 703, "300"}, {"Output File &Name:", 601}}),
        input_dialog("PRINTHP1", "Print", {{"Source Image:", 701}, {"DPI:", 703, "300"}}),
        save_tiff(),
        input_dialog("SAVEIMAGE", "Save Image",
                     {{"Buffer Number:", 701}, {"JPEG quality:", 705, "90"}, {"Output File &Name:", 601}}),

        // Buffer choice, point and logical operations.
        input_dialog("Choice1", kInput, {{"Image Number:", 701}}),
        input_dialog("Choice2", kInput, {{"Source Image:", 701}, {"Destination Image:", 703}}),
        input_dialog("Choice3", kInput,
                     {{"Source Image:", 701}, {"Source Image:", 703}, {"Destination Image:", 705}}),
        input_dialog("Choice4", kInput,
                     {
                         {"Source Image:", 701},
                         {"Source Image:", 703},
                         {"Bin. Mask Image:", 806},
                         {"Destination Image:", 807},
                     }),
        input_dialog("ChoiceImPar", kInput, {{"Source Image:", 701}, {"Value", 703}}),
        input_dialog("AddMult", kInput,
                     {{"Source Image:", 701}, {"Destination Image:", 703}, {"Constant:", 705}}),
        input_dialog("Threshold", kInput,
                     {{"Source Image:", 701}, {"Destination Image:", 703}, {"Threshold:", 705}}),
        input_dialog("Clip", kInput,
                     {
                         {"Source Image:", 701},
                         {"Destination Image:", 703},
                         {"Clip Minimum:", 806},
                         {"Clip Maximum:", 807},
                     }),
        input_dialog("MIX", kInput,
                     {
                         {"Source Image 1:", 701},
                         {"Source Image 2:", 703, "10"},
                         {"Destination Image:", 705},
                         {"Mix parameter 1:", 806},
                         {"Mix parameter 2:", 807},
                     }),
        input_dialog("Rotate", "Rotate Image",
                     {{"Source Image:", 701}, {"Destination Image:", 703}, {"Rotation angle (deg):", 808}}),
        input_dialog("MAT2IM", kInput, {{"Source Matrix:", 701}, {"Destination Image:", 703}}),
        show_matrix(),

        // Noise.
        input_dialog("Gauss", kInput,
                     {{"Source Image:", 701}, {"Destination Image:", 703}, {"Noise Stand. Deviation:", 705}}),
        input_dialog("LAPLACE", kInput,
                     {{"Source Image:", 701}, {"Destination Image:", 703}, {"Laplace Coefficient:", 705}}),
        input_dialog("UNIFORM", kInput,
                     {{"Source Image:", 701}, {"Destination Image:", 703}, {"Noise Range:", 705}}),
        input_dialog("Impulsive", kInput,
                     {
                         {"Source Image:", 701},
                         {"Destination Image:", 703},
                         {"Noise probability:", 808},
                         {"Min. impulse value:", 806},
                         {"Max. impulse value:", 807},
                     }),

        // Decimation, zoom, halftone, dither.
        input_dialog("Decimate", kInput,
                     {{"Source Image:", 701}, {"Destination Image:", 703}, {"Decimation Factor:", 705}}),
        input_dialog("Zoom", kInput,
                     {{"Source Image:", 701}, {"Destination Image:", 703}, {"Zoom factor", 705}}),
        input_dialog("Halftone", kInput,
                     {{"Source Image:", 701}, {"Destination Image:", 703}, {"Nr of Halftones:", 705}}),
        input_dialog("DITHER", kInput,
                     {{"Source Image:", 701}, {"Destination Image:", 703}, {"Matrix Size:", 705}}),

        // Local filters and metrics.
        input_dialog("Choice2WD", kInput,
                     {
                         {"Source Image:", 701},
                         {"Destination Image:", 703},
                         {"Window Size X:", 806},
                         {"Window Size Y:", 807},
                     }),
        input_dialog("CHOICE1WD", kInput,
                     {{"Source Image:", 701}, {"Window Size X:", 806}, {"Window Size Y:", 807}}),
        input_dialog("ORDER", kInput,
                     {
                         {"Source Image:", 701},
                         {"Destination Image:", 703},
                         {"Window Size(X):", 806},
                         {"Window Size(Y):", 807},
                         {"Order:", 705},
                     }),
        input_dialog("Input2Image", kInput, {{"Source Image:", 701}, {"Source Image:", 703}}),
        input_dialog("INPUT4IMAGE", kInput,
                     {
                         {"Source Image (Pair 1):", 701},
                         {"Source Image (Pair 1):", 703},
                         {"Source Image (Pair 2):", 705},
                         {"Source Image (Pair 2):", 809},
                     }),

        // Non-linear filters and morphology.
        input_dialog("ADAPTWEI", kInput,
                     {
                         {"Source Image:", 701},
                         {"Destination Image:", 703},
                         {"Window Size X:", 806},
                         {"Window Size Y:", 807},
                         {"Central Weight:", 705},
                         {"Scaling Constant:", 711},
                     }),
        input_dialog("ATRIMMED", kInput,
                     {
                         {"Source Image:", 701},
                         {"Destination Image:", 703},
                         {"Window Size X:", 806},
                         {"Window Size Y:", 807},
                         {"Trimmed Values:", 705},
                     }),
        input_dialog("ADAPTL", kInput,
                     {
                         {"Source Image:", 701},
                         {"Destination Image:", 703},
                         {"Window Size:", 705},
                         {"Adaptation Parameter:", 809},
                     }),
        input_dialog("BERODEDILATE", kInput,
                     {
                         {"Source Image:", 701},
                         {"Destination Image:", 703},
                         {"Window Size X:", 806},
                         {"Window Size Y:", 807},
                     }),
        input_dialog("OPENCLOSE", kInput,
                     {
                         {"Source Image:", 701},
                         {"Destination Image:", 703},
                         {"Window Size X:", 806},
                         {"Window Size Y:", 807},
                     }),
        input_dialog("IMOPENCLOSE", kInput,
                     {
                         {"Source Image:", 701},
                         {"Destination Image:", 703},
                         {"Temporary Image:", 705},
                         {"Window Size X:", 806},
                         {"Window Size Y:", 807},
                     }),
        input_dialog("LOCALAD", kInput,
                     {
                         {"Source Image:", 701},
                         {"Destination Image:", 703},
                         {"Noise Variance:", 705},
                         {"Window Size X:", 806},
                         {"Window Size Y:", 807},
                     }),
        input_dialog("SAM", "S.A.M Filter",
                     {
                         {"Source Image:", 701},
                         {"Destination Image:", 703},
                         {"Window Size X:", 806},
                         {"Window Size Y:", 807},
                         {"Threshold:", 705},
                         {"ca:", 910},
                         {"cb:", 911},
                         {"cc:", 912},
                         {"bt:", 913},
                         {"Min Signal Value:", 914},
                         {"Max Signal Value:", 915},
                     }),
        input_dialog("OVERDISP", kInput, {{"Source Image:", 701}, {"Overlay Image:", 703}}),
        // Our own: the weighted median's central weight, the optimal
        // L-filter's reference image, the homomorphic filter's gains.
        input_dialog("WMEDIAN", kInput,
                     {
                         {"Source Image:", 701},
                         {"Destination Image:", 703},
                         {"Window Size X:", 806},
                         {"Window Size Y:", 807},
                         {"Central Weight:", 705},
                     }),
        input_dialog("OPTIMALL", kInput,
                     {
                         {"Source Image:", 701},
                         {"Destination Image:", 703},
                         {"Reference Image:", 705},
                         {"Window Size X:", 806},
                         {"Window Size Y:", 807},
                     }),
        input_dialog("HOMOMORPH", "Homomorphic Filter",
                     {
                         {"Source Image:", 701},
                         {"Destination Image:", 703},
                         {"Low Frequency Gain:", 910, "0.5"},
                         {"High Frequency Gain:", 911, "2"},
                         {"Cut-off Frequency D0:", 912, "32"},
                         {"Sharpness c:", 913, "1"},
                     }),

        // Edge detection and following.
        input_dialog("Linedetect", kInput,
                     {{"Source Image:", 701}, {"Destination Image:", 703}, {"Line direction:", 705}}),
        input_dialog("COMPASS", kInput,
                     {{"Source Image:", 701}, {"Destination Image:", 703}, {"Edge Direction:", 705}}),
        input_dialog("HOUGH", kInput,
                     {
                         {"Source Image:", 701},
                         {"Destination Image:", 703},
                         {"Int. Buffer size (Y):", 807},
                         {"Int. Buffer size (X):", 806},
                         {"Threshold:", 705},
                     }),
        input_dialog("EDGEFOL", kInput,
                     {
                         {"Source Image:", 701},
                         {"Destination Image:", 703},
                         {"Threshold:", 705},
                         {"Threshold of Diference:", 806},
                         {"Convergence Factor:", 807},
                     }),
        click_dialog("EDGEFOL2", "Edge Follow", "Use Left Button to Click on the desired point."),

        // Segmentation, texture, shape.
        input_dialog("Segmentation", kInput,
                     {{"Source Image:", 701}, {"Destination Image:", 703}, {"Number of Regions:", 705}}),
        input_dialog("REGIONGROW1", kInput,
                     {{"Source Image:", 701}, {"Destination Image:", 703}, {"Threshold:", 705}}),
        click_dialog("REGIONGROW2", "Pixel Input", "Use Left Button to Click on the desired points."),
        input_dialog("REGIONMERGE", kInput,
                     {
                         {"Source Image:", 701},
                         {"Destination Image:", 703},
                         {"Threshold:", 806},
                         {"Max No regions:", 807},
                     }),
        input_dialog("COUNT", "Count", {{"Source Image:", 701}, {"Label Image:", 703}}),
        input_dialog("GRAYHIST", kInput,
                     {{"Source Image:", 701}, {"Displacement X:", 806}, {"Displacement Y:", 807}}),
        input_dialog("COOCCURR", kInput,
                     {
                         {"Source Image:", 701},
                         {"Destination Matrix:", 703},
                         {"Displacement X:", 806},
                         {"Displacement Y:", 807},
                     }),
        input_dialog("CORRGLCM", kInput, {{"Histogram Mean:", 701}, {"Histogram Standard Deviation:", 703}}),
        input_dialog("RUNLENGTH", kInput,
                     {{"Source Image:", 701}, {"Integer Matrix:", 703}, {"Run Orientation:", 705}}),
        noted_input_dialog("PSRTHETA", "Angular-Radial Distribution",
                           {"For this operation, 2 float buffers are needed for temporare use."},
                           {{"Source Image:", 701}, {"Float Buffer #1:", 703}, {"Float Buffer #2:", 705}}),
        input_dialog("FINDCH", kInput, {{"Source Image:", 701}, {"Threshold:", 806}}),
        input_dialog("MOMENT", kInput, {{"Source Image:", 701}, {"Index p:", 806}, {"Index q:", 807}}),
        input_dialog("Curve", kInput,
                     {{"Source Image:", 701}, {"Max. Num. of Pixels:", 806}, {"Threshold:", 807}}),
        noted_input_dialog("PyrAlloc", "Pyramid", {"Up to three pyramids (0,1,2) can be allocated."},
                           {{"New Pyramid to be Allocated:", 701}}),
        input_dialog("PyrFill", "Pyramid", {{"Source Image:", 701}, {"Destination Pyramid:", 703}}),
        input_dialog("PyrFree", "Pyramid", {{"Pyramid to be Released:", 701}}),

        // Transforms and spectral estimation.
        input_dialog("CONVO", kInput,
                     {{"Source Image:", 701}, {"Source Image:", 703}, {"Destination Matrix:", 705}}),
        input_dialog("FFT2D", "FFT", {{"Source Image:", 701}, {"Real Part:", 703}, {"Imaginary Part:", 705}}),
        input_dialog("IFFT2D", "Inverse FFT",
                     {{"Real Part:", 701}, {"Imaginary Part:", 703}, {"Output Image:", 705}}),
        input_dialog("ARPSD", "AR PSD",
                     {
                         {"Source Image:", 701},
                         {"Destination Matrix:", 703},
                         {"Window Size X (Left):", 705},
                         {"Window Size X (Right):", 806},
                         {"Window Size Y:", 807},
                     }),
        input_dialog("BTPSD", "Blackman Tukey PSD",
                     {
                         {"Source Image:", 701},
                         {"Destination Matrix:", 703},
                         {"Window Size Y:", 807},
                         {"Window Size X:", 806},
                     }),
        input_dialog("DCT", "DCT",
                     {{"Source Image:", 701}, {"Coefficients matrix:", 703}, {"Block Size:", 705}}),
        input_dialog("IDCT", "Inverse DCT",
                     {{"Coefficients matrix:", 701}, {"Destination Image:", 703}, {"Block Size:", 705}}),

        // Colour representations.
        hls_fill(),
        input_dialog("ColorToFloat", kInput, {{"Source Color Image:", 701}, {"First Float Buffer:", 703}}),
        input_dialog("FloatToColor", kInput,
                     {{"First Float Buffer:", 701}, {"Destination Color Image:", 703}}),
    };
}

}  // namespace
