// `veltra --batch MACRO [OPTIONS]`: one run of a macro without a display, or
// one run per file of a list, in worker processes.
//
//   --each FILE...        a run per file, in the order given (up to the next
//                         option; after "--" every argument is a file)
//   --each-from LIST      the same with the files of LIST, one path a line
//                         ("-": standard input)
//   --jobs N              N files at once, each worker a process of its own
//                         (default: the cores this process may use); with
//                         more than one, each worker's operations take
//                         VELTRA_THREADS = cores / N unless VELTRA_THREADS or
//                         a "threads" line of veltra.par is given
//   --out DIR             the value of ${out}, the folder made if need be
//   --timeout SECONDS     a file's run that takes longer is stopped and failed
//   --results FILE.csv    every value the runs printed, one CSV row each
//
// A run over files reads the start-up files once (every run reads the same
// copies) and starts every file's run from a fresh program: the program is
// started, the macro run with the file's variables (shell/macro.h) and the
// program stopped, in a worker that stays alive from file to file. A worker
// that crashes or overruns --timeout is replaced; its file is failed. In a
// run over files a line whose command tells that it cannot be carried out
// (a file that cannot be read, an invalid value, a refusal) fails the file
// too, and its run stops there.
//
// Standard output holds, in the order of the list, a line `file "PATH"`
// and the lines that file's run printed (as a single run prints them).
// Standard error holds the progress: on a terminal one line, redrawn at most
// ten times a second; otherwise one line per finished file. A failure is
// told as "FILE: MACRO:LINE: reason". The results file has the columns
// file, line, title, label, value (a box: empty label, its text as the
// value), in the order of the list whatever the number of jobs.
//
// Exit status: 0 when every file ran, 2 when any failed (the count is told),
// 1 when the run cannot start (options, macro, list, folders, start-up).
#pragma once

#include <string>
#include <utility>
#include <vector>

// `veltra --batch ...` with argv[1] "--batch": the exit status.
int veltra_batch_main(int argc, char** argv);

// The variables of the run of `path`, the n-th file of the list (from 1),
// with `out` the output folder.
std::vector<std::pair<std::string, std::string>> batch_file_variables(const std::string& path, long n,
                                                                      const std::string& out);

// A field as RFC 4180 writes it: in double quotes, quotes doubled, when it
// holds a comma, a double quote or a line break; as it is otherwise.
std::string csv_field(const std::string& text);
