#pragma once
// A modal dialog run to its end, after which the window that was active
// before it is active again with its focus where it was: not every platform
// hands the activation back when a dialog goes, and screen readers then hear
// no active window and no focused text although typing still lands there.
#include <QApplication>
#include <QDialog>
#include <QPointer>

inline int runModal(QDialog& dialog)
{
    const QPointer<QWidget> window = QApplication::activeWindow();
    const QPointer<QWidget> focus = QApplication::focusWidget();
    const int result = dialog.exec();
    if (window && window != &dialog && window->isVisible() && !QApplication::activeWindow()) {
        window->activateWindow();
        if (focus && focus->window() == window)
            focus->setFocus(Qt::ActiveWindowFocusReason);
    }
    return result;
}
