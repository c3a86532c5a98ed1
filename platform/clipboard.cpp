#include "clipboard.h"

#include "qtext.h"

#include <QClipboard>
#include <QGuiApplication>

Result setClipboardText(std::string_view t)
{
    QClipboard* c = QGuiApplication::clipboard();
    if (!c)
        return Result::failure(textFromUtf8("没有可用的剪贴板。"));
    const QString s = toQString(t);
    c->setText(s);
    // Another program may own the clipboard and refuse it; read it back.
    if (c->text() != s)
        return Result::failure(textFromUtf8("剪贴板没有接受文本。"));
    return Result::success();
}

Text clipboardText()
{
    QClipboard* c = QGuiApplication::clipboard();
    return c ? fromQString(c->text()) : Text();
}
