#pragma once
// The status bar: panel 0 (70 pixels, wider when its text needs it), panel
// 1 (the rest), panel 3 (whether the document has unsaved changes, shown
// only then), panel 4 (the caret's line and column) and panel 2 (the file's
// form), each as wide as its text, panel 5 ("改写" while typing overwrites,
// shown only then), plus a progress bar shown while long work
// reports its progress.
#include "text.h"

#include <QObject>
#include <QRect>

class QLabel;
class QProgressBar;
class QWidget;

// Panel 1's text for a document's file: "文件：" and its path ("" for none).
Text filePanelText(std::string_view path);
// The same after the start-up open of the command line's file, which has
// always shown one space after the colon; users and scripts may read it.
Text commandLineFilePanelText(std::string_view path);

// Panel 4's text: "行 12，列 5".
Text caretPanelText(long line, long column);

class StatusBar : public QObject {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent);
    void move(const QRect& r);
    QRect geometry() const;
    void setPanelText(int panel, std::string_view text);
    Text panelText(int panel) const;
    int panelWidth(int panel) const;
    // Shows progress (0..1000); hideProgress() takes the bar away again.
    void showProgress(int permille);
    void hideProgress();
    bool progressVisible() const;
    // A warning in red beside the file panel, shown while it is not empty.
    void setWarning(std::string_view text);
    Text warning() const;

    static constexpr int kCaretPanel = 4;
    static constexpr int kOverwritePanel = 5;

private:
    QWidget* bar;
    static constexpr int kPanels = 6;
    QLabel* panels[kPanels];
    QProgressBar* progress;
    QLabel* warningLabel;
};
