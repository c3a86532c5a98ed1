#include "fileops.h"
#include "fonts.h"
#include "idlereport.h"
#include "mainwindow.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    installFontSubstitutions();
    // The interface is Chinese; so are Qt's own dialogs and buttons.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);

    TextList args;
    const QStringList qargs = QCoreApplication::arguments();
    for (qsizetype i = 1; i < qargs.size(); ++i)
        args.push_back(pathFromNative(qargs[i].toStdString()));

    MainWindow window(args);
    idlereport::reportWhenIdle(window.editor.viewport());
    window.show();

    // Without a display of its own, run.sh asks for a picture of the window.
    const QByteArray shot = qgetenv("QIRUN_SCREENSHOT");
    if (!shot.isEmpty()) {
        QTimer::singleShot(800, &app, [&window, shot] {
            QWidget* w = window.host.topLevel();
            w->grab().save(QString::fromLocal8Bit(shot), "PNG");
        });
    }
    return app.exec();
}
