#include "helpwindow.h"

#include "fonts.h"
#include "modal.h"
#include "qtext.h"
#include "textbuffer.h"
#include "textview.h"

#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

void HelpWindow::exec(const Text& text)
{
    // The box's text outlives the dialog; what the user types into it is
    // gone next time.
    TextBuffer shown;
    shown.load(std::string_view(text));
    QDialog d(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    d.setWindowTitle(QString());
    d.setWindowModality(Qt::ApplicationModal);
    d.setFixedSize(422, 303);
    d.setSizeGripEnabled(false);

    auto* box = new TextView(&shown, &d);
    box->setObjectName(u"helpText"_s);
    box->setGeometry(8, 16, 400, 224);
    box->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    box->setWrapping(true);
    box->setFont(songFontPoints(9));
    // The selection shows only while the box has the focus.
    QPalette p = box->palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Inactive, QPalette::Base));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Inactive, QPalette::Text));
    box->setPalette(p);

    auto* close = new QPushButton(u"关闭"_s, &d);
    close->setObjectName(u"close"_s);
    close->setGeometry(164, 248, 88, 24);
    close->setAutoDefault(false);
    QObject::connect(close, &QPushButton::clicked, &d, &QDialog::reject);

    // Centred on the screen rather than over the main window: the window
    // with its frame, which is known only once it is shown, so it is centred
    // once more then.
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const auto centre = [&d, screen] {
            QRect r = d.frameGeometry();
            r.moveCenter(screen->availableGeometry().center());
            d.move(r.topLeft());
        };
        centre();
        QTimer::singleShot(0, &d, centre);
    }

    if (onOpen)
        onOpen(&d);
    runModal(d);
    // Input goes back to the main window, whatever the window manager
    // chooses to activate next.
    if (owner && owner->isVisible())
        owner->activateWindow();
}
