// The command line's options and file names.
#include "commandline.h"

#include <QTest>

// Registers the enum so that QTest data columns and QFETCH can carry it.
Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        // Each row gives the arguments, the action expected, the file names expected in order, and
        // the option expected to be reported as refused.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("refused");
        using A = CommandLine::Action;
        QTest::newRow("nothing") << QStringList{} << A::Run << QStringList{} << QString();
        QTest::newRow("files") << QStringList{"a.txt", "b c.txt"} << A::Run << QStringList{"a.txt", "b c.txt"}
                               << QString();
        // The rows fix the rules. The first option met decides: --help or --version wins even
        // after file names, and a later unknown option goes unreported; an unknown option met
        // first refuses and names itself. A lone dash is a file name. After --, every argument is
        // a file name, a second -- included.
        QTest::newRow("help") << QStringList{"a.txt", "--help"} << A::Help << QStringList{"a.txt"} << QString();
        QTest::newRow("version") << QStringList{"--version", "--bogus"} << A::Version << QStringList{} << QString();
        QTest::newRow("unknown") << QStringList{"--bogus", "--version"} << A::Refuse << QStringList{} << "--bogus";
        QTest::newRow("single dash") << QStringList{"-x"} << A::Refuse << QStringList{} << "-x";
        QTest::newRow("a lone dash is a name") << QStringList{"-"} << A::Run << QStringList{"-"} << QString();
        QTest::newRow("after --") << QStringList{"--", "--version", "-x", "--"} << A::Run
                                  << QStringList{"--version", "-x", "--"} << QString();
    }
    void parse()
    {
        QFETCH(QStringList, args);
        QFETCH(CommandLine::Action, action);
        QFETCH(QStringList, files);
        QFETCH(QString, refused);
        // parseCommandLine takes std::string, so the arguments are converted in order and the
        // files converted back for comparison.
        std::vector<std::string> in;
        for (const QString& a : args)
            in.push_back(a.toStdString());
        const CommandLine c = parseCommandLine(in);
        QCOMPARE(c.action, action);
        QStringList got;
        for (const std::string& f : c.files)
            got << QString::fromStdString(f);
        QCOMPARE(got, files);
        // refused is compared on every row, so rows that run or stop must leave it empty.
        QCOMPARE(QString::fromStdString(c.refused), refused);
    }
};

// The parser needs no application object, so no QApplication is created.
QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
