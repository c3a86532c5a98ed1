// The view on a real buffer in a shown window: keys, mouse, input method,
// clipboard, bytes that are no text, and wrapping that draws what it counts.
#include "advancecache.h"
#include "codec.h"
#include "textbuffer.h"
#include "testing.h"
#include "textview.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QStyleHints>
#include <QSignalSpy>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtMath>

#include <map>

namespace {

// Test texts are written in UTF-8 with {XX} for a raw byte, and come out as
// the buffer's GB18030 bytes. '#' marks the caret and '*' the anchor: neither
// byte is ever part of a GB18030 character.
QByteArray gb(const char* utf8)
{
    std::string out;
    std::string plain;
    for (const char* p = utf8; *p; ++p) {
        if (*p == '{') {
            out += codec::fromUtf8(plain);
            plain.clear();
            out += char(std::stoi(std::string(p + 1, 2), nullptr, 16));
            p += 3;
        } else {
            plain += *p;
        }
    }
    out += codec::fromUtf8(plain);
    return B(out);
}

// The same for a buffer held as UTF-8: the text's own bytes, {XX} raw.
QByteArray u8(const char* utf8)
{
    QByteArray out;
    for (const char* p = utf8; *p; ++p) {
        if (*p == '{') {
            out += char(std::stoi(std::string(p + 1, 2), nullptr, 16));
            p += 3;
        } else {
            out += *p;
        }
    }
    return out;
}

struct Marked {
    QByteArray bytes;
    std::size_t caret = 0, anchor = 0;
};

Marked unmark(const QByteArray& marked)
{
    Marked m;
    bool anchorSeen = false;
    for (char c : marked) {
        if (c == '#')
            m.caret = std::size_t(m.bytes.size());
        else if (c == '*')
            m.anchor = std::size_t(m.bytes.size()), anchorSeen = true;
        else
            m.bytes += c;
    }
    if (!anchorSeen)
        m.anchor = m.caret;
    return m;
}

QByteArray mark(const QByteArray& bytes, std::size_t caret, std::size_t anchor)
{
    QByteArray out;
    for (std::size_t i = 0; i <= std::size_t(bytes.size()); ++i) {
        if (anchor != caret && i == anchor)
            out += '*';
        if (i == caret)
            out += '#';
        if (i < std::size_t(bytes.size()))
            out += bytes[qsizetype(i)];
    }
    return out;
}

// A window holding one view of a buffer, shown and focused.
struct Window {
    TextBuffer buffer;
    QWidget top;
    TextView* view;

    explicit Window(const QByteArray& bytes = {}, QSize size = {400, 300}, CodePage page = CodePage::Gb18030)
    {
        buffer.load(V(bytes), page);
        view = new TextView(&buffer, &top);
        auto* layout = new QVBoxLayout(&top);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(14);
        view->setFont(f);
        top.resize(size);
    }
    bool show()
    {
        top.show();
        top.activateWindow();
        if (!QTest::qWaitForWindowActive(&top))
            return false;
        view->setFocus();
        return QTest::qWaitFor([&] { return view->hasFocus(); });
    }
    QByteArray marked() const { return mark(B(buffer.bytes()), view->caret(), view->anchor()); }
    QPoint centreOf(std::size_t offset) const { return view->unitRect(offset).center(); }
};

// Keys are written as a key sequence ("Shift+Right"), or text to type in
// double quotes; Pause waits longer than the pause that ends an undo step.
void press(QWidget* w, const QString& keys)
{
    for (const QString& k : keys.split(u' ', Qt::SkipEmptyParts)) {
        if (k == u"Pause") {
            QTest::qWait(1100);
            continue;
        }
        if (k.startsWith(u'"')) {
            // keyClicks takes only ASCII: each character as the key's text.
            const QString typed = k.mid(1, k.size() - 2);
            for (qsizetype i = 0; i < typed.size(); ++i) {
                const qsizetype n = typed[i].isHighSurrogate() ? 2 : 1;
                QKeyEvent e(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed.mid(i, n));
                QApplication::sendEvent(w, &e);
                i += n - 1;
            }
            continue;
        }
        const QKeyCombination c = QKeySequence::fromString(k)[0];
        QTest::keyClick(w, c.key(), c.keyboardModifiers());
    }
}

inline QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// The decoded units of a display line, for comparing with a layout.
QString decoded(const QByteArray& b) { return QString::fromStdU16String(codec::decode(V(b), true)); }

}  // namespace

class TestTextView : public QObject {
    Q_OBJECT
private slots:
    void keys_data();
    void keys();
    void keysInUtf8_data();
    void keysInUtf8();
    void clipboardAcrossCodePages();
    void lineBreakOfTheBuffer();
    void indenting_data();
    void indenting();
    void undoSteps_data();
    void undoSteps();
    void mouse_data();
    void mouse();
    void dragPastTheEdgeScrolls();
    void inputMethod_data();
    void inputMethod();
    void compositionIsDrawnAsComposition_data();
    void compositionIsDrawnAsComposition();
    void compositionWrapsAsTypedText_data();
    void compositionWrapsAsTypedText();
    void inputMethodQueries_data();
    void inputMethodQueries();
    void clipboardKeepsBytesInsideAndTextOutside();
    void pasteOfOtherProgramsText();
    void boxedUnitsAreDrawnAndCounted();
    void selectionLooksTheSameWithoutFocus();
    void repaintsWhatChanged_data();
    void repaintsWhatChanged();
    void wrapFitsAndIsMaximal_data();
    void wrapFitsAndIsMaximal();
    void editsFollowAndRewrap();
    void longLineUnwrapped();
    void drops();
    void bufferGoesFirst();
    void shortcutsAndWheelReachTheWindow();
    void ownKeysAreClaimedOrYield();
    void pagesAndRewrapKeepThePlace();
    void caretAtAWrappedLinesEnd();
    void laysOutInTheBackground();
    void linesAreSpacedAsTheToolkitSpacesThem_data();
    void linesAreSpacedAsTheToolkitSpacesThem();
    void clicksInRightToLeftText();
};

void TestTextView::keys_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QByteArray>("after");
    // Units: characters of one, two and four bytes, CR LF, boxed bytes.
    QTest::newRow("right over ASCII") << gb("a#bc") << "Right" << gb("ab#c");
    QTest::newRow("right over a two-byte character") << gb("#中x") << "Right" << gb("中#x");
    QTest::newRow("left over a four-byte character") << gb("a𠀀#") << "Left" << gb("a#𠀀");
    QTest::newRow("backspace an emoji") << gb("a😀#b") << "Backspace" << gb("a#b");
    QTest::newRow("right over a grapheme cluster") << gb("#e\xCC\x81x") << "Right" << gb("e\xCC\x81#x");
    QTest::newRow("backspace one code point of a cluster") << gb("e\xCC\x81#") << "Backspace" << gb("e#");
    QTest::newRow("delete a whole cluster") << gb("#e\xCC\x81x") << "Delete" << gb("#x");
    QTest::newRow("right over CR LF") << gb("a#\r\nb") << "Right" << gb("a\r\n#b");
    QTest::newRow("left over CR LF") << gb("a\r\n#b") << "Left" << gb("a#\r\nb");
    QTest::newRow("backspace CR LF") << gb("a\r\n#b") << "Backspace" << gb("a#b");
    QTest::newRow("delete CR LF") << gb("a#\r\nb") << "Delete" << gb("a#b");
    QTest::newRow("delete an invalid byte") << gb("#{80}b") << "Delete" << gb("#b");
    QTest::newRow("backspace a zero byte") << gb("a{00}#") << "Backspace" << gb("a#");
    QTest::newRow("delete a lone CR") << gb("a#\rb") << "Delete" << gb("a#b");
    QTest::newRow("select a box") << gb("#{FF}b") << "Shift+Right" << gb("*{FF}#b");
    QTest::newRow("a lead byte takes what may trail it") << gb("#{81}b") << "Right" << gb("{81}b#");
    QTest::newRow("shift+right through Hebrew goes in logical order") << gb("ab#שלום cd") << "Shift+Right Shift+Right Shift+Right"
                                                                  << gb("ab*שלו#ם cd");
    QTest::newRow("invalid byte before a valid pair") << gb("#{80}中") << "Right Right" << gb("{80}中#");
    // Words, lines, the document.
    QTest::newRow("next word") << gb("#foo bar") << "Ctrl+Right" << gb("foo #bar");
    QTest::newRow("previous word") << gb("foo bar#") << "Ctrl+Left" << gb("foo #bar");
    QTest::newRow("delete the word before") << gb("foo bar#") << "Ctrl+Backspace" << gb("foo #");
    QTest::newRow("delete the word after") << gb("foo #bar baz") << "Ctrl+Delete" << gb("foo #baz");
    // Chinese words by ICU's dictionary (its answers for these texts).
    QTest::newRow("next Chinese word") << gb("#今天天气很好") << "Ctrl+Right" << gb("今天#天气很好");
    QTest::newRow("previous Chinese word") << gb("今天天气很好#") << "Ctrl+Left" << gb("今天天气#很好");
    QTest::newRow("Chinese, then Latin") << gb("中文#English混排") << "Ctrl+Right" << gb("中文English#混排");
    QTest::newRow("back over Chinese punctuation") << gb("你好，世界#") << "Ctrl+Left Ctrl+Left" << gb("你好#，世界");
    QTest::newRow("delete the Chinese word before") << gb("我们去公园#散步") << "Ctrl+Backspace" << gb("我们去#散步");
    QTest::newRow("delete the Chinese word after") << gb("我们#去公园散步") << "Ctrl+Delete" << gb("我们#公园散步");
    QTest::newRow("end") << gb("ab#c\r\nd") << "End" << gb("abc#\r\nd");
    QTest::newRow("home") << gb("x\r\nab#c") << "Home" << gb("x\r\n#abc");
    QTest::newRow("select to the document's end") << gb("a#b\r\ncd") << "Ctrl+Shift+End" << gb("a*b\r\ncd#");
    QTest::newRow("document start") << gb("ab\r\nc#d") << "Ctrl+Home" << gb("#ab\r\ncd");
    QTest::newRow("up keeps the column") << gb("abc\r\nab#c") << "Up" << gb("ab#c\r\nabc");
    QTest::newRow("down through a short line keeps x")
        << gb("abc#\r\nx\r\nabcd") << "Down Down" << gb("abc\r\nx\r\nabc#d");
    QTest::newRow("down on the last line goes to its end") << gb("a#bc") << "Down" << gb("abc#");
    QTest::newRow("shift+down selects") << gb("a#b\r\ncd") << "Shift+Down" << gb("a*b\r\nc#d");
    QTest::newRow("left collapses a selection") << gb("a*bc#") << "Left" << gb("a#bc");
    QTest::newRow("right collapses a selection") << gb("a#bc*d") << "Right" << gb("abc#d");
    // Typing and editing.
    QTest::newRow("typed Chinese is GB18030") << gb("a#") << "\"中\"" << gb("a中#");
    QTest::newRow("typing replaces the selection") << gb("*ab#c") << "\"x\"" << gb("x#c");
    QTest::newRow("enter") << gb("a#b") << "Return" << gb("a\r\n#b");
    QTest::newRow("tab") << gb("a#") << "Tab" << gb("a\t#");
    QTest::newRow("overwrite") << gb("#abc") << "Ins \"xy\"" << gb("xy#c");
    QTest::newRow("overwrite a box and a wide character") << gb("#{80}中b") << "Ins \"xy\"" << gb("xy#b");
    QTest::newRow("overwrite stops at the line end") << gb("a#\r\nb") << "Ins \"xy\"" << gb("axy#\r\nb");
    QTest::newRow("undo typing at once") << gb("a#") << "\"bcd\" Ctrl+Z" << gb("a#");
    QTest::newRow("a move splits the undo step") << gb("a#") << "\"b\" Left Right \"c\" Ctrl+Z" << gb("ab#");
    QTest::newRow("redo") << gb("a#") << "\"bc\" Ctrl+Z Ctrl+Shift+Z" << gb("abc#");
    QTest::newRow("select all") << gb("a#b\r\nc") << "Ctrl+A" << gb("*ab\r\nc#");
    QTest::newRow("cut and paste back keeps bytes") << gb("*{81}{00}#x") << "Ctrl+X End Ctrl+V" << gb("x{81}{00}#");
    // Typed or pasted text never joins a byte that is no character beside
    // it: the byte stays one box, and only the new text goes again.
    QTest::newRow("a letter typed after a lead byte is its own") << gb("abc{81}#") << "\"x\" Left" << gb("abc{81}#x");
    QTest::newRow("backspace then takes the letter alone") << gb("abc{81}#") << "\"x\" Backspace" << gb("abc{81}#");
    QTest::newRow("undo and redo keep them apart")
        << gb("abc{81}#") << "\"x\" Ctrl+Z Ctrl+Shift+Z Left" << gb("abc{81}#x");
    QTest::newRow("a digit after half a four-byte character") << gb("a{81}0{81}#") << "\"0\" Left" << gb("a{81}0{81}#0");
    QTest::newRow("an LF typed after a lone CR") << gb("x\ny\na\r#") << "Return Left" << gb("x\ny\na\r#\n");
    QTest::newRow("a deletion brings a letter beside a lead byte")
        << gb("{81}# x") << "Delete Shift+Right" << gb("{81}*x#");
    QTest::newRow("pasted text ending in a lead byte")
        << gb("x\r\n*y{81}#") << "Ctrl+X Ctrl+Home Ctrl+V Left" << gb("y#{81}x\r\n");
}

void TestTextView::keys()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, keys);
    QFETCH(QByteArray, after);
    const Marked m = unmark(before);
    Window w(m.bytes);
    QVERIFY(w.show());
    w.view->setSelection(m.anchor, m.caret);
    press(w.view, keys);
    QCOMPARE(w.marked(), after);
}

// The same keys in a buffer held as UTF-8: characters of up to four bytes,
// and bytes that are no UTF-8 (a stray continuation byte, a lead byte
// without its continuation) each one box that edits never join to others.
void TestTextView::keysInUtf8_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("right over a three-byte character") << u8("#中x") << "Right" << u8("中#x");
    QTest::newRow("left over a four-byte character") << u8("a𠀀#") << "Left" << u8("a#𠀀");
    QTest::newRow("backspace an emoji") << u8("a😀#b") << "Backspace" << u8("a#b");
    QTest::newRow("right over a grapheme cluster") << u8("#e\xCC\x81x") << "Right" << u8("e\xCC\x81#x");
    QTest::newRow("backspace CR LF") << u8("a\r\n#b") << "Backspace" << u8("a#b");
    QTest::newRow("a stray continuation byte is one box") << u8("#{80}{80}b") << "Right" << u8("{80}#{80}b");
    QTest::newRow("a lead byte before ASCII is one box") << u8("#{E4}b") << "Right" << u8("{E4}#b");
    QTest::newRow("a cut sequence is boxes") << u8("#{E4}{B8}x") << "Shift+Right Shift+Right" << u8("*{E4}{B8}#x");
    QTest::newRow("a deletion brings continuation bytes beside a lead byte")
        << u8("{E4}#x{B8}{AD}") << "Delete Shift+Right" << u8("{E4}*{B8}#{AD}");
    QTest::newRow("typed Chinese is UTF-8") << u8("a#") << "\"中\"" << u8("a中#");
    QTest::newRow("overwrite a box and a wide character") << u8("#{80}中b") << "Ins \"xy\"" << u8("xy#b");
    QTest::newRow("cut and paste back keeps bytes") << u8("*{80}{00}#x") << "Ctrl+X End Ctrl+V" << u8("x{80}{00}#");
    QTest::newRow("next Chinese word") << u8("#今天天气很好") << "Ctrl+Right" << u8("今天#天气很好");
    QTest::newRow("full-width spaces indent by two") << u8("*　ab\r\ncd#") << "Tab" << u8("*　　　ab\r\n\tcd#");
    QTest::newRow("and outdent by up to two") << u8("*　　　ab\r\ncd#") << "Shift+Tab" << u8("*　ab\r\ncd#");
}

void TestTextView::keysInUtf8()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, keys);
    QFETCH(QByteArray, after);
    const Marked m = unmark(before);
    Window w(m.bytes, {400, 300}, CodePage::Utf8);
    QVERIFY(w.show());
    w.view->setSelection(m.anchor, m.caret);
    press(w.view, keys);
    QCOMPARE(w.marked(), after);
}

// A copy from a document held in one code page pastes into one held in the
// other as the same characters, its stray bytes kept.
void TestTextView::clipboardAcrossCodePages()
{
    Window gbWindow(gb("中文{80}x\r\n"));
    Window utf8Window({}, {400, 300}, CodePage::Utf8);
    QVERIFY(gbWindow.show());
    gbWindow.view->setSelection(0, gbWindow.buffer.size());
    press(gbWindow.view, "Ctrl+C");
    QVERIFY(utf8Window.show());
    press(utf8Window.view, "Ctrl+V");
    QCOMPARE(B(utf8Window.buffer.bytes()), u8("中文{80}x\r\n"));
    utf8Window.view->setSelection(0, 3);
    press(utf8Window.view, "Ctrl+C");
    QVERIFY(gbWindow.show());
    press(gbWindow.view, "Ctrl+End Ctrl+V");
    QCOMPARE(B(gbWindow.buffer.bytes()), gb("中文{80}x\r\n中"));
    // Other programs get the text.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("中"));
}

// Tab and Shift+Tab over a selection that spans lines indent and outdent
// those lines whole, in one undo step; within one line they type a tab.
void TestTextView::indenting_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("tab indents each line") << gb("*ab\r\ncd#") << "Tab" << gb("*\tab\r\n\tcd#");
    QTest::newRow("shift+tab outdents") << gb("*\tab\r\n\tcd#") << "Shift+Tab" << gb("*ab\r\ncd#");
    QTest::newRow("shift+tab as X11 sends it") << gb("*\tab\r\n\tcd#") << "Shift+Backtab" << gb("*ab\r\ncd#");
    QTest::newRow("twice") << gb("*ab\ncd#") << "Tab Tab" << gb("*\t\tab\n\t\tcd#");
    QTest::newRow("spaces take four spaces") << gb("*  ab\r\ncd#") << "Tab" << gb("*      ab\r\n\tcd#");
    QTest::newRow("full-width spaces take two") << gb("*　ab\r\ncd#") << "Tab" << gb("*　　　ab\r\n\tcd#");
    QTest::newRow("outdent takes up to four spaces") << gb("*      ab\r\n  cd#") << "Shift+Tab" << gb("*  ab\r\ncd#");
    QTest::newRow("outdent takes up to two full-width spaces")
        << gb("*　　　ab\r\n　cd#") << "Shift+Tab" << gb("*　ab\r\ncd#");
    QTest::newRow("outdent leaves a line without indentation")
        << gb("*ab\r\n\t cd#") << "Shift+Tab" << gb("*ab\r\n cd#");
    QTest::newRow("empty lines stay empty") << gb("*ab\r\n\r\ncd#") << "Tab" << gb("*\tab\r\n\r\n\tcd#");
    QTest::newRow("a selection ending at a line's start leaves that line")
        << gb("*ab\r\n#cd") << "Tab" << gb("*\tab\r\n#cd");
    QTest::newRow("parts of lines take the lines whole") << gb("a*b\r\nc#d\r\ne") << "Tab" << gb("*\tab\r\n\tcd#\r\ne");
    QTest::newRow("backwards keeps its direction") << gb("x\r\n#ab\r\ncd*") << "Tab" << gb("x\r\n#\tab\r\n\tcd*");
    QTest::newRow("Chinese lines") << gb("*第一行\r\n第二行#") << "Tab" << gb("*\t第一行\r\n\t第二行#");
    QTest::newRow("within one line a tab replaces it") << gb("a*b#c\r\nd") << "Tab" << gb("a\t#c\r\nd");
    QTest::newRow("shift+tab without a selection types a tab") << gb("a#b") << "Shift+Tab" << gb("a\t#b");
}

void TestTextView::indenting()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, keys);
    QFETCH(QByteArray, after);
    const Marked m = unmark(before);
    Window w(m.bytes);
    QVERIFY(w.show());
    w.view->setSelection(m.anchor, m.caret);
    press(w.view, keys);
    QCOMPARE(w.marked(), after);
    // Each key was one undo step.
    for (qsizetype n = keys.count(u' ') + 1; n > 0; --n)
        press(w.view, "Ctrl+Z");
    QCOMPARE(B(w.buffer.bytes()), m.bytes);
    QVERIFY(!w.buffer.canUndo());
}

// Where typing's undo steps end: at a line break, after a pause, and where
// inserting turns to deleting or back.
void TestTextView::undoSteps_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("typing without a pause is one step") << "\"abc\" \"def\" Ctrl+Z" << gb("#");
    QTest::newRow("a line at a time") << "\"abc\" Return \"def\" Ctrl+Z" << gb("abc#");
    QTest::newRow("then the line before") << "\"abc\" Return \"def\" Ctrl+Z Ctrl+Z" << gb("#");
    QTest::newRow("deleting after typing") << "\"abc\" Backspace Backspace Ctrl+Z" << gb("abc#");
    QTest::newRow("typing after deleting") << "\"abc\" Backspace Backspace \"x\" Ctrl+Z" << gb("a#");
    QTest::newRow("a pause") << "\"abc\" Pause \"def\" Ctrl+Z" << gb("abc#");
    QTest::newRow("deleting after a pause") << "\"abcd\" Backspace Pause Backspace Ctrl+Z" << gb("abc#");
    QTest::newRow("redo brings the step back whole") << "\"abc\" Return \"def\" Ctrl+Z Ctrl+Y" << gb("abc\r\ndef#");
}

void TestTextView::undoSteps()
{
    QFETCH(QString, keys);
    QFETCH(QByteArray, after);
    Window w;
    QVERIFY(w.show());
    press(w.view, keys);
    QCOMPARE(w.marked(), after);
}

void TestTextView::lineBreakOfTheBuffer()
{
    // Enter types the break most of the text's lines end in.
    Window w(gb("a\nb\nc\r\nd"));
    QVERIFY(w.show());
    w.view->setSelection(1, 1);
    press(w.view, "Return");
    QCOMPARE(w.marked(), gb("a\n#\nb\nc\r\nd"));
}

void TestTextView::mouse_data()
{
    // Actions: c<n> clicks at the unit starting at byte n, s<n> shift+clicks,
    // d<n>-<m> drags, 2<n> double-clicks, w<n>-<m> double-clicks and drags,
    // 3<n> triple-clicks.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("actions");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("click") << gb("abc\r\ndef") << "c6" << gb("abc\r\nd#ef");
    QTest::newRow("click past the line's end") << gb("abc\r\ndef") << "e0" << gb("abc#\r\ndef");
    QTest::newRow("click below the text") << gb("abc\r\ndef") << "b" << gb("abc\r\ndef#");
    QTest::newRow("shift+click extends") << gb("abc\r\ndef") << "c1 s6" << gb("a*bc\r\nd#ef");
    QTest::newRow("drag selects") << gb("abc\r\ndef") << "d1-6" << gb("a*bc\r\nd#ef");
    QTest::newRow("drag backwards") << gb("abc def") << "d5-1" << gb("a#bc d*ef");
    QTest::newRow("double-click selects a word") << gb("foo bar baz") << "25" << gb("foo *bar# baz");
    QTest::newRow("double-click and drag selects words") << gb("foo bar baz qux") << "w5-13" << gb("foo *bar baz qux#");
    QTest::newRow("double-click and drag back") << gb("foo bar baz qux") << "w9-1" << gb("#foo bar baz* qux");
    QTest::newRow("double-click stops at a box") << gb("ab{80}cd ef") << "24" << gb("ab{80}*cd# ef");
    QTest::newRow("double-click selects a Chinese word") << gb("今天天气很好") << "24" << gb("今天*天气#很好");
    QTest::newRow("triple-click selects the line") << gb("ab\r\ncd ef\r\ng") << "34" << gb("ab\r\n*cd ef\r\n#g");
    QTest::newRow("click on a box takes the whole unit") << gb("a{81}b") << "c1" << gb("a#{81}b");
}

void TestTextView::mouse()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, actions);
    QFETCH(QByteArray, after);
    Window w(text);
    QVERIFY(w.show());
    QWidget* vp = w.view->viewport();
    // The left part of a unit, so the click lands before it.
    const auto at = [&](std::size_t offset) {
        const QRect r = w.view->unitRect(offset);
        return QPoint(r.left() + 1, r.center().y());
    };
    for (const QString& a : actions.split(u' ')) {
        const std::size_t n = a.mid(1).section(u'-', 0, 0).toULong();
        switch (a[0].toLatin1()) {
        case 'c':
            QTest::mouseClick(vp, Qt::LeftButton, {}, at(n));
            break;
        case 'e':
            QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(vp->width() - 10, w.view->unitRect(n).center().y()));
            break;
        case 'b':
            QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(20, vp->height() - 5));
            break;
        case 's':
            QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, at(n));
            break;
        case 'd': {
            const std::size_t to = a.section(u'-', 1).toULong();
            QTest::mousePress(vp, Qt::LeftButton, {}, at(n));
            QTest::mouseMove(vp, (at(n) + at(to)) / 2);
            QTest::mouseMove(vp, at(to));
            QTest::mouseRelease(vp, Qt::LeftButton, {}, at(to));
            break;
        }
        case '2':
            QTest::mouseDClick(vp, Qt::LeftButton, {}, w.centreOf(n));
            break;
        case 'w': {
            const std::size_t to = a.section(u'-', 1).toULong();
            QTest::mouseDClick(vp, Qt::LeftButton, {}, w.centreOf(n));
            QMouseEvent move(QEvent::MouseMove, w.centreOf(to), vp->mapToGlobal(w.centreOf(to)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(vp, &move);
            QTest::mouseRelease(vp, Qt::LeftButton, {}, w.centreOf(to));
            break;
        }
        case '3':
            QTest::mouseDClick(vp, Qt::LeftButton, {}, w.centreOf(n));
            QTest::mousePress(vp, Qt::LeftButton, {}, w.centreOf(n));
            QTest::mouseRelease(vp, Qt::LeftButton, {}, w.centreOf(n));
            break;
        }
    }
    QCOMPARE(w.marked(), after);
}

void TestTextView::dragPastTheEdgeScrolls()
{
    Window w(QByteArray("line\r\n").repeated(200));
    QVERIFY(w.show());
    QWidget* vp = w.view->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, w.centreOf(0));
    QTest::mouseMove(vp, QPoint(vp->width() / 2, vp->height() + 20));
    QTRY_VERIFY(w.view->verticalScrollBar()->value() > 3);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(vp->width() / 2, vp->height() + 20));
    const int stopped = w.view->verticalScrollBar()->value();
    QCOMPARE(w.view->anchor(), std::size_t(0));
    QVERIFY(w.view->caret() > std::size_t(stopped) * 6);
}

void TestTextView::inputMethod_data()
{
    // A commit, a pre-edit, and a replacement counted from the caret.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("preedit");
    QTest::addColumn<QString>("commit");
    QTest::addColumn<int>("replaceFrom");
    QTest::addColumn<int>("replaceLength");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("utf8");  // the buffer held as UTF-8
    QTest::newRow("commit") << gb("a#b") << "" << S("中文") << 0 << 0 << gb("a中文#b") << false;
    QTest::newRow("commit replaces the selection") << gb("*ab#c") << "" << S("中") << 0 << 0 << gb("中#c") << false;
    QTest::newRow("pre-edit leaves the text") << gb("a#b") << "zhong" << "" << 0 << 0 << gb("a#b") << false;
    QTest::newRow("replacement before the caret") << gb("中文#x") << "" << S("字") << -1 << 1 << gb("中字#x") << false;
    QTest::newRow("replacement over an emoji") << gb("a😀#x") << "" << "b" << -2 << 2 << gb("ab#x") << false;
    QTest::newRow("commit into UTF-8") << u8("a#b") << "" << S("中文😀") << 0 << 0 << u8("a中文😀#b") << true;
    QTest::newRow("pre-edit in UTF-8") << u8("中#b") << "zhong" << "" << 0 << 0 << u8("中#b") << true;
    QTest::newRow("replacement before the caret in UTF-8") << u8("中文#x") << "" << S("字") << -1 << 1 << u8("中字#x")
                                                         << true;
}

void TestTextView::inputMethod()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, preedit);
    QFETCH(QString, commit);
    QFETCH(int, replaceFrom);
    QFETCH(int, replaceLength);
    QFETCH(QByteArray, after);
    QFETCH(bool, utf8);
    const Marked m = unmark(before);
    Window w(m.bytes, {400, 300}, utf8 ? CodePage::Utf8 : CodePage::Gb18030);
    QVERIFY(w.show());
    w.view->setSelection(m.anchor, m.caret);
    QSignalSpy moved(w.view, &TextView::caretMoved);
    const QRect caretBefore = w.view->caretRect();
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    QList<QInputMethodEvent::Attribute> attrs{{QInputMethodEvent::TextFormat, 0, int(preedit.size()), underline},
                                              {QInputMethodEvent::Cursor, int(preedit.size()), 1, {}}};
    QInputMethodEvent e(preedit, attrs);
    e.setCommitString(commit, replaceFrom, replaceLength);
    QApplication::sendEvent(w.view, &e);
    QCOMPARE(w.marked(), after);
    // The caret is announced when it moves, also in its text: when what lies
    // before it changed.
    const qsizetype reach = qsizetype(std::max(m.caret, m.anchor));
    const bool kept = w.view->caret() == m.caret && w.view->anchor() == m.anchor &&
                      B(w.buffer.bytes()).left(reach) == m.bytes.left(reach);
    QCOMPARE(moved.isEmpty(), kept);
    if (!preedit.isEmpty()) {
        // Drawn in place: the caret sits at the pre-edit's end, the text
        // after it moves aside until the pre-edit ends.
        QVERIFY(w.view->caretRect().left() > caretBefore.left() + 20);
        QCOMPARE(w.view->unitRect(m.caret).left(), w.view->caretRect().left());
        QInputMethodEvent done;
        QApplication::sendEvent(w.view, &done);
        QCOMPARE(w.view->caretRect(), caretBefore);
    }
}

void TestTextView::compositionIsDrawnAsComposition_data()
{
    // The input method's format for the pre-edit, if it sends one.
    QTest::addColumn<bool>("ownFormat");
    QTest::newRow("underlined in the text colour") << false;
    QTest::newRow("the input method's format") << true;
}

void TestTextView::compositionIsDrawnAsComposition()
{
    // Typing over a selection: while composing, the selection is not drawn
    // and the pre-edit is underlined (or drawn in the input method's format),
    // so that the two never read as one block.
    QFETCH(bool, ownFormat);
    Window w(gb("abc def"));
    QVERIFY(w.show());
    QPalette p = w.view->palette();
    const QColor highlight(0x30, 0x60, 0xC0), text(0x10, 0x80, 0x10), imBackground(0xE0, 0x20, 0x20);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::Text, text);
    w.view->setPalette(p);
    w.view->setSelection(0, 3);
    const QRect line = w.view->unitRect(0);
    const int start = w.view->caretRect().left();
    QList<QInputMethodEvent::Attribute> attrs{{QInputMethodEvent::Cursor, 2, 1, {}}};
    if (ownFormat) {
        QTextCharFormat f;
        f.setBackground(imBackground);
        attrs.append({QInputMethodEvent::TextFormat, 0, 5, f});
    }
    QInputMethodEvent e(QStringLiteral("zhong"), attrs);
    QApplication::sendEvent(w.view, &e);
    const QImage shot = w.view->viewport()->grab().toImage();
    // The pre-edit runs from the caret's old place to the text it moved aside.
    const int end = w.view->unitRect(3).left();
    QVERIFY(end > start + 20);
    int highlighted = 0, imPixels = 0, fullRows = 0;
    for (int y = line.top(); y <= line.bottom(); ++y) {
        int inText = 0;
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            highlighted += c == highlight;
            imPixels += c == imBackground;
            const int off = std::abs(c.red() - text.red()) + std::abs(c.green() - text.green()) + std::abs(c.blue() - text.blue());
            if (x > start + 1 && x < end - 1)
                inText += off < 60;
        }
        // An underline is a row of the text colour under the whole pre-edit.
        fullRows += inText * 10 >= (end - start - 3) * 9;
    }
    QCOMPARE(highlighted, 0);
    QVERIFY(fullRows >= 1);
    QCOMPARE(imPixels > 0, ownFormat);
    // The caret stands at the composition's cursor, after "zh".
    const int zh = int(std::lround(QFontMetricsF(w.view->font()).horizontalAdvance(QStringLiteral("zh"))));
    QVERIFY2(std::abs(w.view->caretRect().left() - (start + zh)) <= 1, qPrintable(QString::number(w.view->caretRect().left())));
    // Committed, it replaces the selection as typing does.
    QInputMethodEvent commit;
    commit.setCommitString(S("中"));
    QApplication::sendEvent(w.view, &commit);
    QCOMPARE(w.marked(), gb("中# def"));
}

void TestTextView::compositionWrapsAsTypedText_data()
{
    // The composition is laid out in its line as if typed: each case is
    // compared with a view of the same text with the composition typed in.
    // '#' is the caret, '*' the anchor; atRowEnd moves the caret to the end
    // of the first display line's last word. cursor -1: at its end. grows:
    // the line takes a display line more (as the case is written).
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("preedit");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<bool>("atRowEnd");
    QTest::addColumn<bool>("grows");
    const QByteArray words = gb("the quick brown fox jumps over the lazy dog ").repeated(4);
    QTest::newRow("pushes the rest of the line down")
        << gb("the quick #") + words + gb("\r\nnext") << "zhongguorenmingongheguowansui" << -1 << false << true;
    QTest::newRow("at a display line's end, onto the next") << words + gb("#") + words << "zhongguo" << -1 << true
                                                            << false;
    QTest::newRow("wider than the line, the cursor inside, over a selection")
        << gb("the *quick# ") + words << "zhong guo ren min gong he guo zhong hua ren min gong he guo wan sui"
        << 20 << false << true;
    QTest::newRow("hanzi at a display line's end") << words + gb("#\r\nnext line") << S("中华人民共和国万岁万万岁中华人民共和国万岁万万岁")
                                                   << 3 << true << true;
    QTest::newRow("at the end of the text") << words + gb("#") << "pinyinshurufa zhongwenshurufa pinyinshurufa" << -1 << false << true;
}

void TestTextView::compositionWrapsAsTypedText()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, preedit);
    QFETCH(int, cursor);
    QFETCH(bool, atRowEnd);
    QFETCH(bool, grows);
    if (cursor < 0)
        cursor = int(preedit.size());
    const Marked m = unmark(before);
    Window w(m.bytes);
    QVERIFY(w.show());
    QPalette p = w.view->palette();
    const QColor highlight(0x30, 0x60, 0xC0), text(0x10, 0x80, 0x10);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::Text, text);
    w.view->setPalette(p);
    std::size_t caret = m.caret;
    if (atRowEnd) {
        const WrapModel::DisplayLine first = w.view->displayLine(0);
        caret = first.end - 1;  // before the space the line ends with
    }
    w.view->setSelection(m.anchor == m.caret ? caret : m.anchor, caret);
    const std::size_t linesBefore = w.view->displayLineCount();
    const QRect caretBefore = w.view->caretRect();

    // The same text with the composition typed, the caret at its cursor.
    const QByteArray typed = B(codec::encode(preedit.toStdU16String()));
    const QByteArray cursorBytes = B(codec::encode(preedit.left(cursor).toStdU16String()));
    Window ref(m.bytes.left(qsizetype(caret)) + typed + m.bytes.mid(qsizetype(caret)));
    QVERIFY(ref.show());
    ref.view->setSelection(caret + std::size_t(cursorBytes.size()), caret + std::size_t(cursorBytes.size()));

    QList<QInputMethodEvent::Attribute> attrs{{QInputMethodEvent::Cursor, cursor, 1, {}}};
    QInputMethodEvent e(preedit, attrs);
    QApplication::sendEvent(w.view, &e);
    QVERIFY(w.view->composing());
    QCOMPARE(ref.view->displayLineCount() > linesBefore, grows);
    QCOMPARE(w.view->displayLineCount(), ref.view->displayLineCount());
    QCOMPARE(w.view->displayLines().size(), w.view->displayLineCount());
    // The caret stands at the composition's cursor, where the typed text's
    // caret stands, and the input method's window follows it.
    const QRect caretNow = w.view->caretRect(), caretTyped = ref.view->caretRect();
    QCOMPARE(caretNow.top(), caretTyped.top());
    QVERIFY2(std::abs(caretNow.left() - caretTyped.left()) <= 2,
             qPrintable(QStringLiteral("%1 vs %2").arg(caretNow.left()).arg(caretTyped.left())));
    QInputMethodQueryEvent query(Qt::ImCursorRectangle);
    QApplication::sendEvent(w.view, &query);
    QCOMPARE(query.value(Qt::ImCursorRectangle).toRect(), caretNow.translated(w.view->viewport()->pos()));
    // The text after the composition stands where it does once typed.
    const QRect after = w.view->unitRect(caret), afterTyped = ref.view->unitRect(caret + std::size_t(typed.size()));
    QCOMPARE(after.top(), afterTyped.top());
    QVERIFY2(std::abs(after.left() - afterTyped.left()) <= 2,
             qPrintable(QStringLiteral("%1 vs %2").arg(after.left()).arg(afterTyped.left())));

    // Drawn: on every display line the composition reaches, an underline in
    // the text colour under the part of it there; no selection.
    const QImage shot = w.view->viewport()->grab().toImage();
    std::map<int, std::pair<int, int>> rows;  // top -> the composition's extent there
    for (qsizetype i = 0, at = 0; i < preedit.size(); ++i) {
        const QRect r = ref.view->unitRect(caret + std::size_t(at));
        auto [it, added] = rows.try_emplace(r.top(), r.left(), r.right());
        it->second = {std::min(it->second.first, r.left()), std::max(it->second.second, r.right())};
        at += qsizetype(codec::encode(preedit.mid(i, 1).toStdU16String()).size());
    }
    const int h = caretNow.height();
    for (const auto& [top, extent] : rows) {
        int underlined = 0;
        for (int y = top; y < top + h; ++y) {
            int inText = 0;
            for (int x = extent.first + 2; x < extent.second - 2; ++x) {
                const QColor c = shot.pixelColor(x, y);
                inText += std::abs(c.red() - text.red()) + std::abs(c.green() - text.green()) +
                              std::abs(c.blue() - text.blue()) < 60;
            }
            underlined = std::max(underlined, inText);
        }
        QVERIFY2(underlined * 10 >= (extent.second - extent.first - 4) * 9,
                 qPrintable(QStringLiteral("row at %1: %2 of %3").arg(top).arg(underlined).arg(extent.second - extent.first)));
    }
    int highlighted = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            highlighted += shot.pixelColor(x, y) == highlight;
    QCOMPARE(highlighted, 0);

    // Ended, the lines are the text's again.
    QInputMethodEvent done;
    QApplication::sendEvent(w.view, &done);
    QCOMPARE(w.view->displayLineCount(), linesBefore);
    QCOMPARE(w.view->caretRect(), caretBefore);
}

void TestTextView::inputMethodQueries_data()
{
    QTest::addColumn<bool>("wrap");
    QTest::newRow("wrapped") << true;
    QTest::newRow("a long line unwrapped") << false;
}

void TestTextView::inputMethodQueries()
{
    // Surrounding text is a window around the caret: positions count UTF-16
    // units from its start, and bytes that are no text come as U+FFFD.
    QFETCH(bool, wrap);
    QByteArray text = gb("start\r\n") + gb("中x").repeated(5000) + gb("中😀{80}*ab#c") + QByteArray(3000, 'y');
    const Marked m = unmark(text);
    Window w(m.bytes);
    w.view->setWrapping(wrap);
    QVERIFY(w.show());
    w.view->setSelection(m.anchor, m.caret);
    const auto query = [&](Qt::InputMethodQuery q) {
        QInputMethodQueryEvent e(q);
        QApplication::sendEvent(w.view, &e);
        return e.value(q);
    };
    QVERIFY(query(Qt::ImEnabled).toBool());
    const QString around = query(Qt::ImSurroundingText).toString();
    QVERIFY2(around.size() <= 1100 && around.size() >= 900, qPrintable(QString::number(around.size())));
    const int at = query(Qt::ImCursorPosition).toInt();
    const int anchor = query(Qt::ImAnchorPosition).toInt();
    QCOMPARE(around.mid(anchor, at - anchor), QStringLiteral("ab"));
    QCOMPARE(around.mid(at - 6, 7), S("中😀\uFFFDabc"));
    QCOMPARE(query(Qt::ImCurrentSelection).toString(), QStringLiteral("ab"));
    QVERIFY(query(Qt::ImTextBeforeCursor).toString().endsWith(u"ab"));
    QVERIFY(query(Qt::ImTextAfterCursor).toString().startsWith(u"cyy"));
    QCOMPARE(query(Qt::ImAbsolutePosition).toLongLong(), qlonglong(m.caret));
    QCOMPARE(query(Qt::ImFont).value<QFont>(), w.view->font());
    QVERIFY(query(Qt::ImHints).toInt() & Qt::ImhMultiLine);
    QVERIFY(!query(Qt::ImMaximumTextLength).isValid());
    const QRect caret = query(Qt::ImCursorRectangle).toRect();
    QCOMPARE(caret.topLeft(), w.view->caretRect().topLeft() + w.view->viewport()->pos());
    QVERIFY(w.view->rect().contains(caret.center()));
    QCOMPARE(query(Qt::ImAnchorRectangle).toRect().left(), w.view->unitRect(m.anchor).left() + w.view->viewport()->pos().x());
}

void TestTextView::clipboardKeepsBytesInsideAndTextOutside()
{
    Window w(gb("a{81}{00}中\r\nb\r{FF}"));
    QVERIFY(w.show());
    w.view->selectAll();
    w.view->copy();
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    QVERIFY(mime);
    QCOMPARE(mime->text(), S("a\uFFFD\uFFFD中\nb\r\uFFFD"));

    Window other(gb("<>"));
    other.view->setSelection(1, 1);
    other.view->paste();
    QCOMPARE(other.marked(), gb("<a{81}{00}中\r\nb\r{FF}#>"));
}

void TestTextView::pasteOfOtherProgramsText()
{
    // Text from elsewhere is encoded and takes the buffer's line breaks.
    QApplication::clipboard()->setText(S("中\nx\r\ny"));
    Window lf(gb("a\nb\n"));
    lf.view->setSelection(4, 4);
    lf.view->paste();
    QCOMPARE(lf.marked(), gb("a\nb\n中\nx\ny#"));
    Window crlf;
    crlf.view->paste();
    QCOMPARE(crlf.marked(), gb("中\r\nx\r\ny#"));
}

void TestTextView::boxedUnitsAreDrawnAndCounted()
{
    // Every box is as wide as the wrap counts it: a line of boxes fits.
    const QByteArray line = gb("{00}{01}{1B}{7F}{81}{FF}\r") + QByteArray(60, '\x80');
    Window w(line);
    QVERIFY(w.show());
    for (std::size_t i = 0; i < 7; ++i) {
        const QRect r = w.view->unitRect(i);
        QVERIFY2(r.width() >= 10, qPrintable(QString::number(i)));
        QCOMPARE(w.view->unitRect(i + 1).left(), r.right() + 1);
    }
    QVERIFY(w.view->displayLineCount() > 1);
    for (const WrapModel::DisplayLine& dl : w.view->displayLines()) {
        const QRect last = w.view->unitRect(dl.end - 1);
        QVERIFY(last.right() - w.view->unitRect(dl.start).left() <= w.view->wrapWidth());
    }
    // Painting them draws something: the line is not blank.
    const QImage shot = w.view->viewport()->grab().toImage();
    const QRect box = w.view->unitRect(0);
    int ink = 0;
    for (int x = box.left(); x <= box.right(); ++x)
        for (int y = box.top(); y <= box.bottom(); ++y)
            ink += shot.pixelColor(x, y) != w.view->palette().color(QPalette::Base);
    QVERIFY(ink > 10);
}

void TestTextView::selectionLooksTheSameWithoutFocus()
{
    Window w(gb("abc def"));
    auto* other = new QLineEdit(&w.top);
    w.top.layout()->addWidget(other);
    QVERIFY(w.show());
    w.view->setSelection(0, 3);
    // A style may grey the selection of a widget without the focus.
    QPalette p = w.view->palette();
    const QColor highlight(0x30, 0x60, 0xC0);
    p.setColor(QPalette::Active, QPalette::Highlight, highlight);
    p.setColor(QPalette::Inactive, QPalette::Highlight, Qt::gray);
    w.view->setPalette(p);
    const auto colourAt = [&](QPoint p) { return w.view->viewport()->grab().toImage().pixelColor(p); };
    // A pixel of the highlight between two letters' ink.
    const QPoint gap(w.view->unitRect(1).right(), w.view->unitRect(1).top() + 1);
    QCOMPARE(colourAt(gap), highlight);
    other->setFocus();
    QTRY_VERIFY(!w.view->hasFocus());
    QCOMPARE(colourAt(gap), highlight);
}

void TestTextView::repaintsWhatChanged_data()
{
    // Only the lines a change touches are repainted: after each key, what
    // is on screen must be what a full repaint draws.
    QTest::addColumn<QString>("keys");
    QTest::newRow("moves") << "Right Down Down End Up Home Ctrl+End Ctrl+Home";
    QTest::newRow("selections") << "Shift+Down Shift+Down Shift+Up Right Shift+End Shift+Home Left";
    QTest::newRow("typing") << "\"abc\" Backspace Down \"xyz\"";
    QTest::newRow("lines come and go") << "Down Return Return Backspace Backspace Backspace Ctrl+Z";
    QTest::newRow("wrapped line grows") << "Down Down End \"moremoremoremore\" Ctrl+Z Ctrl+Shift+Z";
    QTest::newRow("selection replaced") << "Shift+Down Shift+Down \"x\" Ctrl+Z";
    QTest::newRow("overwrite caret") << "Ins Right Right Down Ins";
}

void TestTextView::repaintsWhatChanged()
{
    QFETCH(QString, keys);
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    QGuiApplication::styleHints()->setCursorFlashTime(0);  // a caret that stays put
    Window w(QByteArray("short\r\na line long enough to wrap at this width, and then some more\r\n\r\nlast"), {260, 300});
    QVERIFY(w.show());
    const auto onScreen = [&] {
        return w.top.screen()->grabWindow(w.top.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto fresh = [&] { return w.top.grab().toImage().convertToFormat(QImage::Format_RGB32); };
    QTRY_COMPARE(onScreen(), fresh());
    for (const QString& k : keys.split(u' ')) {
        press(w.view, k);
        QTRY_VERIFY2(onScreen() == fresh(), qPrintable(k));
    }
    QGuiApplication::styleHints()->setCursorFlashTime(flash);
}

void TestTextView::wrapFitsAndIsMaximal_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("width");
    QTest::newRow("words") << QByteArray("The quick brown fox jumps over the lazy dog. ").repeated(20) << 300;
    QTest::newRow("no spaces") << QByteArray("abcdefghijklmnopqrstuvwxyz0123456789").repeated(20) << 250;
    QTest::newRow("tabs") << QByteArray("a\tbc\tdef\tghij\tk ").repeated(30) << 290;
    QTest::newRow("Chinese and more") << gb("中文字符和English混排，𠀀😀还有标点。").repeated(15) << 333;
}

void TestTextView::wrapFitsAndIsMaximal()
{
    QFETCH(QByteArray, text);
    QFETCH(int, width);
    Window w(text, {width, 400});
    QVERIFY(w.show());
    const double limit = w.view->wrapWidth();
    QVERIFY(limit > 0 && limit < width);
    QFont font = w.view->font();
    font.setKerning(false);  // as the view draws
    QTextOption tabs;
    tabs.setTabStopDistance(w.view->tabStopDistance());
    const auto advances = AdvanceCache::forFont(w.view->font());
    const auto widthOf = [&](const QString& s) {
        // A character no installed font has is the view's box (no row
        // holds both such a character and a tab).
        double boxes = 0;
        QString drawn;
        for (const char32_t cp : s.toUcs4())
            if (advances->drawsAsBox(cp))
                boxes += advances->advance(cp);
            else
                drawn += QString::fromUcs4(&cp, 1);
        QTextLayout l(drawn, font);
        l.setTextOption(tabs);
        l.beginLayout();
        QTextLine line = l.createLine();
        line.setLineWidth(1e6);
        l.endLayout();
        // Pen positions: ink may overhang the last advance, which the
        // view's right margin takes.
        return line.cursorToX(int(drawn.size())) + boxes;
    };
    // Spaces and tabs at a line's end hang past the width.
    const auto trimmed = [](QString s) {
        while (!s.isEmpty() && (s.back() == u' ' || s.back() == u'\t'))
            s.chop(1);
        return s;
    };
    const std::vector<WrapModel::DisplayLine> lines = w.view->displayLines();
    QVERIFY(lines.size() > 3);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const QString shown = decoded(text.mid(qsizetype(lines[i].start), qsizetype(lines[i].end - lines[i].start)));
        const QString ahead = decoded(text.mid(qsizetype(lines[i + 1].start), 64));
        // What the line could have taken more: the next word, as the
        // toolkit's line breaking finds it, when the line ends where a line
        // may break; else (a word broken anywhere) the next character.
        const QString both = shown + ahead;
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, both);
        breaks.setPosition(int(shown.size()));
        QString next = ahead.left(ahead[0].isHighSurrogate() ? 2 : 1);
        if (breaks.isAtBoundary()) {
            const qsizetype end = breaks.toNextBoundary();
            if (end > shown.size())
                next = both.mid(shown.size(), end - shown.size());
        }
        QVERIFY2(widthOf(trimmed(shown)) <= limit + 0.01, qPrintable(shown));
        QVERIFY2(widthOf(trimmed(shown + next)) > limit - 0.01, qPrintable(shown + "|" + next));
    }
}

void TestTextView::editsFollowAndRewrap()
{
    // An edit elsewhere moves the caret with its text; the wrap follows
    // edits, undo and redo.
    Window w(QByteArray("word ").repeated(200));
    QVERIFY(w.show());
    w.view->setSelection(500, 500);
    w.buffer.insert(0, "12345");
    QCOMPARE(w.view->caret(), std::size_t(505));
    const std::size_t before = w.view->displayLineCount();
    w.buffer.insert(0, std::string(1000, 'x'));
    QVERIFY(w.view->displayLineCount() > before);
    QCOMPARE(w.view->caret(), std::size_t(1505));
    w.buffer.undo();
    QCOMPARE(w.view->displayLineCount(), before);
    const auto lines = w.view->displayLines();
    for (std::size_t i = 0; i < lines.size(); ++i)
        QCOMPARE(w.view->displayLine(i), lines[i]);
    w.view->setWrapping(false);
    QCOMPARE(w.view->displayLineCount(), std::size_t(1));
    QCOMPARE(w.view->wrapWidth(), 0.0);
    // The caret stays in view on a long line.
    press(w.view, "End");
    QVERIFY(w.view->viewport()->rect().contains(w.view->caretRect().center()));
}

void TestTextView::shortcutsAndWheelReachTheWindow()
{
    Window w(QByteArray("line\n").repeated(200));
    QVERIFY(w.show());
    // The window's shortcut wins over the view's own Ctrl+A.
    auto* action = new QAction(&w.top);
    action->setShortcut(QKeySequence::SelectAll);
    w.top.addAction(action);
    QSignalSpy triggered(action, &QAction::triggered);
    press(w.view, "Ctrl+A");
    QCOMPARE(triggered.count(), 1);
    QVERIFY(!w.view->hasSelection());
    // A window shortcut on a key the view moves by does not take it.
    auto* thief = new QAction(&w.top);
    thief->setShortcut(QKeySequence::MoveToNextWord);
    w.top.addAction(thief);
    QSignalSpy stolen(thief, &QAction::triggered);
    w.view->setSelection(0, 0);
    press(w.view, "Ctrl+Right");
    QCOMPARE(stolen.count(), 0);
    QVERIFY(w.view->caret() > 0);
    // The wheel scrolls; with Ctrl it is left to the window.
    QScrollBar* v = w.view->verticalScrollBar();
    const QPoint centre = w.view->viewport()->rect().center();
    QWheelEvent plain(centre, w.view->viewport()->mapToGlobal(centre), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.view->viewport(), &plain);
    QVERIFY(v->value() > 0);
    const int now = v->value();
    QWheelEvent zoom(centre, w.view->viewport()->mapToGlobal(centre), {}, {0, -120}, Qt::NoButton, Qt::ControlModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.view->viewport(), &zoom);
    QCOMPARE(v->value(), now);
    QVERIFY(!zoom.isAccepted());
    // The right button asks the window for its menu.
    QSignalSpy menu(w.view, &TextView::rightButtonDown);
    QContextMenuEvent right(QContextMenuEvent::Mouse, centre, w.view->viewport()->mapToGlobal(centre));
    QApplication::sendEvent(w.view->viewport(), &right);
    QCOMPARE(menu.count(), 1);
}

void TestTextView::ownKeysAreClaimedOrYield()
{
    // Every key the view lists as its own, it acts on; it claims each
    // before the window's shortcuts unless the key yields to them.
    Window w(QByteArray("some words\r\nmore words\r\n").repeated(20));
    QVERIFY(w.show());
    const std::vector<TextView::OwnKey> own = TextView::ownKeys();
    QVERIFY(own.size() > 30);
    for (const TextView::OwnKey& k : own) {
        const QKeyCombination c = k.key[0];
        const QString what = k.key.toString() + u' ' + k.action;
        QKeyEvent shortcut(QEvent::ShortcutOverride, c.key(), c.keyboardModifiers());
        shortcut.ignore();
        QApplication::sendEvent(w.view, &shortcut);
        QVERIFY2(shortcut.isAccepted() == !k.yields, qPrintable(what));
        QKeyEvent press(QEvent::KeyPress, c.key(), c.keyboardModifiers());
        press.ignore();
        QApplication::sendEvent(w.view, &press);
        QVERIFY2(press.isAccepted(), qPrintable(what));
    }
    // Typed text is claimed; with Ctrl or Alt it is the window's.
    const auto claimed = [&](Qt::KeyboardModifiers m, const QString& text) {
        QKeyEvent e(QEvent::ShortcutOverride, Qt::Key_A, m, text);
        e.ignore();
        QApplication::sendEvent(w.view, &e);
        return e.isAccepted();
    };
    QVERIFY(claimed(Qt::NoModifier, QStringLiteral("a")));
    QVERIFY(claimed(Qt::ShiftModifier, QStringLiteral("A")));
    QVERIFY(!claimed(Qt::ControlModifier, QStringLiteral("a")));
    QVERIFY(!claimed(Qt::AltModifier, QStringLiteral("a")));
}

void TestTextView::pagesAndRewrapKeepThePlace()
{
    QByteArray text;
    for (int i = 0; i < 100; ++i)
        text += "line " + QByteArray::number(i) + " of some words to wrap\r\n";
    Window w(text);
    QVERIFY(w.show());
    // Tab types a tab even with another widget to go to.
    auto* other = new QLineEdit(&w.top);
    w.top.layout()->addWidget(other);
    press(w.view, "Tab");
    QVERIFY(w.view->hasFocus());
    press(w.view, "Backspace");
    const std::size_t page = std::size_t(w.view->verticalScrollBar()->pageStep());
    QVERIFY(page > 5);
    press(w.view, "PgDown");
    QCOMPARE(w.view->displayLine(page).start, w.view->caret());
    QVERIFY(w.view->viewport()->rect().contains(w.view->caretRect().center()));
    press(w.view, "Shift+PgUp");
    QCOMPARE(w.view->caret(), std::size_t(0));
    QCOMPARE(w.view->anchor(), w.view->displayLine(page).start);
    // Narrower, the same line stays at the top.
    press(w.view, "Ctrl+End");
    const int top = w.view->verticalScrollBar()->value();
    const std::size_t topOffset = w.view->displayLine(std::size_t(top)).start;
    w.top.resize(200, 300);
    QTRY_VERIFY(w.view->verticalScrollBar()->value() > top);
    const std::size_t now = w.view->displayLine(std::size_t(w.view->verticalScrollBar()->value())).start;
    QCOMPARE(w.buffer.store().lineOfOffset(now), w.buffer.store().lineOfOffset(topOffset));
}

// A large text is laid out where it is shown at once and elsewhere a slice
// at a time: the caret stays in view and the line at the top stays there
// while the lines above it are laid out; a large edit and its undo leave
// their lines waiting the same way, and asked from outside the view answers
// for the whole text laid out.
void TestTextView::laysOutInTheBackground()
{
    QByteArray text;
    for (int i = 0; i < 20000; ++i)
        text += "line " + QByteArray::number(i) + " of some words to wrap\r\n";
    Window w(text, {200, 300});
    QVERIFY(w.show());
    const auto caretShown = [&] { return w.view->viewport()->rect().contains(w.view->caretRect().center()); };
    const auto topOffset = [&] { return w.view->offsetAt(QPoint(4, 4)); };

    w.view->setWrapping(false);
    w.view->setWrapping(true);  // every line waits again
    QVERIFY(!w.view->isLaidOut());
    press(w.view, "Ctrl+End");
    QVERIFY(caretShown());
    const int valueBefore = w.view->verticalScrollBar()->value();
    const std::size_t topBefore = topOffset();
    QTRY_VERIFY(w.view->isLaidOut());
    QVERIFY(caretShown());
    QCOMPARE(topOffset(), topBefore);
    QVERIFY(w.view->verticalScrollBar()->value() > valueBefore);
    const std::size_t laidOut = w.view->displayLineCount();
    QVERIFY(laidOut > 20000);

    w.buffer.setText(std::string(text.constData(), std::size_t(text.size())) + "more");
    QVERIFY(!w.view->isLaidOut());
    w.view->undo();
    QVERIFY(!w.view->isLaidOut());
    QCOMPARE(w.view->displayLineCount(), laidOut);
    QVERIFY(w.view->isLaidOut());
}

void TestTextView::caretAtAWrappedLinesEnd()
{
    // The end of a wrapped display line is the next one's start; the caret
    // put there by End or a click shows at the end of the line it was on.
    Window w(QByteArray("word ").repeated(100));
    QVERIFY(w.show());
    const WrapModel::DisplayLine first = w.view->displayLine(0), second = w.view->displayLine(1);
    const int rowHeight = w.view->unitRect(second.start).top() - w.view->unitRect(first.start).top();
    QTest::mouseClick(w.view->viewport(), Qt::LeftButton, {}, QPoint(w.view->viewport()->width() - 2, w.view->unitRect(0).center().y()));
    QCOMPARE(w.view->caret(), first.end);
    QCOMPARE(w.view->caretRect().top(), w.view->unitRect(0).top());
    press(w.view, "Down");
    QCOMPARE(w.view->caretRect().top(), w.view->unitRect(0).top() + rowHeight);
    press(w.view, "Home End");
    QCOMPARE(w.view->caret(), second.end);
    QCOMPARE(w.view->caretRect().top(), w.view->unitRect(0).top() + rowHeight);
    press(w.view, "Right");
    QCOMPARE(w.view->caretRect().top(), w.view->unitRect(0).top() + 2 * rowHeight);
}

void TestTextView::longLineUnwrapped()
{
    // Wrap off, a long line is laid out in stretches: units, positions and
    // hits agree across the stretches' seams.
    QByteArray piece = gb("abc 中文{80}\tx😀 ");
    QByteArray line = piece.repeated(3000);
    Window w(line + gb("\r\nend"));
    w.view->setWrapping(false);
    QVERIFY(w.show());
    std::vector<std::size_t> starts;  // every unit's start, decoded in one go
    for (std::size_t i = 0; i < std::size_t(line.size());) {
        starts.push_back(i);
        i += codec::decodeOne(line.constData() + i, std::size_t(line.size()) - i).length;
    }
    press(w.view, "End");
    QCOMPARE(w.view->caret(), std::size_t(line.size()));
    QVERIFY(w.view->viewport()->rect().contains(w.view->caretRect().center()));
    QVERIFY(w.view->horizontalScrollBar()->maximum() > 0);
    QTRY_VERIFY(w.view->horizontalScrollBar()->isVisible());
    // Positions grow by each unit's width, and a click finds its unit.
    const QRect first = w.view->unitRect(starts[starts.size() - 400]);
    for (std::size_t k = starts.size() - 400; k + 1 < starts.size(); ++k) {
        const QRect r = w.view->unitRect(starts[k]);
        QVERIFY2(std::abs(w.view->unitRect(starts[k + 1]).left() - (r.left() + r.width())) <= 1, qPrintable(QString::number(k)));
        if (r.width() > 2 && w.view->viewport()->rect().contains(r.center()))
            QCOMPARE(w.view->offsetAt(QPoint(r.left() + 1, r.center().y())), starts[k]);
    }
    QVERIFY(first.left() < 0);
    // Moving left visits every unit start in turn, across the seams.
    for (std::size_t k = starts.size(); k-- > starts.size() - 3000;) {
        press(w.view, "Left");
        QCOMPARE(w.view->caret(), starts[k]);
    }
    // Typing near the start keeps the rest in place.
    press(w.view, "Home");
    press(w.view, "\"\u4E2D\"");
    QCOMPARE(w.view->caret(), std::size_t(2));
    press(w.view, "End");
    QCOMPARE(w.view->caret(), std::size_t(line.size()) + 2);
    QCOMPARE(B(w.buffer.bytes()), gb("中") + line + gb("\r\nend"));
}

void TestTextView::drops()
{
    // Files go to the window; text from elsewhere goes where it is dropped.
    Window w(gb("abc"));
    QVERIFY(w.show());
    QSignalSpy files(w.view, &TextView::filesDropped);
    const QPoint at = w.view->unitRect(1).topLeft() + QPoint(1, 2);
    const auto drop = [&](QMimeData* mime) {
        QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(w.view->viewport(), &enter);
        QDropEvent e(at, Qt::CopyAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(w.view->viewport(), &e);
        return e.isAccepted();
    };
    QMimeData withFile;
    withFile.setUrls({QUrl::fromLocalFile(QCoreApplication::applicationFilePath())});
    QVERIFY(drop(&withFile));
    QCOMPARE(files.count(), 1);
    QCOMPARE(files[0][0].toStringList().size(), 1);
    QCOMPARE(B(w.buffer.bytes()), gb("abc"));
    QMimeData text;
    text.setText(S("中\n"));
    QVERIFY(drop(&text));
    QCOMPARE(w.marked(), gb("a*中\r\n#bc"));
}

void TestTextView::bufferGoesFirst()
{
    // The view outlives its buffer: it shows an empty one and keeps working.
    auto buffer = std::make_unique<TextBuffer>();
    buffer->load(std::string_view("some text"));
    QWidget top;
    auto* view = new TextView(buffer.get(), &top);
    top.resize(300, 200);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    view->setSelection(4, 4);
    buffer.reset();
    QVERIFY(view->buffer());
    QCOMPARE(view->caret(), std::size_t(0));
    QCOMPARE(view->displayLineCount(), std::size_t(1));
    view->insertBytes("new");
    QCOMPARE(B(view->buffer()->bytes()), QByteArray("new"));
    view->viewport()->repaint();
}

void TestTextView::linesAreSpacedAsTheToolkitSpacesThem_data()
{
    QTest::addColumn<QFont>("font");
    // The Song face gives a negative leading from 12 points on.
    for (const int points : {9, 12, 20})
        QTest::addRow("宋体 %d", points) << QFont(QStringLiteral("宋体"), points);
    QFont pixels(QStringLiteral("DejaVu Sans"));
    pixels.setPixelSize(14);
    QTest::newRow("DejaVu Sans 14 px") << pixels;
}

// Lines as far apart as a laid-out text puts them: never overlapping.
void TestTextView::linesAreSpacedAsTheToolkitSpacesThem()
{
    QFETCH(QFont, font);
    Window w(gb("中文\r\n文字\r\nabc"));
    w.view->setFont(font);
    QVERIFY(w.show());
    QTextLayout layout(S("中文\u2028文字"), font);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(1e6);
    }
    layout.endLayout();
    const int pitch = w.view->unitRect(std::size_t(gb("中文\r\n").size())).top() - w.view->unitRect(0).top();
    QCOMPARE(pitch, qCeil(layout.lineAt(0).height()));
}

// A click in Hebrew puts the caret on the side of the letter clicked, as the
// letters show: the first letter of a word stands at its right.
void TestTextView::clicksInRightToLeftText()
{
    const QByteArray text = gb("ab שלום cd");
    Window w(text);
    QVERIFY(w.show());
    const std::size_t first = gb("ab ").size(), second = gb("ab ש").size(), end = gb("ab שלום").size();
    const QRect shin = w.view->unitRect(first);  // ש, drawn rightmost of the word
    const QRect mem = w.view->unitRect(gb("ab שלו").size());  // ם, drawn leftmost
    QVERIFY2(shin.left() > mem.left(), "the word is drawn right to left");
    const auto clickAt = [&](QPoint p) {
        QTest::mouseClick(w.view->viewport(), Qt::LeftButton, {}, p);
        return w.view->caret();
    };
    QCOMPARE(clickAt({shin.right() - 1, shin.center().y()}), first);
    QCOMPARE(clickAt({shin.left() + 1, shin.center().y()}), second);
    QCOMPARE(clickAt({mem.left() + 1, mem.center().y()}), end);
}

QTEST_MAIN(TestTextView)
#include "tst_textview.moc"
