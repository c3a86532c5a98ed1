/*
 * Asks for one line of text in a fixed-size dialog laid out in dialog units of its 9-point 宋体
 * font. The answerInput hook, when set, takes the place of the dialog.
 */
#include "inputbox.h"

#include "fonts.h"
#include "modal.h"
#include "qtext.h"

#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The dialog is laid out in dialog units of its font, as a resource template
// would be: a horizontal unit is a quarter of the average character width, a
// vertical unit an eighth of the character height.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& f)
    {
        const QFontMetrics fm(f);
        cx = fm.averageCharWidth();
        cy = fm.height();
    }
    // Rounds to the nearest pixel. With cx = 7, x(252) = (1764 + 2) / 4 = 441. With cy = 16, y(92)
    // = (1472 + 4) / 8 = 184.
    int x(int du) const { return (du * cx + 2) / 4; }
    int y(int du) const { return (du * cy + 4) / 8; }
    QRect rect(int left, int top, int width, int height) const
    {
        return QRect(x(left), y(top), x(width), y(height));
    }

private:
    int cx = 0;
    int cy = 0;
};

}  // namespace

bool InputBox::ask(std::string_view prompt, std::string_view title, Text& answer, std::string_view initial)
{
    // Recorded before the hook is tried, so tests see it either way.
    lastInitial = Text(initial);
    const Text caption = title.empty() ? textFromUtf8("请输入：") : Text(title);
    if (answerInput) {
        const std::optional<Text> a = answerInput(Text(prompt), caption);
        // The answer is written only on a confirm; nullopt leaves it as it was.
        if (a)
            answer = *a;
        return a.has_value();
    }

    QDialog d(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    d.setWindowTitle(toQString(caption));
    d.setFont(songFontPoints(9));
    const DialogUnits du(d.font());
    d.setFixedSize(du.x(252), du.y(92));

    QString text = toQString(prompt);
    // Each "\r\n" pair becomes a single line feed for the label.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    auto* label = new QLabel(text, &d);
    // Plain text, so a prompt that looks like markup shows as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(du.rect(7, 7, 229, 27));

    auto* field = new QLineEdit(&d);
    field->setGeometry(du.rect(7, 40, 238, 14));
    field->setText(toQString(initial));
    field->selectAll();
    // Screen readers name the field by the prompt above it.
    label->setBuddy(field);
    field->setAccessibleName(text);

    auto* ok = new QPushButton(QStringLiteral("确认输入(&O)"), &d);
    ok->setGeometry(du.rect(64, 66, 55, 19));
    // As the default button, it makes Enter in the field confirm.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消(&C)"), &d);
    cancel->setGeometry(du.rect(133, 66, 55, 19));
    QObject::connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);

    field->setFocus();
    d.setWindowModality(Qt::ApplicationModal);
    // Cancel, Esc and the close box all return without touching answer.
    if (runModal(d) != QDialog::Accepted)
        return false;
    answer = fromQString(field->text());
    return true;
}
