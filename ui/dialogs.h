#pragma once
// The file dialogs and message boxes. A test answers a dialog through its
// hook instead of a person: when the hook is set, no dialog is shown.
#include "text.h"

#include <QString>
#include <functional>
#include <optional>

class PrintPreview;
class QPrinter;
class QWidget;

class Dialogs {
public:
    explicit Dialogs(QWidget* owner) : owner(owner) {}

    // Multi-select open dialog; the empty list when cancelled.
    TextList chooseFilesToOpen(std::string_view title, const QString& filter);
    // Save dialog starting at initial (a proposed name or a full path); asks
    // before replacing an existing file. nullopt when cancelled.
    std::optional<Text> chooseSaveFile(std::string_view initial, const QString& filter, const QString& defaultSuffix);
    // Information icon and one OK button, modal for the whole program and
    // centred on the window, as the questions below are. An empty title
    // gives the caption "信息：".
    void message(std::string_view text, std::string_view title = {});

    // A question with two answers, the first one the default: true when the
    // user takes the first (yes), false for the second or a close.
    bool ask(std::string_view text, std::string_view yes, std::string_view no, std::string_view title = {});

    // A question with several answers, the first the default: the index of
    // the one taken; a close takes the last, which must be the safe one.
    int choose(std::string_view text, const TextList& answers, std::string_view title = {});

    // The system print dialog set up for printer; false when cancelled.
    bool choosePrinter(QPrinter& printer);
    // The print preview, until the user closes it.
    void previewPrint(PrintPreview& preview);

    std::function<TextList()> answerOpen;
    std::function<std::optional<Text>(const Text& initial)> answerSave;
    std::function<void(const Text& text, const Text& title)> answerMessage;
    std::function<bool(const Text& text)> answerQuestion;
    std::function<int(const Text& text, const TextList& answers)> answerChoice;
    std::function<bool(QPrinter& printer)> answerPrint;
    // Given the preview instead of running it: the hook may show it and
    // use it as a person would, and closes it (or not) itself.
    std::function<void(PrintPreview& preview)> answerPreview;

private:
    QWidget* owner;
    QString openFolder;  // where the open dialog starts
};
