/*
 * Builds the status bar's panel texts and a row of six sunken labels, plus a red warning label and
 * a progress bar, inside a plain widget parented to the given window. From left to right the row
 * holds panel 0, panel 1 (the stretching one), the warning, the progress bar, panel 3, the
 * overwrite panel, the caret panel and panel 2. Panels 3 and 5, the warning and the progress bar
 * are hidden until something shows them; the bar is placed with move().
 */
#include "statusbar.h"

#include "fonts.h"
#include "qtext.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>

Text filePanelText(std::string_view path) { return textFromUtf8("文件：") + Text(path); }

Text commandLineFilePanelText(std::string_view path) { return textFromUtf8("文件： ") + Text(path); }

Text caretPanelText(long line, long column)
{
    return textFromUtf8("行 ") + numberToText(line) + textFromUtf8("，列 ") + numberToText(column);
}

StatusBar::StatusBar(QWidget* parent) : QObject(parent), bar(new QWidget(parent))
{
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (QLabel*& p : panels) {
        p = new QLabel(bar);
        p->setFrameShape(QFrame::Panel);
        p->setFrameShadow(QFrame::Sunken);
        p->setFont(songFontPixels(12));
        p->setTextFormat(Qt::PlainText);
    }
    // Panel 1 ignores its text's width, so a long path cannot widen the bar; it takes the leftover
    // space through its stretch factor.
    panels[0]->setFixedWidth(70);
    panels[1]->setMinimumWidth(0);
    panels[1]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    progress = new QProgressBar(bar);
    // A range of 0..1000 lets showProgress pass per-mille values straight through.
    progress->setRange(0, 1000);
    progress->setFixedWidth(160);
    progress->setTextVisible(false);
    progress->hide();
    panels[2]->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    panels[3]->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    panels[3]->hide();
    panels[kOverwritePanel]->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    panels[kOverwritePanel]->hide();
    // Wide enough for most places, so that typing does not make the bar
    // jump with every added digit.
    panels[kCaretPanel]->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // The width is measured on a sample of five-digit lines and four-digit columns, plus 8 pixels.
    panels[kCaretPanel]->setMinimumWidth(panels[kCaretPanel]->fontMetrics().horizontalAdvance(
                                             QStringLiteral("行 10000，列 1000")) + 8);
    panels[kCaretPanel]->setText(QStringLiteral("行 1，列 1"));
    warningLabel = new QLabel(bar);
    warningLabel->setFont(songFontPixels(12));
    warningLabel->setTextFormat(Qt::PlainText);
    warningLabel->setStyleSheet(QStringLiteral("color: red"));
    warningLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    warningLabel->hide();
    layout->addWidget(panels[0]);
    layout->addWidget(panels[1], 1);
    layout->addWidget(warningLabel);
    layout->addWidget(progress);
    layout->addWidget(panels[3]);
    layout->addWidget(panels[kOverwritePanel]);
    layout->addWidget(panels[kCaretPanel]);
    layout->addWidget(panels[2]);
}

void StatusBar::move(const QRect& r) { bar->setGeometry(r); }
QRect StatusBar::geometry() const { return bar->geometry(); }

void StatusBar::setPanelText(int panel, std::string_view text)
{
    // Out-of-range panels are ignored, here and in the getters, which return empty text or width
    // 0.
    if (panel < 0 || panel >= kPanels)
        return;
    panels[panel]->setText(toQString(text));
    if (panel == 3 || panel == kOverwritePanel)
        panels[panel]->setVisible(!text.empty());
    if (panel == 0) {
        // 70 pixels, or wider when the text needs it ("文章：1001/1001").
        QLabel* p = panels[0];
        // The frame on both sides, the margins on both sides and 4 spare pixels, added to the
        // text's advance, with at least 70 in all.
        const int frame = 2 * p->frameWidth() + p->margin() * 2 + 4;
        p->setFixedWidth(std::max(70, p->fontMetrics().horizontalAdvance(p->text()) + frame));
    }
}

Text StatusBar::panelText(int panel) const
{
    return panel >= 0 && panel < kPanels ? fromQString(panels[panel]->text()) : Text();
}

int StatusBar::panelWidth(int panel) const { return panel >= 0 && panel < kPanels ? panels[panel]->width() : 0; }

void StatusBar::showProgress(int permille)
{
    progress->setValue(permille);
    if (!progress->isVisible())
        progress->show();
    // repaint paints at once instead of waiting for the event loop, so the bar moves even while
    // long work keeps the loop busy.
    progress->repaint();
}

void StatusBar::hideProgress() { progress->hide(); }
// isHidden is true only after an explicit hide, so this is true after showProgress even before the
// window is shown.
bool StatusBar::progressVisible() const { return !progress->isHidden(); }

void StatusBar::setWarning(std::string_view text)
{
    warningLabel->setText(toQString(text));
    warningLabel->setVisible(!text.empty());
}

Text StatusBar::warning() const { return fromQString(warningLabel->text()); }
