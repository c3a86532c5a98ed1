#pragma once
// A bar above the text that tells of something the user may act on, with a
// button for each answer; it stays until an answer is taken or it is hidden.
#include "text.h"

#include <QObject>
#include <QRect>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

class NoticeBar : public QObject {
    Q_OBJECT
public:
    explicit NoticeBar(QWidget* parent);

    // Shows text and one button per answer, the first the default.
    void show(std::string_view text, const TextList& answers);
    void hide();
    bool isVisible() const;
    Text text() const;
    void move(const QRect& r);
    QRect geometry() const;
    int heightHint() const;
    // The button of answer i, for input in tests.
    QPushButton* button(int i) const;

signals:
    // The answer taken, by its index; the bar is hidden by then.
    void answered(int index);
    // Shown or hidden: the window lays its controls out again.
    void visibilityChanged();

private:
    QFrame* frame;
    QLabel* label;
    std::vector<QPushButton*> buttons;
};
