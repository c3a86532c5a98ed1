#include "printing.h"

#include "textbuffer.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>
#include <QTextOption>

QString pageFooterText(int page, int pages) { return QStringLiteral("第 %1 页，共 %2 页").arg(page).arg(pages); }

int printText(std::string_view text, const QFont& font, const QString& title, QPrinter& printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    const QSizeF area = printer.pageRect(QPrinter::DevicePixel).size();
    const QFontMetricsF metrics(font, &printer);
    // Head and foot: one line of text and half a line apart from the body.
    const qreal band = metrics.lineSpacing() * 1.5;
    const QSizeF body(area.width(), std::max<qreal>(metrics.lineSpacing(), area.height() - 2 * band));

    QTextDocument doc;
    // Laid out at the printer's resolution, so that the font has its size on paper.
    doc.documentLayout()->setPaintDevice(&printer);
    doc.setDocumentMargin(0);
    doc.setDefaultFont(font);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc.setDefaultTextOption(wrap);
    doc.setPlainText(decodeForEditor(text));
    doc.setPageSize(body);
    const int pages = std::max(1, doc.pageCount());

    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            printer.newPage();
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, 0, area.width(), band), Qt::AlignLeft | Qt::AlignTop,
                         metrics.elidedText(title, Qt::ElideMiddle, area.width()));
        painter.drawText(QRectF(0, area.height() - band, area.width(), band), Qt::AlignHCenter | Qt::AlignBottom,
                         pageFooterText(i + 1, pages));
        painter.save();
        painter.translate(0, band - i * body.height());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(QPointF(0, i * body.height()), body);
        context.palette.setColor(QPalette::Text, Qt::black);
        painter.setClipRect(context.clip);
        doc.documentLayout()->draw(&painter, context);
        painter.restore();
    }
    painter.end();
    return pages;
}
