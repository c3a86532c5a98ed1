#pragma once
// One entry per tab position, hidden tabs included; nothing is ever removed.
// Each tab keeps its own text buffer, so a tab switch hands the editor the
// tab's own document instead of copying its whole text in and out.
#include "editor.h"
#include "text.h"

#include <memory>
#include <vector>

enum class LineBreak { CrLf, Lf };

struct DocumentTable {
    std::vector<std::unique_ptr<TextBuffer>> buffers;
    TextList documentPaths;
    std::vector<LineBreak> lineBreaks;   // how each document's file separates lines
    Text currentPath;
    int openCount = 0;
    int closedCount = 0;

    void appendEntry()
    {
        buffers.push_back(std::make_unique<TextBuffer>());
        documentPaths.emplace_back();
        lineBreaks.push_back(LineBreak::CrLf);
    }
    int size() const { return int(buffers.size()); }
    // The text stored for tab i; for the tab on display, the editor's text.
    Text documentText(int i) const { return buffers.at(std::size_t(i))->text(); }
};

// The line break a document's file is written with.
inline std::string_view lineBreakBytes(LineBreak b) { return b == LineBreak::Lf ? "\n" : "\r\n"; }
