#pragma once
// Switches for run.sh, the benchmark driver and the tests, read from the
// environment; without them set the program behaves as if they did not exist.
// Both the program and the benchmark's reference editor use them.
#include <functional>

class QWidget;

namespace testhooks {

// QIRUN_REPORT_IDLE: once textView has first painted, settled() (when given)
// says nothing is left to do in the background, and the event loop has
// nothing left to do, print one line
//   idle <steady clock in ns> <peak resident memory in kB> <first paint in ns>
// and leave at once. The benchmark driver started its clock before starting
// the process; leaving without tearing down keeps the freeing of a large
// document out of the figure.
void reportWhenIdle(QWidget* textView, std::function<bool()> settled = {});

// QIRUN_SCREENSHOT=<file>: shortly after start, save a picture of window
// there as PNG; run.sh asks for it when there is no display to look at.
void screenshotSoon(QWidget* window);

}  // namespace testhooks
