#pragma once
// The help window: a small fixed tool window showing a text in an editable
// box, with a close button. Modal for the whole program; each opening builds
// it anew, so edits made in the box are gone the next time.
#include "text.h"

#include <functional>

class QDialog;
class QWidget;

class HelpWindow {
public:
    explicit HelpWindow(QWidget* owner) : owner(owner) {}

    // Returns once the window has been closed.
    void exec(const Text& text);

    // Called with the window just before it runs, so a test can look at it
    // and close it (for instance from a zero timer) without a person.
    std::function<void(QDialog*)> onOpen;

private:
    QWidget* owner;
};
