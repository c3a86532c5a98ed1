/*
 * FindBarControl keeps the find bar, the shared FindMemory and the editor in step. Every change of
 * field, switches, visibility or text goes through restart, which drops any count under way,
 * installs a highlighter for what the editor draws and starts a MatchScan over the whole text. A
 * single-shot timer with zero delay then calls countSlice again and again, each call scanning
 * kStretch-byte steps for about kSliceMs, until the scan ends. The buttons copy the bar into the
 * memory, then run the shared find and replace functions.
 */
#include "findbarcontrol.h"

#include "editor.h"
#include "findbar.h"
#include "qtext.h"
#include "tabs.h"
#include "textstore.h"

FindBarControl::FindBarControl(DocumentTabs& docs, FindBar& bar, FindMemory& memory)
    : docs(docs), bar(bar), memory(memory)
{
    // Each slice starts the timer again itself, so only one slice is ever pending and other events
    // run between slices.
    slices.setSingleShot(true);
    connect(&slices, &QTimer::timeout, this, &FindBarControl::countSlice);
    connect(&bar, &FindBar::soughtChanged, this, &FindBarControl::soughtChanged);
    connect(&bar, &FindBar::nextAsked, this, [this] {
        takeBar();
        // takeBar first, so the button uses the bar's current text and switches rather than older
        // ones.
        findSought(this->docs, this->memory, FindDirection::Forward);
    });
    connect(&bar, &FindBar::previousAsked, this, [this] {
        takeBar();
        findSought(this->docs, this->memory, FindDirection::Backward);
    });
    connect(&bar, &FindBar::replaceAsked, this, [this] {
        takeBar();
        replaceSelectedMatch(this->docs, this->memory, this->bar.replacement());
    });
    connect(&bar, &FindBar::replaceAllAsked, this, [this] {
        takeBar();
        replaceAllMatches(this->docs, this->memory, this->bar.replacement());
    });
    connect(&bar, &FindBar::visibilityChanged, this, &FindBarControl::restart);
    // A closed bar has no highlighting or count to redo.
    connect(&docs.editor, &Editor::textChanged, this, [this] {
        if (this->bar.isVisible())
            restart();
    });
}

void FindBarControl::open()
{
    const Editor& e = docs.editor;
    Text selected = e.hasSelection() ? e.selectedText() : Text();
    if (selected.find_first_of("\r\n") != Text::npos)
        selected.clear();
    bar.open(selected.empty() ? memory.sought : selected);
    // The field was just filled, so the memory takes that text too.
    takeBar();
    restart();
}

void FindBarControl::takeBar()
{
    const Text sought = bar.sought();
    // An empty field keeps what F3 finds.
    if (sought.empty())
        return;
    memory.sought = sought;
    // The bar's case switch maps only to Exact or Ignore; Smart comes only from the question that
    // asks for the text.
    memory.rule = bar.matchCase() ? CaseRule::Exact : CaseRule::Ignore;
    memory.wholeWord = bar.wholeWord();
}

// Typing in the field finds as it goes: the first match from where the
// selection starts, so that each letter grows the match in place.
void FindBarControl::soughtChanged()
{
    takeBar();
    restart();
    // restart has already cleared the highlighting and count for an empty field, so there is
    // nothing to find.
    if (bar.sought().empty())
        return;
    Editor& e = docs.editor;
    const SearchPattern p = patternFor(memory, e);
    // Searching from the selection's start lets the match grow: with "a" selected at 10, typing
    // "b" finds "ab" at 10 when it is there. On no hit, the selection stays.
    if (const auto hit = findNext(e.store(), p, e.selectionBytes().start, matchFilter(memory, e.store())))
        e.selectBytes(hit->offset, p.size());
}

void FindBarControl::restart()
{
    slices.stop();
    scan.reset();
    pattern.reset();
    found = 0;
    Editor& e = docs.editor;
    if (!bar.isVisible() || bar.sought().empty()) {
        e.setMatchFinder({});
        bar.setCountText({});
        return;
    }
    // What is on screen is found when it is drawn, before any count.
    const FindMemory options = memory;
    pattern = std::make_shared<const SearchPattern>(patternFor(memory, e));
    e.setMatchFinder([shown = pattern, options](const TextStore& store, std::size_t from, std::size_t to,
                                                Editor::Matches& out) {
        MatchScan on(store, *shown, from, matchFilter(options, store));
        on.advance(to - from, [&](std::size_t at) {
            out.emplace_back(at, shown->size());
            return true;
        });
    });
    const TextStore& store = e.store();
    // scanned and revision record which text, at which revision, the count started on, so
    // countSlice can tell when it changed.
    scan = std::make_unique<MatchScan>(store, *pattern, 0, matchFilter(memory, store));
    scanned = &store;
    revision = store.revision();
    showCount();
    slices.start(0);
}

void FindBarControl::countSlice()
{
    // The text changed under the count (another tab shown, an edit not yet
    // heard of): the count starts again rather than read what is gone.
    if (!scan || &docs.editor.store() != scanned || scanned->revision() != revision) {
        restart();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    bool left = true;
    // The clock starts at zero, so each slice takes at least one step; advance returns false once
    // the text is used up.
    while (left && clock.elapsed() < kSliceMs)
        left = scan->advance(kStretch, [this](std::size_t) {
            ++found;
            return true;
        });
    // Dropping the scan marks the count as finished, which counted() reports.
    if (!left) {
        scan.reset();
        pattern.reset();
    } else {
        slices.start(0);
    }
    showCount();
}

void FindBarControl::showCount()
{
    // The trailing ellipsis shows the count is still running.
    if (scan)
        bar.setCountText(numberToText(found) + textFromUtf8(" 个匹配…"));
    else
        bar.setCountText(found > 0 ? numberToText(found) + textFromUtf8(" 个匹配") : textFromUtf8("找不到"));
}
