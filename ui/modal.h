#pragma once
// A modal dialog run to its end, after which the window that was active
// before it is active again with its focus where it was: not every platform
// hands the activation back when a dialog goes, and screen readers then hear
// no active window and no focused text although typing still lands there.
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QProgressDialog>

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

// A progress dialog for long work: modal to its window once shown, shown
// only when the work lasts over half a second, up until the work ends.
inline void setUpLongWork(QProgressDialog& progress, const QString& title)
{
    progress.setWindowTitle(title);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
}
