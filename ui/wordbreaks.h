#pragma once
// Word boundaries as ICU's dictionaries find them: a Chinese text splits
// into its words (今天 | 天气), where the toolkit's rule would stop at every
// character; Latin words split as usual. Used by moves and selections by
// word and by finding whole words.
#include "textstore.h"

#include <QString>
#include <QTextBoundaryFinder>
#include <cstddef>
#include <vector>

class Boundaries {
public:
    // Grapheme boundaries come from the toolkit, word boundaries from ICU.
    Boundaries(QTextBoundaryFinder::BoundaryType type, const QString& text);
    bool isAt(qsizetype pos) const;
    // The first boundary after pos, or -1.
    qsizetype after(qsizetype pos) const;
    // The last boundary before pos, or -1.
    qsizetype before(qsizetype pos) const;
    qsizetype size() const { return size_; }

private:
    qsizetype size_;
    std::vector<qsizetype> at_;
};

// Whether the bytes [at, at + length) of store, which start and end on
// character boundaries, begin and end at word boundaries, judged among the
// characters around them on their line.
bool isWholeWord(const TextStore& store, std::size_t at, std::size_t length);
