#include "tabstrip.h"

#include "fonts.h"
#include "qtext.h"

#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWheelEvent>

// QTabBar changes its current tab before telling anyone; here every change
// goes through TabStrip::setCurrentTab so that the leaving tab is still
// current when tabChanging is raised.
class TabBar : public QTabBar {
public:
    TabBar(TabStrip* owner, QWidget* parent) : QTabBar(parent), owner(owner)
    {
        setFocusPolicy(Qt::NoFocus);
        setExpanding(false);
        setUsesScrollButtons(true);
        setElideMode(Qt::ElideNone);
        setDrawBase(true);
        setFont(songFontPixels(12));
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton) {
            const int p = tabAt(e->position().toPoint());
            if (p >= 0)
                owner->setCurrentTab(p);
            return;
        }
        QTabBar::mousePressEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            emit owner->doubleClicked();
    }
    void wheelEvent(QWheelEvent* e) override { e->ignore(); }

public:
    std::vector<bool> modified;  // by tab position

private:
    TabStrip* owner;
};

namespace {
class Frame : public QWidget {
public:
    using QWidget::QWidget;
    TabStrip* owner = nullptr;

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            emit owner->doubleClicked();
    }
};
}  // namespace

TabStrip::TabStrip(QWidget* parent) : QObject(parent)
{
    auto* f = new Frame(parent);
    f->owner = this;
    frame = f;
    bar = new TabBar(this, frame);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addStretch(1);
    frame->setAutoFillBackground(true);
}

void TabStrip::move(const QRect& r)
{
    frame->setGeometry(r);
    frame->layout()->activate();
}

QRect TabStrip::geometry() const { return frame->geometry(); }
void TabStrip::repaint() { frame->repaint(); }
int TabStrip::tabCount() const { return bar->count(); }
int TabStrip::currentTab() const { return bar->currentIndex(); }

void TabStrip::setCurrentTab(int p)
{
    if (p == bar->currentIndex() || isTabHidden(p))
        return;
    emit tabChanging(p);
    {
        const QSignalBlocker block(bar);
        bar->setCurrentIndex(p);
    }
    bar->repaint();
    emit tabChanged();
}

int TabStrip::addTab(std::string_view title)
{
    const QSignalBlocker block(bar);
    const int current = bar->currentIndex();
    const int p = bar->addTab(toQString(title));
    if (current >= 0)
        bar->setCurrentIndex(current);
    return p;
}

void TabStrip::setTabTitle(int p, std::string_view title)
{
    if (p < 0 || p >= bar->count())
        return;
    bar->setTabText(p, toQString(title));
    nameForScreenReaders(p);
    emit titleChanged(p);
}

Text TabStrip::tabTitle(int p) const { return fromQString(bar->tabText(p)); }

void TabStrip::hideTab(int p)
{
    if (isTabHidden(p))
        return;
    int fallback = -1;
    for (int i = 0; i < bar->count() && fallback < 0; ++i)
        if (i != p && !isTabHidden(i))
            fallback = i;
    if (fallback < 0)
        return;  // the last visible tab stays
    if (p == bar->currentIndex())
        setCurrentTab(fallback);
    const QSignalBlocker block(bar);
    bar->setTabVisible(p, false);
}

void TabStrip::showTab(int p)
{
    if (p < 0 || p >= bar->count())
        return;
    const QSignalBlocker block(bar);
    bar->setTabVisible(p, true);
}

namespace {

// A filled dot, drawn once: the unsaved-changes mark.
QIcon modifiedMark()
{
    static const QIcon icon = [] {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x2f, 0x6f, 0xd6));
        painter.drawEllipse(QRectF(4.5, 4.5, 7, 7));
        return QIcon(pm);
    }();
    return icon;
}

}  // namespace

void TabStrip::setTabModified(int p, bool modified)
{
    if (p < 0 || p >= bar->count() || isTabModified(p) == modified)
        return;
    bar->modified.resize(std::size_t(bar->count()), false);
    bar->modified[std::size_t(p)] = modified;
    bar->setTabIcon(p, modified ? modifiedMark() : QIcon());
    bar->setTabToolTip(p, modified ? QStringLiteral("已修改") : QString());
    nameForScreenReaders(p);
}

bool TabStrip::isTabModified(int p) const
{
    return p >= 0 && std::size_t(p) < bar->modified.size() && bar->modified[std::size_t(p)];
}

// Screen readers hear the state the dot shows.
void TabStrip::nameForScreenReaders(int p)
{
    const QString title = bar->tabText(p);
    bar->setAccessibleTabName(p, isTabModified(p) ? title + QStringLiteral("（已修改）") : title);
}

bool TabStrip::isTabHidden(int p) const { return p < 0 || p >= bar->count() || !bar->isTabVisible(p); }

int TabStrip::pageWidth() const { return frame->width() - 2; }
int TabStrip::pageHeight() const { return frame->height() - bar->sizeHint().height() - 2; }

QRect TabStrip::tabRect(int p) const { return bar->tabRect(p); }
QWidget* TabStrip::headerWidget() const { return bar; }
