/*
 * Each method here first checks its answer hook (answerOpen, answerSave and the rest); when one is
 * set, its result is returned and no window appears. Otherwise the method builds a Qt dialog over
 * owner, runs it through runModal and turns what was clicked into the return value. File names are
 * shown through QFile::decodeName and mapped back with chosenPath, so names that are not UTF-8
 * still reach the right file. Message bodies have their CR LF breaks turned into LF. The only
 * state kept between calls is openFolder.
 */
#include "dialogs.h"

#include "fileops.h"
#include "modal.h"
#include "printpreview.h"
#include "qtext.h"

#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include <algorithm>
#include <vector>

namespace {

// The dialog reads names that are not UTF-8 with U+FFFD for their bad bytes;
// the chosen path is matched back to the file it shows.
Text chosenPath(const QString& chosen)
{
    // pathFromShown is handed the same decoding the dialog applies to native bytes, so the name it
    // shows can be traced back to those bytes.
    return pathFromShown(chosen.toStdString(), [](std::string_view native) {
        return QFile::decodeName(QByteArray(native.data(), qsizetype(native.size()))).toStdString();
    });
}

// The dialog can only show a name as Qt reads it.
QString shownPath(const Text& path)
{
    // Text goes to native bytes and then through the same decodeName the dialog uses, so
    // selectFile names a file the dialog can show.
    const std::string native = nativePath(path);
    return QFile::decodeName(QByteArray(native.data(), qsizetype(native.size())));
}

}  // namespace

TextList Dialogs::chooseFilesToOpen(std::string_view title, const QString& filter)
{
    if (answerOpen)
        return answerOpen();
    // The dialog opens where the last files were chosen, for this run.
    const QStringList files = QFileDialog::getOpenFileNames(owner, toQString(title), openFolder, filter);
    // A cancelled dialog returns no files, so openFolder keeps the previous folder.
    if (!files.isEmpty())
        openFolder = QFileInfo(files.first()).absolutePath();
    TextList out;
    for (const QString& f : files)
        out.push_back(chosenPath(f));
    return out;
}

std::optional<Text> Dialogs::chooseSaveFile(std::string_view initial, const QString& filter, const QString& defaultSuffix)
{
    if (answerSave)
        return answerSave(Text(initial));
    QFileDialog d(owner);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    d.setNameFilters(filter.split(QStringLiteral(";;")));
    d.setDefaultSuffix(defaultSuffix);
    // With this option off, the dialog asks before a chosen file that already exists is
    // overwritten.
    d.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (!initial.empty())
        d.selectFile(shownPath(Text(initial)));
    // A cancelled dialog, or one that selected nothing, gives nullopt rather than an empty path.
    if (runModal(d) != QDialog::Accepted || d.selectedFiles().isEmpty())
        return std::nullopt;
    return chosenPath(d.selectedFiles().first());
}

void Dialogs::message(std::string_view text, std::string_view title)
{
    const Text caption = title.empty() ? textFromUtf8("信息：") : Text(title);
    if (answerMessage) {
        answerMessage(Text(text), caption);
        return;
    }
    QString body = toQString(text);
    // Report texts such as countReport's are built with CR LF; the box is given plain LF breaks.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::Information, toQString(caption), body, QMessageBox::Ok, owner);
    box.setWindowModality(Qt::ApplicationModal);
    runModal(box);
}

bool Dialogs::ask(std::string_view text, std::string_view yes, std::string_view no, std::string_view title)
{
    if (answerQuestion)
        return answerQuestion(Text(text));
    QString body = toQString(text);
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const Text caption = title.empty() ? textFromUtf8("信息：") : Text(title);
    QMessageBox box(QMessageBox::Warning, toQString(caption), body, QMessageBox::NoButton, owner);
    QPushButton* first = box.addButton(toQString(yes), QMessageBox::AcceptRole);
    box.addButton(toQString(no), QMessageBox::RejectRole);
    box.setDefaultButton(first);
    box.setWindowModality(Qt::ApplicationModal);
    runModal(box);
    // Only the yes button gives true; the no button, or a close that escape routes to the
    // RejectRole button, gives false.
    return box.clickedButton() == first;
}

int Dialogs::choose(std::string_view text, const TextList& answers, std::string_view title)
{
    if (answerChoice)
        return answerChoice(Text(text), answers);
    QString body = toQString(text);
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const Text caption = title.empty() ? textFromUtf8("信息：") : Text(title);
    QMessageBox box(QMessageBox::Warning, toQString(caption), body, QMessageBox::NoButton, owner);
    std::vector<QPushButton*> buttons;
    for (const Text& a : answers)
        buttons.push_back(box.addButton(toQString(a), QMessageBox::ActionRole));
    // An empty answer list shows no box and gives -1.
    if (buttons.empty())
        return -1;
    box.setDefaultButton(buttons.front());
    box.setEscapeButton(buttons.back());
    box.setWindowModality(Qt::ApplicationModal);
    runModal(box);
    const auto it = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    // A close that clicked none of the buttons counts as the last answer: with answers {A, B, C},
    // closing the box returns 2.
    return it == buttons.end() ? int(buttons.size()) - 1 : int(it - buttons.begin());
}

bool Dialogs::choosePrinter(QPrinter& printer)
{
    if (answerPrint)
        return answerPrint(printer);
    QPrintDialog d(&printer, owner);
    d.setWindowModality(Qt::ApplicationModal);
    // The chosen settings are written into printer by the dialog itself; false leaves the caller
    // to print nothing.
    return runModal(d) == QDialog::Accepted;
}

void Dialogs::previewPrint(PrintPreview& preview)
{
    if (answerPreview) {
        answerPreview(preview);
        return;
    }
    preview.setWindowModality(Qt::ApplicationModal);
    runModal(preview);
}
