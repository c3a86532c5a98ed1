#pragma once
// A document on paper: its text laid out in a given font, wrapped at the
// page's width, with the title at the head of every page and the page
// number and count at its foot. Works on any printer, a PDF file included.
//
// Pages are laid out as they are needed, never all at once: a page is the
// display lines from its start offset on, so finding where each page starts
// (a walk over the text that keeps one offset a page) is all counting costs,
// and a page is drawn from its start whenever it is asked for. A document of
// any size costs its frozen copy and those offsets.
#include "text.h"
#include "textstore.h"

#include <QFont>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class AdvanceCache;
class QPainter;
class QPrinter;

namespace wrap {
struct AdvanceTable;
}

// "第 2 页，共 5 页"; a count of 0 is not known yet: "第 2 页，共 … 页".
QString pageFooterText(int page, int pages);

class PageLayouter {
public:
    // The text laid out for the printer's paper, margins and resolution as
    // they are now.
    PageLayouter(TextStore::Frozen text, const QFont& font, const QString& title, const QPrinter& printer);
    ~PageLayouter();
    PageLayouter(const PageLayouter&) = delete;
    PageLayouter& operator=(const PageLayouter&) = delete;

    // Finds where the next pages start until about budgetBytes of text were
    // walked (at least one page); true when every page is found.
    bool countSome(std::size_t budgetBytes);
    bool counted() const { return counted_; }
    // The pages found so far: all of them once counted().
    int pages() const { return int(starts_.size()); }
    // How much of the text the pages found so far cover, 0 to 1.
    double progress() const;

    // The printable area and the whole paper (the area at 0, 0), in the
    // units pages are laid out in: pixels of a screen, 96 an inch.
    QSizeF area() const { return area_; }
    QRectF paper() const { return paper_; }
    // Printer pixels a layout unit.
    double printerScale() const { return scale_; }

    // Draws page (from 0, below pages()) with its head and foot, the painter
    // set up so that the printable area is at 0, 0 in layout units. The
    // foot counts all pages once they are counted.
    void paintPage(QPainter& painter, int page);

private:
    struct Sink;
    // Walks one page from its start; lines (when given) hears each display
    // line's [start, end). Returns where the next page starts, or npos when
    // this one is the last.
    std::size_t walkPage(std::size_t start, const std::function<void(std::size_t, std::size_t)>& lines);

    TextStore::Frozen text_;
    QString title_;
    QFont font_;  // at a pixel size, as a screen shows it
    std::shared_ptr<AdvanceCache> advances_;
    std::unique_ptr<wrap::AdvanceTable> table_;
    double scale_ = 1;
    QSizeF area_;
    QRectF paper_;
    int lineHeight_ = 1;
    double band_ = 1;  // the head's and the foot's height
    std::size_t perPage_ = 1;
    bool endsWithLineFeed_ = false;
    std::vector<std::size_t> starts_{0};  // of the pages found
    bool counted_ = false;
};

// Which pages a print takes (from 1, both included): those the print
// dialog names, or all of them; empty (from > to) when the range named
// starts past the last page.
struct PageRange {
    int from = 1;
    int to = 0;
    bool all = true;
};
PageRange chosenPages(const QPrinter& printer, int pages);

// Prints the pages [from, to] (from 1, counted pages) on printer, one at a
// time, ending each before the next is laid out; when the printer names
// several page ranges, only the pages in them. progress(done, count) is
// told after each page and stops the print by returning false. The number
// of pages printed; 0 when the printer cannot be used.
int printPages(PageLayouter& layouter, QPrinter& printer, int from, int to,
               const std::function<bool(int done, int count)>& progress = {});
