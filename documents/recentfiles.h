#pragma once
// The files last opened or saved, newest first and at most ten, kept between
// runs in a file of the settings folder: one path a line, as their bytes.
#include "text.h"

class RecentFiles {
public:
    static constexpr std::size_t kMax = 10;

    // The list kept in file, read now ("" keeps nothing between runs).
    explicit RecentFiles(Text file);

    const TextList& paths() const { return list; }
    // Puts path first (taking it from further down) and keeps the list.
    void add(const Text& path);
    void clear();

private:
    void keep() const;

    Text file;
    TextList list;
};
