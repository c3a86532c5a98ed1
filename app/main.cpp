#include "fileops.h"
#include "fonts.h"
#include "mainwindow.h"
#include "testhooks.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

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
    testhooks::reportWhenIdle(window.editor.viewport());
    window.show();
    testhooks::screenshotSoon(window.host.topLevel());
    return app.exec();
}
