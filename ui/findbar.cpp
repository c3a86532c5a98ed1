/*
 * Builds a two-row find-and-replace panel in a frame over the parent widget and turns its controls
 * into signals: editing the sought text or toggling either box emits soughtChanged, while the
 * buttons and the Enter key ask for previous, next, replace or replace all. The bar does no
 * searching itself. The accessors read the sought text, the replacement and the two options,
 * setCountText shows the count, and move with heightHint places the frame. open and close emit
 * visibilityChanged only when the frame actually changes between shown and hidden.
 */
#include "findbar.h"

#include "qtext.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The frame is a child widget of parent and starts hidden; its geometry comes through move, and
// open raises it above its siblings.
FindBar::FindBar(QWidget* parent) : QObject(parent), frame(new QFrame(parent))
{
    frame->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    frame->setAutoFillBackground(true);
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(6, 2, 6, 2);
    grid->setVerticalSpacing(2);
    const auto label = [this](const char* text, QWidget* buddy) {
        auto* l = new QLabel(toQString(textFromUtf8(text)), frame);
        l->setBuddy(buddy);
        return l;
    };
    const auto button = [this](const char* text) {
        auto* b = new QPushButton(toQString(textFromUtf8(text)), frame);
        // Not auto-default, so a focused button does not become the dialog-style default; Enter in
        // the two fields is handled in eventFilter instead.
        b->setAutoDefault(false);
        return b;
    };
    findField = new QLineEdit(frame);
    findField->setAccessibleName(toQString(textFromUtf8("查找内容")));
    replaceField = new QLineEdit(frame);
    replaceField->setAccessibleName(toQString(textFromUtf8("替换为")));
    caseBox = new QCheckBox(toQString(textFromUtf8("区分大小写")), frame);
    wordBox = new QCheckBox(toQString(textFromUtf8("全字匹配")), frame);
    previous = button("上一个");
    next = button("下一个");
    replaceOne = button("替换");
    replaceAll = button("全部替换");
    closer = button("关闭");
    closer->setToolTip(toQString(textFromUtf8("关闭查找栏 (Esc)")));
    count = new QLabel(frame);
    count->setTextFormat(Qt::PlainText);
    // Room for two six-digit numbers with their spaces, so the row keeps its layout as the count
    // text grows and shrinks.
    count->setMinimumWidth(count->fontMetrics().horizontalAdvance(QStringLiteral("000000 ")) * 2);

    grid->addWidget(label("查找：", findField), 0, 0);
    grid->addWidget(findField, 0, 1);
    grid->addWidget(previous, 0, 2);
    grid->addWidget(next, 0, 3);
    grid->addWidget(caseBox, 0, 4);
    grid->addWidget(wordBox, 0, 5);
    grid->addWidget(count, 0, 6);
    grid->addWidget(closer, 0, 7);
    grid->addWidget(label("替换为：", replaceField), 1, 0);
    grid->addWidget(replaceField, 1, 1);
    grid->addWidget(replaceOne, 1, 2);
    grid->addWidget(replaceAll, 1, 3);
    // Only column 1, the two fields, takes the spare width.
    grid->setColumnStretch(1, 1);

    connect(findField, &QLineEdit::textChanged, this, &FindBar::soughtChanged);
    connect(caseBox, &QCheckBox::toggled, this, &FindBar::soughtChanged);
    connect(wordBox, &QCheckBox::toggled, this, &FindBar::soughtChanged);
    connect(previous, &QPushButton::clicked, this, &FindBar::previousAsked);
    connect(next, &QPushButton::clicked, this, &FindBar::nextAsked);
    connect(replaceOne, &QPushButton::clicked, this, &FindBar::replaceAsked);
    connect(replaceAll, &QPushButton::clicked, this, &FindBar::replaceAllAsked);
    connect(closer, &QPushButton::clicked, this, &FindBar::close);
    // Enter and Esc from whichever control has the focus; Esc also from the
    // text, which leaves the key to the widgets around it.
    for (QWidget* w : frame->findChildren<QWidget*>())
        w->installEventFilter(this);
    // Watching the parent lets Esc close the bar while the focus is in the text.
    parent->installEventFilter(this);
    frame->hide();
}

bool FindBar::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() != QEvent::KeyPress)
        return false;
    const auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Escape && k->modifiers() == Qt::NoModifier) {
        // A hidden bar leaves Esc to the parent; otherwise Esc closes the bar and is eaten, even
        // when it came from the parent.
        if (watched == frame->parent() && frame->isHidden())
            return false;
        close();
        return true;
    }
    // Every other key on the parent passes through untouched.
    if (watched == frame->parent())
        return false;
    const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    if (enter && watched == findField) {
        // Shift+Enter searches backwards, and Enter with any other modifiers searches forwards.
        emit(k->modifiers() & Qt::ShiftModifier ? previousAsked() : nextAsked());
        return true;
    }
    if (enter && watched == replaceField) {
        emit replaceAsked();
        return true;
    }
    return false;
}

void FindBar::open(std::string_view sought)
{
    // The same text again changes nothing, so no new search starts.
    if (fromQString(findField->text()) != sought)
        findField->setText(toQString(sought));
    // Opening a bar that is already shown emits nothing. It only selects the field's text, so
    // typing replaces it, and takes the focus.
    const bool was = !frame->isHidden();
    frame->show();
    frame->raise();
    if (!was)
        emit visibilityChanged();
    findField->selectAll();
    findField->setFocus(Qt::ShortcutFocusReason);
}

void FindBar::close()
{
    // Closing a hidden bar emits nothing, so visibilityChanged always marks a real change.
    if (frame->isHidden())
        return;
    frame->hide();
    emit visibilityChanged();
}

bool FindBar::isVisible() const { return !frame->isHidden(); }
Text FindBar::sought() const { return fromQString(findField->text()); }
Text FindBar::replacement() const { return fromQString(replaceField->text()); }
bool FindBar::matchCase() const { return caseBox->isChecked(); }
bool FindBar::wholeWord() const { return wordBox->isChecked(); }
void FindBar::setCountText(std::string_view text) { count->setText(toQString(text)); }
Text FindBar::countText() const { return fromQString(count->text()); }
void FindBar::move(const QRect& r) { frame->setGeometry(r); }
QRect FindBar::geometry() const { return frame->geometry(); }
int FindBar::heightHint() const { return frame->sizeHint().height(); }

QWidget* FindBar::control(Control c) const
{
    switch (c) {
    case Control::Find: return findField;
    case Control::Replacement: return replaceField;
    case Control::MatchCase: return caseBox;
    case Control::WholeWord: return wordBox;
    case Control::Previous: return previous;
    case Control::Next: return next;
    case Control::Replace: return replaceOne;
    case Control::ReplaceAll: return replaceAll;
    case Control::Close: return closer;
    }
    // Reached only for a Control value outside the listed cases.
    return nullptr;
}
