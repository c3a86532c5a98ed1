#pragma once
// The one table of commands: every menu item, toolbar button and right-click
// entry is one of these, with one QAction each.
#include <QKeySequence>
#include <QString>
#include <vector>

struct CommandSpec {
    const char* id;        // stable id, what handlers are bound to
    QString text;          // menu text
    QKeySequence shortcut;
    QString toolTip;       // toolbar tooltip; empty when the command has no button
};

const std::vector<CommandSpec>& commandTable();

// Menus in order: title and item ids, "-" for a separator.
struct MenuSpec {
    QString title;
    std::vector<const char*> items;
};
const std::vector<MenuSpec>& menuTable();
constexpr int kEditMenu = 1;

// Toolbar positions from 0, separators included ("-").
const std::vector<const char*>& toolbarTable();
