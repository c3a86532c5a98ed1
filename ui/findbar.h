#pragma once
// The find bar under the text: the text to find with its switches (区分大小写,
// 全字匹配), 上一个 / 下一个, the number of matches, and a replacement with
// 替换 / 全部替换. It only asks and tells; what is found and replaced is
// its owner's work. Enter finds the next match (Shift+Enter the previous),
// Enter in the replacement replaces, Esc in the bar or in the text closes the bar.
#include "text.h"

#include <QObject>
#include <QRect>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class FindBar : public QObject {
    Q_OBJECT
public:
    explicit FindBar(QWidget* parent);

    // Shows the bar with sought in the find field, selected, and the focus
    // there.
    void open(std::string_view sought);
    void close();
    bool isVisible() const;

    Text sought() const;
    Text replacement() const;
    bool matchCase() const;
    bool wholeWord() const;
    // What the bar says of the matches ("12 个匹配").
    void setCountText(std::string_view text);
    Text countText() const;

    void move(const QRect& r);
    QRect geometry() const;
    int heightHint() const;

    // The controls, for input in tests.
    enum class Control { Find, Replacement, MatchCase, WholeWord, Previous, Next, Replace, ReplaceAll, Close };
    QWidget* control(Control c) const;

signals:
    // The text to find or a switch changed.
    void soughtChanged();
    void nextAsked();
    void previousAsked();
    void replaceAsked();
    void replaceAllAsked();
    // Shown or hidden: the window lays its controls out again.
    void visibilityChanged();

private:
    bool eventFilter(QObject* watched, QEvent* e) override;

    QFrame* frame;
    QLineEdit* findField;
    QLineEdit* replaceField;
    QCheckBox* caseBox;
    QCheckBox* wordBox;
    QLabel* count;
    QPushButton *previous, *next, *replaceOne, *replaceAll, *closer;
};
