#include "window.h"

#include "drops.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QFrame>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

class MainFrame : public QMainWindow {
public:
    explicit MainFrame(HostWindow* owner) : owner(owner) { setAcceptDrops(true); }

protected:
    void dragEnterEvent(QDragEnterEvent* e) override { acceptFiles(e); }
    void dragMoveEvent(QDragMoveEvent* e) override { acceptFiles(e); }
    void dropEvent(QDropEvent* e) override
    {
        if (acceptFiles(e))
            emit owner->filesDropped(localFiles(e->mimeData()));
    }

    void closeEvent(QCloseEvent* e) override
    {
        // Only a question about work that would be lost may keep it open.
        if (!owner->closingWithoutRequest && !owner->destroyed && owner->mayClose && !owner->mayClose()) {
            e->ignore();
            return;
        }
        if (!owner->closingWithoutRequest)
            emit owner->closeRequested();
        if (!owner->destroyed) {
            owner->destroyed = true;
            emit owner->destroying();
        }
        e->accept();
    }

private:
    HostWindow* owner;
};

namespace {
class Client : public QWidget {
public:
    Client(HostWindow* owner, QWidget* parent) : QWidget(parent), owner(owner) {}

protected:
    void resizeEvent(QResizeEvent*) override { emit owner->sizeChanged(); }

private:
    HostWindow* owner;
};
}  // namespace

HostWindow::HostWindow() : frame(new MainFrame(this))
{
    frame->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* c = new Client(this, frame);
    frame->setCentralWidget(c);
    toolbar = new QToolBar(c);
    toolbar->setIconSize(QSize(16, 16));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbar->layout()->setContentsMargins(0, 0, 0, 0);
    frame->resize(500, 400 - 30);
}

HostWindow::~HostWindow() { delete frame; }

QWidget* HostWindow::client() const { return frame->centralWidget(); }
QWidget* HostWindow::topLevel() const { return frame; }
void HostWindow::setCaption(const QString& caption) { frame->setWindowTitle(caption); }
int HostWindow::width() const { return frame->width(); }
int HostWindow::height() const { return frame->height(); }

void HostWindow::setWidth(int w)
{
    frame->resize(w, frame->height());
    frame->layout()->activate();
}

void HostWindow::setHeight(int h)
{
    frame->resize(frame->width(), h);
    frame->layout()->activate();
}

// Before the window is first shown its layout has not placed the client
// area yet, so the client size is derived from the window's own size.
int HostWindow::clientWidth() const { return frame->isVisible() ? client()->width() : frame->width(); }
int HostWindow::clientHeight() const
{
    if (frame->isVisible())
        return client()->height();
    return frame->height() - frame->menuBar()->heightForWidth(frame->width());
}

void HostWindow::centreOnScreen()
{
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s)
        return;
    QRect r = frame->frameGeometry();
    r.moveCenter(s->availableGeometry().center());
    frame->move(r.topLeft());
}

bool HostWindow::topMost() const { return frame->windowFlags() & Qt::WindowStaysOnTopHint; }

void HostWindow::setTopMost(bool on)
{
    if (on == topMost())
        return;
    const QRect g = frame->geometry();
    const bool visible = frame->isVisible();
    QPointer<QWidget> focus = frame->focusWidget();
    frame->setWindowFlag(Qt::WindowStaysOnTopHint, on);  // hides the window
    frame->setGeometry(g);
    if (!visible)
        return;
    frame->show();
    // The native window is a new one: it is made the active window again
    // and its focus put back, so that screen readers hear the window as
    // active and the text as focused, as typing into it finds them.
    frame->raise();
    frame->activateWindow();
    // The window system may keep its focus on the window across the
    // re-creation, and then nothing makes it the application's active
    // window again.
    if (frame->windowHandle() && frame->windowHandle()->isActive() && QApplication::activeWindow() != frame)
        QApplication::setActiveWindow(frame);
    if (focus)
        focus->setFocus(Qt::ActiveWindowFocusReason);
}

void HostWindow::show() { frame->show(); }
bool HostWindow::isVisible() const { return frame->isVisible(); }

void HostWindow::destroy()
{
    closingWithoutRequest = true;
    frame->close();
}

void HostWindow::close()
{
    closingWithoutRequest = false;
    frame->close();
}

int HostWindow::addMenu(const QString& title)
{
    menus.push_back(frame->menuBar()->addMenu(title));
    return int(menus.size()) - 1;
}

void HostWindow::addMenuAction(int menu, QAction* action) { addMenuAction(menus.at(std::size_t(menu)), action); }

void HostWindow::addMenuAction(QMenu* menu, QAction* action)
{
    menu->addAction(action);
    // Shortcuts belong to the window, whichever control has the focus.
    if (!frame->actions().contains(action))
        frame->addAction(action);
}

QMenu* HostWindow::addSubmenu(QMenu* parent, const QString& title) { return parent->addMenu(title); }

void HostWindow::addMenuSeparator(int menu) { menus.at(std::size_t(menu))->addSeparator(); }
QMenu* HostWindow::menu(int index) const { return menus.at(std::size_t(index)); }
int HostWindow::menuCount() const { return int(menus.size()); }

void HostWindow::popupMenu(int menu, QPoint globalPos)
{
    menus.at(std::size_t(menu))->popup(globalPos + QPoint(3, 3));
}

void HostWindow::addToolButton(QAction* action, const QString& toolTip)
{
    // Our own button rather than the action's, so the toolbar's tooltip may
    // differ from the menu text and a checkable action shows no pressed state.
    auto* b = new QToolButton(toolbar);
    b->setIcon(action->icon());
    // Shown as its icon only; screen readers say the command's text.
    b->setText(action->text());
    b->setToolTip(toolTip);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    QObject::connect(b, &QToolButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, b, [b, action] { b->setEnabled(action->isEnabled()); });
    toolbar->addWidget(b);
    toolActions.push_back(action);
    toolTips.push_back(toolTip);
    toolWidgets.push_back(b);
}

void HostWindow::addToolSeparator()
{
    toolbar->addSeparator();
    toolActions.push_back(nullptr);
    toolTips.push_back(QString());
    toolWidgets.push_back(nullptr);
}

int HostWindow::toolButtonCount() const { return int(toolActions.size()); }
QAction* HostWindow::toolAction(int n) const
{
    return (n >= 0 && n < int(toolActions.size())) ? toolActions[std::size_t(n)] : nullptr;
}
QString HostWindow::toolTip(int n) const
{
    return (n >= 0 && n < int(toolTips.size())) ? toolTips[std::size_t(n)] : QString();
}
QWidget* HostWindow::toolButtonWidget(int n) const
{
    return (n >= 0 && n < int(toolWidgets.size())) ? toolWidgets[std::size_t(n)] : nullptr;
}
void HostWindow::moveToolBar(int x, int y, int w, int h) { toolbar->setGeometry(x, y, w, h); }

Backdrop::Backdrop(QWidget* parent) : QObject(parent)
{
    // An empty, sunken text-coloured panel, as an empty editor looks.
    auto* e = new QFrame(parent);
    e->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    e->setBackgroundRole(QPalette::Base);
    e->setAutoFillBackground(true);
    e->setFocusPolicy(Qt::NoFocus);
    box = e;
}

void Backdrop::move(int x, int y, int w, int h) { box->setGeometry(x, y, w, h); }
