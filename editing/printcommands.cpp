#include "printcommands.h"

#include "busy.h"
#include "dialogs.h"
#include "editor.h"
#include "printing.h"
#include "qtext.h"

#include <QFont>
#include <QPrinter>

namespace {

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
    printText(e.content(), fontWith(QFont(), e.charFormat()), toQString(title), printer);
}

void printPreviewCommand(Editor& e, Dialogs& dialogs, std::string_view title)
{
    QPrinter printer(QPrinter::HighResolution);
    setUp(printer, title);
    const Text text = e.content();
    const QFont font = fontWith(QFont(), e.charFormat());
    dialogs.previewPrint(printer, [&](QPrinter& p) { printText(text, font, toQString(title), p); });
}
