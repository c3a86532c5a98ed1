#pragma once
// Cases that drive the real main window on large files, each run by the
// benchmark in a process of its own (bench_program --case <name> <args>):
// a case that overruns its time is stopped without stopping the benchmark,
// and memory figures start from a clean process. A case prints one line per
// figure as soon as it has it:
//   <figure> <value> [<samples>]
// with times in ms and memory in kB.
#include <QStringList>

// The case names and their arguments:
//   keys <file> <wrap 0|1>   one key typed, to the end of its repaint: the
//                            first after opening, then at the start, the
//                            middle and the end (95th percentile)
//   scroll <file>            Page Down and the scroll bar to the end, wrap
//                            on then off (95th percentile)
//   moving <file>            right after opening, wrap on: rounds of Ctrl+End,
//                            Page Down and Up there, Ctrl+Home, Page Down,
//                            the scroll bar to the middle and clicked, each
//                            from when it was due to its repaint (95th
//                            percentile); the first Ctrl+End; whether the
//                            status bar's line reached the last line
//   tabs <file>              switching between two tabs of the file
//   lines <file>             every display line at the editor's width
//   memory <file>            resident memory before and after opening
//   open <file>              opening in the window; whether it opened
//   find <file>              the find bar: a text set in its field, to the
//                            repaint of the first match; to all counted
//   preview <file>           打印预览: to its first page shown, to all pages
//                            counted, and the memory it took at most
//   print <file>             打印 of the whole file to PDF: its time and
//                            pages, and the memory it took at most
int runWindowCase(const QStringList& args);
