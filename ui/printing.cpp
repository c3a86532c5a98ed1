#include "printing.h"

#include "advancecache.h"
#include "textview_p.h"
#include "wrapwalker.h"

#include <QFontMetricsF>
#include <QPageRanges>
#include <QPainter>
#include <QPalette>
#include <QPrinter>
#include <algorithm>
#include <cmath>

namespace {

constexpr std::size_t npos = std::size_t(-1);

}  // namespace

QString pageFooterText(int page, int pages)
{
    return pages > 0 ? QStringLiteral("第 %1 页，共 %2 页").arg(page).arg(pages) : QStringLiteral("第 %1 页，共 … 页").arg(page);
}

// Hears a page's display lines as the walk finds them, and stops the walk
// when the page is full.
struct PageLayouter::Sink {
    std::size_t perPage;
    const std::function<void(std::size_t, std::size_t)>& lines;
    std::size_t lineStart;
    std::size_t previousStart = 0;
    std::size_t count = 0;
    bool full = false;

    bool brk(std::size_t at) { return add(at); }
    bool lineEnd(std::size_t next) { return add(next); }
    bool add(std::size_t end)
    {
        if (lines)
            lines(lineStart, end);
        previousStart = lineStart;
        lineStart = end;
        full = ++count == perPage;
        return !full;
    }
};

PageLayouter::PageLayouter(TextStore::Frozen text, const QFont& font, const QString& title, const QPrinter& printer)
    : text_(std::move(text)), title_(title), font_(font)
{
    // The text is laid out as the screen lays it out (the same break rule,
    // tab stops and boxes), at the 96 pixels an inch of a screen, and drawn
    // scaled to the paper: a page holds what the same width on screen holds.
    scale_ = printer.resolution() / 96.0;
    if (font.pointSizeF() > 0)
        font_.setPixelSize(std::max(1, int(std::lround(font.pointSizeF() * 96 / 72))));
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    area_ = page.size() / scale_;
    paper_ = QRectF((paper.topLeft() - page.topLeft()) / scale_, paper.size() / scale_);
    const QFontMetricsF metrics(font_);
    lineHeight_ =
        std::max(1, int(std::ceil(metrics.ascent() + metrics.descent() + std::max<qreal>(0, metrics.leading()))));
    // Head and foot: one line of text and half a line apart from the body.
    band_ = lineHeight_ * 1.5;
    const qreal bodyHeight = std::max<qreal>(lineHeight_, area_.height() - 2 * band_);
    perPage_ = std::max<std::size_t>(1, std::size_t(bodyHeight / lineHeight_));

    advances_ = AdvanceCache::forFont(font_);
    table_ = std::make_unique<wrap::AdvanceTable>();
    table_->advance = [a = advances_](char32_t cp) { return a->advance(cp); };
    table_->width = std::max(1.0, area_.width());
    table_->tabStop = TextView::kDefaultTabStop;

    const std::size_t size = text_.size();
    if (size > 0)
        text_.visit(size - 1, 1, [this](std::string_view s) { endsWithLineFeed_ = !s.empty() && s.back() == '\n'; });
}

PageLayouter::~PageLayouter() = default;

std::size_t PageLayouter::walkPage(std::size_t start, const std::function<void(std::size_t, std::size_t)>& lines)
{
    Sink sink{perPage_, lines, start};
    wrap::Walker(text_, *table_).run(start, sink);
    if (!sink.full)
        return npos;
    const std::size_t size = text_.size();
    if (sink.lineStart < size)
        return sink.lineStart;
    // The page ends with the text: only the empty line after a final line
    // break is still to come, as the screen shows one.
    return endsWithLineFeed_ && sink.previousStart < size ? size : npos;
}

bool PageLayouter::countSome(std::size_t budgetBytes)
{
    const std::size_t from = starts_.back();
    while (!counted_) {
        const std::size_t next = walkPage(starts_.back(), {});
        if (next == npos)
            counted_ = true;
        else
            starts_.push_back(next);
        if (starts_.back() - from >= budgetBytes)
            break;
    }
    return counted_;
}

double PageLayouter::progress() const
{
    const std::size_t size = text_.size();
    return counted_ || size == 0 ? 1.0 : double(starts_.back()) / double(size);
}

void PageLayouter::paintPage(QPainter& painter, int page)
{
    if (page < 0 || page >= pages())
        return;
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    lines.reserve(perPage_);
    walkPage(starts_[std::size_t(page)], [&lines](std::size_t s, std::size_t e) { lines.emplace_back(s, e); });

    painter.save();
    painter.setFont(font_);
    painter.setPen(Qt::black);
    const QFontMetricsF metrics(font_);
    painter.drawText(QRectF(0, 0, area_.width(), band_), Qt::AlignLeft | Qt::AlignTop,
                     metrics.elidedText(title_, Qt::ElideMiddle, area_.width()));
    painter.drawText(QRectF(0, area_.height() - band_, area_.width(), band_), Qt::AlignHCenter | Qt::AlignBottom,
                     pageFooterText(page + 1, counted_ ? pages() : 0));
    QPalette paper;
    paper.setColor(QPalette::Text, Qt::black);
    paper.setColor(QPalette::Base, Qt::white);
    const tv::LineStyle style{paper, lineHeight_, 0, *advances_};
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const auto l = tv::shapeLine(text_, lines[k].first, lines[k].second, 0, *advances_);
        const QPointF origin(0, band_ + double(k) * lineHeight_);
        tv::paintText(painter, *l, origin, style, 0, 0);
        tv::paintBoxes(painter, *l, origin, style, 0, 0);
    }
    painter.restore();
}

PageRange chosenPages(const QPrinter& printer, int pages)
{
    if (printer.printRange() != QPrinter::PageRange || printer.fromPage() <= 0)
        return {1, pages, true};
    // A range past the last page is empty, not the last page.
    const int to = printer.toPage() <= 0 ? pages : std::min(printer.toPage(), pages);
    return {printer.fromPage(), to, false};
}

int printPages(PageLayouter& layouter, QPrinter& printer, int from, int to,
               const std::function<bool(int done, int count)>& progress)
{
    from = std::max(1, from);
    to = std::min(to, layouter.pages());
    if (from > to)
        return 0;
    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    const double scale = layouter.printerScale();
    int printed = 0;
    // The print dialog may name several ranges ("1-3, 7"); from and to span them.
    const QPageRanges ranges = printer.printRange() == QPrinter::PageRange ? printer.pageRanges() : QPageRanges();
    const auto wanted = [&ranges](int page) { return ranges.isEmpty() || ranges.contains(page); };
    int count = 0;
    for (int page = from; page <= to; ++page)
        count += wanted(page) ? 1 : 0;
    for (int page = from; page <= to; ++page) {
        if (!wanted(page))
            continue;
        if (printed > 0 && !printer.newPage())
            break;
        painter.save();
        painter.scale(scale, scale);
        layouter.paintPage(painter, page - 1);
        painter.restore();
        ++printed;
        if (progress && !progress(printed, count)) {
            printer.abort();
            break;
        }
    }
    painter.end();
    return printed;
}
