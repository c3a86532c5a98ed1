// Views come and go without the buffers they show, and the other way round.
#include "editor.h"

#include <QAccessible>
#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <QWidget>
#include <memory>

class TestEditorViews : public QObject {
    Q_OBJECT
private slots:
    // A view made anew for a buffer puts the user back where they were.
    void viewRebuiltWithoutTheBuffer()
    {
        QWidget window;
        window.resize(300, 200);
        TextBuffer buffer;
        Text text;
        for (int i = 0; i < 200; ++i)
            text += "line\r\n";
        buffer.setText(text);

        ViewPlace place;
        {
            Editor editor(&window);
            editor.move(QRect(0, 0, 300, 200));
            window.show();
            editor.showBuffer(&buffer);
            editor.setSelection(600, 12);
            place = editor.place();
            QVERIFY(place.scrollY > 0);
        }
        QCOMPARE(buffer.text(), text);  // the view went, the text stays

        Editor editor(&window);
        editor.move(QRect(0, 0, 300, 200));
        editor.showBuffer(&buffer, &place);
        QCOMPARE(editor.selectionLength(), 12L);
        QCOMPARE(editor.caretPosition(), 612L);
        QCOMPARE(editor.place().scrollY, place.scrollY);
        editor.undo();  // the history belongs to the buffer
        QVERIFY(editor.content().empty());
    }

    // A buffer that goes while shown takes its view with it; the editor
    // goes on with an empty text, and a buffer shown later gets a view.
    void bufferRetiresWhileShown()
    {
        QWidget window;
        Editor editor(&window);
        auto buffer = std::make_unique<TextBuffer>();
        buffer->setText("going");
        editor.showBuffer(buffer.get());
        QCOMPARE(editor.content(), Text("going"));
        buffer.reset();
        QCOMPARE(editor.buffer(), nullptr);
        QVERIFY(editor.content().empty());

        TextBuffer next;
        next.setText("next");
        editor.showBuffer(&next);
        QCOMPARE(editor.content(), Text("next"));
    }

    // Each buffer's own view takes input-method commits and speaks to screen
    // readers: text, caret and selection, also after the view changed.
    void inputMethodAndScreenReaders()
    {
        QWidget window;
        window.resize(300, 200);
        Editor editor(&window);
        editor.move(QRect(0, 0, 300, 200));
        window.show();
        TextBuffer first, second;
        second.setText("ab");
        for (TextBuffer* b : {&first, &second}) {
            editor.showBuffer(b);
            editor.setFocus();
            const Text before = b->text();
            editor.setSelection(editor.contentLength(), 0);
            QInputMethodEvent preedit(QStringLiteral("zhong"), {});
            QCoreApplication::sendEvent(editor.viewport()->parentWidget(), &preedit);
            QInputMethodEvent commit;
            commit.setCommitString(QStringLiteral("中文"));
            QCoreApplication::sendEvent(editor.viewport()->parentWidget(), &commit);
            QCOMPARE(b->text(), before + "\xD6\xD0\xCE\xC4");

            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(editor.viewport()->parentWidget());
            QVERIFY(a);
            QAccessibleTextInterface* text = a->textInterface();
            QVERIFY(text);
            const QString expected = QString::fromUtf8(b == &first ? "中文" : "ab中文");
            QCOMPARE(text->text(0, text->characterCount()), expected);
            QCOMPARE(text->cursorPosition(), int(expected.size()));
            editor.setSelection(1, 1);
            QCOMPARE(text->selectionCount(), 1);
            int start = -1, end = -1;
            text->selection(0, &start, &end);
            QCOMPARE(start, 1);
            QCOMPARE(end, 2);
        }
    }

    // The editor may go before the buffers it showed.
    void editorGoesFirst()
    {
        TextBuffer a, b;
        a.setText("a");
        {
            QWidget window;
            Editor editor(&window);
            editor.showBuffer(&a);
            editor.showBuffer(&b);
        }
        a.setText("still here");
        QCOMPARE(a.text(), Text("still here"));
    }
};

QTEST_MAIN(TestEditorViews)
#include "tst_editorviews.moc"
