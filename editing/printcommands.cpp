#include "printcommands.h"

#include "busy.h"
#include "dialogs.h"
#include "editor.h"
#include "printing.h"
#include "qtext.h"

#include <QFont>
#include <QPrinter>

namespace {

QFont fontOf(const CharFormat& f)
{
    QFont font(toQString(f.faceName));
    if (f.pointSize > 0)
        font.setPointSize(f.pointSize);
    font.setBold(f.effects & 1);
    font.setItalic(f.effects & 2);
    font.setUnderline(f.effects & 4);
    font.setStrikeOut(f.effects & 8);
    return font;
}

// Margins a page is comfortable with; the print dialog may change them.
void setUp(QPrinter& printer, std::string_view title)
{
    printer.setDocName(toQString(title));
    printer.setPageMargins(QMarginsF(20, 15, 20, 15), QPageLayout::Millimeter);
}

}  // namespace

void printCommand(Editor& e, Dialogs& dialogs, std::string_view title)
{
    QPrinter printer(QPrinter::HighResolution);
    setUp(printer, title);
    if (!dialogs.choosePrinter(printer))
        return;
    BusyCursor busy;
    printText(e.content(), fontOf(e.charFormat()), toQString(title), printer);
}

void printPreviewCommand(Editor& e, Dialogs& dialogs, std::string_view title)
{
    QPrinter printer(QPrinter::HighResolution);
    setUp(printer, title);
    const Text text = e.content();
    const QFont font = fontOf(e.charFormat());
    dialogs.previewPrint(printer, [&](QPrinter& p) { printText(text, font, toQString(title), p); });
}
