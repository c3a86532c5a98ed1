#pragma once
// The font dialog: face, size, styles, underline, strike-out and a text
// colour in one modal dialog. It remembers the last confirmed choice and
// starts from it the next time. A test answers it through answerFont
// instead of a person.
#include "text.h"

#include <QDialog>
#include <cstdint>
#include <functional>

class QFontDialog;
class QPushButton;
class QWidget;

struct FontChoice {
    Text faceName;                 // empty until a choice is confirmed
    int pointSize = 0;             // whole points
    std::uint32_t color = 0;       // 0x00BBGGRR
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;

    bool operator==(const FontChoice&) const = default;
};

// Qt's font chooser (which has no colour) with a colour button under it.
class FontColorDialog : public QDialog {
public:
    explicit FontColorDialog(QWidget* owner);

    void setChoice(const FontChoice& c);
    FontChoice choice() const;
    void setColor(std::uint32_t color);
    QPushButton* colorButton() const { return colorButton_; }
    QFontDialog* fontChooser() const { return fonts; }

private:
    void pickColor();

    QFontDialog* fonts;
    QPushButton* colorButton_;
    std::uint32_t color = 0;
};

class FontDialog {
public:
    explicit FontDialog(QWidget* owner) : owner(owner) {}

    // Shows the dialog at the remembered choice. True when the user
    // confirmed; the choice is then the new one, otherwise it is unchanged.
    bool exec();
    const FontChoice& choice() const { return current; }
    // Whether any choice was ever confirmed.
    bool hasChoice() const { return confirmed; }

    // Gets the choice the dialog would start from; changes it and returns
    // true to confirm, or returns false to cancel.
    std::function<bool(FontChoice&)> answerFont;

private:
    QWidget* owner;
    FontChoice current;
    bool confirmed = false;
};
