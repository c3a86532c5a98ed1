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

    // argv, which QApplication has rid of its own options, keeps every byte
    // of a name; QCoreApplication::arguments() would not.
    TextList args;
    for (int i = 1; i < argc; ++i)
        args.push_back(pathFromNative(argv[i]));

    MainWindow window(args);
    testhooks::reportWhenIdle(window.editor.viewport());
    window.show();
    testhooks::screenshotSoon(window.host.topLevel());
    return app.exec();
}
