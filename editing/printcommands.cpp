#include "printcommands.h"

#include "busy.h"
#include "dialogs.h"
#include "editor.h"
#include "modal.h"
#include "printing.h"
#include "printpreview.h"
#include "qtext.h"

#include <QFont>
#include <QPrinter>
#include <QProgressDialog>

namespace {

// Past this many pages, printing all of them is asked about first: a
// document that long is rarely meant for paper.
constexpr int kAskAbovePages = 2000;
// Counting between two looks at the progress dialog.
constexpr std::size_t kCountStepBytes = 1024 * 1024;

// Margins a page is comfortable with; the print dialog may change them.
void setUp(QPrinter& printer, std::string_view title)
{
    printer.setDocName(toQString(title));
    printer.setPageMargins(QMarginsF(20, 15, 20, 15), QPageLayout::Millimeter);
}

struct Printing {
    TextStore::Frozen text;
    QFont font;
    QString title;
};

// Counts the pages for the printer as the print dialog left it, asks before
// a long print of everything, and prints page by page; a progress dialog
// shows how far it got and can stop it. True when it printed.
bool printDocument(const Printing& what, QPrinter& printer, Dialogs& dialogs, QWidget* owner)
{
    BusyCursor busy;
    PageLayouter layouter(what.text, what.font, what.title, printer);
    QProgressDialog progress(QStringLiteral("正在分页..."), QStringLiteral("取消"), 0, 1000, owner);
    setUpLongWork(progress, QStringLiteral("打印"));
    while (!layouter.countSome(kCountStepBytes)) {
        progress.setValue(int(layouter.progress() * 1000));
        if (progress.wasCanceled())
            return false;
    }
    const int pages = layouter.pages();
    const PageRange range = chosenPages(printer, pages);
    if (range.from > range.to) {
        progress.hide();
        dialogs.message(textFromUtf8("打印范围中没有页：文档共 " + std::to_string(pages) + " 页。"));
        return false;
    }
    if (range.all && pages > kAskAbovePages) {
        progress.hide();
        if (!dialogs.ask(textFromUtf8("文档共 " + std::to_string(pages) + " 页。要全部打印吗？\r\n"
                                      "只打印其中几页，可在打印对话框中选择页码范围。"),
                         textFromUtf8("全部打印"), textFromUtf8("取消")))
            return false;
    }
    progress.setValue(0);
    const int printed = printPages(layouter, printer, range.from, range.to, [&](int done, int count) {
        progress.setLabelText(QStringLiteral("正在打印：%1 / %2 页").arg(done).arg(count));
        progress.setMaximum(count);
        progress.setValue(done);
        return !progress.wasCanceled();
    });
    return printed > 0 && !progress.wasCanceled();
}

Printing printingOf(Editor& e, std::string_view title)
{
    return {e.store().freeze(), fontWith(QFont(), e.charFormat()), toQString(title)};
}

}  // namespace

void printCommand(Editor& e, Dialogs& dialogs, std::string_view title)
{
    QPrinter printer(QPrinter::HighResolution);
    setUp(printer, title);
    if (!dialogs.choosePrinter(printer))
        return;
    printDocument(printingOf(e, title), printer, dialogs, e.viewport()->window());
}

void printPreviewCommand(Editor& e, Dialogs& dialogs, std::string_view title)
{
    QPrinter printer(QPrinter::HighResolution);
    setUp(printer, title);
    const Printing what = printingOf(e, title);
    PrintPreview preview(std::make_unique<PageLayouter>(what.text, what.font, what.title, printer),
                         e.viewport()->window());
    QObject::connect(&preview, &PrintPreview::printRequested, &preview, [&] {
        // The print dialog may change the paper: the print is laid out anew.
        if (dialogs.choosePrinter(printer) && printDocument(what, printer, dialogs, &preview))
            preview.accept();
    });
    dialogs.previewPrint(preview);
}
