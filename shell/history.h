// Multi-level undo and redo of every command.
//
// Each command the runner carries out is one entry of the history: before
// the command writes, the history saves the previous contents of every
// buffer its row declares (the refreshed destination and the row's
// `writes`, shell/commands.h) together with its "changed since read or
// saved" mark; when the command has ended, saved buffers whose contents did
// not change are dropped, and the entry is kept only when some buffer
// changed. A Cancel, a refused command and a command that wrote the same
// values leave no entry. A write-pixel click is an entry of its own (its
// buffer window brackets the change, buffers/store.h).
//
// Undo puts the saved contents back and keeps what it replaced for Redo;
// Redo does the reverse; an entry a new command keeps clears the Redo side.
// Both repaint every window of the buffers they restore (grey-level, colour
// and float windows) and leave the region of interest as it is.
//
// The history holds at most `history_mb` megabytes (MiB) of saved contents,
// both sides together (veltra.par "history_mb=N", 256 by default, 0 turns
// it off), and drops its oldest entries to stay inside. A command that writes
// more than the limit, or whose buffers cannot be saved for want of memory,
// still runs, but cannot be undone and neither can anything before it: the
// history is emptied, Undo is grayed with the reason in its text, and a batch
// run says so once on standard error. A change of the buffers' counts or
// sizes ("Bu&ffers") empties the history too, since the old contents no
// longer fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win.h"
#include "shell/commands.h"

constexpr UINT kUndoItem = 950;
constexpr UINT kRedoItem = 951;
constexpr int32_t kDefaultHistoryMb = 256;

// ---- The runner's side

// A command starts; its entry takes the name of the command's menu item.
// Commands started while one runs (a macro run from the menu) have entries
// of their own.
void history_command_begin(const CommandRow& row);
// The running command's operands are set and its work begins: the buffers
// its row declares are saved, each once. The runner calls it before the
// row's call; a `special` command reaches it through hourglass()
// (shell/command_steps.h), or calls it before it writes without one.
void history_save_declared();
// The running command has ended: its entry is kept when a saved buffer
// changed. Undo and Redo then show what they would do.
void history_command_end();

// ---- The Edit menu

void undo_command(HWND main);  // 950 "&Undo"
void redo_command(HWND main);  // 951 "&Redo"
// Why Undo or Redo is grayed now (for a macro line that chooses it), "" when
// it is not; "" for any other item.
std::string history_grayed_reason(UINT id);

// ---- Settings and state

// Megabytes the history may hold; 0 keeps nothing (and frees what it held).
void history_set_limit_mb(int32_t mb);
size_t history_limit_bytes();
// Bytes of saved contents held now, both sides.
size_t history_bytes();
size_t history_undo_count();
size_t history_redo_count();
// The note for standard error of a batch run, once per run: the first
// command that could not be kept. Empty when there is none (or it was taken).
std::string history_take_notice();
// Every buffer the history saved since the last call, in order (a colour
// buffer as its three planes, kind Grey): lets a test hold each command to
// what its row declares.
std::vector<WrittenBuffer> history_take_saved();
// Registers the history with the buffer store (changes made by buffer
// windows) and makes the Edit menu show its state. Start-up calls it.
void history_install();
// Forgets every entry and the limit (program end, between tests).
void history_reset();
