/*
 * Puts Qt's font chooser and a colour button into one modal dialog and turns its state into a
 * FontChoice and back. FontColorDialog holds the colour itself, because the chooser has none, and
 * shows it as a swatch on the button. FontDialog::exec keeps the remembered choice: it fills the
 * dialog from it with setChoice, runs it, and reads it back with choice() only when the user
 * confirms. When answerFont is set, that hook decides instead and no dialog is shown.
 */
#include "fontdialog.h"

#include "colour.h"
#include "fonts.h"
#include "modal.h"
#include "qtext.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

FontColorDialog::FontColorDialog(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(u"字体"_s);
    setWindowModality(Qt::ApplicationModal);
    fonts = new QFontDialog(this);
    // Embedded as a plain widget; this dialog's own buttons confirm.
    fonts->setWindowFlags(Qt::Widget);
    fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    // Esc inside the chooser ends the embedded dialog only, which would leave
    // this one open and empty: it answers for the whole dialog instead.
    connect(fonts, &QDialog::finished, this, [this](int result) {
        // Ending the embedded chooser hides it, so it is shown again to keep this dialog's
        // contents visible.
        fonts->setVisible(true);
        done(result);
    });
    colorButton_ = new QPushButton(u"颜色..."_s, this);
    connect(colorButton_, &QPushButton::clicked, this, &FontColorDialog::pickColor);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fonts);
    auto* row = new QHBoxLayout;
    row->addWidget(colorButton_);
    row->addStretch();
    layout->addLayout(row);
    layout->addWidget(buttons);
    // Gives the button a swatch before any choice sets a colour.
    setColor(0);
}

void FontColorDialog::setColor(std::uint32_t c)
{
    // Only the low 24 bits are kept, so 0x12345678 becomes 0x00345678.
    color = c & 0x00FFFFFF;
    QPixmap swatch(16, 16);
    swatch.fill(toQColor(color));
    colorButton_->setIcon(QIcon(swatch));
}

void FontColorDialog::pickColor()
{
    const QColor c = QColorDialog::getColor(toQColor(color), this, u"颜色"_s);
    // An invalid colour means the colour dialog was cancelled, and the old colour stays.
    if (c.isValid())
        setColor(fromQColor(c));
}

void FontColorDialog::setChoice(const FontChoice& c)
{
    QFont f(toQString(c.faceName));
    if (c.faceName.empty()) {
        // Before any choice the dialog starts at the editor's start-up font,
        // as the installed family that stands in for its name.
        f = startUpFont();
        // Takes the family the font system actually matched, so the chooser can select a family it
        // lists.
        f.setFamily(QFontInfo(f).family());
    }
    // A size of 0 means none was chosen, so the font keeps its own size, for instance the 9 points
    // of the start-up font.
    if (c.pointSize > 0)
        f.setPointSize(c.pointSize);
    f.setBold(c.bold);
    f.setItalic(c.italic);
    f.setUnderline(c.underline);
    f.setStrikeOut(c.strikeOut);
    fonts->setCurrentFont(f);
    setColor(c.color);
}

FontChoice FontColorDialog::choice() const
{
    const QFont f = fonts->currentFont();
    FontChoice c;
    c.faceName = fromQString(f.family());
    // Rounds fractional sizes, so 10.5 becomes 11. A font set in pixels reports a negative point
    // size and gives 0.
    c.pointSize = f.pointSizeF() > 0 ? int(std::lround(f.pointSizeF())) : 0;
    c.color = color;
    c.bold = f.bold();
    c.italic = f.italic();
    c.underline = f.underline();
    c.strikeOut = f.strikeOut();
    return c;
}

bool FontDialog::exec()
{
    if (answerFont) {
        FontChoice c = current;
        // The hook works on a copy, so a cancel leaves current untouched.
        if (!answerFont(c))
            return false;
        current = c;
        confirmed = true;
        return true;
    }
    FontColorDialog d(owner);
    d.setChoice(current);
    // A cancel changes neither current nor confirmed.
    if (runModal(d) != QDialog::Accepted)
        return false;
    current = d.choice();
    confirmed = true;
    return true;
}
