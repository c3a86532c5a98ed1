#pragma once
// While a whole file is read or written (and turned into text or bytes):
// the busy pointer, and the status bar's progress bar for a file large
// enough to report more than one step.
#include "busy.h"
#include "fileops.h"
#include "statusbar.h"

class FileProgress {
public:
    explicit FileProgress(StatusBar& status) : status(status) {}
    ~FileProgress()
    {
        if (shown)
            status.hideProgress();
    }
    FileProgress(const FileProgress&) = delete;
    FileProgress& operator=(const FileProgress&) = delete;

    ProgressFn report()
    {
        return [this](std::uint64_t done, std::uint64_t total) {
            if (total == 0 || (!shown && done >= total))
                return;  // done in one step: nothing worth showing
            shown = true;
            status.showProgress(int(done * 1000 / total));
        };
    }

private:
    StatusBar& status;
    BusyCursor busy;
    bool shown = false;
};
