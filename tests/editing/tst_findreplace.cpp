// Find and replace from Ctrl+F: the answer is cut at its first half-width
// space and the replacement runs over the selection or the whole text. The
// question is answered through the input box's hook, except in the tests of
// the dialog itself, which drive the real dialog with real keys.
#include "fonts.h"
#include "mainwindow.h"
#include "qtext.h"
#include "testing.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kPrompt = u"请输入要查找的内容和替换的内容，并用半角空格隔开。\n"
                        u"    如：电脑 计算机\n"
                        u"    (如果有选中的文字，则只在选中部分中查找替换。)"_s;


void press(MainWindow& w, const char* keys) { QTest::keySequence(w.editor.viewport(), QKeySequence(QString::fromLatin1(keys))); }

// Types like a person: Latin-1 through key presses, Chinese the way an input
// method commits it.
void typeInto(QWidget* field, const QString& typed)
{
    for (const QChar c : typed) {
        if (c.unicode() < 0x80) {
            QTest::keyClicks(field, QString(c));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(field, &commit);
        }
    }
}

// What the test saw of the real dialog while it was open.
struct Seen {
    bool shown = false;
    QString caption, prompt, field, fieldName, okText, cancelText;
    bool okIsDefault = false, modal = false, ownedByWindow = false, promptFits = false;
    QSize size, expectedSize;
};

// Once the dialog is up, records it, types into its field and closes it the
// way `close` names. Runs while the dialog's own event loop spins.
void whenDialogShows(MainWindow& w, Seen& seen, QString typed, QString close)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, &w, &seen, typed, close] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Mnemonics answer only in the active window.
        if (!d || !d->isVisible() || QApplication::activeWindow() != d)
            return;
        poll->stop();
        poll->deleteLater();
        seen.shown = true;
        seen.caption = d->windowTitle();
        auto* label = d->findChild<QLabel*>();
        auto* field = d->findChild<QLineEdit*>();
        const auto buttons = d->findChildren<QPushButton*>();
        if (!label || !field || buttons.size() != 2) {
            d->reject();
            return;
        }
        seen.prompt = label->text();
        seen.promptFits = label->heightForWidth(label->width()) <= label->height();
        seen.field = field->text();
        // As a screen reader hears the field: by its label.
        seen.fieldName = QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name);
        if (label->buddy() != field)
            seen.fieldName += u" (not the label's buddy)"_s;
        seen.okText = buttons[0]->text();
        seen.cancelText = buttons[1]->text();
        seen.okIsDefault = buttons[0]->isDefault();
        seen.modal = d->isModal() || d->windowModality() != Qt::NonModal;
        seen.ownedByWindow = d->parentWidget() == w.host.topLevel();
        seen.size = d->size();
        const QFontMetrics fm(songFontPoints(9));
        seen.expectedSize = QSize(qRound(252 * fm.averageCharWidth() / 4.0), qRound(92 * fm.height() / 8.0));

        typeInto(field, typed);
        if (close == u"Enter")
            QTest::keyClick(field, Qt::Key_Return);
        else if (close == u"Alt+O")
            QTest::keyClick(d, Qt::Key_O, Qt::AltModifier);
        else if (close == u"click OK")
            QTest::mouseClick(buttons[0], Qt::LeftButton);
        else if (close == u"Esc")
            QTest::keyClick(field, Qt::Key_Escape);
        else if (close == u"Alt+C")
            QTest::keyClick(d, Qt::Key_C, Qt::AltModifier);
        else if (close == u"click Cancel")
            QTest::mouseClick(buttons[1], Qt::LeftButton);
        else
            d->close();  // the close box
        // A mnemonic clicks its button after a short animation; a way that
        // failed must not leave the test hanging.
        QTimer::singleShot(2000, d, [d] {
            if (d->isVisible())
                d->done(-1);
        });
    });
    poll->start();
}

}  // namespace

class TestFindReplace : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installFontSubstitutions(); }

    void replace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");
        QTest::addColumn<QString>("answer");  // null: the question was cancelled
        QTest::addColumn<QString>("expected");
        const QString pc = u"我的电脑，你的电脑。\n电脑"_s;
        QTest::newRow("every occurrence") << pc << 0 << 0 << u"电脑 计算机"_s << u"我的计算机，你的计算机。\n计算机"_s;
        QTest::newRow("only in the selection") << pc << 5 << 4 << u"电脑 计算机"_s << u"我的电脑，你的计算机。\n电脑"_s;
        QTest::newRow("cut at the first space only") << u"a-a"_s << 0 << 0 << u"a b c"_s << u"b c-b c"_s;
        QTest::newRow("trailing space deletes") << u"abcXabc"_s << 0 << 0 << u"abc "_s << u"X"_s;
        QTest::newRow("no space changes nothing") << u"x y x"_s << 0 << 0 << u"x"_s << u"x y x"_s;
        QTest::newRow("leading space changes nothing") << u"a b"_s << 0 << 0 << u" a"_s << u"a b"_s;
        QTest::newRow("full-width space is no separator") << u"电脑"_s << 0 << 0 << u"电脑　计算机"_s << u"电脑"_s;
        QTest::newRow("inserted text not searched again") << u"aa"_s << 0 << 0 << u"a aa"_s << u"aaaa"_s;
        QTest::newRow("case-sensitive") << u"ab Ab AB"_s << 0 << 0 << u"AB ab"_s << u"ab Ab ab"_s;
        // Selection "cabca": the "ab" inside is replaced, the one crossing
        // its end is not.
        QTest::newRow("occurrence across the selection's edge") << u"abcabcabc"_s << 2 << 5 << u"ab X"_s << u"abcXcabc"_s;
        QTest::newRow("selection over a line break") << u"a\nb\na"_s << 0 << 3 << u"a z"_s << u"z\nb\na"_s;
        QTest::newRow("cancelled") << u"a b"_s << 0 << 0 << QString() << u"a b"_s;
        QTest::newRow("cancelled with a selection") << u"a b"_s << 0 << 1 << QString() << u"a b"_s;
    }
    void replace()
    {
        QFETCH(QString, text);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        MainWindow w;
        SHOW_WINDOW(w);
        int asked = 0;
        w.inputBox.answerInput = [&](const Text&, const Text&) -> std::optional<Text> {
            ++asked;
            if (answer.isNull())
                return std::nullopt;
            return fromQString(answer);
        };
        const Text original = withCrLf(text);
        w.editor.buffer()->load(original);  // as opened: unmodified, nothing to undo
        w.editor.setSelection(selStart, selLength);
        QSignalSpy writes(w.editor.buffer(), &TextBuffer::changed);

        press(w, "Ctrl+F");
        QCOMPARE(asked, 1);
        QCOMPARE(Q(w.editor.content()), Q(withCrLf(expected)));
        const bool changed = expected != text;
        QCOMPARE(writes.count() > 0, changed);
        QCOMPARE(w.editor.buffer()->isModified(), changed);
        QCOMPARE(w.editor.buffer()->canUndo(), changed);
        // A cancel leaves the selection too; an answer replaced it.
        QCOMPARE(w.editor.selectionLength(), answer.isNull() ? long(selLength) : 0L);

        press(w, "Ctrl+Z");
        QCOMPARE(Q(w.editor.content()), Q(original));
    }

    // The replacement keeps every line break as the document has it: a lone
    // LF among CR LF stays a lone LF, whatever the answer.
    void lineBreaksStay_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");
        QTest::addColumn<QString>("answer");  // null: the question was cancelled
        QTest::addColumn<QByteArray>("expected");
        const QByteArray mixed("line one\nline two\r\n");
        QTest::newRow("cancelled") << mixed << 0 << 0 << QString() << mixed;
        QTest::newRow("nothing found") << mixed << 0 << 0 << u"three 3"_s << mixed;
        QTest::newRow("no space") << mixed << 0 << 0 << u"line"_s << mixed;
        QTest::newRow("every line") << mixed << 0 << 0 << u"line LINE"_s << QByteArray("LINE one\nLINE two\r\n");
        QTest::newRow("selection over the lone LF") << mixed << 5 << 12 << u"o 0"_s
                                                    << QByteArray("line 0ne\nline tw0\r\n");
        QTest::newRow("mostly LF") << QByteArray("a\nb\nc\r\n") << 0 << 0 << u"b B"_s << QByteArray("a\nB\nc\r\n");
    }
    void lineBreaksStay()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(QString, answer);
        QFETCH(QByteArray, expected);
        MainWindow w;
        w.inputBox.answerInput = [&](const Text&, const Text&) -> std::optional<Text> {
            if (answer.isNull())
                return std::nullopt;
            return fromQString(answer);
        };
        w.editor.buffer()->load(fromBytes(text));
        w.editor.setSelection(selStart, selLength);
        w.runCommand("findReplace");
        QCOMPARE(B(w.editor.buffer()->bytes()), expected);
        QCOMPARE(w.editor.buffer()->isModified(), expected != text);
    }

    void promptAndCaption()
    {
        MainWindow w;
        Text prompt, caption;
        w.inputBox.answerInput = [&](const Text& p, const Text& c) -> std::optional<Text> {
            prompt = p;
            caption = c;
            return std::nullopt;
        };
        w.runCommand("findReplace");
        QCOMPARE(Q(prompt), Q(withCrLf(kPrompt)));
        QCOMPARE(Q(caption), u"查找替换"_s);
    }

    void throughTheDialog()
    {
        MainWindow w;
        SHOW_WINDOW(w);
        w.editor.setContent(withCrLf(u"电脑\n电脑"_s));
        Seen seen;
        whenDialogShows(w, seen, u"电脑 计算机"_s, u"Enter"_s);
        press(w, "Ctrl+F");
        QVERIFY(seen.shown);
        QCOMPARE(seen.caption, u"查找替换"_s);
        QCOMPARE(seen.prompt, kPrompt);
        QVERIFY(seen.promptFits);
        QCOMPARE(seen.size, seen.expectedSize);
        QVERIFY(seen.modal);
        QVERIFY(seen.ownedByWindow);
        QCOMPARE(Q(w.editor.content()), Q(withCrLf(u"计算机\n计算机"_s)));
    }

    // Each command that asks for a line names its field by the prompt.
    void fieldsAreNamedByTheirPrompts_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::newRow("寻找替换") << u"Ctrl+F"_s;
        QTest::newRow("查找下一个, nothing sought yet") << u"F3"_s;
        QTest::newRow("转到行") << u"Ctrl+G"_s;
    }
    void fieldsAreNamedByTheirPrompts()
    {
        QFETCH(QString, keys);
        MainWindow w;
        SHOW_WINDOW(w);
        Seen seen;
        whenDialogShows(w, seen, QString(), u"Esc"_s);
        QTest::keySequence(w.editor.viewport(), QKeySequence(keys));
        QVERIFY(seen.shown);
        QVERIFY(!seen.prompt.isEmpty());
        QCOMPARE(seen.fieldName, seen.prompt);
        // Back from the dialog, screen readers find the window active and
        // the text focused.
        QTRY_VERIFY(QAccessible::queryAccessibleInterface(w.host.topLevel())->state().active);
        QTRY_VERIFY(QAccessible::queryAccessibleInterface(w.editor.viewport()->parentWidget())->state().focused);
    }

    void dialogAnswers_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("close");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QString>("caption");
        for (const QString& close : {u"Enter"_s, u"Alt+O"_s, u"click OK"_s})
            QTest::addRow("%s confirms", qPrintable(close)) << u"标题"_s << close << true << u"标题"_s;
        for (const QString& close : {u"Esc"_s, u"Alt+C"_s, u"click Cancel"_s, u"close box"_s})
            QTest::addRow("%s cancels", qPrintable(close)) << u"标题"_s << close << false << u"标题"_s;
        QTest::newRow("no title") << QString() << u"Enter"_s << true << u"请输入："_s;
    }
    void dialogAnswers()
    {
        QFETCH(QString, title);
        QFETCH(QString, close);
        QFETCH(bool, confirmed);
        QFETCH(QString, caption);
        MainWindow w;
        SHOW_WINDOW(w);
        Seen seen;
        whenDialogShows(w, seen, u"新 答案"_s, close);
        Text answer = "old";
        const bool result = w.inputBox.ask(withCrLf(u"第一行\n第二行"_s), fromQString(title), answer);
        QVERIFY(seen.shown);
        QCOMPARE(seen.caption, caption);
        QCOMPARE(seen.prompt, u"第一行\n第二行"_s);
        QCOMPARE(seen.field, QString());  // empty at first, whatever answer held
        QCOMPARE(seen.okText, u"确认输入(&O)"_s);
        QCOMPARE(seen.cancelText, u"取消(&C)"_s);
        QVERIFY(seen.okIsDefault);
        QCOMPARE(result, confirmed);
        QCOMPARE(Q(answer), confirmed ? u"新 答案"_s : u"old"_s);
    }
};

QTEST_MAIN(TestFindReplace)
#include "tst_findreplace.moc"
