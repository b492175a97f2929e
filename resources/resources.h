// The program's resources: the menu "MenuMenu", every dialog template and the
// icon "Veltra", as tables of the window layer's resource types.
//
// The shell hands veltra_resources() to the layer at start-up; the layer
// builds the menu bar and each modal dialog from it, looking names up without
// regard to case. Command numbers are plain numbers in the menu data; the
// shell's command table maps them to their work.
#pragma once

#include "platform/resource.h"

// The whole table, built on first use and kept for the life of the program.
const ResourceTable& veltra_resources();
// The item text of a menu command in the program's menu ("M&edian"), or null.
const std::string* veltra_menu_text(uint16_t id);

// The parts the table is made of (each builds a fresh copy).
MenuResource veltra_menu();
std::vector<DialogResource> veltra_dialogs();
ResourceTable::Icon veltra_icon();
