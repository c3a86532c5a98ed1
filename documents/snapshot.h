#pragma once
// One document's unsaved work as it is kept between runs, and the index of a
// session. A snapshot file is a header of key=value lines, an empty line,
// then the text. The header opens with the format and its version and ends
// with the text's length and a checksum of the header before it and of the
// text, so that a file cut short or damaged is told from a whole one.
#include "document.h"

#include <QString>

#include <optional>

// All that a document needs besides its text to come back as it was.
struct SnapshotHeader {
    int position = 0;  // the tab's position in the session it was kept in
    bool hidden = false;
    Text title;
    Text path;
    LineBreak lineBreak = LineBreak::CrLf;
    // Every line break is written in lineBreak (chosen by the user), not
    // as the text has them.
    bool lineBreakChosen = false;
    FileForm form;
    // The code page the text's bytes are in (kept from this version on;
    // older ones held every text as GB18030).
    CodePage page = CodePage::Gb18030;
    ViewPlace place;
    std::optional<FileStamp> seen;  // the file as the document last saw it
};
bool sameHeader(const SnapshotHeader& a, const SnapshotHeader& b);

struct Snapshot {
    SnapshotHeader header;
    Text text;  // the bytes as the document would write them
};

Bytes encodeSnapshot(const SnapshotHeader& header, std::string_view text);
// The header as key=value lines, and back (nullopt when a field is missing
// or wrong); a journal carries it as one of its records.
Text encodeHeaderFields(const SnapshotHeader& header);
std::optional<SnapshotHeader> decodeHeaderFields(std::string_view lines);
// nullopt for a file of another format or version, cut short or damaged.
std::optional<Snapshot> decodeSnapshot(std::string_view file);

// The index names the tab that was on display; its checksum makes a
// damaged one read as missing.
Bytes encodeSessionIndex(int currentPosition);
std::optional<int> decodeSessionIndex(std::string_view file);

// A document's text as it is at this moment. Taking it copies the list of
// the text's pieces, not the bytes, so that the user-interface thread never
// waits for a large text; bytes() reads them as the document would write
// them, on any thread, whatever became of the document since.
class SnapshotText {
public:
    Bytes bytes() const;

private:
    friend SnapshotText takeSnapshotText(const Document& doc);
    TextStore::Frozen text;
    std::optional<LineBreak> chosenBreak;
};
SnapshotText takeSnapshotText(const Document& doc);
