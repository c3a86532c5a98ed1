#include "printing.h"

#include "advancecache.h"
#include "qtext.h"
#include "textstore.h"
#include "textview_p.h"
#include "wrapmodel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <QPrinter>
#include <algorithm>
#include <cmath>
#include <memory>

QString pageFooterText(int page, int pages) { return QStringLiteral("第 %1 页，共 %2 页").arg(page).arg(pages); }

int printText(std::string_view text, const QFont& font, const QString& title, QPrinter& printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    // The text is laid out as the screen lays it out (the same break rule,
    // tab stops and boxes), at the 96 pixels an inch of a screen, and drawn
    // scaled to the paper: a page holds what the same width on screen holds.
    const qreal scale = printer.resolution() / 96.0;
    QFont screenFont = font;
    if (font.pointSizeF() > 0)
        screenFont.setPixelSize(std::max(1, int(std::lround(font.pointSizeF() * 96 / 72))));
    const QSizeF area = printer.pageRect(QPrinter::DevicePixel).size() / scale;
    const QFontMetricsF metrics(screenFont);
    const int lineHeight =
        std::max(1, int(std::ceil(metrics.ascent() + metrics.descent() + std::max<qreal>(0, metrics.leading()))));
    // Head and foot: one line of text and half a line apart from the body.
    const qreal band = lineHeight * 1.5;
    const qreal bodyHeight = std::max<qreal>(lineHeight, area.height() - 2 * band);
    const std::size_t perPage = std::max<std::size_t>(1, std::size_t(bodyHeight / lineHeight));

    const TextStore store{std::string(text)};
    const std::shared_ptr<AdvanceCache> advances = AdvanceCache::forFont(screenFont);
    WrapModel model(store, [&advances](char32_t cp) { return advances->advance(cp); }, 0);
    model.setTabStop(TextView::kDefaultTabStop);
    model.setWidth(std::max(1.0, area.width()));
    model.complete();
    const std::size_t count = model.displayLineCount();
    const int pages = int(std::max<std::size_t>(1, (count + perPage - 1) / perPage));

    QPalette paper;
    paper.setColor(QPalette::Text, Qt::black);
    paper.setColor(QPalette::Base, Qt::white);
    const tv::LineStyle style{paper, lineHeight, 0, *advances};
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            printer.newPage();
        painter.save();
        painter.scale(scale, scale);
        painter.setFont(screenFont);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, 0, area.width(), band), Qt::AlignLeft | Qt::AlignTop,
                         metrics.elidedText(title, Qt::ElideMiddle, area.width()));
        painter.drawText(QRectF(0, area.height() - band, area.width(), band), Qt::AlignHCenter | Qt::AlignBottom,
                         pageFooterText(i + 1, pages));
        const std::size_t first = std::size_t(i) * perPage;
        for (std::size_t k = first; k < std::min(count, first + perPage); ++k) {
            const WrapModel::DisplayLine dl = model.displayLine(k);
            const auto l = tv::shapeLine(store, dl.start, dl.end, 0, *advances);
            const QPointF origin(0, band + double(k - first) * lineHeight);
            tv::paintText(painter, *l, origin, style, 0, 0);
            tv::paintBoxes(painter, *l, origin, style, 0, 0);
        }
        painter.restore();
    }
    painter.end();
    return pages;
}
