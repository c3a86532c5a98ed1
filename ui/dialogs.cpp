#include "dialogs.h"

#include "fileops.h"
#include "qtext.h"

#include <QFileDialog>
#include <QMessageBox>

TextList Dialogs::chooseFilesToOpen(std::string_view title, const QString& filter)
{
    if (answerOpen)
        return answerOpen();
    const QStringList files = QFileDialog::getOpenFileNames(owner, toQString(title), QString(), filter);
    TextList out;
    for (const QString& f : files)
        out.push_back(pathFromNative(f.toStdString()));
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
    d.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (!initial.empty())
        d.selectFile(QString::fromStdString(nativePath(Text(initial))));
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return std::nullopt;
    return pathFromNative(d.selectedFiles().first().toStdString());
}

void Dialogs::message(std::string_view text, std::string_view title)
{
    const Text caption = title.empty() ? textFromUtf8("信息：") : Text(title);
    if (answerMessage) {
        answerMessage(Text(text), caption);
        return;
    }
    QString body = toQString(text);
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::Information, toQString(caption), body, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
