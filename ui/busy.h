#pragma once
// The busy (wait) mouse pointer, shown for as long as a BusyCursor lives:
// over long reads and writes of whole files.
#include <cstddef>
#include <functional>

class QWidget;

class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Work that reads a long text, run on a worker thread while the window keeps
// drawing; after half a second the progress dialog of long work offers 取消.
// work is handed keepGoing to ask, with how much of total it has done, and
// returns false when that said no. False when cancelled.
using KeepGoing = std::function<bool(std::size_t done)>;
bool runLongWork(QWidget* owner, std::size_t total, const std::function<bool(const KeepGoing& keepGoing)>& work);
