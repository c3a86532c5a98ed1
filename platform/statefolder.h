#pragma once
// The program's own folder for what it keeps between runs, and the lock that
// tells the files of a running program from those of one that is gone.
#include "result.h"
#include "text.h"

#include <memory>

// $XDG_STATE_HOME/qirun-notepad; ~/.local/state/qirun-notepad when the
// variable is unset, empty or not an absolute path.
Text stateFolder();

// $XDG_CONFIG_HOME/qirun-notepad, ~/.config/qirun-notepad the same way: what
// the user chose that is kept between runs (the recent files).
Text settingsFolder();

// Makes path and any missing parents, each new one 0700; path itself is
// set to 0700 also when it was there already.
Result makePrivateFolder(const Text& path);

// The names in folder, without "." and ".."; empty when it cannot be read
// (error then set to why, else to 0).
TextList folderEntries(const Text& folder, int* error = nullptr);

// Whether a process with this id runs now (one of another user's counts).
bool processRuns(long pid);

// Removes the folder when it is empty; false otherwise.
bool removeEmptyFolder(const Text& folder);

// An exclusive lock on a file, held until this is destroyed or the process
// ends in any way (the system lets go of it then).
class FileLock {
public:
    // The lock on path (made 0600 when missing), or nullptr when another
    // holder has it (error set to EWOULDBLOCK) or the file cannot be opened
    // or made (error set to why).
    static std::unique_ptr<FileLock> tryTake(const Text& path, int* error = nullptr);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    explicit FileLock(int fd) : fd(fd) {}
    int fd;
};
