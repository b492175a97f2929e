// Checks of the resource data: the menu against the command list, the
// templates against the fields their dialog procedures read, and the exact
// texts the program shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "resources/resources.h"

namespace {

// Compares the one shared resource table with ids, paths and texts written out in the tables
// below. Small lookups fold case and find a template, a control or the static text before a field,
// and a recursive walk flattens the menu into full paths. The tests only read the table, so they
// can run in any order. A failed ASSERT leaves its whole test at once, while a failed EXPECT lets
// it go on and report more. A change to a menu command or to a text quoted here needs the same
// change in the matching table.
std::string lower(std::string s) {
    // std::tolower is undefined for negative values other than EOF, and a plain char above 127 may
    // be negative, so each character passes through unsigned char first.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Looks a template up the way the layer does, without regard to case.
const DialogResource* dialog(const std::string& name) {
    // Names are unique once lowered, as the first Dialogs test checks, so the first match is the
    // only one. "CHOICE1" and "Choice1" both lower to "choice1" and give the same template. The
    // pointer leads into the static table and stays valid for the whole run; an unknown name gives
    // null.
    for (const DialogResource& d : veltra_resources().dialogs)
        if (lower(d.name) == lower(name)) return &d;
    return nullptr;
}

// Finds the first control with this id, or gives null. Real ids occur once per template, but
// 0xFFFF may be shared by several controls, so looking that one up would give whichever comes
// first.
const ControlResource* control(const DialogResource& d, uint16_t id) {
    for (const ControlResource& c : d.controls)
        if (c.id == id) return &c;
    return nullptr;
}

// The label of a field: the unaddressed static text right before it.
std::string label_of(const DialogResource& d, uint16_t id) {
    // Order in the template is what ties a label to its field: the control directly before it must
    // be a Static. For a Static "DPI" followed by Edit 703, the id 703 gives "DPI"; with a button
    // between them it gives "<no label>". The loop starts at 1 because the first control has
    // nothing before it.
    for (size_t i = 1; i < d.controls.size(); ++i)
        if (d.controls[i].id == id && d.controls[i - 1].kind == ControlKind::Static)
            return d.controls[i - 1].text;
    return "<no label>";
}

// One command of the menu with the tree flattened away. Only leaves with a command number become
// entries, so the flag is the item's own and a grayed pop-up would not show up here.
struct MenuEntry {
    uint16_t id;
    std::string path;  // pop-up texts and the item text joined by " > "
    bool grayed;
};

// Walks the tree depth first and appends to out in menu order. The path grows by one text per
// level: "&File", then "&File > &Open", then "&File > &Open > &Bin" for command 200. Access marks
// stay in the text, so moving an ampersand changes the path and fails the comparison with the
// tables below.
void collect(const std::vector<MenuNode>& items, const std::string& prefix, std::vector<MenuEntry>& out) {
    for (const MenuNode& n : items) {
        std::string path = prefix.empty() ? n.text : prefix + " > " + n.text;
        // A node with children is followed, whatever its id. A childless node with id 0 is a
        // separator and is dropped, so it never reaches the count of commands.
        if (!n.items.empty())
            collect(n.items, path, out);
        else if (n.id != 0)
            out.push_back({n.id, path, n.grayed});
    }
}

// Flattens the first menu anew on each call. An id that occurs twice gives two entries, which is
// what lets the menu test count duplicates. at(0) throws on a table without menus, so the calling
// test fails instead of reading past the end.
std::vector<MenuEntry> menu_entries() {
    std::vector<MenuEntry> out;
    collect(veltra_resources().menus.at(0).top, "", out);
    return out;
}

// Every command of the command table with its place in the menu.
const std::map<uint16_t, std::string> kCommandTable = {
    {200, "&File > &Open > &Bin"},
    {207, "&File > &Open > &Tiff"},
    {201, "&File > &Open > T&ga > &BW"},
    {202, "&File > &Open > T&ga > &Color"},
    {217, "&File > &Open > &Float matrix"},
    {203, "&File > &Save > &Bin"},
    {224, "&File > &Save > &Tiff"},
    {204, "&File > &Save > T&ga > &BW"},
    {205, "&File > &Save > T&ga > &Color 16"},
    {223, "&File > &Save > T&ga > &Color 24"},
    {206, "&File > &Save > T&ga > &Color 32"},
    {218, "&File > &Save > &Float matrix"},
    {212, "&File > &Display Coord."},
    {213, "&File > &Write pixel"},
    {219, "&File > &Print > &Star LC-10"},
    {220, "&File > &Print > &HP Laserjet"},
    {221, "&File > Print &to File > &Star LC-10"},
    {222, "&File > Print &to File > &HP Laserjet"},
    {341, "&File > D&ump"},
    {342, "&File > Dump &Vector"},
    {211, "&File > Bu&ffers"},
    {216, "&File > Stat&us"},
    {215, "&File > Dos Pro&mpt"},
    {210, "&File > &Exit"},
    {301, "&Black and White > Basic > &Clear"},
    {302, "&Black and White > Basic > C&opy"},
    {336, "&Black and White > Basic > C&lip"},
    {390, "&Black and White > Basic > Mix"},
    {337, "&Black and White > Basic > OverM&ix"},
    {338, "&Black and White > Basic > &Halftone"},
    {303, "&Black and White > Basic > &Add"},
    {304, "&Black and White > Basic > A&nd"},
    {305, "&Black and White > Basic > &Diff"},
    {306, "&Black and White > Basic > O&r"},
    {307, "&Black and White > Basic > &Xor"},
    {343, "&Black and White > Basic > No&t"},
    {310, "&Black and White > Basic > Addc"},
    {311, "&Black and White > Basic > &Multc"},
    {344, "&Black and White > Basic > Rotate"},
    {839, "&Black and White > Basic > Matrix to Image"},
    {313, "&Black and White > &Processing > &Neg"},
    {314, "&Black and White > &Processing > &Sharp"},
    {308, "&Black and White > &Processing > D&ecim"},
    {309, "&Black and White > &Processing > &Zoom"},
    {321, "&Black and White > &Processing > &Add Gauss"},
    {322, "&Black and White > &Processing > A&dd Laplace"},
    {323, "&Black and White > &Processing > Add &Uni"},
    {324, "&Black and White > &Processing > &Mult Gauss"},
    {325, "&Black and White > &Processing > &M&ult Uni"},
    {391, "&Black and White > &Processing > &Impulsive"},
    {333, "&Black and White > Analysis > &Histogram > &Histogram"},
    {354, "&Black and White > Analysis > &Histogram > C&df Histogram"},
    {814, "&Black and White > Analysis > &Histogram > Hist. &Parameters"},
    {326, "&Black and White > Analysis > &Edge Detection > &Laplace"},
    {327, "&Black and White > Analysis > &Edge Detection > &Prewitt"},
    {328, "&Black and White > Analysis > &Edge Detection > &Roberts"},
    {329, "&Black and White > Analysis > &Edge Detection > &Sobel"},
    {320, "&Black and White > Analysis > &Edge Detection > R&ange"},
    {349, "&Black and White > Analysis > &Edge Detection > C&ompass"},
    {330, "&Black and White > Analysis > &Edge Detection > L&ine detect"},
    {331, "&Black and White > Analysis > &Edge Detection > P&oint detect"},
    {385, "&Black and White > Analysis > &Edge Detection > Hough"},
    {387, "&Black and White > Analysis > &Edge Detection > Edge following"},
    {388, "&Black and White > Analysis > &Edge Detection > Heurist. Edge following"},
    {389, "&Black and White > Analysis > &Edge Detection > Dynamic progr. Edge foll."},
    {334, "&Black and White > Analysis > Region Segmentation > &Threshold"},
    {352, "&Black and White > Analysis > Region Segmentation > &Count items"},
    {351, "&Black and White > Analysis > Region Segmentation > Se&gment"},
    {392, "&Black and White > Analysis > Region Segmentation > Region G&row"},
    {393, "&Black and White > Analysis > Region Segmentation > Region &Merge"},
    {394, "&Black and White > Analysis > Region Segmentation > Region &Split"},
    {395, "&Black and White > Analysis > Region Segmentation > Region S&plit Merge"},
    {815, "&Black and White > Analysis > Texture > &Gray Level Dif. Histogram"},
    {816, "&Black and White > Analysis > Texture > Gray Lev. Dif. Hist. Para&meters"},
    {817, "&Black and White > Analysis > Texture > &Run-Length"},
    {818, "&Black and White > Analysis > Texture > Run-&Length Parameters"},
    {819, "&Black and White > Analysis > Texture > &Co-occurrence"},
    {820, "&Black and White > Analysis > Texture > Co-&occurrence Parameters"},
    {821, "&Black and White > Analysis > Texture > &Angular-Radial"},
    {350, "&Black and White > Analysis > Shape Analysis > &Find char."},
    {831, "&Black and White > Analysis > Shape Analysis > Central Moment"},
    {832, "&Black and White > Analysis > Shape Analysis > Moment Features"},
    {833, "&Black and White > Analysis > Shape Analysis > Boundary Features"},
    {834, "&Black and White > Analysis > Shape Analysis > Turtle Follow"},
    {822, "&Black and White > Analysis > Shape Analysis > Chain Coding"},
    {827, "&Black and White > Analysis > Pyramid"},
    {837, "&Black and White > Analysis > Thinning > One Pass Thinning"},
    {838, "&Black and White > Analysis > Thinning > Two Pass Thinning"},
    {357, "&Black and White > &Transforms > &Convolution"},
    {358, "&Black and White > &Transforms > Co&rrelation"},
    {360, "&Black and White > &Transforms > 2-D &FFT"},
    {362, "&Black and White > &Transforms > &Inverse 2-D FFT"},
    {359, "&Black and White > &Transforms > &Periodogram"},
    {355, "&Black and White > &Transforms > &AR PSD"},
    {356, "&Black and White > &Transforms > &Blackman Tukey PSD"},
    {364, "&Black and White > &Transforms > &DCT"},
    {365, "&Black and White > &Transforms > In&verse DCT"},
    {312, "&Black and White > &Filtering > &Histeq"},
    {348, "&Black and White > &Filtering > &Convolution"},
    {315, "&Black and White > &Filtering > &Maxi"},
    {316, "&Black and White > &Filtering > M&edian"},
    {347, "&Black and White > &Filtering > L &Filter"},
    {317, "&Black and White > &Filtering > M&ini"},
    {318, "&Black and White > &Filtering > M&ovav"},
    {319, "&Black and White > &Filtering > O&rder"},
    {396, "&Black and White > &Filtering > Metrics > L2 Error &Norm"},
    {397, "&Black and White > &Filtering > Metrics > L2 Error &Ratio"},
    {398, "&Black and White > &Filtering > Metrics > SNR"},
    {367, "&Black and White > &Non-linear filtering > &Median Filters > Adapt. Weighted Median"},
    {378, "&Black and White > &Non-linear filtering > &Median Filters > Weighted Median"},
    {379, "&Black and White > &Non-linear filtering > &Median Filters > Max Median"},
    {380, "&Black and White > &Non-linear filtering > &Median Filters > Hybrid Median"},
    {381, "&Black and White > &Non-linear filtering > &Median Filters > Multistage Median"},
    {384, "&Black and White > &Non-linear filtering > &Median Filters > Seperable Median"},
    {368, "&Black and White > &Non-linear filtering > &Order Statistics Filters > a-trimmed filter"},
    {366, "&Black and White > &Non-linear filtering > &Order Statistics Filters > Adapt. L-filter"},
    {382, "&Black and White > &Non-linear filtering > &Order Statistics Filters > Optimal L-filter"},
    {345, "&Black and White > &Non-linear filtering > &Morphology > Grayscale Er&ode"},
    {346, "&Black and White > &Non-linear filtering > &Morphology > Grayscale Di&late"},
    {369, "&Black and White > &Non-linear filtering > &Morphology > Grayscale Open"},
    {370, "&Black and White > &Non-linear filtering > &Morphology > Grayscale Close"},
    {371, "&Black and White > &Non-linear filtering > &Morphology > Binary Er&ode"},
    {372, "&Black and White > &Non-linear filtering > &Morphology > Binary Di&late"},
    {373, "&Black and White > &Non-linear filtering > &Morphology > Binary Open"},
    {374, "&Black and White > &Non-linear filtering > &Morphology > Binary Close"},
    {399, "&Black and White > &Non-linear filtering > &Morphology > Skeleton"},
    {813, "&Black and White > &Non-linear filtering > &Morphology > Top Hat"},
    {375, "&Black and White > &Non-linear filtering > Harmonic filter"},
    {376, "&Black and White > &Non-linear filtering > Homomorphic filter"},
    {377, "&Black and White > &Non-linear filtering > Local Adapt. filter"},
    {383, "&Black and White > &Non-linear filtering > S.A.M filter"},
    {332, "&Black and White > &Display"},
    {353, "&Black and White > &Overlay and display"},
    {401, "&Color > &Basic > &Clear"},
    {402, "&Color > &Basic > C&opy"},
    {403, "&Color > &Basic > &Add"},
    {404, "&Color > &Basic > A&nd"},
    {405, "&Color > &Basic > &Diff"},
    {406, "&Color > &Basic > O&r"},
    {407, "&Color > &Basic > &Xor"},
    {410, "&Color > &Basic > Addc"},
    {411, "&Color > &Basic > &Multc"},
    {408, "&Color > &Basic > D&ecim"},
    {409, "&Color > &Basic > &Zoom"},
    {433, "&Color > &Processing > &Sharp"},
    {431, "&Color > &Processing > &Histeq"},
    {434, "&Color > &Processing > &Maxi"},
    {435, "&Color > &Processing > M&edian"},
    {436, "&Color > &Processing > M&ini"},
    {437, "&Color > &Processing > M&ovav"},
    {438, "&Color > &Processing > O&rder"},
    {439, "&Color > &Processing > &Range"},
    {440, "&Color > &Processing > &Add Gauss"},
    {441, "&Color > &Processing > A&dd Laplace"},
    {442, "&Color > &Processing > Add &Uni"},
    {443, "&Color > &Processing > &Mult Gauss"},
    {444, "&Color > &Processing > &M&ult Uni"},
    {455, "&Color > &Analysis > &Laplace"},
    {456, "&Color > &Analysis > &Prewitt"},
    {457, "&Color > &Analysis > &Roberts"},
    {458, "&Color > &Analysis > &Sobel"},
    {459, "&Color > &Analysis > L&ine detect"},
    {460, "&Color > &Analysis > P&oint detect,"},
    {472, "&Color > &Analysis > Se&gment"},
    {511, "&Color > &Color Repr. > From &XYZ to .. > CIE RGB"},
    {512, "&Color > &Color Repr. > From &XYZ to .. > CIE xyY"},
    {515, "&Color > &Color Repr. > From &XYZ to .. > CIE uvY"},
    {516, "&Color > &Color Repr. > From &XYZ to .. > CIE UVW"},
    {518, "&Color > &Color Repr. > From &XYZ to .. > CIE U* V* W*"},
    {520, "&Color > &Color Repr. > From &XYZ to .. > S theta W*"},
    {522, "&Color > &Color Repr. > From &XYZ to .. > L*a* b*"},
    {524, "&Color > &Color Repr. > From &XYZ to .. > L* u* v*"},
    {527, "&Color > &Color Repr. > From &XYZ to .. > NTSC RGB"},
    {510, "&Color > &Color Repr. > To X&YZ from .. > CIE RGB"},
    {513, "&Color > &Color Repr. > To X&YZ from .. > CIE xyY"},
    {514, "&Color > &Color Repr. > To X&YZ from .. > CIE uvY"},
    {517, "&Color > &Color Repr. > To X&YZ from .. > CIE UVW"},
    {519, "&Color > &Color Repr. > To X&YZ from .. > CIE U* V* W*"},
    {521, "&Color > &Color Repr. > To X&YZ from .. > S theta W*"},
    {523, "&Color > &Color Repr. > To X&YZ from .. > L* a* b*"},
    {525, "&Color > &Color Repr. > To X&YZ from .. > L* u* v*"},
    {526, "&Color > &Color Repr. > To X&YZ from .. > NTSC RGB"},
    {530, "&Color > &Color Repr. > From &RGB to .. > CMY"},
    {534, "&Color > &Color Repr. > From &RGB to .. > HSI"},
    {536, "&Color > &Color Repr. > From &RGB to .. > HSV"},
    {538, "&Color > &Color Repr. > From &RGB to .. > HLS"},
    {531, "&Color > &Color Repr. > To RGB from .. > CMY"},
    {535, "&Color > &Color Repr. > To RGB from .. > HSI"},
    {537, "&Color > &Color Repr. > To RGB from .. > HSV"},
    {539, "&Color > &Color Repr. > To RGB from .. > HLS"},
    {528, "&Color > &Color Repr. > NTSC RGB to YIQ"},
    {529, "&Color > &Color Repr. > YIQ to NTSC RGB"},
    {463, "&Color > Pre&view"},
    {461, "&Color > &Display"},
    {701, "&Help > &About ..."},
};

// Commands of our own that later work relies on.
const std::map<uint16_t, std::string> kOwnCommands = {
    {339, "&Black and White > Basic > Dith&er"},
    {840, "&Black and White > Basic > &Show Matrix"},
    {532, "&Color > &Color Repr. > To RGB from .. > Fill with HLS colour"},
    {940, "&File > &Macro > &Record..."},
    {941, "&File > &Macro > &Stop Recording"},
    {942, "&File > &Macro > &Run..."},
    {227, "&File > &Open > &LZW"},
    {228, "&File > &Open > &Huffman"},
    {229, "&File > &Save > &LZW"},
    {230, "&File > &Save > &Huffman"},
    {225, "&File > &Open > &Image..."},
    {231, "&File > &Open > Image as &Grey..."},
    {226, "&File > &Save > &Image..."},
    {232, "&File > &Save > Color I&mage..."},
    {960, "&Window > &Tile"},
    {961, "&Window > &Cascade"},
    {962, "&Window > Close &All"},
    {950, "&Edit > &Undo"},
    {951, "&Edit > &Redo"},
};

// The templates a command runs, as the command table names them.
const std::map<uint16_t, std::vector<std::string>> kCommandDialogs = {
    {200, {"Open", "FromBin"}},
    {201, {"Open", "Choice1"}},
    {202, {"Open", "Choice1"}},
    {217, {"Open", "FromBin"}},
    {203, {"TOBIN"}},
    {224, {"SAVETIFF"}},
    {218, {"TOBIN"}},
    {227, {"Open", "FromBin"}},
    {228, {"Open", "FromBin"}},
    {229, {"TOBIN"}},
    {230, {"TOBIN"}},
    {225, {"Open", "Choice1"}},
    {231, {"Open", "Choice1"}},
    {226, {"SAVEIMAGE"}},
    {232, {"SAVEIMAGE"}},
    {220, {"PRINTHP1"}},
    {221, {"PRINTSTAR"}},
    {222, {"PRINTHP"}},
    {341, {"Dumpbuff"}},
    {342, {"DumpSignal"}},
    {211, {"BUFFERS"}},
    {301, {"ChoiceImPar"}},
    {302, {"Choice2"}},
    {336, {"Clip"}},
    {390, {"MIX"}},
    {337, {"Choice4"}},
    {338, {"Halftone"}},
    {303, {"Choice3"}},
    {304, {"Choice3"}},
    {305, {"Choice3"}},
    {306, {"Choice3"}},
    {307, {"Choice3"}},
    {343, {"Choice2"}},
    {310, {"AddMult"}},
    {311, {"AddMult"}},
    {344, {"Rotate"}},
    {839, {"MAT2IM"}},
    {313, {"Choice2"}},
    {314, {"Choice2"}},
    {308, {"Decimate"}},
    {309, {"Zoom"}},
    {321, {"Gauss"}},
    {322, {"LAPLACE"}},
    {323, {"UNIFORM"}},
    {324, {"GAUSS"}},
    {325, {"UNIFORM"}},
    {391, {"Impulsive"}},
    {333, {"Choice1", "SignDlg"}},
    {354, {"Choice1", "SignDlg"}},
    {814, {"CHOICE1", "DISPLAYPARAM1"}},
    {326, {"CHOICE2"}},
    {327, {"CHOICE2"}},
    {328, {"CHOICE2"}},
    {329, {"Choice2"}},
    {320, {"CHOICE2WD"}},
    {349, {"COMPASS"}},
    {330, {"Linedetect"}},
    {331, {"Choice2"}},
    {385, {"HOUGH"}},
    {387, {"EDGEFOL", "EDGEFOL2"}},
    {334, {"Threshold"}},
    {352, {"COUNT"}},
    {351, {"Segmentation"}},
    {392, {"REGIONGROW1", "REGIONGROW2"}},
    {393, {"REGIONMERGE"}},
    {395, {"REGIONMERGE"}},
    {815, {"GRAYHIST"}},
    {816, {"DISPLAYPARAM2"}},
    {817, {"RUNLENGTH"}},
    {818, {"DISPLAYPARAM3"}},
    {819, {"COOCCURR"}},
    {820, {"CORRGLCM", "DISPLAYPARAM4"}},
    {821, {"PSRTHETA"}},
    {350, {"FINDCH"}},
    {831, {"MOMENT"}},
    {832, {"DISPLAYPARAM5"}},
    {833, {"DISPLAYPARAM6"}},
    {834, {"SAVELIST"}},
    {827, {"CHOICE2"}},
    {837, {"CHOICE1"}},
    {838, {"CHOICE1"}},
    {357, {"CONVO"}},
    {358, {"CONVO"}},
    {360, {"FFT2D"}},
    {362, {"IFFT2D"}},
    {359, {"Choice2"}},
    {355, {"ARPSD"}},
    {364, {"DCT"}},
    {365, {"IDCT"}},
    {312, {"Choice2"}},
    {315, {"CHOICE2WD"}},
    {316, {"Choice2WD"}},
    {317, {"CHOICE2WD"}},
    {318, {"Choice2WD"}},
    {319, {"ORDER"}},
    {397, {"INPUT4IMAGE"}},
    {367, {"ADAPTWEI"}},
    {368, {"ATRIMMED"}},
    {366, {"ADAPTL"}},
    {345, {"Choice2WD", "BERODEDILATE"}},
    {346, {"Choice2WD", "BERODEDILATE"}},
    {369, {"OPENCLOSE", "IMOPENCLOSE"}},
    {370, {"OPENCLOSE", "IMOPENCLOSE"}},
    {371, {"BERODEDILATE"}},
    {372, {"BERODEDILATE"}},
    {373, {"IMOPENCLOSE"}},
    {374, {"IMOPENCLOSE"}},
    {377, {"LOCALAD"}},
    {383, {"SAM"}},
    {378, {"WMEDIAN"}},
    {379, {"Choice2WD"}},
    {380, {"Choice2WD"}},
    {381, {"Choice2WD"}},
    {384, {"Choice2WD"}},
    {382, {"OPTIMALL"}},
    {399, {"Choice2"}},
    {813, {"Choice2WD"}},
    {375, {"Choice2WD"}},
    {376, {"HOMOMORPH"}},
    {332, {"Choice1"}},
    {353, {"OVERDISP"}},
    {401, {"Choice1"}},
    {402, {"Choice2"}},
    {403, {"Choice3"}},
    {404, {"Choice3"}},
    {405, {"Choice3"}},
    {406, {"Choice3"}},
    {407, {"Choice3"}},
    {410, {"AddMult"}},
    {411, {"AddMult"}},
    {408, {"Decimate"}},
    {409, {"Zoom"}},
    {433, {"Choice2"}},
    {431, {"Choice2"}},
    {435, {"Choice2WD"}},
    {437, {"Choice2WD"}},
    {440, {"Gauss"}},
    {458, {"Choice2"}},
    {472, {"Segmentation"}},
    {530, {"Choice2"}},
    {531, {"Choice2"}},
    {463, {"Choice1"}},
    {461, {"Choice1"}},
    {701, {"AboutBox"}},
    // Dialogs the command table describes only in words, and our own.
    {204, {"TSAVE"}},
    {396, {"Input2Image"}},
    {398, {"Input2Image"}},
    {839, {"MAT2IM"}},
    {339, {"DITHER"}},
    {840, {"SHOWMATRIX"}},
    {532, {"HLSDLG"}},
    {356, {"BTPSD"}},
    {940, {"TSAVE"}},
    {942, {"Open"}},
    {510, {"FloatToColor"}},
    {511, {"ColorToFloat"}},
};

// What each dialog procedure reads on OK, and the templates it serves.
struct ProcedureFields {
    // Shown only in the failure trace, so two rows may carry the same procedure name with a remark
    // in brackets to tell them apart, as for SAMDLG and PRINTHP.
    const char* procedure;
    std::vector<uint16_t> edits;
    std::vector<std::string> templates;
};

// Each row is a minimum: a template may hold more fields than its row lists, and those go
// unchecked here. Removing or renumbering a listed field fails the test that reads this table.
// PRINTHP, for example, needs 601 beside 701 and 703, while PRINTHP1 needs just the last two. A
// new template for a listed procedure belongs in that procedure's row, or its fields are not
// compared with what the procedure reads.
const std::vector<ProcedureFields> kProcedures = {
    {"CHOICE1IMAGE", {701}, {"Choice1", "CHOICE1"}},
    {"CHOICE2IMAGE", {701, 703}, {"Choice2", "CHOICE2", "ChoiceImPar", "MAT2IM"}},
    {"CHOICE3IMAGE",
     {701, 703, 705},
     {"Choice3", "Decimate", "Zoom", "AddMult", "Gauss", "Threshold", "Linedetect", "Halftone",
      "Segmentation", "CONVO", "FFT2D", "REGIONGROW1"}},
    {"CHOICE1IMWD", {701, 806, 807}, {"CHOICE1WD", "MOMENT", "GRAYHIST"}},
    {"CHOICE2IMWD", {701, 703, 806, 807}, {"Choice2WD", "Clip", "Choice4"}},
    {"CHOICE3IMWD", {701, 703, 705, 806, 807}, {"MIX", "IMOPENCLOSE", "LOCALAD", "OPTIMALL"}},
    {"ORDERDLG", {701, 703, 806, 807, 705}, {"ORDER", "ATRIMMED", "HOUGH", "WMEDIAN"}},
    {"CHOICE3PARAM", {701, 703, 705, 809}, {"ADAPTL", "INPUT4IMAGE"}},
    {"CHOICEROTIM", {701, 703, 808, 806, 807}, {"Impulsive"}},
    {"CHOICEROTIM1", {701, 703, 808}, {"Rotate"}},
    {"ADAPTWEI", {701, 703, 806, 807, 705, 711}, {"ADAPTWEI"}},
    {"SAMDLG", {701, 703, 705, 910, 911, 912, 913, 914, 915, 806, 807}, {"SAM"}},
    {"SAMDLG (homomorphic filter)", {701, 703, 910, 911, 912, 913}, {"HOMOMORPH"}},
    {"BUFFERDIALOG", {101, 102, 103, 104, 105, 106, 107, 108, 109}, {"BUFFERS"}},
    {"FROMDISKBIN", {701, 745, 747}, {"FromBin"}},
    {"TODISKBIN", {701, 745, 747, 601}, {"TOBIN"}},
    {"TOFILE", {701, 601}, {"TOFILE", "PRINTSTAR"}},
    {"PRINTHP", {701, 703, 601}, {"PRINTHP"}},
    {"PRINTHP (to the printer)", {701, 703}, {"PRINTHP1"}},
    {"TODISKDUMP", {701, 601}, {"Dumpbuff", "DumpSignal", "SAVELIST"}},
    {"SAVETIFFDLG", {701, 810, 811, 812, 601}, {"SAVETIFF"}},
    {"SAVEIMAGEDLG", {701, 705, 601}, {"SAVEIMAGE"}},
    {"OPENDLG", {601}, {"Open"}},
    {"NEWTOFILE", {601, 701}, {"TSAVE"}},
};

// Lookups ignore case and dialog() stops at the first match, so a second template whose name
// differs only in case could never be reached through it. insert() gives false in second when the
// lowered name is already in the set.
TEST(Dialogs, NamesAreUniqueWithoutRegardToCase) {
    std::set<std::string> seen;
    for (const DialogResource& d : veltra_resources().dialogs) {
        EXPECT_FALSE(d.name.empty());
        EXPECT_TRUE(seen.insert(lower(d.name)).second) << "two templates named " << d.name;
    }
}

TEST(Dialogs, EveryTemplateIsWellFormed) {
    for (const DialogResource& d : veltra_resources().dialogs) {
        SCOPED_TRACE(d.name);
        EXPECT_FALSE(d.caption.empty());
        std::set<uint16_t> ids;
        for (const ControlResource& c : d.controls) {
            // 0xFFFF marks controls that are not addressed by number and may occur many times.
            // Without the skip the second one would count as a duplicate.
            if (c.id == 0xFFFF) continue;
            EXPECT_TRUE(ids.insert(c.id).second) << "control " << c.id << " twice";
        }
        // Id 1 is OK and id 2 is Cancel, the numbers Windows gives IDOK and IDCANCEL. OK is
        // required, Cancel may be absent. The ASSERT must come before the lines that read through
        // the pointer, and when it fails the remaining templates are not looked at.
        const ControlResource* ok = control(d, 1);
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->kind, ControlKind::DefButton);
        EXPECT_EQ(ok->text, "OK");
        if (const ControlResource* cancel = control(d, 2)) {
            EXPECT_EQ(cancel->kind, ControlKind::Button);
        }
        // Edit fields are what the procedures read; each has a label the user can see.
        for (const ControlResource& c : d.controls)
            if (c.kind == ControlKind::Edit) {
                // label_of looks only at the control just before the field, so this also fails
                // when a label exists but another control was put between the two.
                EXPECT_NE(label_of(d, c.id), "<no label>") << "field " << c.id;
            }
        // Icons are drawn from the icon table.
        for (const ControlResource& c : d.controls) {
            if (c.kind != ControlKind::Icon) continue;
            bool found = false;
            for (const ResourceTable::Icon& icon : veltra_resources().icons)
                found |= lower(icon.name) == lower(c.text);
            EXPECT_TRUE(found) << "icon " << c.text;
        }
    }
}

// Guards against a command naming a template that is not in the table. EXPECT rather than ASSERT
// lets one run list every missing name. "GAUSS" for 324 and "Gauss" for 321 lead to one template,
// because dialog() ignores case.
TEST(Dialogs, EveryCommandFindsItsTemplates) {
    for (const auto& [id, names] : kCommandDialogs)
        for (const std::string& name : names)
            EXPECT_NE(dialog(name), nullptr) << "command " << id << ": " << name;
}

// Checks each template against each id its procedure reads. MIX, for example, sits in the row with
// 701, 703, 705, 806 and 807, so five lookups must succeed and all five controls must be edit
// fields.
TEST(Dialogs, TemplatesHoldTheFieldsTheirProcedureReads) {
    for (const ProcedureFields& p : kProcedures) {
        for (const std::string& name : p.templates) {
            SCOPED_TRACE(std::string(p.procedure) + " / " + name);
            const DialogResource* d = dialog(name);
            ASSERT_NE(d, nullptr);
            for (uint16_t id : p.edits) {
                const ControlResource* c = control(*d, id);
                ASSERT_NE(c, nullptr) << "no field " << id;
                EXPECT_EQ(c->kind, ControlKind::Edit) << "field " << id;
            }
        }
    }
}

// Both dialogs let the user pick from a list and share its ids: 603 is the static text for the
// directory and 604 the list box. Control 2 is required here, although the general template check
// lets it be absent.
TEST(Dialogs, FileListDialogsHaveDirectoryAndList) {
    for (const char* name : {"Open", "TSAVE"}) {
        SCOPED_TRACE(name);
        const DialogResource* d = dialog(name);
        ASSERT_NE(d, nullptr);
        ASSERT_NE(control(*d, 603), nullptr);
        EXPECT_EQ(control(*d, 603)->kind, ControlKind::Static);
        ASSERT_NE(control(*d, 604), nullptr);
        EXPECT_EQ(control(*d, 604)->kind, ControlKind::ListBox);
        EXPECT_NE(control(*d, 2), nullptr);
    }
    // Reached only when both lookups in the loop succeeded, so TSAVE is known to exist. The label
    // has an id of its own, 110, and is read directly instead of through label_of.
    EXPECT_EQ(control(*dialog("TSAVE"), 110)->text, "Buffer Number :");
}

// Result dialogs: the procedure prints each value into a static field beside its label.
TEST(Dialogs, ResultDialogsShowTheirLabels) {
    struct Row {
        const char* name;
        const char* caption;
        std::vector<std::pair<uint16_t, const char*>> fields;
    };
    // Captions and labels are compared character by character, so the number of dots and the
    // double space in the DISPLAYPARAM3 caption count. A row lists just the fields to be checked;
    // other controls of the template are not compared.
    const std::vector<Row> rows = {
        {"DISPLAYPARAM1",
         "Histogram Parameters",
         {{701, "Mean Value........."},
          {703, "Variance.............."},
          {705, "Skewness............."},
          {711, "Kurtosis..............."},
          {713, "Entropy................"}}},
        {"DISPLAYPARAM2",
         "Gray Level Dif. Histogram Parmeters",
         {{701, "Contrast........................."}, {711, "Mean Value..........."}}},
        {"DISPLAYPARAM3",
         "Run-Length Matrix  Parmeters",
         {{701, "Double Sum........"}, {715, "Run Percentages"}}},
        {"DISPLAYPARAM4", "Co-Occurrence Matrix Parameters", {{701, "Contract...................."}}},
        {"DISPLAYPARAM5",
         "Moment-Related Features",
         {{701, "Area..........................."}, {809, "Spread...................."}}},
        {"DISPLAYPARAM6", "Boundary-Related Features", {{713, "Norm. Compactness"}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const DialogResource* d = dialog(r.name);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->caption, r.caption);
        for (const auto& [id, text] : r.fields) {
            ASSERT_NE(control(*d, id), nullptr) << id;
            // The value field is itself a Static, unlike the edit fields of the input dialogs.
            // label_of still works, since it finds the field by id and then tests the kind of the
            // control before it, not of the field.
            EXPECT_EQ(control(*d, id)->kind, ControlKind::Static) << id;
            EXPECT_EQ(label_of(*d, id), text);
        }
    }
}

TEST(Dialogs, QuotedCaptionsAndTexts) {
    struct Case {
        const char* name;
        const char* caption;
        uint16_t id;        // a field, 0 for none
        const char* label;  // its label
        const char* text;   // its template text
    };
    // The same id can mean different things from one template to the next: field 806 is "Window
    // Size X:" in Choice2WD, "Clip Minimum:" in Clip and "Bin. Mask Image:" in Choice4, although
    // CHOICE2IMWD reads all three. They share the caption "Image Input", so the label is what
    // tells the user which value is wanted. A template text such as "300" for DPI is the value the
    // field starts with; an empty one means that it starts blank. Rows with id 0 check the caption
    // alone.
    const Case cases[] = {
        {"SignDlg", "Signal Display", 0, "", ""},
        {"AboutBox", "About", 0, "", ""},
        {"Choice2WD", "Image Input", 806, "Window Size X:", ""},
        {"Choice2WD", "Image Input", 807, "Window Size Y:", ""},
        {"MIX", "Image Input", 703, "Source Image 2:", "10"},
        {"Rotate", "Rotate Image", 808, "Rotation angle (deg):", ""},
        {"Clip", "Image Input", 806, "Clip Minimum:", ""},
        {"Choice4", "Image Input", 806, "Bin. Mask Image:", ""},
        {"REGIONMERGE", "Image Input", 807, "Max No regions:", ""},
        {"ARPSD", "AR PSD", 705, "Window Size X (Left):", ""},
        {"BTPSD", "Blackman Tukey PSD", 806, "Window Size X:", ""},
        {"FFT2D", "FFT", 705, "Imaginary Part:", ""},
        {"IFFT2D", "Inverse FFT", 705, "Output Image:", ""},
        {"TOBIN", "Save Input", 601, "Open File &Name:", ""},
        {"PRINTHP", "Print", 703, "DPI", "300"},
        {"SAVETIFF", "Save Tiff", 810, "(0: Motorola, 1:Intel) :", "1"},
        {"SAVETIFF", "Save Tiff", 811, "Bits/sample:", "8"},
        {"SAVEIMAGE", "Save Image", 705, "JPEG quality:", "90"},
        {"HLSDLG", "Hls Input", 705, "Hue [0,360):", ""},
        {"COUNT", "Count", 703, "Label Image:", ""},
        {"PSRTHETA", "Angular-Radial Distribution", 705, "Float Buffer #2:", ""},
        {"ColorToFloat", "Image Input", 703, "First Float Buffer:", ""},
        {"FloatToColor", "Image Input", 703, "Destination Color Image:", ""},
        {"DITHER", "Image Input", 705, "Matrix Size:", ""},
        {"SHOWMATRIX", "Show Matrix", 701, "Float Buffer:", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.id));
        const DialogResource* d = dialog(c.name);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->caption, c.caption);
        if (c.id == 0) continue;
        ASSERT_NE(control(*d, c.id), nullptr);
        EXPECT_EQ(label_of(*d, c.id), c.label);
        EXPECT_EQ(control(*d, c.id)->text, c.text);
    }
}

TEST(Dialogs, BuffersFields) {
    const DialogResource* d = dialog("BUFFERS");
    ASSERT_NE(d, nullptr);
    // The nine fields run without a gap, so the ids can be counted up from 101 to 109 instead of
    // listed. The kProcedures row for BUFFERS names the same ids, so both places change together.
    for (uint16_t id = 101; id <= 109; ++id) {
        ASSERT_NE(control(*d, id), nullptr) << id;
        EXPECT_EQ(control(*d, id)->kind, ControlKind::Edit) << id;
    }
    EXPECT_NE(control(*d, 2), nullptr);
}

TEST(Dialogs, SpecialControls) {
    const DialogResource* about = dialog("AboutBox");
    ASSERT_NE(about, nullptr);
    bool product = false, icon = false;
    for (const ControlResource& c : about->controls) {
        product |= c.kind == ControlKind::Static && c.text == "VELTRA for Windows";
        // Exact match here, case included, while the general icon check ignores case.
        icon |= c.kind == ControlKind::Icon && c.text == "Veltra";
    }
    EXPECT_TRUE(product);
    EXPECT_TRUE(icon);

    // The plot is drawn into the client area, axes from (10, 0) to (300, 205)
    // pixels; the layer gives two pixels per dialog unit, and the OK button
    // lies below the plot.
    const DialogResource* plot = dialog("SignDlg");
    ASSERT_NE(plot, nullptr);
    // The template's width is in dialog units and the plot in pixels. The axis ends at 300, and
    // 310 leaves 10 pixels at the right, as at the left, so the template has to be at least 155
    // units wide.
    EXPECT_GE(plot->w * 2, 310);
    ASSERT_NE(control(*plot, 1), nullptr);
    // A y of 102 gives 204 pixels and fails, 103 gives 206 and passes, so the button starts under
    // the lower end of the plot.
    EXPECT_GT(control(*plot, 1)->y * 2, 205);
    // Both sides are in dialog units, so nothing is doubled. The button's lower edge may touch the
    // template's lower edge but not go beyond it.
    EXPECT_LE(control(*plot, 1)->y + control(*plot, 1)->h, plot->h);

    const DialogResource* show = dialog("SHOWMATRIX");
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(control(*show, 720)->kind, ControlKind::CheckBox);
    EXPECT_EQ(control(*show, 721)->kind, ControlKind::CheckBox);

    // The fill writes only the destination; its source field is shown disabled.
    EXPECT_TRUE(control(*dialog("HLSDLG"), 701)->disabled);
    EXPECT_FALSE(control(*dialog("HLSDLG"), 703)->disabled);
}

// Compares the menu with the tables both ways: the loop over the entries finds commands that no
// table lists or that sit in another place, and the last loop finds listed commands that are
// missing or doubled. A new menu command has to be added to one of the two tables.
TEST(Menu, EveryCommandOnceInItsPlace) {
    const MenuResource& m = veltra_resources().menus.at(0);
    EXPECT_EQ(m.name, "MenuMenu");
    std::map<uint16_t, std::string> expected = kCommandTable;
    // map::insert keeps the existing entry when a key is already present, so an own command that
    // reuses a number of the command table would be dropped silently. With one clash the merged
    // map is one smaller than the sum of the two sizes, and the next check stops the test.
    expected.insert(kOwnCommands.begin(), kOwnCommands.end());
    ASSERT_EQ(expected.size(), kCommandTable.size() + kOwnCommands.size()) << "own command clashes";

    std::map<uint16_t, int> count;
    for (const MenuEntry& e : menu_entries()) {
        ++count[e.id];
        auto it = expected.find(e.id);
        if (it == expected.end()) {
            ADD_FAILURE() << "unexpected command " << e.id << " " << e.path;
            continue;
        }
        EXPECT_EQ(e.path, it->second) << "command " << e.id;
    }
    // operator[] inserts 0 for an id the menu never showed, so a missing command reports 0 against
    // 1 and a doubled one 2.
    for (const auto& [id, path] : expected) EXPECT_EQ(count[id], 1) << id << " " << path;
}

// The order matters beyond looks: the access letter test takes "&Black and White" by its position,
// index 2. A menu inserted before it moves that index.
TEST(Menu, TopMenusInOrder) {
    const MenuResource& m = veltra_resources().menus.at(0);
    std::vector<std::string> tops;
    for (const MenuNode& n : m.top) tops.push_back(n.text);
    EXPECT_EQ(tops,
              (std::vector<std::string>{"&File", "&Edit", "&Black and White", "&Color", "&Window", "&Help"}));
}

TEST(Menu, NodesAreItemsPopupsOrSeparators) {
    // A stack of pointers takes the place of recursion. It hands out the last node pushed first,
    // so nodes do not come in menu order, which does not matter as each is judged alone. The
    // pointers stay valid because the table is static and const.
    std::vector<const MenuNode*> stack;
    for (const MenuNode& n : veltra_resources().menus.at(0).top) stack.push_back(&n);
    while (!stack.empty()) {
        const MenuNode* n = stack.back();
        stack.pop_back();
        bool is_popup = !n->items.empty();
        bool is_separator = n->text.empty();
        // Neither find_item nor collect compares the id of a node with children, so a number put
        // on a pop-up could never be found as a command.
        if (is_popup) {
            EXPECT_EQ(n->id, 0) << n->text;
        }
        if (is_separator) {
            EXPECT_EQ(n->id, 0);
        }
        // collect drops every childless node with id 0, so an item whose number was forgotten
        // would be missing from menu_entries() without notice. This is where it shows up, by its
        // text.
        if (!is_popup && !is_separator) {
            EXPECT_NE(n->id, 0) << n->text;
        }
        for (const MenuNode& c : n->items) stack.push_back(&c);
    }
}

// The sets must be equal, so an item that starts grayed without being listed fails just as a
// listed one that starts enabled. By the tables above, the five are "&Display Coord.", "&Write
// pixel", "&Stop Recording", "&Undo" and "&Redo".
TEST(Menu, OnlyTheWindowRecordingAndHistoryItemsStartGrayed) {
    std::set<uint16_t> grayed;
    for (const MenuEntry& e : menu_entries())
        if (e.grayed) grayed.insert(e.id);
    EXPECT_EQ(grayed, (std::set<uint16_t>{212, 213, 941, 950, 951}));
}

// The items added to menus that already exist must not take a sibling's access letter.
TEST(Menu, AddedItemsHaveTheirOwnAccessLetter) {
    // Gives the lowercase character after the first ampersand: "Dith&er" gives 'e'. A text without
    // an ampersand, or with one at its very end, gives the null character, so nothing is read past
    // the end.
    auto letter = [](const std::string& text) {
        size_t at = text.find('&');
        return at == std::string::npos || at + 1 >= text.size()
                   ? '\0'
                   : static_cast<char>(std::tolower(static_cast<unsigned char>(text[at + 1])));
    };
    const MenuNode& bw = veltra_resources().menus.at(0).top.at(2);
    const MenuNode& basic = bw.items.at(0);
    ASSERT_EQ(basic.text, "Basic");
    // 339 is "Dith&er" and 840 is "&Show Matrix", so 'e' and 's' have to be free in Basic. Another
    // item added to this menu needs its id in this list to be checked; a clash between two other
    // items goes unnoticed here.
    for (uint16_t id : {339, 840}) {
        const MenuNode* added = nullptr;
        for (const MenuNode& n : basic.items)
            if (n.id == id) added = &n;
        ASSERT_NE(added, nullptr) << id;
        char own = letter(added->text);
        // An added item without a letter would also compare equal to siblings without one, such as
        // "Mix", so the lack of a letter is reported here first.
        EXPECT_NE(own, '\0') << id;
        for (const MenuNode& n : basic.items)
            if (&n != added) {
                EXPECT_NE(letter(n.text), own) << added->text << " and " << n.text;
            }
    }
}

TEST(Icon, VeltraIsASquareOfPixels) {
    const auto& icons = veltra_resources().icons;
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].name, "Veltra");
    // A size of zero would make the next comparison pass with no pixels at all, since 0 * 0 equals
    // the count of an empty list.
    ASSERT_GT(icons[0].size, 0);
    EXPECT_EQ(icons[0].pixels.size(), static_cast<size_t>(icons[0].size * icons[0].size));
    // Not a blank square.
    std::set<uint32_t> colours(icons[0].pixels.begin(), icons[0].pixels.end());
    // A set keeps each value once, so this counts distinct colours and asks for at least nine.
    EXPECT_GT(colours.size(), 8u);
    // Colour sits in the low 24 bits and the top byte stays zero. A value such as 0xFF102030
    // fails, while 0x00102030 passes.
    for (uint32_t p : icons[0].pixels) EXPECT_EQ(p & 0xFF000000u, 0u);
}

}  // namespace
