#pragma once
// The busy (wait) mouse pointer, shown for as long as a BusyCursor lives:
// over long reads and writes of whole files.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
