// A document lives without any widget: created, loaded, edited, undone and
// saved under a QGuiApplication, where making a widget would abort.
#include "document.h"
#include "snapshot.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <utility>
#include <vector>

namespace {

Bytes fileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    const QByteArray b = f.readAll();
    return Bytes(b.constData(), std::size_t(b.size()));
}

}  // namespace

class TestDocument : public QObject {
    Q_OBJECT
private slots:
    // The file's line breaks decide how it is written back, whatever edits
    // came between; text crossing the buffer always has CR LF.
    void editUndoSave_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("text");      // as the buffer gives it
        QTest::addColumn<int>("at");               // after the first character, in bytes
        QTest::addColumn<QByteArray>("afterEdit");  // the file after inserting "X" there
        QTest::newRow("LF") << QByteArray("ab\ncd\n") << QByteArray("ab\r\ncd\r\n") << 1 << QByteArray("aXb\ncd\n");
        QTest::newRow("CR LF") << QByteArray("ab\r\ncd") << QByteArray("ab\r\ncd") << 1 << QByteArray("aXb\r\ncd");
        QTest::newRow("two-byte") << QByteArray("\xD6\xD0\xCE\xC4\n") << QByteArray("\xD6\xD0\xCE\xC4\r\n") << 2
                                  << QByteArray("\xD6\xD0X\xCE\xC4\n");
        QTest::newRow("invalid bytes") << QByteArray("\xFF" "0\x80\n") << QByteArray("\xFF" "0\x80\r\n") << 1
                                       << QByteArray("\xFFX0\x80\n");
    }
    void editUndoSave()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, text);
        QFETCH(int, at);
        QFETCH(QByteArray, afterEdit);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("doc.txt"));

        Document doc;
        QVERIFY(doc.buffer().isEmpty());
        QCOMPARE(doc.lineBreak(), LineBreak::CrLf);
        doc.load(Bytes(file.constData(), std::size_t(file.size())));
        QVERIFY(!doc.buffer().canUndo());  // a loaded file is no edit
        QCOMPARE(QByteArray::fromStdString(doc.buffer().text()), text);

        doc.buffer().insert(std::size_t(at), "X");
        QCOMPARE(QByteArray::fromStdString(doc.fileBytes().bytes), afterEdit);
        doc.buffer().setText("whole\r\nnew");
        QCOMPARE(doc.buffer().text(), Text("whole\r\nnew"));
        doc.buffer().undo();
        doc.buffer().undo();
        QCOMPARE(QByteArray::fromStdString(doc.fileBytes().bytes), file);
        QVERIFY(!doc.buffer().canUndo());

        const Result r = doc.save(QDir::toNativeSeparators(target).toStdString());
        QVERIFY2(r.ok, r.reason.c_str());
        QCOMPARE(QByteArray::fromStdString(fileBytes(target)), file);
    }

    // The rule of the document's line break at load: the form most lines
    // end in; a tie and no break at all give CR LF; a lone CR is no break.
    void lineBreakAtLoad_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("lf");
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("no break") << QByteArray("abc") << false;
        QTest::newRow("all LF") << QByteArray("a\nb\n") << true;
        QTest::newRow("more LF") << QByteArray("a\nb\nc\r\n") << true;
        QTest::newRow("tie") << QByteArray("a\nb\r\n") << false;
        QTest::newRow("lone CR") << QByteArray("a\rb\r") << false;
        QTest::newRow("lone CRs and one LF") << QByteArray("a\rb\rc\n") << true;
    }
    void lineBreakAtLoad()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, lf);
        Document doc;
        doc.load(Bytes(file.constData(), std::size_t(file.size())));
        QCOMPARE(doc.lineBreak() == LineBreak::Lf, lf);
    }

    // A snapshot's text is the document as it would have been written when
    // the snapshot was taken, read after heavy typing, another line-break
    // choice, another file and the document's end.
    void snapshotTextIsTheTextWhenTaken_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("chosen");  // -1 none, else a LineBreak
        QTest::addColumn<QByteArray>("written");  // after inserting "X" at 0
        QTest::newRow("breaks as they are") << QByteArray("a\r\nb\nc\r") << -1 << QByteArray("Xa\r\nb\nc\r");
        QTest::newRow("LF chosen") << QByteArray("a\r\nb\nc\r") << int(LineBreak::Lf) << QByteArray("Xa\nb\nc\r");
        QTest::newRow("CR LF chosen") << QByteArray("a\nb\n") << int(LineBreak::CrLf) << QByteArray("Xa\r\nb\r\n");
    }
    void snapshotTextIsTheTextWhenTaken()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, chosen);
        QFETCH(QByteArray, written);
        auto doc = std::make_unique<Document>();
        doc->load(file.toStdString());
        doc->buffer().insert(0, "X");
        if (chosen >= 0)
            doc->setLineBreak(LineBreak(chosen));
        const SnapshotText snapshot = takeSnapshotText(*doc);
        QCOMPARE(QByteArray::fromStdString(snapshot.bytes()), written);

        for (int i = 0; i < 5000; ++i)
            doc->buffer().insert(std::size_t(i), "typed\n");
        doc->setLineBreak(chosen == int(LineBreak::Lf) ? LineBreak::CrLf : LineBreak::Lf);
        QCOMPARE(QByteArray::fromStdString(snapshot.bytes()), written);
        doc->load(Bytes("another file"));
        QCOMPARE(QByteArray::fromStdString(snapshot.bytes()), written);
        doc.reset();
        QCOMPARE(QByteArray::fromStdString(snapshot.bytes()), written);
    }

    // However edits have cut the text into pieces, a save writes exactly the
    // bytes of the whole text: as they are, or with every line break in the
    // chosen form, a CR LF cut between two pieces counting as one break.
    void savesTextCutIntoPieces_data()
    {
        QTest::addColumn<int>("lineBreak");  // -1: none chosen
        QTest::newRow("as they are") << -1;
        QTest::newRow("LF") << int(LineBreak::Lf);
        QTest::newRow("CR LF") << int(LineBreak::CrLf);
    }
    void savesTextCutIntoPieces()
    {
        QFETCH(int, lineBreak);
        // Lines with every kind of end, larger than a write gathers at once,
        // ending in a lone CR.
        const char* const ends[] = {"\r\n", "\n", "\r", "\r\r\n", ""};
        Bytes file;
        std::vector<std::pair<std::size_t, int>> cuts;  // where an edit goes, and which
        for (int i = 0; file.size() < (3u << 20); ++i) {
            file += "line " + std::to_string(i) + " \xD6\xD0";
            if (i % 37 == 0)
                cuts.emplace_back(file.size(), i % 5);
            file += ends[i % 5];
        }
        file += "\r";
        Document doc;
        doc.load(file);
        TextBuffer& buffer = doc.buffer();
        // From the back, so that the offsets found above still hold.
        for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
            const std::size_t at = it->first;
            switch (it->second) {
            case 0:  // "Y\r" between CR and LF: a lone CR ends one piece, a CR LF is cut
                buffer.insert(at + 1, "Y\r");
                break;
            case 1:  // a lone LF gets a CR of its own piece before it
                buffer.insert(at, "\r");
                break;
            case 2:  // a lone CR at a piece's end becomes a CR LF
                buffer.insert(at + 1, "\nW");
                break;
            case 3:  // a CR LF cut by a removal
                buffer.insert(at + 2, "Z");
                buffer.markStepBoundary();
                buffer.remove(at + 2, 1);
                break;
            default:
                break;
            }
            buffer.markStepBoundary();
        }
        int cutPairs = 0;
        char last = 0;
        buffer.store().visit(0, buffer.size(), [&](std::string_view s) {
            if (s.empty())
                return;
            cutPairs += last == '\r' && s.front() == '\n';
            last = s.back();
        });
        QVERIFY(cutPairs > 100);

        if (lineBreak >= 0)
            doc.setLineBreak(LineBreak(lineBreak));
        const Bytes expected =
            lineBreak < 0 ? buffer.bytes() : withLineBreaks(buffer.bytes(), lineBreakBytes(LineBreak(lineBreak)));
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("doc.txt"));
        std::pair<std::uint64_t, std::uint64_t> lastReport;
        const Result r = doc.save(target.toStdString(), [&](auto done, auto total) { lastReport = {done, total}; });
        QVERIFY2(r.ok, r.reason.c_str());
        QVERIFY(fileBytes(target) == expected);
        QVERIFY(doc.writtenBytes() == expected);
        QCOMPARE(lastReport, std::make_pair(std::uint64_t(expected.size()), std::uint64_t(expected.size())));
        QVERIFY(!buffer.isModified());
    }

    void saveFailureKeepsNothingHalfDone()
    {
        QTemporaryDir dir;
        Document doc;
        doc.buffer().setText("text");
        const Result r = doc.save(dir.filePath(QStringLiteral("no/such/folder/x.txt")).toStdString());
        QVERIFY(!r.ok);
        QVERIFY(!r.reason.empty());
        QCOMPARE(doc.buffer().text(), Text("text"));
    }
};

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TestDocument test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_document.moc"
