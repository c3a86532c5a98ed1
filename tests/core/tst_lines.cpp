// The line rules: the tools' lines between CR LF pairs, the first non-empty
// line that titles and proposed names are made from, and line breaks
// rewritten in one form.
#include "linebreak.h"
#include "lines.h"
#include "testing.h"

#include <QTest>

#include <random>

// Each test is a data-driven pair: the _data slot adds one row per case, and the slot of the same
// name runs once per row, reading the columns back with QFETCH.
class TestLines : public QObject {
    Q_OBJECT
private slots:
    // breaks counts the lines that endsInBreak reports. A break at the very end adds no empty last
    // line, so "a" then CR LF gives one line with one break, while CR LF alone gives one empty
    // line with one break.
    void crLfLines_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArrayList>("lines");
        QTest::addColumn<int>("breaks");
        QTest::newRow("empty") << QByteArray() << QByteArrayList{} << 0;
        QTest::newRow("no break") << QByteArray("a") << QByteArrayList{"a"} << 0;
        QTest::newRow("break only") << QByteArray("\r\n") << QByteArrayList{""} << 1;
        QTest::newRow("empty rest does not count") << QByteArray("a\r\n") << QByteArrayList{"a"} << 1;
        QTest::newRow("empty lines between pairs count")
            << QByteArray("\r\n\r\na\r\n\r\nb") << QByteArrayList{"", "", "a", "", "b"} << 4;
        // Only the CR LF after c splits the text. The trailing LF, CR form a last line with no
        // break, so breaks is 1.
        QTest::newRow("lone CR and LF stay in the line")
            << QByteArray("a\rb\nc\r\n\n\r") << QByteArrayList{"a\rb\nc", "\n\r"} << 1;
        // The pair is the second and third bytes, so the first CR stays as line one and the final
        // LF becomes line two.
        QTest::newRow("CR before a pair") << QByteArray("\r\r\n\n") << QByteArrayList{"\r", "\n"} << 1;
        QTest::newRow("Chinese") << QByteArray("\xD6\xD0\r\n\xCE\xC4") << QByteArrayList{"\xD6\xD0", "\xCE\xC4"} << 1;
    }
    void crLfLines()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArrayList, lines);
        QFETCH(int, breaks);
        const Text t = fromBytes(text);
        const CrLfLines walker(t);
        QByteArrayList seen;
        int ended = 0;
        for (const std::string_view line : walker) {
            seen << B(line);
            ended += walker.endsInBreak(line) ? 1 : 0;
        }
        QCOMPARE(seen, lines);
        QCOMPARE(ended, breaks);
    }

    // The walker cuts exactly where splitText does, two-byte characters
    // (whose lead may stand before a CR) included.
    void crLfLinesAgreeWithSplitText()
    {
        // A fixed seed draws the same 5000 texts on every run, so a failure repeats.
        std::mt19937 rng(20240611);
        // Lone CR and LF pieces let pairs form across pieces, and the lone 0x81 and the two-byte
        // piece can put a lead byte just before a CR.
        const char* pieces[] = {"a", "\r", "\n", "\r\n", "\x81", "\xD6\xD0", " "};
        for (int round = 0; round < 5000; ++round) {
            Text t;
            const int n = int(rng() % 12);
            for (int k = 0; k < n; ++k)
                t += pieces[rng() % std::size(pieces)];
            QByteArrayList expected;
            for (const Text& piece : splitText(t, "\r\n"))
                expected << B(piece);
            QByteArrayList seen;
            for (const std::string_view line : CrLfLines(t))
                seen << B(line);
            // On failure the text is printed as hex bytes split by spaces, which is enough to
            // rebuild the case.
            QVERIFY2(seen == expected, QByteArray(B(t).toHex(' ')).constData());
        }
    }

    // Unlike the CR LF walker, a lone LF ends a line here while a lone CR does not. The line comes
    // back untrimmed, and empty when no line has any byte.
    void firstNonEmptyLine_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("lone LF ends a line") << QByteArray("ab\ncd") << QByteArray("ab");
        QTest::newRow("empty line before a lone LF") << QByteArray("\ncd") << QByteArray("cd");
        QTest::newRow("CR LF ends a line") << QByteArray("ab\r\ncd") << QByteArray("ab");
        QTest::newRow("skips empty lines of either kind") << QByteArray("\r\n\n\r\n  x \r\ny") << QByteArray("  x ");
        QTest::newRow("lone CR is no line break") << QByteArray("a\rb\nc") << QByteArray("a\rb");
        QTest::newRow("no break") << QByteArray("only") << QByteArray("only");
        QTest::newRow("breaks only") << QByteArray("\r\n\n\r\n") << QByteArray();
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("Chinese") << QByteArray("\n\xD6\xD0\xCE\xC4\r\n") << QByteArray("\xD6\xD0\xCE\xC4");
        // A stray lead byte must not carry the break into a name.
        QTest::newRow("LF after a lead byte") << QByteArray("\x81\nx") << QByteArray("\x81");
    }
    void firstNonEmptyLine()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, line);
        // The leading :: calls the free function, not this slot of the same name.
        QCOMPARE(B(::firstNonEmptyLine(fromBytes(text))), line);
    }

    // Every line break (LF, or CR LF) in the chosen form, a lone CR left as
    // it is; the same text coming in two stretches cut anywhere, with an
    // empty one between, gives the same bytes.
    void lineBreaksWritten_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("lf");
        QTest::addColumn<QByteArray>("crLf");
        QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("mixed") << QByteArray("a\r\nb\nc") << QByteArray("a\nb\nc") << QByteArray("a\r\nb\r\nc");
        QTest::newRow("breaks only") << QByteArray("\n\r\n") << QByteArray("\n\n") << QByteArray("\r\n\r\n");
        QTest::newRow("lone CRs") << QByteArray("\ra\r\rb\r") << QByteArray("\ra\r\rb\r") << QByteArray("\ra\r\rb\r");
        // The first CR is lone and kept, and the pair and the LF each become the chosen form, so
        // the LF form gives CR, LF, LF.
        QTest::newRow("CR before a pair") << QByteArray("\r\r\n\n") << QByteArray("\r\n\n") << QByteArray("\r\r\n\r\n");
        QTest::newRow("Chinese") << QByteArray("\xD6\xD0\n\xCE\xC4\r\n") << QByteArray("\xD6\xD0\n\xCE\xC4\n")
                                 << QByteArray("\xD6\xD0\r\n\xCE\xC4\r\n");
    }
    void lineBreaksWritten()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, lf);
        QFETCH(QByteArray, crLf);
        const std::string_view t = V(text);
        // Each row is checked in both forms, LF then CR LF, against its own column.
        for (const auto& [form, expected] : {std::pair{std::string_view("\n"), lf}, std::pair{std::string_view("\r\n"), crLf}}) {
            QCOMPARE(B(withLineBreaks(t, form)), expected);
            // cut runs over every position, both ends included, so some cuts split a CR LF pair
            // between two feeds. For the bytes to match, the writer has to carry a trailing CR
            // over to the next feed.
            for (std::size_t cut = 0; cut <= t.size(); ++cut) {
                std::string out;
                LineBreakWriter writer(form, [&out](std::string_view piece) { out.append(piece); });
                writer.feed(t.substr(0, cut));
                // An empty feed between the two stretches must leave a pending CR as it was.
                writer.feed({});
                writer.feed(t.substr(cut));
                // finish ends the stream, so a CR still held at the end, as in the lone CRs row,
                // comes out unchanged.
                writer.finish();
                QVERIFY2(B(out) == expected, qPrintable(QString::number(cut)));
            }
        }
    }
};

QTEST_APPLESS_MAIN(TestLines)
#include "tst_lines.moc"
