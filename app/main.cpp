#include "commandline.h"
#include "exitsignals.h"
#include "fileops.h"
#include "fonts.h"
#include "mainwindow.h"
#include "opening.h"
#include "statefolder.h"
#include "testhooks.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTimer>
#include <QWidget>
#include <QTranslator>

#include <cstdio>

namespace {

std::vector<std::string> argumentsOf(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

// --help, --version and a refused option end the program here. Returns -1
// when it goes on.
int answerOptions(const CommandLine& c)
{
    switch (c.action) {
    case CommandLine::Action::Help:
        std::fputs(usageText().c_str(), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::fputs(versionText().c_str(), stdout);
        return 0;
    case CommandLine::Action::Refuse:
        std::fputs(refusalText(c.refused).c_str(), stderr);
        return 2;
    case CommandLine::Action::Run:
        break;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    // Our own options need no display; a single dash may be one of the
    // toolkit's (-platform, -style), which it takes out of argv below.
    const CommandLine early = parseCommandLine(argumentsOf(argc, argv));
    if (early.action != CommandLine::Action::Refuse || early.refused.rfind("--", 0) == 0) {
        if (const int exitCode = answerOptions(early); exitCode >= 0)
            return exitCode;
    }
    // Without the toolkit's options the files are known already: they are
    // read while the toolkit starts and the window is made.
    if (early.action == CommandLine::Action::Run) {
        TextList files;
        for (const std::string& f : early.files)
            files.push_back(pathFromNative(f));
        readAheadForOpening(files);
    }

    QApplication app(argc, argv);
    // argv, which QApplication has rid of its own options, keeps every byte
    // of a name; QCoreApplication::arguments() would not.
    const CommandLine command = parseCommandLine(argumentsOf(argc, argv));
    if (const int exitCode = answerOptions(command); exitCode >= 0)
        return exitCode;

    installFontSubstitutions();
    // The interface is Chinese; so are Qt's own dialogs and buttons.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);

    TextList files;
    for (const std::string& f : command.files)
        files.push_back(pathFromNative(f));

    // A logout, a shutdown or Ctrl+C in a terminal leaves as 退出 does; a
    // dialog's own loop is ended too. One that comes while the window is made
    // and the last session restored is taken up once that is done.
    ExitSignals exitSignals;
    MainWindow window(files);
    dropFilesReadAhead();
    // Work that could not be kept makes the exit code say so.
    const auto leave = [&window] { QCoreApplication::exit(window.leaveOnSignal()); };
    bool ready = false, asked = false;
    QObject::connect(&exitSignals, &ExitSignals::received, &window, [&] {
        if (ready) {
            leave();
            return;
        }
        asked = true;
        // A message of the restore waiting for an answer would hold the
        // signal off for as long as nobody answers: it is closed instead.
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    // The window shows first: what the restore has to say (a damaged
    // snapshot, a file that changed) is said over it, not before it.
    window.show();
    window.keepSession(stateFolder());
    ready = true;
    if (asked)
        QTimer::singleShot(0, &window, leave);
    testhooks::reportWhenIdle(window.editor.viewport(), [&window] { return window.editor.laidOut(); });
    testhooks::screenshotSoon(window.host.topLevel());
    return app.exec();
}
