// The menu "MenuMenu": six pop-ups on the menu bar ("&File", "&Edit",
// "&Black and White", "&Color", "&Window", "&Help"), their submenus and every
// command item.
//
// Items keep the order in which the command table lists them within each
// menu. Command numbers are grouped by menu: 200-232 file, 300-399 and
// 813-840 grey-level, 400-539 colour, 701 help, 940-942 macros, 950-951
// undo and redo, 960-962 the display windows.
#include <utility>

#include "resources/resources.h"

namespace {

// Builds a leaf of the menu tree: a node that carries a command number and has no children. The
// rest of the table goes through this helper or through item_keys, which calls it. Since grayed
// defaults to false, a command is enabled at the start unless its line passes true; in this table
// that holds for 212, 213, 941, 950 and 951.
MenuNode item(const char* text, uint16_t id, bool grayed = false) {
    MenuNode n;
    // The ampersand stays in the stored text. By the usual menu convention it stands before the
    // letter that picks the entry from the keyboard, so "T&ga" answers to G, while a text without
    // one, such as "Mix", has no letter of its own.
    n.text = text;
    // The number, not the text, tells commands apart. Texts repeat across menus, for example
    // "&Convolution" is 357 under Transforms and 348 under Filtering, while no number occurs twice
    // in this table. The parameter is 16 bits wide, so a new number must stay at or below 65535;
    // 65536 would wrap to 0.
    n.id = id;
    n.grayed = grayed;
    return n;
}

// Builds an inner node of the tree: a text and a list of children, which may themselves be popups,
// so calls nest to any depth. The children show up in the order of the braced list. Unlike item,
// it takes no command number and no grayed flag.
MenuNode popup(const char* text, std::vector<MenuNode> items) {
    // The command number and the grayed flag are not touched below, so a popup keeps whatever
    // defaults MenuNode gives them.
    MenuNode n;
    n.text = text;
    // The list was passed by value and is not needed afterwards, so its storage is handed to the
    // node instead of copying the whole subtree once more. The nodes were already copied once,
    // when the vector was made from the braced list, because elements of an initializer list are
    // const.
    n.items = std::move(items);
    return n;
}

// A command item chosen also by its key combinations.
MenuNode item_keys(const char* text, uint16_t id, bool grayed, std::vector<std::string> keys) {
    // Text, number and grayed state are set by item, so both kinds of command node are built alike
    // and a change in item reaches this one too. The grayed flag has no default here, because the
    // key list follows it and has to be given.
    MenuNode n = item(text, id, grayed);
    // The keys are kept as a separate list and are not added to the text, so "&Undo" stays free of
    // "Ctrl+Z". One command may have several combinations; Redo has two.
    n.shortcuts = std::move(keys);
    return n;
}

// A separator has no type flag of its own: it is a node in which nothing has been set. What sets
// it apart from the other two kinds is the absence of content, where an item has a text and a
// number and a popup has a text and children. An entry added to this table therefore needs a text
// to avoid looking like a dividing line.
MenuNode separator() {
    return MenuNode{};
}

// Six separators split this menu into seven groups, from the Open and Save popups down to Exit.
// Numbers do not follow the position: the loading and saving commands are spread over 200 to 232,
// so "&Image..." is 225 for opening and 226 for saving, but "&Tiff" is 207 and 224. Dump and Dump
// Vector carry 341 and 342 from the grey-level range although they sit here, so the menu of a
// command cannot be worked out from its number.
MenuNode file_menu() {
    return popup("&File", {
                              popup("&Open",
                                    {
                                        item("&Image...", 225),
                                        item("Image as &Grey...", 231),
                                        item("&Bin", 200),
                                        item("&Tiff", 207),
                                        popup("T&ga", {item("&BW", 201), item("&Color", 202)}),
                                        item("&Float matrix", 217),
                                        item("&LZW", 227),
                                        item("&Huffman", 228),
                                    }),
                              popup("&Save",
                                    {
                                        item("&Image...", 226),
                                        item("Color I&mage...", 232),
                                        item("&Bin", 203),
                                        item("&Tiff", 224),
                                        popup("T&ga",
                                              {
                                                  item("&BW", 204),
                                                  item("&Color 16", 205),
                                                  item("&Color 24", 223),
                                                  item("&Color 32", 206),
                                              }),
                                        item("&Float matrix", 218),
                                        item("&LZW", 229),
                                        item("&Huffman", 230),
                                    }),
                              separator(),
                              // Both act on buffer windows, so they start grayed until one is open.
                              item("&Display Coord.", 212, true),
                              item("&Write pixel", 213, true),
                              separator(),
                              popup("&Print", {item("&Star LC-10", 219), item("&HP Laserjet", 220)}),
                              popup("Print &to File", {item("&Star LC-10", 221), item("&HP Laserjet", 222)}),
                              separator(),
                              item("D&ump", 341),
                              item("Dump &Vector", 342),
                              separator(),
                              item("Bu&ffers", 211),
                              item("Stat&us", 216),
                              item("Dos Pro&mpt", 215),
                              separator(),
                              popup("&Macro",
                                    {
                                        item("&Record...", 940),
                                        item("&Stop Recording", 941, true),  // only while recording
                                        item("&Run...", 942),
                                    }),
                              separator(),
                              item("&Exit", 210),
                          });
}

// Undo and Redo name the command they take back or do again once there is
// one (the shell sets their texts); both start grayed.
MenuNode edit_menu() {
    // Both entries go through item_keys because they have key combinations; the rest of the table
    // uses plain item. Code that changes their texts or enables them has to find them by 950 and
    // 951, since the texts given here are just the starting ones.
    return popup("&Edit", {
                              item_keys("&Undo", 950, true, {"Ctrl+Z"}),
                              item_keys("&Redo", 951, true, {"Ctrl+Y", "Ctrl+Shift+Z"}),
                          });
}

// Basic operations on grey-level images. The list is ordered for the reader and not by number:
// Clip (336) comes between Copy (302) and Mix (390). A new entry can go anywhere in the list, as
// long as its number is still free in the whole table and its marked letter is not taken in this
// popup.
MenuNode bw_basic_menu() {
    return popup("Basic", {
                              item("&Clear", 301),
                              item("C&opy", 302),
                              item("C&lip", 336),
                              item("Mix", 390),
                              item("OverM&ix", 337),
                              item("&Halftone", 338),
                              // Ordered dither, the halftone's sibling; "e" is the one free letter
                              // of "Dither" in this menu.
                              item("Dith&er", 339),
                              item("&Add", 303),
                              item("A&nd", 304),
                              item("&Diff", 305),
                              item("O&r", 306),
                              item("&Xor", 307),
                              item("No&t", 343),
                              item("Addc", 310),
                              item("&Multc", 311),
                              item("Rotate", 344),
                              item("Matrix to Image", 839),
                              item("&Show Matrix", 840),
                          });
}

// Decim (308) and Zoom (309) are placed here for grey-level images, while their colour
// counterparts 408 and 409 are in the Basic popup of the colour menu. The two menus therefore
// cannot be matched by position.
MenuNode bw_processing_menu() {
    return popup("&Processing", {
                                    item("&Neg", 313),
                                    item("&Sharp", 314),
                                    item("D&ecim", 308),
                                    item("&Zoom", 309),
                                    item("&Add Gauss", 321),
                                    item("A&dd Laplace", 322),
                                    item("Add &Uni", 323),
                                    item("&Mult Gauss", 324),
                                    item("&M&ult Uni", 325),
                                    item("&Impulsive", 391),
                                });
}

// The deepest branch of the grey-level menu: a command such as Laplace is reached through Black
// and White, Analysis and Edge Detection. Pyramid (827) is a direct command between two popups, so
// code that walks these children has to expect both kinds at one level. In Texture, the first
// three methods are each followed by their parameter command with the next number, for example
// Run-Length 817 and its parameters 818; Angular-Radial (821) has none.
MenuNode bw_analysis_menu() {
    return popup("Analysis",
                 {
                     popup("&Histogram", {item("&Histogram", 333), item("C&df Histogram", 354),
                                          item("Hist. &Parameters", 814)}),
                     popup("&Edge Detection",
                           {
                               item("&Laplace", 326),
                               item("&Prewitt", 327),
                               item("&Roberts", 328),
                               item("&Sobel", 329),
                               item("R&ange", 320),
                               item("C&ompass", 349),
                               item("L&ine detect", 330),
                               item("P&oint detect", 331),
                               item("Hough", 385),
                               item("Edge following", 387),
                               item("Heurist. Edge following", 388),
                               item("Dynamic progr. Edge foll.", 389),
                           }),
                     popup("Region Segmentation",
                           {
                               item("&Threshold", 334),
                               item("&Count items", 352),
                               item("Se&gment", 351),
                               item("Region G&row", 392),
                               item("Region &Merge", 393),
                               item("Region &Split", 394),
                               item("Region S&plit Merge", 395),
                           }),
                     popup("Texture",
                           {
                               item("&Gray Level Dif. Histogram", 815),
                               item("Gray Lev. Dif. Hist. Para&meters", 816),
                               item("&Run-Length", 817),
                               item("Run-&Length Parameters", 818),
                               item("&Co-occurrence", 819),
                               item("Co-&occurrence Parameters", 820),
                               item("&Angular-Radial", 821),
                           }),
                     popup("Shape Analysis",
                           {
                               item("&Find char.", 350),
                               item("Central Moment", 831),
                               item("Moment Features", 832),
                               item("Boundary Features", 833),
                               item("Turtle Follow", 834),
                               item("Chain Coding", 822),
                           }),
                     item("Pyramid", 827),
                     popup("Thinning", {item("One Pass Thinning", 837), item("Two Pass Thinning", 838)}),
                 });
}

// Forward and inverse transforms are separate commands, not one command with a direction flag: the
// FFT is 360 and its inverse 362, the DCT is 364 and its inverse 365. The step between a pair
// differs, so an inverse cannot be found by adding one to the forward number.
MenuNode bw_transforms_menu() {
    return popup("&Transforms", {
                                    item("&Convolution", 357),
                                    item("Co&rrelation", 358),
                                    item("2-D &FFT", 360),
                                    item("&Inverse 2-D FFT", 362),
                                    item("&Periodogram", 359),
                                    item("&AR PSD", 355),
                                    item("&Blackman Tukey PSD", 356),
                                    item("&DCT", 364),
                                    item("In&verse DCT", 365),
                                });
}

// Convolution here is 348, a different command from the Convolution (357) under Transforms. The
// three entries in the Metrics popup, 396 to 398, follow on from the Region Split Merge number 395
// in the Analysis menu, which shows that neighbouring numbers need not be neighbours in the menu.
MenuNode bw_filtering_menu() {
    return popup("&Filtering", {
                                   item("&Histeq", 312),
                                   item("&Convolution", 348),
                                   item("&Maxi", 315),
                                   item("M&edian", 316),
                                   item("L &Filter", 347),
                                   item("M&ini", 317),
                                   item("M&ovav", 318),
                                   item("O&rder", 319),
                                   popup("Metrics",
                                         {
                                             item("L2 Error &Norm", 396),
                                             item("L2 Error &Ratio", 397),
                                             item("SNR", 398),
                                         }),
                               });
}

// Three popups hold the filter families, and four single filters follow them directly. In
// Morphology the numbering jumps from Skeleton (399) to Top Hat (813), because the grey-level
// numbers resume at 813 once 399 is reached and 400 upwards belongs to colour. Code that tests for
// a grey-level command by range therefore needs both stretches.
MenuNode bw_nonlinear_menu() {
    return popup("&Non-linear filtering", {
                                              popup("&Median Filters",
                                                    {
                                                        item("Adapt. Weighted Median", 367),
                                                        item("Weighted Median", 378),
                                                        item("Max Median", 379),
                                                        item("Hybrid Median", 380),
                                                        item("Multistage Median", 381),
                                                        item("Seperable Median", 384),
                                                    }),
                                              popup("&Order Statistics Filters",
                                                    {
                                                        item("a-trimmed filter", 368),
                                                        item("Adapt. L-filter", 366),
                                                        item("Optimal L-filter", 382),
                                                    }),
                                              popup("&Morphology",
                                                    {
                                                        item("Grayscale Er&ode", 345),
                                                        item("Grayscale Di&late", 346),
                                                        item("Grayscale Open", 369),
                                                        item("Grayscale Close", 370),
                                                        item("Binary Er&ode", 371),
                                                        item("Binary Di&late", 372),
                                                        item("Binary Open", 373),
                                                        item("Binary Close", 374),
                                                        item("Skeleton", 399),
                                                        item("Top Hat", 813),
                                                    }),
                                              item("Harmonic filter", 375),
                                              item("Homomorphic filter", 376),
                                              item("Local Adapt. filter", 377),
                                              item("S.A.M filter", 383),
                                          });
}

// Joins the six grey-level submenus into one popup and adds the two display commands below a
// separator. Each submenu function returns its finished subtree by value, so they share no state;
// they just have to be defined above this one, as there are no forward declarations.
MenuNode bw_menu() {
    return popup("&Black and White", {
                                         bw_basic_menu(),
                                         bw_processing_menu(),
                                         bw_analysis_menu(),
                                         bw_transforms_menu(),
                                         bw_filtering_menu(),
                                         bw_nonlinear_menu(),
                                         separator(),
                                         item("&Display", 332),
                                         item("&Overlay and display", 353),
                                     });
}

// The same text names different commands depending on the popup around it: "CIE xyY" is 512 when
// converting from XYZ and 513 when converting to it. Even and odd do not give the direction
// either, since for CIE RGB the command from XYZ is 511 and the one to XYZ is 510. When adding a
// colour space, enter both directions and check each number against its popup.
MenuNode color_representation_menu() {
    return popup("&Color Repr.", {
                                     popup("From &XYZ to ..",
                                           {
                                               item("CIE RGB", 511),
                                               item("CIE xyY", 512),
                                               item("CIE uvY", 515),
                                               item("CIE UVW", 516),
                                               item("CIE U* V* W*", 518),
                                               item("S theta W*", 520),
                                               item("L*a* b*", 522),
                                               item("L* u* v*", 524),
                                               item("NTSC RGB", 527),
                                           }),
                                     popup("To X&YZ from ..",
                                           {
                                               item("CIE RGB", 510),
                                               item("CIE xyY", 513),
                                               item("CIE uvY", 514),
                                               item("CIE UVW", 517),
                                               item("CIE U* V* W*", 519),
                                               item("S theta W*", 521),
                                               item("L* a* b*", 523),
                                               item("L* u* v*", 525),
                                               item("NTSC RGB", 526),
                                           }),
                                     popup("From &RGB to ..",
                                           {
                                               item("CMY", 530),
                                               item("HSI", 534),
                                               item("HSV", 536),
                                               item("HLS", 538),
                                           }),
                                     popup("To RGB from ..",
                                           {
                                               item("CMY", 531),
                                               item("HSI", 535),
                                               item("HSV", 537),
                                               item("HLS", 539),
                                               // RGB from a single typed hue, lightness and saturation.
                                               item("Fill with HLS colour", 532),
                                           }),
                                     item("NTSC RGB to YIQ", 528),
                                     item("YIQ to NTSC RGB", 529),
                                 });
}

// Many colour commands mirror a grey-level one at a fixed distance, but the distance changes by
// group. In Basic it is 100 (Clear 301 and 401), in Processing 119 (Sharp 314 and 433), and for
// Laplace through Point detect 129 (Laplace 326 and 455). Segment breaks the pattern with 351 and
// 472, a distance of 121, so take a number from the table and do not compute it. The grouping
// differs too: Range is an edge detector in the grey-level menu but belongs to Processing here.
MenuNode color_menu() {
    return popup("&Color", {
                               popup("&Basic",
                                     {
                                         item("&Clear", 401),
                                         item("C&opy", 402),
                                         item("&Add", 403),
                                         item("A&nd", 404),
                                         item("&Diff", 405),
                                         item("O&r", 406),
                                         item("&Xor", 407),
                                         item("Addc", 410),
                                         item("&Multc", 411),
                                         item("D&ecim", 408),
                                         item("&Zoom", 409),
                                     }),
                               popup("&Processing",
                                     {
                                         item("&Sharp", 433),
                                         item("&Histeq", 431),
                                         item("&Maxi", 434),
                                         item("M&edian", 435),
                                         item("M&ini", 436),
                                         item("M&ovav", 437),
                                         item("O&rder", 438),
                                         item("&Range", 439),
                                         item("&Add Gauss", 440),
                                         item("A&dd Laplace", 441),
                                         item("Add &Uni", 442),
                                         item("&Mult Gauss", 443),
                                         item("&M&ult Uni", 444),
                                     }),
                               popup("&Analysis",
                                     {
                                         item("&Laplace", 455),
                                         item("&Prewitt", 456),
                                         item("&Roberts", 457),
                                         item("&Sobel", 458),
                                         item("L&ine detect", 459),
                                         item("P&oint detect,", 460),
                                         item("Se&gment", 472),
                                     }),
                               color_representation_menu(),
                               separator(),
                               item("Pre&view", 463),
                               item("&Display", 461),
                           });
}

// The buffer and float windows: all in the grid, cascaded, or closed.
MenuNode window_menu() {
    // None of the three starts grayed, unlike the two buffer window commands 212 and 213 in the
    // File menu, so they can be chosen before a window is open.
    return popup("&Window", {item("&Tile", 960), item("&Cascade", 961), item("Close &All", 962)});
}

// A popup with a single command still goes through popup, so that the top level of the bar
// consists of popups throughout.
MenuNode help_menu() {
    return popup("&Help", {item("&About ...", 701)});
}

}  // namespace

// Puts the whole menu together and is the one function here that other files can call; the helpers
// above are local to this file. Each call builds a new tree from the literals and returns it by
// value, so a caller may change texts or grayed flags in its copy without affecting the result of
// a later call.
MenuResource veltra_menu() {
    MenuResource m;
    m.name = "MenuMenu";
    // The order of this list is the order of the top-level menus, with File first and Help last. A
    // new top-level menu needs its own function above and an entry here; without the entry its
    // commands would not be part of the resource.
    m.top = {file_menu(), edit_menu(), bw_menu(), color_menu(), window_menu(), help_menu()};
    return m;
}
