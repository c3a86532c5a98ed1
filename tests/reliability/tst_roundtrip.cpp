// Files of every kind of byte come back from the real window byte for byte:
// opened, swapped out and back, saved, and saved under another name. Only
// a file whose line breaks are mixed may change, and then only its breaks.
#include "../documents/fixture.h"
#include "fonts.h"

#include <random>

namespace {

QByteArray everyByte()
{
    QByteArray b;
    for (int c = 0; c < 256; ++c)
        b += char(c);
    return b;
}

// Every lead byte with every second byte, one pair after the other (so the
// pairs also meet as four-byte sequences and as a trail before a lead).
QByteArray allPairs()
{
    QByteArray b;
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int c = 0; c < 256; ++c)
            b += char(lead), b += char(c);
    return b;
}

// A lead byte before each byte that cannot end a two-byte character.
QByteArray leadBeforeLowBytes()
{
    QByteArray b;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int c = 0; c <= 0x3F; ++c)
            b += char(lead), b += char(c), b += 'a';
        b += char(lead), b += '\x7F', b += 'a';
    }
    return b;
}

// Seeded random bytes: with lineBreak "\n", every CR LF pair is broken up
// (lone LFs and lone CRs stay); with "\r\n", every LF is taken out and a
// CR LF put in after each 64 bytes.
QByteArray noise(std::uint32_t seed, int size, const char* lineBreak)
{
    std::mt19937 rng(seed);
    QByteArray b;
    for (int k = 0; k < size; ++k)
        b += char(rng() & 0xFF);
    if (QByteArray(lineBreak) == "\n") {
        for (qsizetype k = 1; k < b.size(); ++k)
            if (b[k] == '\n' && b[k - 1] == '\r')
                b[k - 1] = 'r';
        return b;
    }
    b.replace('\n', 'n');
    QByteArray out;
    for (qsizetype k = 0; k < b.size(); k += 64)
        out += b.mid(k, 64) + "\r\n";
    return out;
}

// An executable's look: a header, runs of zero bytes, tables of numbers.
QByteArray binary()
{
    QByteArray b = B("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3E\0\x01\0\0\0");
    b += QByteArray(300, '\0');
    for (int k = 0; k < 2000; ++k)
        b += char(k * 7), b += char(k >> 3), b += '\0', b += '\0';
    return b + noise(7, 3000, "\n");
}

// Where two byte strings first differ, for a readable failure.
QByteArray difference(const QByteArray& got, const QByteArray& want)
{
    qsizetype k = 0;
    while (k < got.size() && k < want.size() && got[k] == want[k])
        ++k;
    return "sizes " + QByteArray::number(got.size()) + " and " + QByteArray::number(want.size())
           + ", first difference at byte " + QByteArray::number(k) + ": got " + got.mid(k, 8).toHex(' ')
           + ", want " + want.mid(k, 8).toHex(' ');
}

}  // namespace

class TestRoundTrip : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installFontSubstitutions(); }

    void unchanged_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("every byte value") << everyByte();
        QTest::newRow("all pairs, leads 81-FE") << allPairs();
        QTest::newRow("lead before 00-3F and 7F") << leadBeforeLowBytes();
        QTest::newRow("80 and FF") << B("\x80\xFF\x80\x80\xFF\xFF" "a\x80" "b\xFF" "\x81\x80\x81\xFF\xFE\x80\xFE\xFF");
        QTest::newRow("lead byte at the end") << B("abc\xB0");
        QTest::newRow("lead byte alone") << B("\xFE");
        QTest::newRow("three bytes of four at the end") << B("x\x81\x30\x81");
        // U+0080, U+10000, U+10FFFF, U+FFFF; then sequences past the
        // four-byte ranges.
        QTest::newRow("four-byte sequences") << B("\x81\x30\x81\x30" "\x90\x30\x81\x30" "\xE3\x32\x9A\x35"
                                                      "\x84\x31\xA4\x39" "|\x84\x31\xA5\x30" "|\xFE\x39\xFE\x39"
                                                      "|\x85\x30\x81\x30");
        // U+2028, U+2029, U+FDD0, U+FDD1, U+FFFC, U+F700, U+F70D, and a
        // byte order mark: characters the editor would change or take for
        // something else.
        QTest::newRow("characters the editor would alter")
            << B("\x84\x31\x95\x33" "a\x81\x36\xA6\x35" "b\x81\x36\xA6\x36" "c\x84\x30\xFA\x32\x84\x30\xFA\x33"
                     "\x84\x31\xA4\x36\x83\x39\xCB\x39\x83\x39\xCD\x32" "\r\n" "\x84\x31\x95\x33");
        QTest::newRow("zero bytes") << B("\0\0a\0\r\n\0b\0");
        QTest::newRow("CR LF breaks") << B(T("第一行\r\n第二行\r\n\r\n末行\r\n"));
        QTest::newRow("LF breaks") << B(T("第一行\n第二行\n\n末行\n"));
        QTest::newRow("CR LF, no final break") << B(T("第一行\r\n末行"));
        QTest::newRow("LF, no final break") << B(T("第一行\n末行"));
        QTest::newRow("only CR LF") << B("\r\n\r\n\r\n");
        QTest::newRow("only LF") << B("\n\n\n");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("noise with LF breaks") << noise(20240101, 200000, "\n");
        QTest::newRow("noise with CR LF breaks") << noise(20240102, 200000, "\r\n");
        QTest::newRow("binary") << binary();
    }
    void unchanged()
    {
        QFETCH(QByteArray, file);
        Folder f;
        MainWindow w;
        Person person(w.dialogs);
        const Text path = f.write("in.txt", file), copy = f.path("copy.txt");
        w.editor.setContent("another document");  // the file gets a tab of its own
        person.toOpen = {path};
        w.runCommand("open");
        QCOMPARE(w.tabs.currentTab(), 1);
        w.runCommand("firstTab");  // the document is stored away and shown again
        w.runCommand("lastTab");
        w.runCommand("save");
        const QByteArray saved = readBytes(path);
        QVERIFY2(saved == file, difference(saved, file).constData());

        person.saveAs.push_back(copy);
        w.runCommand("saveAs");
        const QByteArray copied = readBytes(copy);
        QVERIFY2(copied == file, difference(copied, file).constData());
        QVERIFY(person.messages.empty());
    }

    // A file with both CR LF and LF alone keeps every break as it is; a line
    // break typed into it takes the form most of its lines end in (CR LF on
    // a tie, and when no line ends in LF).
    void mixedLineBreaks_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("typedBreak");
        QTest::newRow("mostly CR LF") << B("a\r\nb\nc\r\n") << B("\r\n");
        QTest::newRow("mostly LF") << B("a\nb\r\nc\n") << B("\n");
        QTest::newRow("tie") << B("a\r\nb\n") << B("\r\n");
        QTest::newRow("lone CR and LF") << B("a\rb\nc\n") << B("\n");
        QTest::newRow("lone CR and CR LF") << B("a\rb\r\nc\r\n") << B("\r\n");
        QTest::newRow("CR before CR LF") << B("a\r\r\nb\n\n") << B("\n");
        QTest::newRow("lone CR only") << B("a\rb\rc\r") << B("\r\n");
    }
    void mixedLineBreaks()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, typedBreak);
        Folder f;
        MainWindow w;
        Person person(w.dialogs);
        const Text path = f.write("mixed.txt", file);
        person.toOpen = {path};
        w.runCommand("open");
        w.runCommand("save");  // unchanged: byte for byte
        QCOMPARE(readBytes(path), file);
        w.editor.moveCaretToEnd();
        w.editor.setSelectedText("typed\r\nmore");
        w.runCommand("save");
        QCOMPARE(readBytes(path), file + "typed" + typedBreak + "more");
        QVERIFY(person.messages.empty());
    }
};

QTEST_MAIN(TestRoundTrip)
#include "tst_roundtrip.moc"
