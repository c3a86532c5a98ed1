// The least Qt program that does the editor's job: a main window holding one
// plain-text editor, showing the file named on the command line as decoded
// by Qt's own GB18030 converter (bytes it cannot decode become replacement
// characters). It is the toolkit's floor the benchmark compares us with.
#include "testhooks.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QStringDecoder>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    auto* edit = new QPlainTextEdit(&window);
    window.setCentralWidget(edit);
    window.resize(500, 370);  // the size our own window starts with

    if (argc > 1) {
        QFile file(QString::fromLocal8Bit(argv[1]));
        if (file.open(QIODevice::ReadOnly)) {
            QStringDecoder decode("GB18030");
            edit->setPlainText(decode(file.readAll()));
        }
    }

    testhooks::reportWhenIdle(edit->viewport());
    window.show();
    return app.exec();
}
