// The seven line rewrites: the text functions over the cases that tell them
// apart, then the commands on the real window (binding, selection, one undo
// step, and hard returns at the wrap the editor shows).
#include "codec.h"
#include "fonts.h"
#include "linebreak.h"
#include "linetransforms.h"
#include "mainwindow.h"
#include "qtext.h"
#include "testing.h"

#include <QAction>
#include <QHash>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <memory>
#include <random>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

void pressUndo(MainWindow& w) { QTest::keyClick(w.editor.viewport(), Qt::Key_Z, Qt::ControlModifier); }

QString acceleratorOf(const QString& command)
{
    static const QHash<QString, QString> keys{
        {u"deleteBlankLines"_s, u"Ctrl+L"_s}, {u"deleteLeadingSpaces"_s, u"Ctrl+K"_s},
        {u"deleteSameText"_s, u"Ctrl+W"_s},   {u"indentFirstLines"_s, u"F7"_s},
        {u"blankLineAfter"_s, u"F8"_s},       {u"hardReturns"_s, u"F9"_s}};
    return keys.value(command);
}

Text joinedWithCrLf(const TextList& lines)
{
    Text t;
    for (const Text& l : lines)
        t += trimEnd(l) + "\r\n";
    return t;
}
}  // namespace

class TestLineTransforms : public QObject {
    Q_OBJECT
private:
    const std::pair<const char*, Text (*)(std::string_view)>* ruleTable = nullptr;

private slots:
    void initTestCase() { installFontSubstitutions(); }

    void lineDropping_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("blankDeleted");
        QTest::addColumn<QByteArray>("spacesDeleted");
        QTest::newRow("empty") << B("") << B("") << B("");
        QTest::newRow("only a line break") << B("\r\n") << B("") << B("");
        QTest::newRow("last line gets its break") << B("ab\r\ncd") << B("ab\r\ncd\r\n") << B("ab\r\ncd\r\n");
        QTest::newRow("one-byte lines go") << B("a\r\nbb\r\n\r\nc\r\n") << B("bb\r\n") << B("bb\r\n");
        QTest::newRow("space, tab, digit lines go") << B(" \r\n\t\r\n7") << B("") << B("");
        QTest::newRow("two spaces stay, trimmed to empty") << B("  \r\nxy") << B("  \r\nxy\r\n") << B("\r\nxy\r\n");
        QTest::newRow("full-width space stays, trimmed to empty")
            << B(T("\xe3\x80\x80\r\n")) << B(T("\xe3\x80\x80\r\n")) << B("\r\n");
        QTest::newRow("tabs survive the trim") << B("  \tx \r\n") << B("  \tx \r\n") << B("\tx\r\n");
        QTest::newRow("full-width spaces trimmed at both ends")
            << B(T("\xe3\x80\x80中 \xe3\x80\x80")) << B(T("\xe3\x80\x80中 \xe3\x80\x80\r\n")) << B(T("中\r\n"));
        QTest::newRow("leading empty lines") << B("\r\n\r\nab") << B("ab\r\n") << B("ab\r\n");
        // An LF is never part of a character: a lone lead byte before CR LF
        // is a one-byte line of its own, as the editor shows it.
        QTest::newRow("a lone lead byte is a line") << B("\xB0\r\nzz") << B("zz\r\n") << B("zz\r\n");
        // The editor's line breaks are LF and CR LF; each kept one stays as
        // it is, and a last line gets the break the document writes.
        QTest::newRow("a lone CR is no break") << B("a\rb\r\nc") << B("a\rb\r\n") << B("a\rb\r\n");
        QTest::newRow("mixed breaks stay") << B("line one\nline two\r\n \nx\ny ") << B("line one\nline two\r\ny \r\n")
                                           << B("line one\nline two\r\ny\r\n");
    }
    void lineDropping()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, blankDeleted);
        QFETCH(QByteArray, spacesDeleted);
        QCOMPARE(B(deleteBlankLines(fromBytes(text))), blankDeleted);
        QCOMPARE(B(deleteLeadingSpaces(fromBytes(text))), spacesDeleted);
    }

    // The break added after a last line is the one the document writes.
    void addedBreakTakesTheDocumentsForm()
    {
        QCOMPARE(B(deleteBlankLines("ab\ncd\r\nef", "\n")), B("ab\ncd\r\nef\n"));
        QCOMPARE(B(deleteLeadingSpaces(" ab ", "\n")), B("ab\n"));
    }

    void breakRewrites_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("joined");
        QTest::addColumn<QByteArray>("indented");
        QTest::addColumn<QByteArray>("doubled");
        QTest::newRow("empty") << B("") << B("") << B("") << B("");
        QTest::newRow("only a line break") << B("\r\n") << B("") << B("\r\n    ") << B("\r\n\r\n");
        QTest::newRow("last line without break") << B("a\r\nb") << B("ab") << B("a\r\n    b") << B("a\r\n\r\nb");
        QTest::newRow("empty line between") << B("a\r\n\r\nb\r\n") << B("ab") << B("a\r\n    \r\n    b\r\n    ")
                                           << B("a\r\n\r\n\r\n\r\nb\r\n\r\n");
        QTest::newRow("a lone CR stays") << B("a\rb") << B("a\rb") << B("a\rb") << B("a\rb");
        QTest::newRow("each break in its own form") << B("line one\nline two\r\n") << B("line oneline two")
                                                    << B("line one\n    line two\r\n    ")
                                                    << B("line one\n\nline two\r\n\r\n");
        QTest::newRow("already indented") << B("a\r\n    b") << B("a    b") << B("a\r\n        b")
                                          << B("a\r\n\r\n    b");
    }
    void breakRewrites()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, joined);
        QFETCH(QByteArray, indented);
        QFETCH(QByteArray, doubled);
        QCOMPARE(B(joinLines(fromBytes(text))), joined);
        QCOMPARE(B(indentFirstLines(fromBytes(text))), indented);
        QCOMPARE(B(blankLineAfter(fromBytes(text))), doubled);
    }

    void sameTextDeletion_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<QByteArray>("result");
        QTest::newRow("every occurrence") << B("abcab") << B("ab") << B("c");
        QTest::newRow("case-sensitive") << B("abcAB") << B("AB") << B("abc");
        QTest::newRow("empty pattern") << B("abc") << B("") << B("abc");
        QTest::newRow("no overlaps") << B("aaa") << B("aa") << B("a");
        QTest::newRow("across lines") << B("x\r\nyx") << B("x") << B("\r\ny");
        // 中文 is D6 D0 CE C4: D0 CE spans two characters and is no match.
        QTest::newRow("never inside characters") << B(T("中文")) << B("\xD0\xCE") << B(T("中文"));
    }
    void sameTextDeletion()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, pattern);
        QFETCH(QByteArray, result);
        QCOMPARE(B(deleteSameText(fromBytes(text), fromBytes(pattern))), result);
    }

    void hardReturnLines_data()
    {
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("no lines") << QList<QByteArray>{} << B("");
        QTest::newRow("one empty line") << QList<QByteArray>{""} << B("\n");
        QTest::newRow("trailing spaces go, leading stay")
            << QList<QByteArray>{"  ab ", "cd  ", "e"} << B("  ab\ncd\ne\n");
        QTest::newRow("full-width trailing space") << QList<QByteArray>{B(T("中\xe3\x80\x80"))} << B(T("中\n"));
    }
    void hardReturnLines()
    {
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QByteArray, text);
        TextList list;
        for (const QByteArray& l : lines)
            list.push_back(fromBytes(l));
        QCOMPARE(B(hardReturnText(list)), text);
    }

    // Each command through its menu action on the window: the text it
    // leaves, and one Ctrl+Z that brings the text back.
    void commandsOnTheWindow_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("selStart");  // -1: nothing selected
        QTest::addColumn<int>("selLength");
        QTest::addColumn<QByteArray>("after");
        const char* all[] = {"deleteBlankLines", "deleteLeadingSpaces", "deleteSameText", "joinSelectedLines",
                             "indentFirstLines", "blankLineAfter", "hardReturns"};
        for (const char* id : all) {
            // The editor reads back the LF of an empty display line as a line break.
            const QByteArray emptyAfter = QByteArray(id) == "hardReturns" ? "\r\n" : "";
            QTest::addRow("%s on empty", id) << QString::fromLatin1(id) << B("") << -1 << 0 << emptyAfter;
        }
        QTest::newRow("blank lines") << u"deleteBlankLines"_s << B("a\r\nbb\r\n\r\nc\r\n") << -1 << 0 << B("bb\r\n");
        QTest::newRow("blank lines, break only") << u"deleteBlankLines"_s << B("\r\n") << -1 << 0 << B("");
        QTest::newRow("leading spaces") << u"deleteLeadingSpaces"_s << B(T("  \tx \r\n中")) << -1 << 0
                                        << B(T("\tx\r\n中\r\n"));
        QTest::newRow("same text") << u"deleteSameText"_s << B("abcab") << 0 << 2 << B("c");
        QTest::newRow("same text, case") << u"deleteSameText"_s << B("abcAB") << 3 << 2 << B("abc");
        QTest::newRow("same text, no selection") << u"deleteSameText"_s << B("abc") << -1 << 0 << B("abc");
        QTest::newRow("same Chinese text") << u"deleteSameText"_s << B(T("中文，中文。")) << 0 << 2 << B(T("，。"));
        // A byte that is no character stays, and joins no neighbour on the
        // way (as UTF-8 the E9 before t is stray; as GB18030 bytes E9 74
        // would be a character).
        QTest::newRow("stray bytes stay") << u"deleteLeadingSpaces"_s << B("  \xE9t\xE9x\r\n") << -1 << 0
                                          << B("\xE9t\xE9x\r\n");
        // Characters: x \n a \n b \n y; the selection is "a\r\nb\r\n".
        QTest::newRow("join selection only") << u"joinSelectedLines"_s << B("x\r\na\r\nb\r\ny") << 2 << 4
                                             << B("x\r\naby");
        QTest::newRow("join, nothing selected") << u"joinSelectedLines"_s << B("a\r\nb") << -1 << 0 << B("a\r\nb");
        QTest::newRow("indent") << u"indentFirstLines"_s << B("a\r\n\r\nb") << -1 << 0 << B("a\r\n    \r\n    b");
        QTest::newRow("indent ignores selection") << u"indentFirstLines"_s << B("a\r\nb") << 0 << 1
                                                  << B("a\r\n    b");
        QTest::newRow("blank line after") << u"blankLineAfter"_s << B("a\r\nb\r\n") << -1 << 0
                                          << B("a\r\n\r\nb\r\n\r\n");
        QTest::newRow("blank line after, selection") << u"blankLineAfter"_s << B("a\r\nb") << 0 << 1
                                                     << B("a\r\n\r\nb");
    }
    void commandsOnTheWindow()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, before);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(QByteArray, after);
        // The same text held as GB18030 and as UTF-8 gives the same result.
        for (const CodePage page : {CodePage::Gb18030, CodePage::Utf8}) {
            MainWindow w;
            SHOW_WINDOW(w);
            // As opened: no undo history of its own.
            w.editor.buffer()->load(codec::convert(V(before), CodePage::Gb18030, page), page);
            w.editor.setSelection(std::max(selStart, 0), selLength);
            // Through the menu accelerator where the command has one.
            const QString keys = acceleratorOf(command);
            if (keys.isEmpty())
                w.action(command.toStdString())->trigger();
            else
                QTest::keySequence(w.editor.viewport(), QKeySequence(keys));
            QCOMPARE(B(w.editor.content()), after);
            pressUndo(w);
            QCOMPARE(B(w.editor.contentBytes()), B(codec::convert(V(before), CodePage::Gb18030, page)));
        }
    }

    // On a document as opened, with a lone LF among CR LF breaks: each Tools
    // rewrite keeps every break its rule does not remove as it was, and one
    // whose result is the text it read leaves the document unmodified with
    // nothing to undo (the caret still goes where the command puts it).
    void rewritesKeepWhatTheyDoNotChange_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("selStart");  // -1: nothing selected
        QTest::addColumn<int>("selLength");
        QTest::addColumn<QByteArray>("after");
        const QByteArray mixed("line one\nline two\r\n");
        QTest::newRow("blank lines, none") << u"deleteBlankLines"_s << mixed << -1 << 0 << mixed;
        QTest::newRow("blank lines") << u"deleteBlankLines"_s << B("line one\nx\r\n\nline two\r\n") << -1 << 0 << mixed;
        QTest::newRow("leading spaces, none") << u"deleteLeadingSpaces"_s << mixed << -1 << 0 << mixed;
        QTest::newRow("leading spaces") << u"deleteLeadingSpaces"_s << B(" line one\nline two \r\n") << -1 << 0
                                        << mixed;
        QTest::newRow("same text") << u"deleteSameText"_s << mixed << 5 << 1 << B("line ne\nline tw\r\n");
        QTest::newRow("same text, nothing selected") << u"deleteSameText"_s << mixed << -1 << 0 << mixed;
        // The selection holds a break: its text matches whatever form each
        // occurrence's break takes.
        QTest::newRow("same text across a break") << u"deleteSameText"_s << B("ab\ncd\r\nab\r\ncd\r\n") << 0 << 5
                                                  << B("\r\n\r\n");
        QTest::newRow("join") << u"joinSelectedLines"_s << B("line one\nline two\r\nz") << 0 << 17
                              << B("line oneline two\r\nz");
        QTest::newRow("join, nothing selected") << u"joinSelectedLines"_s << mixed << -1 << 0 << mixed;
        QTest::newRow("indent") << u"indentFirstLines"_s << mixed << -1 << 0 << B("line one\n    line two\r\n    ");
        QTest::newRow("blank line after") << u"blankLineAfter"_s << mixed << -1 << 0
                                          << B("line one\n\nline two\r\n\r\n");
        QTest::newRow("upper") << u"toUpper"_s << mixed << -1 << 0 << B("LINE ONE\nLINE TWO\r\n");
        QTest::newRow("upper, selection") << u"toUpper"_s << mixed << 5 << 8 << B("line ONE\nLINE two\r\n");
        QTest::newRow("lower, nothing to lower") << u"toLower"_s << mixed << -1 << 0 << mixed;
        QTest::newRow("full width") << u"toFullWidth"_s << B("1\n2\r\n") << -1 << 0
                                    << B("\xA3\xB1\n\xA3\xB2\r\n");
        QTest::newRow("half width, nothing to narrow") << u"toHalfWidth"_s << mixed << 0 << 9 << mixed;
    }
    void rewritesKeepWhatTheyDoNotChange()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, before);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(QByteArray, after);
        MainWindow w;
        SHOW_WINDOW(w);
        TextBuffer& buffer = *w.editor.buffer();
        buffer.load(fromBytes(before));  // as opened: unmodified, nothing to undo
        w.editor.setSelection(std::max(selStart, 0), selLength);
        w.runCommand(command.toStdString());
        QCOMPARE(B(buffer.bytes()), after);
        const bool changed = after != before;
        QCOMPARE(buffer.isModified(), changed);
        QCOMPARE(buffer.canUndo(), changed);
        QCOMPARE(w.tabs.isTabModified(w.tabs.currentTab()), changed);
        if (selStart < 0 && command != u"joinSelectedLines"_s && command != u"deleteSameText"_s)
            QCOMPARE(w.editor.caretPosition(), w.editor.contentLength());
        if (changed) {
            pressUndo(w);
            QCOMPARE(B(buffer.bytes()), before);
            QVERIFY(!buffer.isModified());
        }
    }

    // A long text is rewritten a part at a time, each part ending after a
    // line break: every rewrite gives on its parts what it gives on the
    // whole, whatever the part size.
    void rewritesInParts_data()
    {
        using Rule = Text (*)(std::string_view);
        QTest::addColumn<int>("rule");
        static const std::pair<const char*, Rule> rules[] = {
            {"deleteBlankLines", [](std::string_view t) { return deleteBlankLines(t, "\n"); }},
            {"deleteLeadingSpaces", [](std::string_view t) { return deleteLeadingSpaces(t, "\r\n"); }},
            {"joinLines", joinLines},
            {"indentFirstLines", indentFirstLines},
            {"blankLineAfter", blankLineAfter},
            {"deleteSameText", [](std::string_view t) { return deleteSameText(t, " "); }}};
        for (std::size_t i = 0; i < std::size(rules); ++i)
            QTest::newRow(rules[i].first) << int(i);
        ruleTable = rules;
    }
    void rewritesInParts()
    {
        QFETCH(int, rule);
        const auto f = ruleTable[rule].second;
        // Blank lines of both forms, lines of spaces (half and full width),
        // a lone CR, a line without a break at the end.
        static const std::string_view pieces[] = {"ab", "  ", "\xA1\xA1", "\r\n", "\n", "\r", "\xD6\xD0", "x"};
        std::mt19937 rng(3);
        std::string text;
        while (text.size() < 4000)
            text += pieces[rng() % std::size(pieces)];
        const TextStore store(text);
        for (const std::size_t part : {1, 5, 64, 1 << 20}) {
            std::string out = text;
            std::vector<PartEdit> edits;
            rewriteInParts(store.freeze(), 0, text.size(), wholeParts(f),
                           [&](PartEdit&& e) { edits.push_back(std::move(e)); }, {}, part);
            for (auto e = edits.rbegin(); e != edits.rend(); ++e)
                out.replace(e->offset, e->removed, e->bytes);
            QVERIFY2(out == f(text), qPrintable(QString::number(part)));
        }
    }

    // Deleting a selection across lines reads the text with CR LF breaks
    // and, once it removed one, writes every break in the document's form:
    // a part at a time it gives what the whole text gives, an occurrence
    // across two parts included.
    void acrossLinesInParts_data()
    {
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<QByteArray>("newBreak");
        QTest::newRow("end and start of lines") << B("b\r\nab") << B("\n");
        QTest::newRow("two breaks") << B("\r\n\r\n") << B("\r\n");
        QTest::newRow("a character and a break") << B("\xD6\xD0\r\nx") << B("\n");
        QTest::newRow("lines whole") << B("ab\r\nab\r\nab") << B("\r\n");
        QTest::newRow("lone CR inside") << B("\r\r\nab") << B("\n");
        QTest::newRow("nowhere") << B("q\r\nq") << B("\n");
    }
    void acrossLinesInParts()
    {
        QFETCH(QByteArray, pattern);
        QFETCH(QByteArray, newBreak);
        static const std::string_view pieces[] = {"ab", " ", "\r\n", "\n", "\r", "\xD6\xD0", "x", "\xB0"};
        std::mt19937 rng(5);
        std::string text;
        while (text.size() < 3000)
            text += pieces[rng() % std::size(pieces)];
        const std::string find = pattern.toStdString(), form = newBreak.toStdString();
        const Text before = withLineBreaks(text, "\r\n");
        const Text result = deleteSameText(before, find);
        const std::string expected = result == before ? text : withLineBreaks(result, form);
        const TextStore store(text);
        for (const std::size_t part : {1, 7, 64, 1 << 20}) {
            const auto found = std::make_shared<std::atomic<bool>>(false);
            std::string out = text;
            std::vector<PartEdit> edits;
            rewriteInParts(store.freeze(), 0, text.size(), deletingAcrossLines(find, form, found),
                           [&](PartEdit&& e) { edits.push_back(std::move(e)); }, {}, part);
            for (auto e = edits.rbegin(); e != edits.rend(); ++e)
                out.replace(e->offset, e->removed, e->bytes);
            QCOMPARE(bool(*found), result != before);
            if (*found)
                QVERIFY2(out == expected, qPrintable(QString::number(part)));
        }
    }

    // Wrap off, the hard returns are the logical lines a part at a time:
    // the same bytes as the display lines give, whatever the part size.
    void hardReturnsWithWrapOff_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << B("");
        QTest::newRow("break at the end") << B("ab \r\n");
        QTest::newRow("no break at the end, spaces") << B("ab\ncd  ");
        QTest::newRow("lone CR and lead byte at line ends") << B("a\r\nb\r \n\xB0\r\nc\xB0");
        static const std::string_view pieces[] = {"ab", "  ", "\xA1\xA1", "\r\n", "\n", "\r", "\xD6\xD0", "\xB0"};
        std::mt19937 rng(7);
        std::string text;
        while (text.size() < 3000)
            text += pieces[rng() % std::size(pieces)];
        QTest::newRow("mixed") << QByteArray::fromStdString(text);
    }
    void hardReturnsWithWrapOff()
    {
        QFETCH(QByteArray, text);
        MainWindow w;
        SHOW_WINDOW(w);
        w.editor.setAutoWrap(false);
        TextBuffer& buffer = *w.editor.buffer();
        buffer.load(fromBytes(text));
        const Text form(w.editor.lineBreakForm());
        const Text expected = withLineBreaks(hardReturnText(w.editor.displayLines()), form);
        for (const std::size_t part : {1, 5, 64}) {
            std::string out = buffer.bytes();
            std::vector<PartEdit> edits;
            rewriteInParts(buffer.store().freeze(), 0, out.size(), hardReturnParts(form),
                           [&](PartEdit&& e) { edits.push_back(std::move(e)); }, {}, part);
            for (auto e = edits.rbegin(); e != edits.rend(); ++e)
                out.replace(e->offset, e->removed, e->bytes);
            QVERIFY2(out == expected, qPrintable(QString::number(part)));
        }
        const int width = w.host.width();
        w.runCommand("hardReturns");
        QVERIFY(buffer.bytes() == expected);
        QCOMPARE(w.host.width(), width + 30);
        pressUndo(w);
        QVERIFY(B(buffer.bytes()) == text);
    }

    // A text of several parts through a command: the whole rewritten, one
    // undo step that brings the text back as opened.
    void longTextInOneStep()
    {
        MainWindow w;
        SHOW_WINDOW(w);
        TextBuffer& buffer = *w.editor.buffer();
        std::string text;
        for (int i = 0; text.size() < 3 * kRewritePart + 1000; ++i)
            text += "line " + std::to_string(i) + (i % 7 ? " text\r\n" : " \xD6\xD0\xCE\xC4\r\n");
        buffer.load(text);
        w.runCommand("toUpper");
        QVERIFY(B(buffer.bytes()) == B(toUpper(text)));
        QCOMPARE(w.editor.caretPosition(), w.editor.contentLength());
        QVERIFY(buffer.isModified());
        pressUndo(w);
        QVERIFY(B(buffer.bytes()) == B(text));
        QVERIFY(!buffer.isModified());
        QVERIFY(!buffer.canUndo());
    }

    // 取消 after some parts have landed: the text, its modified mark and the
    // undo step before stay as they were, and nothing is left to redo.
    void cancelLeavesTheDocument()
    {
        MainWindow w;
        SHOW_WINDOW(w);
        TextBuffer& buffer = *w.editor.buffer();
        std::string text;
        while (text.size() < 3 * kRewritePart)
            text += "some text\r\n";
        buffer.load(text);
        buffer.insert(0, "x");  // the user's own step
        const std::string before = buffer.bytes();
        const std::uint64_t revision = buffer.store().revision();
        // The second part waits until the dialog has been cancelled, so the
        // first has landed by then.
        std::atomic<bool> cancelled{false};
        std::atomic<int> parts{0};
        const PartRewrite slow = [&](std::string_view in, bool, std::string& out) {
            if (parts++ > 0)
                while (!cancelled)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            out += toUpper(in);
            return in.size();
        };
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (buffer.store().revision() == revision || cancelled)
                return;
            QProgressDialog* dialog = w.host.topLevel()->findChild<QProgressDialog*>();
            QVERIFY(dialog);
            dialog->cancel();
            cancelled = true;
        });
        poll.start(1);
        QVERIFY(!w.editor.rewriteContentInParts(slow));
        QVERIFY(cancelled);
        QVERIFY(buffer.bytes() == before);
        QVERIFY(buffer.isModified());
        QVERIFY(!buffer.canRedo());
        QVERIFY(buffer.undo());
        QVERIFY(buffer.bytes() == text);
    }

    void indentTwiceLeavesCaretAtEnd()
    {
        MainWindow w;
        SHOW_WINDOW(w);
        w.editor.setContent("a\r\nb");
        w.editor.setSelection(0, 0);
        QTest::keyClick(w.editor.viewport(), Qt::Key_F7);
        QTest::keyClick(w.editor.viewport(), Qt::Key_F7);
        QCOMPARE(w.editor.content(), Text("a\r\n        b"));
        QCOMPARE(w.editor.caretPosition(), w.editor.contentLength());
    }

    // The new lines are the display lines as wrapped before the command; the
    // window then grows by 30 each time.
    void hardReturnsFollowTheWrap()
    {
        MainWindow w;
        SHOW_WINDOW(w);
        w.host.setWidth(420);
        Text paragraph;
        for (int i = 0; i < 40; ++i)
            paragraph += "word" + numberToText(i) + " ";
        w.editor.setContent(paragraph + "\r\n" + T("短行  "));
        const TextList shown = w.editor.displayLines();
        QVERIFY2(shown.size() >= 4, "the paragraph must wrap into several display lines");
        QVERIFY2(shown.front().back() == ' ', "a wrapped line keeps its space until the command trims it");
        const int width = w.host.width();
        const int editorWidth = w.editor.geometry().width();

        w.dispatchToolbar(10);
        const Text once = joinedWithCrLf(shown);
        QCOMPARE(w.editor.content(), once);
        QCOMPARE(Q(w.status.panelText(1)), u"可以通过改变窗口的宽度增加或减少文本行的字数。"_s);
        QCOMPARE(w.host.width(), width + 30);
        QCOMPARE(w.editor.geometry().width(), editorWidth + 30);  // laid out again
        // The breaks are real now: the wider view shows the same lines.
        TextList expected;
        for (const Text& l : shown)
            expected.push_back(trimEnd(l));
        expected.push_back("");
        QCOMPARE(w.editor.displayLines(), expected);

        QTest::keyClick(w.editor.viewport(), Qt::Key_F9);
        QCOMPARE(w.editor.content(), once + "\r\n");  // the empty last display line gets its own
        QCOMPARE(w.host.width(), width + 60);
        pressUndo(w);
        QCOMPARE(w.editor.content(), once);
    }

    void hardReturnsKeepALongLineWhole()
    {
        MainWindow w;
        SHOW_WINDOW(w);
        w.editor.setAutoWrap(false);
        const Text line(20000, 'x');
        w.editor.setContent(line);
        w.runCommand("hardReturns");
        QCOMPARE(w.editor.content(), line + "\r\n");
    }

    // The display lines of one tab must never serve another tab's document,
    // even when both happen to be at the same edit count. The number of edits
    // before the first tab's text varies, so one of the rows lines the two
    // counts up.
    void hardReturnsUseTheTabsOwnLines_data()
    {
        QTest::addColumn<int>("extraEdits");
        for (int k = 0; k < 4; ++k)
            QTest::addRow("%d extra edits", k) << k;
    }
    void hardReturnsUseTheTabsOwnLines()
    {
        QFETCH(int, extraEdits);
        MainWindow w;
        SHOW_WINDOW(w);
        w.runCommand("wordWrap");  // off: the width no longer tells the tabs apart
        for (int k = 0; k < extraEdits; ++k)
            w.editor.setContent("x");
        w.editor.setContent("one");
        w.runCommand("new");
        w.editor.setContent("solo\r\nsecond\r\nthird");
        w.runCommand("firstTab");
        w.runCommand("hardReturns");
        QCOMPARE(w.editor.content(), Text("one\r\n"));
        w.runCommand("lastTab");
        w.runCommand("hardReturns");
        QCOMPARE(w.editor.content(), Text("solo\r\nsecond\r\nthird\r\n"));
    }

private:
    static QString Q(const Text& t) { return toQString(t); }
};

QTEST_MAIN(TestLineTransforms)
#include "tst_linetransforms.moc"
