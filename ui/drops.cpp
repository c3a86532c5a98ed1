#include "drops.h"

#include "fileops.h"
#include "qtext.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

QStringList localFiles(const QMimeData* mime)
{
    QStringList files;
    if (!mime || !mime->hasUrls())
        return files;
    // The URL's escaped path keeps every byte of the name; Qt's own reading
    // of it would turn bytes that are not UTF-8 into U+FFFD.
    for (const QUrl& u : mime->urls())
        if (u.isLocalFile())
            files << toQString(pathFromNative(QByteArray::fromPercentEncoding(u.path(QUrl::FullyEncoded).toLatin1()).toStdString()));
    return files;
}

bool acceptFiles(QDropEvent* e)
{
    if (localFiles(e->mimeData()).isEmpty())
        return false;
    e->acceptProposedAction();
    return true;
}
