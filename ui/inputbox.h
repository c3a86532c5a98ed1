#pragma once
// A modal question for one line of text over the main window. A test answers
// it through its hook instead of a person: when the hook is set, no dialog is
// shown.
#include "text.h"

#include <functional>
#include <optional>

class QWidget;

class InputBox {
public:
    explicit InputBox(QWidget* owner) : owner(owner) {}

    // Shows the prompt (it may hold "\r\n") above an empty edit field. On
    // "确认输入(&O)" the field's text goes to answer and the result is true;
    // on "取消(&C)", Esc or the close box answer keeps its value. An empty
    // title gives the caption "请输入：".
    // The field starts with initial, selected, so that typing replaces it.
    bool ask(std::string_view prompt, std::string_view title, Text& answer, std::string_view initial = {});
    // What the field started with at the last question, hook or not.
    Text lastInitial;

    // Receives the prompt and the caption; nullopt stands for a cancel.
    std::function<std::optional<Text>(const Text& prompt, const Text& caption)> answerInput;

private:
    QWidget* owner;
};
