#pragma once
// What the find bar does: its text and switches become the text sought
// (查找下一个 and 查找上一个 then use them too), the matches on screen are
// highlighted, all of them are counted a slice at a time while the program
// has nothing else to do, and its buttons find and replace.
#include "find.h"
#include "search.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>

class DocumentTabs;
class FindBar;

class FindBarControl : public QObject {
    Q_OBJECT
public:
    FindBarControl(DocumentTabs& docs, FindBar& bar, FindMemory& memory);

    // 查找...: the bar opens with the selection when it is part of one line,
    // otherwise with the text sought last.
    void open();
    // Whether all matches are counted (or the bar is closed).
    bool counted() const { return !scan; }

    // Bytes of text one step of the count scans; steps go on for a slice
    // of about kSliceMs, then the count gives way.
    static constexpr std::size_t kStretch = std::size_t(4) << 20;
    static constexpr int kSliceMs = 12;

private:
    void soughtChanged();
    // The bar's text and switches into the memory.
    void takeBar();
    // Highlights and counts the text sought anew (or stops, bar closed).
    void restart();
    void countSlice();
    void showCount();

    DocumentTabs& docs;
    FindBar& bar;
    FindMemory& memory;
    // The count under way: its pattern (shared with the highlighting of
    // what is shown) and the text it scans as it was.
    std::shared_ptr<const SearchPattern> pattern;
    std::unique_ptr<MatchScan> scan;
    const TextStore* scanned = nullptr;
    std::uint64_t revision = 0;
    long found = 0;
    QTimer slices;
};
