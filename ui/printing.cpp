#include "printing.h"

#include "qtext.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>
#include <QTextOption>
#include <memory>
#include <vector>

QString pageFooterText(int page, int pages) { return QStringLiteral("第 %1 页，共 %2 页").arg(page).arg(pages); }

namespace {

// Every line of text wrapped at width, laid out at the printer's resolution
// so that the font has its size on paper.
std::vector<std::unique_ptr<QTextLayout>> layOut(std::string_view text, const QFont& font, QPrinter& printer,
                                                 qreal width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(QFontMetricsF(font, &printer).horizontalAdvance(QLatin1Char(' ')) * 8);
    std::vector<std::unique_ptr<QTextLayout>> paragraphs;
    for (std::size_t from = 0;;) {
        const std::size_t end = text.find("\r\n", from);
        const std::string_view line = text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
        auto& l = paragraphs.emplace_back(std::make_unique<QTextLayout>(toQString(Text(line)), font, &printer));
        l->setTextOption(option);
        l->beginLayout();
        qreal y = 0;
        for (QTextLine tl = l->createLine(); tl.isValid(); tl = l->createLine()) {
            tl.setLineWidth(width);
            tl.setPosition(QPointF(0, y));
            y += tl.height();
        }
        l->endLayout();
        if (end == std::string_view::npos)
            break;
        from = end + 2;
    }
    return paragraphs;
}

}  // namespace

int printText(std::string_view text, const QFont& font, const QString& title, QPrinter& printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    const QSizeF area = printer.pageRect(QPrinter::DevicePixel).size();
    const QFontMetricsF metrics(font, &printer);
    // Head and foot: one line of text and half a line apart from the body.
    const qreal band = metrics.lineSpacing() * 1.5;
    const qreal bodyHeight = std::max<qreal>(metrics.lineSpacing(), area.height() - 2 * band);
    const auto paragraphs = layOut(text, font, printer, area.width());

    // Which page each display line goes on, and where on it.
    struct Placed {
        QTextLine line;
        int page;
        qreal y;
    };
    std::vector<Placed> placed;
    int page = 0;
    qreal y = 0;
    for (const auto& p : paragraphs) {
        for (int i = 0; i < p->lineCount(); ++i) {
            const QTextLine line = p->lineAt(i);
            if (y > 0 && y + line.height() > bodyHeight) {
                ++page;
                y = 0;
            }
            placed.push_back({line, page, y});
            y += line.height();
        }
    }
    const int pages = page + 1;

    std::size_t next = 0;
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            printer.newPage();
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, 0, area.width(), band), Qt::AlignLeft | Qt::AlignTop,
                         metrics.elidedText(title, Qt::ElideMiddle, area.width()));
        painter.drawText(QRectF(0, area.height() - band, area.width(), band), Qt::AlignHCenter | Qt::AlignBottom,
                         pageFooterText(i + 1, pages));
        for (; next < placed.size() && placed[next].page == i; ++next) {
            const Placed& p = placed[next];
            p.line.draw(&painter, QPointF(0, band + p.y - p.line.y()));
        }
    }
    painter.end();
    return pages;
}
