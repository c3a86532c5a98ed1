#include "drops.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

QStringList localFiles(const QMimeData* mime)
{
    QStringList files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl& u : mime->urls())
        if (u.isLocalFile())
            files << u.toLocalFile();
    return files;
}

bool acceptFiles(QDropEvent* e)
{
    if (localFiles(e->mimeData()).isEmpty())
        return false;
    e->acceptProposedAction();
    return true;
}
