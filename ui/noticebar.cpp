/*
 * Shows a message with one button per answer in a frame that fills with the tooltip colours. Each
 * show replaces the earlier buttons. A button hides the bar and reports its index, and
 * visibilityChanged fires only when the bar's visibility actually changes.
 */
#include "noticebar.h"

#include "qtext.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

NoticeBar::NoticeBar(QWidget* parent) : QObject(parent), frame(new QFrame(parent))
{
    frame->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    frame->setBackgroundRole(QPalette::ToolTipBase);
    frame->setForegroundRole(QPalette::ToolTipText);
    frame->setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(6, 2, 6, 2);
    label = new QLabel(frame);
    label->setTextFormat(Qt::PlainText);
    label->setForegroundRole(QPalette::ToolTipText);
    layout->addWidget(label, 1);
    frame->hide();
}

void NoticeBar::show(std::string_view text, const TextList& answers)
{
    label->setText(toQString(text));
    // Deletes the buttons of the last notice before the new answers are added.
    for (QPushButton* b : buttons)
        delete b;
    buttons.clear();
    for (std::size_t i = 0; i < answers.size(); ++i) {
        auto* b = new QPushButton(toQString(answers[i]), frame);
        b->setDefault(i == 0);
        // The index is captured by value, so each button reports its own answer.
        connect(b, &QPushButton::clicked, this, [this, i] {
            // Hidden before emitting, so handlers of answered already see the bar gone.
            hide();
            emit answered(int(i));
        });
        frame->layout()->addWidget(b);
        buttons.push_back(b);
    }
    // Showing a bar that is already visible emits nothing, so the window skips a relayout.
    const bool was = !frame->isHidden();
    frame->show();
    frame->raise();
    if (!was)
        emit visibilityChanged();
}

void NoticeBar::hide()
{
    // Already hidden: returns without a second signal.
    if (frame->isHidden())
        return;
    frame->hide();
    emit visibilityChanged();
}

bool NoticeBar::isVisible() const { return !frame->isHidden(); }
Text NoticeBar::text() const { return fromQString(label->text()); }
void NoticeBar::move(const QRect& r) { frame->setGeometry(r); }
QRect NoticeBar::geometry() const { return frame->geometry(); }
int NoticeBar::heightHint() const { return frame->sizeHint().height(); }
QPushButton* NoticeBar::button(int i) const
{
    // An index out of range, negative ones included, gives null.
    return i >= 0 && std::size_t(i) < buttons.size() ? buttons[std::size_t(i)] : nullptr;
}
