// The view as screen readers and automation see it: character offsets over
// GB18030 bytes, caret and selection both ways, boundaries, edits as undo
// steps, events, and lookups on a large document.
#include "codec.h"
#include "unitstops.h"
#include "textbuffer.h"
#include "testing.h"
#include "textaccess.h"
#include "textview.h"

#include <QAccessible>
#include <QApplication>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <string>
#include <vector>

namespace {

// "a中", CR LF, a four-byte character (a surrogate pair), "b", a byte that
// starts no character, " c", LF, "end". As characters:
//   0 a | 1 中 | 2 \n | 3-4 U+20000 | 5 b | 6 U+FFFD | 7 ' ' | 8 c | 9 \n | 10-12 end
const std::string kMixed = "a\xD6\xD0\r\n\x95\x32\x82\x36"
                           "b\xFF c\nend";
// The same text as kMixed, decoded, with CR LF read as a single \n. It is 13 UTF-16 units long,
// which matches the characterCount of 13 that readsRanges checks.
const QString kMixedText = QString::fromUtf8("a中\n\U00020000b\uFFFD c\nend");

// The text as a screen reader should read it, decoded without the index.
QString decoded(const TextBuffer& b)
{
    // Seams kept: a byte that edits left alone beside new text reads alone.
    const std::u16string units =
        unitstops::decode(b.bytes(), 0, UnitStops::of(b.store(), 0, b.size()), true);
    QString s = QString::fromUtf16(units.data(), qsizetype(units.size()));
    // Placeholders stand for bytes that start no character. The accessible text reports them as
    // U+FFFD, so they are mapped the same way here before any comparison.
    for (QChar& c : s) {
        if (codec::isPlaceholder(c.unicode()))
            c = QChar::ReplacementCharacter;
    }
    return s;
}

// Fixture for each test. Members are destroyed in reverse order, so the window, and with it the
// view it owns, goes before the buffer the view reads. The interface pointers may be null; only
// isAnEditableText checks them.
struct Shown {
    TextBuffer buffer;
    QWidget window;
    TextView* view;
    QAccessibleInterface* a;
    QAccessibleTextInterface* text;

    // The bytes are loaded before the view exists, so the view starts on the full text. The window
    // is shown before the accessible interface is queried.
    explicit Shown(std::string_view bytes)
    {
        buffer.load(bytes);
        window.resize(400, 300);
        view = new TextView(&buffer, &window);
        view->setGeometry(0, 0, 400, 300);
        window.show();
        a = QAccessible::queryAccessibleInterface(view);
        text = a ? a->textInterface() : nullptr;
    }
};

// One line per event as it is sent: "ins 3 xy", "del 3 <removed text>",
// "upd 3 <removed text> xy", "caret 4", "sel 1 4".
QString describe(const QAccessibleEvent* e)
{
    switch (e->type()) {
    case QAccessible::TextInserted: {
        auto* t = static_cast<const QAccessibleTextInsertEvent*>(e);
        return QStringLiteral("ins %1 %2").arg(t->changePosition()).arg(t->textInserted());
    }
    case QAccessible::TextRemoved: {
        auto* t = static_cast<const QAccessibleTextRemoveEvent*>(e);
        return QStringLiteral("del %1 %2").arg(t->changePosition()).arg(t->textRemoved());
    }
    case QAccessible::TextUpdated: {
        auto* t = static_cast<const QAccessibleTextUpdateEvent*>(e);
        // The two-argument arg fills %2 with the removed text and %3 with the inserted text.
        return QStringLiteral("upd %1 %2 %3").arg(t->changePosition()).arg(t->textRemoved(), t->textInserted());
    }
    case QAccessible::TextCaretMoved:
        return QStringLiteral("caret %1").arg(static_cast<const QAccessibleTextCursorEvent*>(e)->cursorPosition());
    case QAccessible::TextSelectionChanged: {
        auto* t = static_cast<const QAccessibleTextSelectionEvent*>(e);
        return QStringLiteral("sel %1 %2").arg(t->selectionStart()).arg(t->selectionEnd());
    }
    // Event types not listed come out as "other"; the tests that record everything expect none of
    // them in their lists.
    default:
        return QStringLiteral("other");
    }
}

// A caret put at a character offset reads back there, or at the start of
// the surrogate pair the offset fell inside.
bool caretRoundTrips(Shown& s, int at)
{
    // In kMixed, offset 4 falls inside U+20000 at 3-4. The caret reads back 3, text(3, 4) is a
    // high surrogate, and the check passes.
    s.text->setCursorPosition(at);
    const int back = s.text->cursorPosition();
    return back == at || (back == at - 1 && s.text->text(back, back + 1).at(0).isHighSurrogate());
}

}  // namespace

class TestTextAccess : public QObject {
    Q_OBJECT
private slots:
    void isAnEditableText();
    void readsRanges_data();
    void readsRanges();
    void caretAndSelectionBothWays_data();
    void caretAndSelectionBothWays();
    void boundaries_data();
    void boundaries();
    void lineIsTheDisplayLine();
    void lineQuestionLaysOutItsLineOnly();
    void editsAreUndoSteps_data();
    void editsAreUndoSteps();
    void eventsFollowTypingAndCaret();
    void eventsTellTheRemovedText_data();
    void eventsTellTheRemovedText();
    void largeRemovalIsToldByItsHead();
    void indexFollowsEdits();
    void largeDocumentLookups();
    void geometry();
    void scrollsToASubstring();
    void followsTheViewsBuffer();
};

// Focus arrives asynchronously, so the state is read only after QTRY has seen it. The state must
// show focused as well as editable and multi-line.
void TestTextAccess::isAnEditableText()
{
    Shown s(kMixed);
    QVERIFY(s.a);
    QVERIFY(s.text);
    QCOMPARE(s.a->role(), QAccessible::EditableText);
    QVERIFY(s.a->editableTextInterface());
    QVERIFY(!s.a->valueInterface());
    s.view->setFocus();
    QTRY_VERIFY(s.view->hasFocus());
    const QAccessible::State st = s.a->state();
    QVERIFY(st.editable);
    QVERIFY(st.multiLine);
    QVERIFY(st.focusable);
    QVERIFY(st.focused);
    QVERIFY(!st.readOnly);
}

void TestTextAccess::readsRanges_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("expected");
    // Character offsets count UTF-16 units. An end past the text is clipped, an end of -1 means
    // the end, and a range may start on a low surrogate: row "half a surrogate pair" reads 4..6 as
    // the low half and "b".
    QTest::newRow("all") << 0 << 13 << kMixedText;
    QTest::newRow("end past the text") << 0 << 99 << kMixedText;
    QTest::newRow("end -1 is the end") << 10 << -1 << QStringLiteral("end");
    QTest::newRow("CR LF is one character") << 1 << 3 << QString::fromUtf8("中\n");
    QTest::newRow("four-byte character") << 3 << 5 << QString::fromUtf8("\U00020000");
    QTest::newRow("half a surrogate pair") << 4 << 6 << QString::fromUtf8("\U00020000").mid(1) + u'b';
    QTest::newRow("invalid byte reads as U+FFFD") << 5 << 8 << QString::fromUtf8("b\uFFFD ");
    QTest::newRow("across lines") << 8 << 11 << QStringLiteral("c\ne");
    QTest::newRow("empty") << 4 << 4 << QString();
}

void TestTextAccess::readsRanges()
{
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, expected);
    Shown s(kMixed);
    QCOMPARE(s.text->characterCount(), 13);
    QCOMPARE(s.text->text(start, end), expected);
}

// Byte offsets add up over kMixed. Character 3 is byte 5: a (1), the hanzi (2) and CR LF (2).
// Character 5 is byte 9, after the four-byte character. Character 13 is byte 17.
void TestTextAccess::caretAndSelectionBothWays_data()
{
    // The same place in characters (as the interface says it) and in bytes
    // (as the view holds it).
    QTest::addColumn<int>("anchorChar");
    QTest::addColumn<int>("caretChar");
    QTest::addColumn<int>("anchorByte");
    QTest::addColumn<int>("caretByte");
    QTest::newRow("caret at the start") << 0 << 0 << 0 << 0;
    QTest::newRow("caret after CR LF") << 3 << 3 << 5 << 5;
    QTest::newRow("caret after the four-byte character") << 5 << 5 << 9 << 9;
    QTest::newRow("caret after the invalid byte") << 7 << 7 << 11 << 11;
    QTest::newRow("caret at the end") << 13 << 13 << 17 << 17;
    QTest::newRow("selection forwards over the pair") << 2 << 6 << 3 << 10;
    QTest::newRow("selection backwards") << 13 << 3 << 17 << 5;
}

void TestTextAccess::caretAndSelectionBothWays()
{
    QFETCH(int, anchorChar);
    QFETCH(int, caretChar);
    QFETCH(int, anchorByte);
    QFETCH(int, caretByte);
    Shown s(kMixed);
    const bool selected = anchorChar != caretChar;

    // Equal anchor and caret mean no selection, so only the caret is set; selection index 0 is the
    // only one used.
    if (selected)
        s.text->setSelection(0, anchorChar, caretChar);
    else
        s.text->setCursorPosition(caretChar);
    QCOMPARE(int(s.view->anchor()), anchorByte);
    QCOMPARE(int(s.view->caret()), caretByte);

    // The selection is cleared before the byte positions are set, so the view's own setter is
    // exercised from a known state.
    s.view->setSelection(0, 0);
    s.view->setSelection(std::size_t(anchorByte), std::size_t(caretByte));
    QCOMPARE(s.text->cursorPosition(), caretChar);
    QCOMPARE(s.text->selectionCount(), selected ? 1 : 0);
    if (selected) {
        int start = -1, end = -1;
        s.text->selection(0, &start, &end);
        QCOMPARE(start, std::min(anchorChar, caretChar));
        QCOMPARE(end, std::max(anchorChar, caretChar));
        // Removing the selection must leave the caret where the selection's caret end was, not at
        // its start.
        s.text->removeSelection(0);
        QCOMPARE(s.text->selectionCount(), 0);
        QCOMPARE(s.text->cursorPosition(), caretChar);
    }
}

void TestTextAccess::boundaries_data()
{
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("side");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    // 0 one | 3 ' ' | 4 two | 7 '.' | 8 ' ' | 9 Six | 12 '.' | 13 \n | 14 three ...
    const QString words = QStringLiteral("one two. Six.\r\nthree four\nlast");
    // Short names for the boundary types keep the rows on one line each.
    const int C = QAccessible::CharBoundary, W = QAccessible::WordBoundary, S = QAccessible::SentenceBoundary,
              P = QAccessible::ParagraphBoundary, L = QAccessible::LineBoundary, N = QAccessible::NoBoundary;
    QTest::newRow("word at") << words << 5 << W << "at" << "two" << 4 << 7;
    QTest::newRow("word at its start") << words << 4 << W << "at" << "two" << 4 << 7;
    QTest::newRow("word before") << words << 5 << W << "before" << " " << 3 << 4;
    QTest::newRow("word after") << words << 1 << W << "after" << " " << 3 << 4;
    QTest::newRow("word on the next line") << words << 16 << W << "at" << "three" << 14 << 19;
    QTest::newRow("word at the end is the last") << words << -1 << W << "at" << "last" << 25 << 29;
    QTest::newRow("sentence at") << words << 10 << S << "at" << "Six.\n" << 9 << 14;
    QTest::newRow("paragraph at, CR LF ends it") << words << 2 << P << "at" << "one two. Six.\n" << 0 << 14;
    QTest::newRow("paragraph after") << words << 2 << P << "after" << "three four\n" << 14 << 25;
    QTest::newRow("paragraph before") << words << 16 << P << "before" << "one two. Six.\n" << 0 << 14;
    QTest::newRow("paragraph before the first") << words << 2 << P << "before" << "" << -1 << -1;
    QTest::newRow("line at the last") << words << -1 << L << "at" << "last" << 25 << 29;
    // NoBoundary returns the whole text, with CR LF read as \n.
    QTest::newRow("everything") << words << 3 << N << "at" << QString(words).replace("\r\n", "\n") << 0 << 29;
    QTest::newRow("char at the four-byte character")
        << QString::fromUtf8("x\U00020000y") << 1 << C << "at" << QString::fromUtf8("\U00020000") << 1 << 3;
    QTest::newRow("char after it") << QString::fromUtf8("x\U00020000y") << 1 << C << "after" << "y" << 3 << 4;
    QTest::newRow("char before the end") << QString::fromUtf8("x\U00020000y") << -1 << C << "before" << "y" << 3
                                         << 4;
    QTest::newRow("char at the end") << QString::fromUtf8("xy") << 2 << C << "at" << "" << 2 << 2;
    QTest::newRow("past the end") << QString::fromUtf8("xy") << 3 << W << "at" << "" << -1 << -1;
}

void TestTextAccess::boundaries()
{
    QFETCH(QString, bytes);
    QFETCH(int, offset);
    QFETCH(int, type);
    QFETCH(QString, side);
    QFETCH(QString, expected);
    QFETCH(int, start);
    QFETCH(int, end);
    Shown s(fromQString(bytes));
    const auto t = QAccessible::TextBoundaryType(type);
    // The sentinel -2 differs from the -1 the interface returns for a miss, so an untouched output
    // also fails.
    int first = -2, last = -2;
    const QString got = side == "at"       ? s.text->textAtOffset(offset, t, &first, &last)
                        : side == "before" ? s.text->textBeforeOffset(offset, t, &first, &last)
                                           : s.text->textAfterOffset(offset, t, &first, &last);
    QCOMPARE(got, expected);
    QCOMPARE(first, start);
    QCOMPARE(last, end);
}

// Each of the many display lines is queried at its first and last character, and both must yield
// exactly that line's text and bounds.
void TestTextAccess::lineIsTheDisplayLine()
{
    // ASCII with LF breaks: characters and bytes count alike.
    std::string bytes;
    // Pure ASCII makes character offsets equal to byte offsets, so DisplayLine's byte ranges serve
    // directly as expected character offsets.
    for (int i = 0; i < 60; ++i)
        bytes += "word" + std::to_string(i) + " ";
    bytes += "\nnext";
    Shown s(bytes);
    s.view->setWrapping(true);
    QVERIFY(s.view->displayLineCount() > 3);
    for (std::size_t k = 0; k < s.view->displayLineCount(); ++k) {
        const WrapModel::DisplayLine line = s.view->displayLine(k);
        for (std::size_t at : {line.start, line.end - 1}) {
            int start = -1, end = -1;
            const QString got = s.text->textAtOffset(int(at), QAccessible::LineBoundary, &start, &end);
            QCOMPARE(got, QString::fromLatin1(bytes.substr(line.start, line.end - line.start)));
            QCOMPARE(start, int(line.start));
            QCOMPARE(end, int(line.end));
        }
    }
}

// A screen reader's first line question on a large text lays out the line
// it is about, not the whole text, and gets the line the whole layout has.
void TestTextAccess::lineQuestionLaysOutItsLineOnly()
{
    std::string bytes;
    for (int i = 0; i < 20000; ++i)
        bytes += "word" + std::to_string(i) + (i % 30 == 29 ? "\n" : " ");
    Shown s(bytes);
    s.view->setWrapping(true);
    // The view is not laid out before the question and must still not be after it, so answering a
    // line query may lay out only that line.
    QVERIFY(!s.view->isLaidOut());
    // Because the text is ASCII, a byte offset three quarters in is also the character offset
    // asked about.
    const std::size_t at = bytes.size() * 3 / 4;
    int start = -1, end = -1;
    const QString got = s.text->textAtOffset(int(at), QAccessible::LineBoundary, &start, &end);
    QVERIFY(!s.view->isLaidOut());
    // The full list of display lines is read only after both layout checks, so walking it cannot
    // hide an eager layout.
    for (const WrapModel::DisplayLine& line : s.view->displayLines()) {
        if (line.start <= at && at < line.end) {
            QCOMPARE(got, QString::fromLatin1(bytes.substr(line.start, line.end - line.start)));
            QCOMPARE(start, int(line.start));
            QCOMPARE(end, int(line.end));
            QVERIFY(line.end - line.start < 200);  // a display line, not the logical one
        }
    }
}

void TestTextAccess::editsAreUndoSteps_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("with");
    // Offsets are characters after the "x" typed at byte 3: 0 a, 1 the hanzi, 2 x, 3 CR LF, 4-5
    // the pair, 6 b, 7 U+FFFD.
    QTest::addColumn<QByteArray>("after");
    // Typed "x" at the end of line 1 just before, so that an edit there
    // would join the typing if it were not its own step.
    QTest::newRow("insert where typing ended") << "insert" << 3 << 3 << QString::fromUtf8("中\n")
                                               << B("a\xD6\xD0x\xD6\xD0\r\n\r\n\x95\x32\x82\x36"
                                                    "b\xFF c\nend");
    // Characters 4..7 cover both halves of the pair and the b, so the invalid byte after them
    // stays.
    QTest::newRow("delete the pair and b")
        << "delete" << 4 << 7 << QString() << B("a\xD6\xD0x\r\n\xFF c\nend");
    // An end inside the pair drops back to the pair's start, so only CR LF is replaced and the
    // four-byte character survives.
    QTest::newRow("replace ending inside the pair keeps the pair")
        << "replace" << 3 << 5 << QStringLiteral("-") << B("a\xD6\xD0x-\x95\x32\x82\x36"
                                                           "b\xFF c\nend");
    // A U+FFFD given as text is written as an encoded character, not left as the invalid-byte form
    // it would read back as.
    QTest::newRow("replace keeps a U+FFFD as text")
        << "replace" << 0 << 1 << QString::fromUtf8("\uFFFD") << B("\x84\x31\xA4\x37\xD6\xD0x\r\n\x95\x32\x82\x36"
                                                                    "b\xFF c\nend");
}

void TestTextAccess::editsAreUndoSteps()
{
    QFETCH(QString, op);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, with);
    QFETCH(QByteArray, after);
    Shown s(kMixed);
    QAccessibleEditableTextInterface* edit = s.a->editableTextInterface();
    // Inserting straight into the buffer makes the typing its own undo step, taken before the
    // accessible edit.
    s.buffer.insert(3, "x");  // typing, as the view does it
    const Bytes before = s.buffer.bytes();

    if (op == "insert")
        edit->insertText(start, with);
    else if (op == "delete")
        edit->deleteText(start, end);
    else
        edit->replaceText(start, end, with);
    QCOMPARE(B(s.buffer.bytes()), after);
    // The interface's whole text must equal an independent decode of the new bytes, so its index
    // has followed the edit.
    QCOMPARE(s.text->text(0, -1), decoded(s.buffer));

    // Two separate undos, first back to the typed state and then back to kMixed, prove that the
    // accessible edit did not merge into the typing.
    QVERIFY(s.buffer.undo());
    QCOMPARE(B(s.buffer.bytes()), B(before));
    QVERIFY(s.buffer.undo());
    QCOMPARE(B(s.buffer.bytes()), B(kMixed));
}

void TestTextAccess::eventsFollowTypingAndCaret()
{
    Shown s(kMixed);
    QStringList events;
    QObject observer;
    // The lambda is bound to observer, which disconnects it when the test ends. Each event must
    // name the view as its object.
    connect(TextAccessEvents::instance(), &TextAccessEvents::sent, &observer, [&](QAccessibleEvent* e) {
        QCOMPARE(e->object(), s.view);
        events << describe(e);
    });

    s.view->setFocus();
    s.view->setSelection(5, 5);  // after CR LF: character 3
    QCOMPARE(events, QStringList({"caret 3"}));

    events.clear();
    QTest::keyClicks(s.view, QStringLiteral("xy"));
    // Each typed character is reported as an insertion and then a caret move, in that order.
    QCOMPARE(events, QStringList({"ins 3 x", "caret 4", "ins 4 y", "caret 5"}));

    events.clear();
    // Typing shifted everything by two bytes, so byte 13 is the old byte 11, after the invalid
    // byte: character 7 + 2 = 9.
    s.view->setSelection(5, 13);  // "xy" .. after the invalid byte
    QCOMPARE(events, QStringList({"sel 3 9", "caret 9"}));

    events.clear();
    s.a->editableTextInterface()->deleteText(3, 7);  // "xy" and the pair
    // Characters 3..7 are "xy" and the pair. Only the first event is checked, since caret or
    // selection events may follow it.
    QVERIFY2(!events.isEmpty() && events.first() == QString::fromUtf8("del 3 xy\U00020000"), qPrintable(events.join(", ")));

    events.clear();
    s.a->editableTextInterface()->replaceText(0, 2, QStringLiteral("Z"));  // "a中" becomes "Z"
    QVERIFY2(!events.isEmpty() && events.first() == QString::fromUtf8("upd 0 a中 Z"), qPrintable(events.join(", ")));

    // A selection is made first, so that clearing it produces a selection event as well as a caret
    // event.
    s.view->setSelection(1, 3);
    events.clear();
    s.view->setSelection(0, 0);
    QCOMPARE(events, QStringList({"sel 0 0", "caret 0"}));

    // An LF after a lone CR stays apart from it: the CR stays one character
    // and the LF is a line break of its own.
    events.clear();
    s.buffer.insert(0, "\r");
    s.buffer.insert(1, "\n");
    // Only the insert, delete and update events are compared. The lone CR reads as U+FFFD, and the
    // LF inserted after it comes as a separate character.
    QCOMPARE(events.filter(QRegularExpression("^(ins|del|upd)")),
             QStringList({QString::fromUtf8("ins 0 \uFFFD"), "ins 1 \n"}));
}

void TestTextAccess::eventsTellTheRemovedText_data()
{
    // A screen reader says what was deleted: the text, as it was.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("anchor");  // characters
    QTest::addColumn<int>("caret");
    // Steps are separated by spaces. Anything not prefixed and not undo or redo is a key name,
    // parsed by QKeySequence.
    QTest::addColumn<QString>("steps");  // keys, "type:text", "undo", "redo", "set:text"
    QTest::addColumn<QStringList>("events");
    const auto u = [](const char* utf8) { return QString::fromUtf8(utf8); };
    QTest::newRow("Backspace after a hanzi") << B("a\xD6\xD0" "b") << 2 << 2 << "Backspace" << QStringList{u("del 1 中")};
    QTest::newRow("Delete before CR LF") << B("a\r\nb") << 1 << 1 << "Delete" << QStringList{"del 1 \n"};
    QTest::newRow("a byte that is no character") << B("a\xFF" "b") << 2 << 2 << "Backspace" << QStringList{u("del 1 \uFFFD")};
    QTest::newRow("a four-byte character") << B("a\x95\x32\x82\x36" "b") << 3 << 3 << "Backspace"
                                           << QStringList{u("del 1 \U00020000")};
    // The selection 1..4 covers b, the hanzi and CR LF (told as \n), and typing over it gives one
    // update event, not a delete and an insert.
    QTest::newRow("a selection typed over") << B("ab\xD6\xD0\r\nc") << 1 << 4 << "type:x" << QStringList{u("upd 1 b中\n x")};
    // The undo removes both typed characters in one event, so consecutive typing is a single undo
    // step.
    QTest::newRow("undo of typing") << B("ab") << 1 << 1 << "type:xy undo"
                                    << QStringList{"ins 1 x", "ins 2 y", "del 1 xy"};
    QTest::newRow("redo of a deletion") << B("abc") << 0 << 2 << "Delete undo redo"
                                        << QStringList{"del 0 ab", "ins 0 ab", "del 0 ab"};
    QTest::newRow("the whole text set") << B("a\xD6\xD0\r\nb") << 0 << 0 << "set:z" << QStringList{u("upd 0 a中\nb z")};
}

void TestTextAccess::eventsTellTheRemovedText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, anchor);
    QFETCH(int, caret);
    QFETCH(QString, steps);
    QFETCH(QStringList, events);
    Shown s(V(bytes));
    s.view->setFocus();
    // The selection is set before the recorder exists, so setup produces no recorded events.
    s.text->setSelection(0, anchor, caret);
    QStringList seen;
    const AccessibleEvents record([&](QAccessibleEvent* e) {
        if (e->type() == QAccessible::TextInserted || e->type() == QAccessible::TextRemoved ||
            e->type() == QAccessible::TextUpdated)
            seen << describe(e);
    });
    for (const QString& step : steps.split(u' ')) {
        if (step.startsWith(u"type:"))
            QTest::keyClicks(s.view, step.mid(5));
        else if (step.startsWith(u"set:"))
            s.buffer.setText(step.mid(4).toStdString());
        else if (step == u"undo")
            s.view->undo();
        else if (step == u"redo")
            s.view->redo();
        else
            QTest::keyClick(s.view, QKeySequence(step)[0].key());
    }
    QCOMPARE(seen, events);
}

void TestTextAccess::largeRemovalIsToldByItsHead()
{
    // 3 MB, 1.5 million characters: the event tells the first megabyte's
    // characters as they were and the rest as spaces, at the right length.
    std::string bytes;
    for (int i = 0; i < 750000; ++i)
        bytes += i % 1000 == 0 ? "\r\n" : "\xD6\xD0";
    Shown s(bytes);
    const QString all = s.text->text(0, -1);
    s.view->selectAll();
    QList<QPair<int, QString>> removed;
    const AccessibleEvents record([&](QAccessibleEvent* e) {
        if (e->type() == QAccessible::TextRemoved) {
            auto* t = static_cast<QAccessibleTextRemoveEvent*>(e);
            removed.append({t->changePosition(), t->textRemoved()});
        }
    });
    // Inserting no bytes over the whole selection deletes everything, which must be told as one
    // removal at position 0.
    s.view->insertBytes({});
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed[0].first, 0);
    const QString& told = removed[0].second;
    QCOMPARE(told.size(), all.size());
    // Every character here is two bytes, so kRemovedKept bytes correspond to kRemovedKept / 2
    // characters kept verbatim.
    const qsizetype head = qsizetype(TextBuffer::kRemovedKept / 2);
    QVERIFY(told.left(head) == all.left(head));
    // Past the kept head, the told text is all spaces, yet it has the full length of the removed
    // text.
    QVERIFY(told.mid(head).count(u' ') == told.size() - head);
}

void TestTextAccess::indexFollowsEdits()
{
    // Pieces that test every rule: CR LF made and split by edits, invalid
    // bytes next to lead bytes, four-byte characters, and a line long enough
    // to hold checkpoints.
    const std::vector<std::string> pieces = {
        "a", "\r", "\n", "\r\n", "\xD6\xD0", "\x95\x32\x82\x36", "\xFF", "\x81", "\x30", std::string(1, '\0'),
        std::string(9000, 'w'), "\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0"};
    // The text starts with long runs, so edits land both in long lines and among lead bytes
    // without trail bytes.
    Shown s(std::string(5000, 'q') + "\xD6\xD0\r\nline\n" + std::string(3000, '\x81') + "z");
    // A fixed seed makes any failing sequence of 300 steps reproducible.
    QRandomGenerator rng(20261212);
    for (int step = 0; step < 300; ++step) {
        const std::size_t size = s.buffer.size();
        // The position ranges over 0..size, so it often splits a multi-byte character or a CR LF,
        // which is what the index must survive.
        const std::size_t at = rng.bounded(quint32(size + 1));
        switch (rng.bounded(5)) {
        case 0:
        case 1:
            s.buffer.insert(at, pieces[rng.bounded(quint32(pieces.size()))]);
            break;
        case 2:
            // Removal lengths run from 1 to 39, because the upper bound of bounded is exclusive.
            s.buffer.remove(at, rng.bounded(1, 40));
            break;
        case 3:
            // Undo and redo results are ignored; with nothing to undo or redo the step just
            // rechecks an unchanged text.
            s.buffer.undo();
            break;
        case 4:
            s.buffer.redo();
            break;
        }
        const QString full = decoded(s.buffer);
        QCOMPARE(s.text->characterCount(), int(full.size()));
        // i falls in 0..n and j in i..n, so empty ranges and ranges that reach the end both occur.
        // For n = 10 and i = 7, j is 7, 8, 9 or 10.
        const int i = int(rng.bounded(quint32(full.size() + 1)));
        const int j = i + int(rng.bounded(quint32(full.size() - i + 1)));
        QCOMPARE(s.text->text(i, j), full.mid(i, j - i));
        // Random offsets often fall inside surrogate pairs, which caretRoundTrips accepts when the
        // caret snaps to the pair's start.
        QVERIFY(caretRoundTrips(s, i));
    }
    QCOMPARE(s.text->text(0, -1), decoded(s.buffer));
}

void TestTextAccess::largeDocumentLookups()
{
    // 200k lines, 4 MB: lookups that walked from the start would read 8 GB
    // in the loop below.
    std::string bytes;
    for (int i = 0; i < 200000; ++i)
        bytes += "line \xD6\xD0\x95\x32\x82\x36 " + std::to_string(i) + "\r\n";
    Shown s(bytes);
    QRandomGenerator rng(7);
    // The count is taken once. The insertions below only lengthen the text, so every offset drawn
    // from it stays in range.
    const int count = s.text->characterCount();
    for (int k = 0; k < 2000; ++k) {
        const int at = int(rng.bounded(quint32(count)));
        QVERIFY(caretRoundTrips(s, at));
        // Every 100 lookups, a CR LF inserted at the caret changes line counts, so later lookups
        // need an index that is updated rather than rebuilt from an old state.
        if (k % 100 == 0)
            s.buffer.insert(s.view->caret(), "\r\n");  // keeps the index current, line counts change
    }
    // An offset past the end puts the caret at the buffer's last byte, not at an error.
    s.text->setCursorPosition(count + 100);
    QCOMPARE(s.view->caret(), s.buffer.size());
    int start = -1, end = -1;
    const QString line = s.text->textAtOffset(s.text->characterCount() - 3, QAccessible::ParagraphBoundary, &start, &end);
    QCOMPARE(line, QString::fromUtf8("line 中\U00020000 199999\n"));
}

void TestTextAccess::geometry()
{
    Shown s(kMixed);
    // Each character's rectangle leads back to it, in screen coordinates.
    for (int c : {0, 1, 3, 6, 10}) {
        const QRect r = s.text->characterRect(c);
        QVERIFY2(r.isValid(), qPrintable(QString::number(c)));
        QCOMPARE(s.text->offsetAtPoint(r.center()), c);
    }
    // A point above and left of the viewport maps to no character.
    QCOMPARE(s.text->offsetAtPoint(s.view->viewport()->mapToGlobal(QPoint(-5, -5))), -1);
    int start = -1, end = -1;
    // The whole text has one format, so the attribute run around offset 2 spans all 13 characters.
    QVERIFY(s.text->attributes(2, &start, &end).contains(QStringLiteral("font-family")));
    QCOMPARE(start, 0);
    QCOMPARE(end, 13);
}

void TestTextAccess::scrollsToASubstring()
{
    std::string bytes;
    for (int i = 0; i < 2000; ++i)
        bytes += "line " + std::to_string(i) + "\r\n";
    bytes += std::string(3000, 'w') + "tail";
    Shown s(bytes);
    s.view->setWrapping(false);
    // Character rectangles are in screen coordinates, so the viewport is mapped to global
    // coordinates to compare against them.
    const QRect screen(s.view->viewport()->mapToGlobal(QPoint(0, 0)), s.view->viewport()->size());
    const int count = s.text->characterCount();
    // Characters 5..9 are selected first, so the checks after the loop can show that scrolling
    // changed neither the caret nor the selection.
    s.text->setSelection(0, 5, 9);
    QStringList events;
    QObject observer;
    connect(TextAccessEvents::instance(), &TextAccessEvents::sent, &observer,
            [&](QAccessibleEvent* e) { events << describe(e); });
    // Far right on the last line, back up, to a line start, to the top.
    for (int at : {count - 2, 7000, count - 3004, 3}) {
        s.text->scrollToSubstring(at, at + 2);
        QVERIFY2(screen.contains(s.text->characterRect(at)), qPrintable(QString::number(at)));
    }
    // Scrolling moved no caret and told no one.
    QCOMPARE(s.text->cursorPosition(), 9);
    QCOMPARE(events, QStringList());
}

void TestTextAccess::followsTheViewsBuffer()
{
    // The buffer is held in a unique_ptr, so it can be destroyed while the view lives on.
    auto buffer = std::make_unique<TextBuffer>();
    buffer->load(std::string_view("going"));
    QWidget window;
    TextView view(buffer.get(), &window);
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&view)->textInterface();
    QCOMPARE(text->text(0, -1), QStringLiteral("going"));
    // Reloading the same buffer must show through the interface obtained earlier, with CR LF read
    // as \n.
    buffer->load(std::string_view("loaded\r\nanew"));
    QCOMPARE(text->text(0, -1), QStringLiteral("loaded\nanew"));
    // After its buffer is destroyed, the view reports an empty text rather than reading freed
    // memory.
    buffer.reset();
    // The view goes on with a text of its own; so do its readers.
    QCOMPARE(text->characterCount(), 0);
    view.insertBytes("next");
    QCOMPARE(text->text(0, -1), QStringLiteral("next"));
    // Four ASCII bytes are four characters, so the caret after the insertion is at 4.
    QCOMPARE(text->cursorPosition(), 4);
}

QTEST_MAIN(TestTextAccess)
#include "tst_textaccess.moc"
