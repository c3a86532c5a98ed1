#pragma once
// The dialogs of the settings and help commands, owned by the main window.
// The font dialog also keeps the last confirmed font choice between uses.
#include "fontdialog.h"
#include "helpwindow.h"

struct SettingsDialogs {
    explicit SettingsDialogs(QWidget* owner) : font(owner), help(owner) {}
    FontDialog font;
    HelpWindow help;
};
