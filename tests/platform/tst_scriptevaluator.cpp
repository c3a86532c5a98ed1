// The expression evaluator on its own: which values have a text form and how
// they read, every kind of failure, and texts that hold any bytes at all.
#include "qtext.h"
#include "scriptevaluator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestScriptEvaluator : public QObject {
    Q_OBJECT
private slots:
    // The helper is taken beside the program, else from the installed
    // place relative to it, else (test builds only) from the environment;
    // a file that cannot run is passed over, and with none found the name
    // beside the program is all there is.
    void helperSearchOrder_data()
    {
        QTest::addColumn<QStringList>("present");  // of "beside", "installed", "environment"
        QTest::addColumn<bool>("environmentRuns");
        QTest::addColumn<QString>("found");
        const QStringList all{u"beside"_s, u"installed"_s, u"environment"_s};
        QTest::newRow("all three") << all << true << u"beside"_s;
        QTest::newRow("installed and environment") << QStringList{u"installed"_s, u"environment"_s} << true << u"installed"_s;
        QTest::newRow("environment only") << QStringList{u"environment"_s} << true << u"environment"_s;
        QTest::newRow("environment not executable") << QStringList{u"environment"_s} << false << u"beside"_s;
        QTest::newRow("none") << QStringList{} << true << u"beside"_s;
    }
    void helperSearchOrder()
    {
        QFETCH(QStringList, present);
        QFETCH(bool, environmentRuns);
        QFETCH(QString, found);
        QTemporaryDir dir;
        const QString bin = dir.filePath(u"usr/bin"_s);
        const QMap<QString, QString> places{
            {u"beside"_s, bin + u"/qirun-script-helper"_s},
            {u"installed"_s, QDir::cleanPath(bin + u'/' + QStringLiteral(QIRUN_TEST_HELPER_FROM_BIN))},
            {u"environment"_s, dir.filePath(u"build/platform/scripthelper/qirun-script-helper"_s)},
        };
        QVERIFY(QDir().mkpath(bin));
        for (const QString& p : present) {
            QVERIFY(QDir().mkpath(QFileInfo(places[p]).path()));
            QFile f(places[p]);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\n");
            f.close();
            const bool runs = p != u"environment"_s || environmentRuns;
            f.setPermissions(runs ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner : QFile::ReadOwner | QFile::WriteOwner);
        }
        QCOMPARE(scriptHelperPath(bin, places[u"environment"_s]), places[found]);
    }

    void valueText_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("result");
        QTest::newRow("integer") << u"(23-16)*2"_s << u"14"_s;
        QTest::newRow("decimal") << u"(1234+5678)*90/100"_s << u"6220.8"_s;
        QTest::newRow("binary noise hidden") << u"0.1+0.2"_s << u"0.3"_s;
        QTest::newRow("15 significant digits") << u"2/3"_s << u"0.666666666666667"_s;
        QTest::newRow("zero before the point") << u"-.5"_s << u"-0.5"_s;
        QTest::newRow("15-digit integer plain") << u"123456789012345"_s << u"123456789012345"_s;
        QTest::newRow("larger in exponent form") << u"2**53"_s << u"9.00719925474099e+15"_s;
        QTest::newRow("small in exponent form") << u"1/100000"_s << u"1e-05"_s;
        QTest::newRow("negative zero") << u"-0"_s << u"0"_s;
        QTest::newRow("infinity") << u"-1/0"_s << u"-Infinity"_s;
        QTest::newRow("not a number") << u"0/0"_s << u"NaN"_s;
        QTest::newRow("true") << u"1<2"_s << u"true"_s;
        QTest::newRow("false") << u"1>2"_s << u"false"_s;
        QTest::newRow("string unchanged") << u"'中文' + 1 + '\\r\\n'"_s << u"中文1\r\n"_s;
        QTest::newRow("line breaks inside") << u"1+\r\n2"_s << u"3"_s;
        QTest::newRow("last statement counts") << u"1;2;3"_s << u"3"_s;
        // Every failure is the empty text.
        QTest::newRow("syntax error") << u"1+"_s << QString();
        QTest::newRow("unknown name") << u"nosuchname*2"_s << QString();
        QTest::newRow("thrown error") << u"throw new Error('x')"_s << QString();
        QTest::newRow("thrown number") << u"throw 5"_s << QString();
        QTest::newRow("undefined") << u"undefined"_s << QString();
        QTest::newRow("empty expression") << QString() << QString();
        QTest::newRow("null") << u"null"_s << QString();
        QTest::newRow("array") << u"[1,2]"_s << QString();
        QTest::newRow("object") << u"({a: 1})"_s << QString();
        QTest::newRow("function") << u"Math.max"_s << QString();
        QTest::newRow("symbol") << u"Symbol()"_s << QString();
        QTest::newRow("no console") << u"console.log(1)"_s << QString();
    }
    void valueText()
    {
        QFETCH(QString, expression);
        QFETCH(QString, result);
        ScriptEvaluator e;
        QCOMPARE(toQString(e.evaluate(fromQString(expression))), result);
    }

    // The request and the reply carry any bytes: zero bytes, bytes that are
    // no GB18030 character, and long texts.
    void anyBytesRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("inside");
        QTest::newRow("zero byte") << QByteArray("a\0b", 3);
        QTest::newRow("bytes that are no character") << QByteArray("z\x80\xFF");
        QTest::newRow("two-byte characters") << QByteArray("\xD6\xD0\xCE\xC4");
        QTest::newRow("a megabyte") << QByteArray(1 << 20, 'q');
    }
    void anyBytesRoundTrip()
    {
        QFETCH(QByteArray, inside);
        ScriptEvaluator e;
        const Text text = inside.toStdString();
        QCOMPARE(QByteArray::fromStdString(e.evaluate("'" + text + "'")), inside);
        QCOMPARE(QByteArray::fromStdString(e.evaluate("'" + text + "'.length")),
                 QByteArray::number(toQString(text).size()));
    }

    // A value past the limit is refused unread, within the time limit, and
    // the next evaluation works as before; the limit itself passes (the
    // megabyte row above).
    void resultTooLong()
    {
        ScriptEvaluator e;
        bool tooLong = false;
        QCOMPARE(e.evaluate("'x'.repeat(3e7)", &tooLong), Text());
        QVERIFY(tooLong);
        QCOMPARE(e.evaluate("'x'.repeat(1048577).length", &tooLong), Text("1048577"));
        QVERIFY(!tooLong);
        QCOMPARE(e.evaluate("'x'.repeat(1048577)", &tooLong), Text());
        QVERIFY(tooLong);
        QCOMPARE(e.evaluate("1+1", &tooLong), Text("2"));
        QVERIFY(!tooLong);
    }

    void namesLastBetweenEvaluations()
    {
        ScriptEvaluator e;
        QCOMPARE(e.evaluate("x=5"), Text("5"));
        QCOMPARE(e.evaluate("x*2"), Text("10"));
        ScriptEvaluator other;
        QCOMPARE(other.evaluate("x*2"), Text());
    }
};

QTEST_MAIN(TestScriptEvaluator)
#include "tst_scriptevaluator.moc"
