// The buffer over the text store: what it tells its observers, when it
// counts as modified, and the line-break forms it reads and writes.
#include "textbuffer.h"
#include "testing.h"

#include <QSignalSpy>
#include <QTest>

// Each slot is a Qt Test case, and each _data slot fills its rows. QTEST_MAIN runs them in
// declaration order.
class TestTextBuffer : public QObject {
    Q_OBJECT
private slots:
    void modifiedFollowsTheSavedText_data();
    void modifiedFollowsTheSavedText();
    void changedNamesTheBytes();
    void lineBreakForms_data();
    void lineBreakForms();
    void firstNonEmptyLine_data();
    void firstNonEmptyLine();
};

// For example, "tastbuu" types a, saves, types b, and then undoes twice. The first undo returns to
// the saved text and the second goes one step before it, so the buffer is modified again.
void TestTextBuffer::modifiedFollowsTheSavedText_data()
{
    // Steps: t<c> types c at the end, s saves, u undoes, r redoes, a sets the
    // whole text. Then whether the buffer counts as modified.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("modified");
    QTest::newRow("loaded") << "" << false;
    QTest::newRow("typed") << "ta" << true;
    QTest::newRow("typed and undone") << "tatbu" << false;
    QTest::newRow("saved") << "tas" << false;
    QTest::newRow("typing after a save") << "tastb" << true;
    QTest::newRow("undone back to the save") << "tastbu" << false;
    QTest::newRow("undone past the save") << "tastbuu" << true;
    QTest::newRow("redone to the save") << "tastbuur" << false;
    QTest::newRow("new edit after undoing past the save") << "tasutb" << true;
    QTest::newRow("whole text set") << "a" << true;
    QTest::newRow("whole text undone") << "au" << false;
}

// The buffer starts out loaded and unmodified. That is why shown starts as false and why the empty
// "loaded" row expects false without any signal.
void TestTextBuffer::modifiedFollowsTheSavedText()
{
    QFETCH(QString, steps);
    QFETCH(bool, modified);
    TextBuffer b;
    b.load(std::string_view("text"));
    QSignalSpy flips(&b, &TextBuffer::modifiedChanged);
    bool shown = false;  // what the signals said last
    // Each modifiedChanged signal must carry the opposite of the last value sent. A repeated value
    // fails the test, so the buffer may only signal real flips.
    connect(&b, &TextBuffer::modifiedChanged, this, [&](bool m) {
        QVERIFY(m != shown);
        shown = m;
    });
    for (int i = 0; i < steps.size(); ++i) {
        switch (steps[i].toLatin1()) {
        case 't':
            // The pre-increment consumes the character after 't' as the text to type. "tatb"
            // therefore types a and then b, appending each at size().
            b.insert(b.size(), std::string(1, steps[++i].toLatin1()));
            break;
        case 's':
            b.markSaved();
            break;
        case 'u':
            QVERIFY(b.undo());
            break;
        case 'r':
            QVERIFY(b.redo());
            break;
        case 'a':
            b.setText("whole");
            break;
        }
    }
    QCOMPARE(b.isModified(), modified);
    // The last signal must agree with isModified(), so no flip may be missed.
    QCOMPARE(shown, modified);
}

// Each changed signal carries (offset, bytes removed, bytes inserted).
void TestTextBuffer::changedNamesTheBytes()
{
    TextBuffer b;
    b.load(std::string_view("one\ntwo\n"));
    QSignalSpy changes(&b, &TextBuffer::changed);
    auto last = [&] {
        const QList<QVariant> a = changes.takeLast();
        // Spy arguments arrive as QVariant and are unpacked as std::size_t before they are
        // compared.
        return QList<std::size_t>{a[0].value<std::size_t>(), a[1].value<std::size_t>(), a[2].value<std::size_t>()};
    };
    b.replace(4, 3, "2");
    // Replacing "two" at offset 4 with "2" removes 3 bytes and inserts 1.
    QCOMPARE(last(), (QList<std::size_t>{4, 3, 1}));
    b.undo();
    // Undo reports the inverse edit: at offset 4, 1 byte removed and 3 inserted.
    QCOMPARE(last(), (QList<std::size_t>{4, 1, 3}));
    {
        // Edits made while the BufferStep is alive form one undo step, which ends when the scope
        // closes.
        BufferStep step(b);
        b.insert(0, "A");
        b.insert(b.size(), "Z");
    }
    QCOMPARE(b.bytes(), Bytes("Aone\ntwo\nZ"));
    b.undo();  // one step; the stretch covers both ends
    // The undone step spans both edits, from offset 0 to the end. It removes all 10 bytes of
    // "Aone\ntwo\nZ" and restores the 8 original ones.
    QCOMPARE(last(), (QList<std::size_t>{0, 10, 8}));
    QCOMPARE(b.bytes(), Bytes("one\ntwo\n"));
    changes.clear();
    b.replace(0, 0, "");  // changes nothing, says nothing
    QCOMPARE(changes.count(), 0);
}

void TestTextBuffer::lineBreakForms_data()
{
    // loaded is the file's bytes, text is how text() presents them, setText is the input, and
    // stored is what bytes() holds afterwards.
    QTest::addColumn<QByteArray>("loaded");
    QTest::addColumn<QByteArray>("text");     // as the tools read it
    QTest::addColumn<QByteArray>("setText");  // handed in
    QTest::addColumn<QByteArray>("stored");   // as the file gets it
    // Text() shows every LF as CR LF. SetText stores the file's own form, so this LF file turns
    // mixed breaks into LF.
    QTest::newRow("LF file") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n") << QByteArray("x\r\ny\nz")
                             << QByteArray("x\ny\nz");
    QTest::newRow("CR LF file") << QByteArray("a\r\nb") << QByteArray("a\r\nb") << QByteArray("x\ny\r\n")
                                << QByteArray("x\r\ny\r\n");
    QTest::newRow("lone CR stays") << QByteArray("a\rb\n") << QByteArray("a\rb\r\n") << QByteArray("c\rd\r\n")
                                   << QByteArray("c\rd\n");
    // The lines are the LFs: lone CRs, however many, choose nothing.
    QTest::newRow("lone CRs and one LF") << QByteArray("a\rb\rc\n") << QByteArray("a\rb\rc\r\n")
                                         << QByteArray("x\r\ny") << QByteArray("x\ny");
    // An empty buffer has no lines to follow, so it stores CR LF.
    QTest::newRow("new buffer") << QByteArray() << QByteArray() << QByteArray("x\ny") << QByteArray("x\r\ny");
}

void TestTextBuffer::lineBreakForms()
{
    QFETCH(QByteArray, loaded);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, setText);
    QFETCH(QByteArray, stored);
    TextBuffer b;
    b.load(loaded.toStdString());
    QCOMPARE(B(b.bytes()), loaded);
    QCOMPARE(B(b.text()), text);
    b.setText(setText.toStdString());
    QCOMPARE(B(b.bytes()), stored);
    b.undo();
    // Undo brings back the loaded bytes exactly, whatever break form setText wrote.
    QCOMPARE(B(b.bytes()), loaded);
}

void TestTextBuffer::firstNonEmptyLine_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("empty") << QByteArray() << 10 << QByteArray();
    // Leading empty lines are skipped whether they end in LF or CR LF. The line stops before its
    // CR LF.
    QTest::newRow("after empty lines") << QByteArray("\r\n\n\r\nabc\r\ndef") << 10 << QByteArray("abc");
    QTest::newRow("cut") << QByteArray("\nabcdef") << 3 << QByteArray("abc");
    // With room for 3 bytes, only 2 come back, because the third would begin a character that does
    // not fit.
    QTest::newRow("not inside a character") << QByteArray("\n\xd6\xd0\xce\xc4") << 3 << QByteArray("\xd6\xd0");
    // The 5000 empty lines must all be skipped to reach "end".
    QTest::newRow("a long empty run") << QByteArray(5000, '\n') + "end" << 10 << QByteArray("end");
}

void TestTextBuffer::firstNonEmptyLine()
{
    QFETCH(QByteArray, text);
    QFETCH(int, maxBytes);
    QFETCH(QByteArray, line);
    TextBuffer b;
    b.load(text.toStdString());
    QCOMPARE(B(b.firstNonEmptyLine(maxBytes)), line);
}

QTEST_MAIN(TestTextBuffer)
#include "tst_textbuffer.moc"
