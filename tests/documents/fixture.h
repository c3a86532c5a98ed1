#pragma once
// Shared by the opening and saving tests: real files in a temporary folder,
// and the dialogs answered the way a person would.
#include "fileops.h"
#include "mainwindow.h"
#include "qtext.h"
#include "testing.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QTest>

#include <deque>
#include <optional>
#include <utility>
#include <vector>

struct Folder {
    QTemporaryDir dir;

    QString native(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    Text path(const char* name) const { return pathFromNative(native(name).toStdString()); }
    Text write(const char* name, const QByteArray& bytes) const
    {
        QFile f(native(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", name);
        return path(name);
    }
    Text mkdir(const char* name) const
    {
        QDir().mkpath(native(name));
        return path(name);
    }
};

// The answers a person gives to the dialogs, and what the dialogs were asked.
struct Person {
    explicit Person(Dialogs& d)
    {
        d.answerOpen = [this] {
            ++opens;
            return toOpen;
        };
        d.answerSave = [this](const Text& initial) -> std::optional<Text> {
            proposals.push_back(initial);
            if (saveAs.empty())
                return std::nullopt;
            std::optional<Text> a = saveAs.front();
            saveAs.pop_front();
            return a;
        };
        d.answerMessage = [this](const Text& text, const Text& title) { messages.push_back({text, title}); };
        d.answerQuestion = [this](const Text& text) {
            questions.push_back(text);
            return overwrite;
        };
        d.answerChoice = [this](const Text& text, const TextList&) {
            choices.push_back(text);
            return choice;
        };
    }

    TextList toOpen;                           // the files chosen; empty: cancel
    std::deque<std::optional<Text>> saveAs;    // one answer per save dialog; nullopt: cancel
    int opens = 0;
    TextList proposals;                        // the initial name of each save dialog
    std::vector<std::pair<Text, Text>> messages;
    TextList questions;      // "file changed elsewhere" questions asked
    bool overwrite = true;   // their answer
    TextList choices;        // questions with several answers asked
    int choice = 0;          // the answer taken
};

// Files dropped on a widget as a file manager drops them: a drag enters
// (and must be accepted), then the drop.
inline void drop(QWidget* target, const QList<QUrl>& urls)
{
    QMimeData mime;
    mime.setUrls(urls);
    const QPointF at(target->width() / 2, target->height() / 2);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(target, &dropped);
}
