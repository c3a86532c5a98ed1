// The font and view commands of the 设置 menu, driven through the real main
// window: which parts of a font choice reach the editor, what a cancel does,
// the default font, word wrap, and always-on-top from every way in.
#include "fonts.h"
#include "mainwindow.h"
#include "qtext.h"
#include "testing.h"

#include <QAccessible>
#include <QAction>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr std::uint32_t kRed = 0x0000FF;     // 0x00BBGGRR
constexpr std::uint32_t kGreen = 0x008000;

FontChoice styled(const char* face, int points, std::uint32_t color)
{
    FontChoice c;
    c.faceName = T(face);
    c.pointSize = points;
    c.color = color;
    c.bold = c.italic = c.underline = c.strikeOut = true;
    return c;
}

// The person at the font dialog: one answer per opening (nullopt cancels),
// and the choice each opening started from.
struct FontPerson {
    explicit FontPerson(FontDialog& d)
    {
        d.answerFont = [this](FontChoice& c) {
            startedFrom.push_back(c);
            if (answers.empty() || !answers.front()) {
                if (!answers.empty())
                    answers.pop_front();
                return false;
            }
            c = *answers.front();
            answers.pop_front();
            return true;
        };
    }
    std::deque<std::optional<FontChoice>> answers;
    std::vector<FontChoice> startedFrom;
};

void checkFont(const Editor& e, const char* face, int points, std::uint32_t color)
{
    const CharFormat f = e.charFormat();
    QCOMPARE(Q(f.faceName), QString::fromUtf8(face));
    QCOMPARE(f.pointSize, points);
    QCOMPARE(f.effects, 0);
    QCOMPARE(f.color, color);
}

}  // namespace

class TestFontView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installFontSubstitutions(); }

    void onlyFaceSizeAndColourReachTheEditor()
    {
        MainWindow w;
        FontPerson person(w.settingsDialogs.font);
        const FontChoice chosen = styled("Arial", 12, kRed);
        person.answers = {chosen};
        w.runCommand("font");
        checkFont(w.editor, "Arial", 12, kRed);
        // Every document is shown in the same editor, in the same font.
        w.runCommand("new");
        checkFont(w.editor, "Arial", 12, kRed);

        // The default font leaves the dialog's remembered choice alone...
        w.runCommand("defaultFont");
        checkFont(w.editor, "宋体", 9, 0);
        // ...and a cancel applies that choice again, styles still left out.
        person.answers = {std::nullopt};
        w.runCommand("font");
        QCOMPARE(person.startedFrom.size(), std::size_t(2));
        QCOMPARE(person.startedFrom[1], chosen);
        checkFont(w.editor, "Arial", 12, kRed);
    }

    void cancelBeforeAnyChoiceKeepsTheFont()
    {
        MainWindow w;
        FontPerson person(w.settingsDialogs.font);
        const CharFormat before = w.editor.charFormat();
        person.answers = {std::nullopt};
        w.runCommand("font");
        QCOMPARE(person.startedFrom.size(), std::size_t(1));
        QCOMPARE(person.startedFrom[0].faceName, Text());
        const CharFormat after = w.editor.charFormat();
        QCOMPARE(Q(after.faceName), Q(before.faceName));
        QCOMPARE(after.pointSize, 9);
        QCOMPARE(after.color, before.color);
    }

    // The dialog itself: what it is given to start from is what it hands
    // back, colour and styles included.
    void fontDialogStartsFromTheGivenChoice()
    {
        const QStringList families = QFontDatabase::families();
        if (families.isEmpty())
            QSKIP("no fonts installed");
        FontChoice c;
        c.faceName = fromQString(families.last());
        c.pointSize = 15;
        c.color = kGreen;
        c.italic = c.underline = c.strikeOut = true;
        FontColorDialog d(nullptr);
        QVERIFY(d.fontChooser()->testOption(QFontDialog::DontUseNativeDialog));
        QVERIFY(d.colorButton()->isVisibleTo(&d));
        d.setChoice(c);
        QCOMPARE(d.choice(), c);
    }

    // Before any choice the dialog shows the font the editor starts with,
    // as the installed family that stands in for 宋体, not the list's first.
    void fontDialogStartsAtTheStartUpFont()
    {
        FontColorDialog d(nullptr);
        d.setChoice(FontChoice{});
        const FontChoice shown = d.choice();
        QCOMPARE(Q(shown.faceName), QFontInfo(songFontPoints(9)).family());
        QCOMPARE(shown.pointSize, 9);
        QCOMPARE(shown.color, 0u);
    }

    void escapeInTheChooserCancelsTheDialog()
    {
        FontColorDialog d(nullptr);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QWidget* list = d.fontChooser()->findChild<QLineEdit*>();
        QVERIFY(list);
        QTest::keyClick(list, Qt::Key_Escape);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QVERIFY(d.fontChooser()->isVisibleTo(&d));
    }

    void wordWrapKeepsFontCaretAndUndo()
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(w.host.topLevel()));
        FontPerson person(w.settingsDialogs.font);
        person.answers = {styled("Arial", 14, kGreen)};
        w.runCommand("font");
        const Text first(300, 'a');
        const Text second = first + " " + Text(300, 'b');
        w.editor.setContent(first);
        w.editor.setContent(second);
        w.editor.setSelection(5, 0);
        QVERIFY(w.editor.autoWrap());
        const int wrappedLines = w.editor.lineCount();
        QVERIFY(wrappedLines > 1);
        QAction* item = w.action("wordWrap");

        w.runCommand("wordWrap");
        QVERIFY(!w.editor.autoWrap());
        QCOMPARE(w.editor.lineCount(), 1);
        checkFont(w.editor, "Arial", 14, kGreen);
        QCOMPARE(w.editor.caretPosition(), 5);
        QVERIFY(!item->isChecked());

        item->trigger();
        QVERIFY(w.editor.autoWrap());
        QCOMPARE(w.editor.lineCount(), wrappedLines);
        checkFont(w.editor, "Arial", 14, kGreen);
        QCOMPARE(w.editor.caretPosition(), 5);
        QVERIFY(item->isChecked());  // the mark shows the wrap
        w.editor.undo();
        QCOMPARE(w.editor.content(), first);
        // The dialog still starts from the chosen font.
        person.answers = {std::nullopt};
        w.runCommand("font");
        QCOMPARE(Q(person.startedFrom.back().faceName), u"Arial"_s);
    }

    void alwaysOnTopFromEveryWayIn()
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(w.host.topLevel()));
        w.editor.setContent(T("保持原样"));
        QWidget* window = w.host.topLevel();
        const QRect place = window->geometry();
        QAction* item = w.action("alwaysOnTop");
        QCOMPARE(w.host.toolAction(21), item);

        struct Way {
            const char* name;
            std::function<void()> use;
        };
        const std::vector<Way> ways = {
            {"menu", [&] { item->trigger(); }},
            {"toolbar 21", [&] { QTest::mouseClick(w.host.toolButtonWidget(21), Qt::LeftButton); }},
            {"F6", [&] { QTest::keyClick(window, Qt::Key_F6); }},
            {"toolbar through the dispatcher", [&] { w.dispatchToolbar(21); }},
            {"runCommand", [&] { w.runCommand("alwaysOnTop"); }},
        };
        bool onTop = false;
        for (const Way& way : ways) {
            QVERIFY2(QTest::qWaitForWindowActive(window), way.name);
            way.use();
            onTop = !onTop;
            QVERIFY2(w.host.topMost() == onTop, way.name);
            QVERIFY2(bool(window->windowFlags() & Qt::WindowStaysOnTopHint) == onTop, way.name);
            QVERIFY2(item->isChecked() == onTop, way.name);
            QVERIFY2(window->isVisible(), way.name);
            // The new native window is active and the text focused, as
            // screen readers ask them.
            QTRY_VERIFY2(QAccessible::queryAccessibleInterface(window)->state().active, way.name);
            QTRY_VERIFY2(QAccessible::queryAccessibleInterface(w.editor.viewport()->parentWidget())->state().focused, way.name);
            QCOMPARE(window->geometry(), place);
            QCOMPARE(w.editor.content(), T("保持原样"));
        }
    }
};

QTEST_MAIN(TestFontView)
#include "tst_fontview.moc"
