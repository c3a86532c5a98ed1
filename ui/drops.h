#pragma once
// Files dragged onto the window or the editor.
#include <QStringList>

class QDropEvent;
class QMimeData;

// The local files a drag carries, in the order given, as paths in the
// program's form (fromQString gives the Text path back, every byte kept).
QStringList localFiles(const QMimeData* mime);
// A drag or drop that carries local files is accepted with its proposed
// action; true when it was. (Drag-enter and drag-move events are drop events.)
bool acceptFiles(QDropEvent* e);
