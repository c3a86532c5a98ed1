#include "clipboard.h"

#include "qtext.h"

#include <QClipboard>
#include <QGuiApplication>

bool setClipboardText(std::string_view t)
{
    QClipboard* c = QGuiApplication::clipboard();
    if (!c)
        return false;
    const QString s = toQString(t);
    c->setText(s);
    return c->text() == s;
}

Text clipboardText()
{
    QClipboard* c = QGuiApplication::clipboard();
    return c ? fromQString(c->text()) : Text();
}
