#pragma once
// Everything about one open document, and no widget: its text and undo
// history, the file it belongs to, that file's form (encoding, byte-order
// mark) and how it separates its lines, and where the user was in it. A view shows a document's buffer and may come
// and go without it.
#include "encoding.h"
#include "fileops.h"
#include "linebreak.h"
#include "text.h"
#include "textbuffer.h"

#include <memory>
#include <optional>
#include <vector>

class Document {
public:
    TextBuffer& buffer() { return text; }
    const TextBuffer& buffer() const { return text; }

    // The file's path, "" for a document never opened or saved. Always
    // from the root: a relative one is taken from the working folder now.
    const Text& path() const { return filePath; }
    void setPath(const Text& p) { filePath = absolutePath(p); }
    LineBreak lineBreak() const { return text.lineBreak(); }
    FileForm form() const { return fileForm; }
    // The code page the text is held in (UTF-8 for UTF-8 and UTF-16 files).
    CodePage codePage() const { return text.codePage(); }
    // The text held in page from now on, converted (no undo step); for a
    // document just loaded whose kept edits are bytes in that page. Its
    // first bytes are then no longer the file's.
    void holdIn(CodePage page);
    // In a file read as UTF-8: the bytes that were part of no character.
    std::size_t strayBytes() const { return stray; }

    // The file's bytes become the whole text (no undo step); their form and
    // line breaks are the ones the document is written with.
    void load(std::string_view bytes) { load(Bytes(bytes)); }
    void load(Bytes bytes);
    // The bytes the document's file is written with; not ok when the text
    // holds bytes its form cannot carry.
    EncodedFile fileBytes() const;
    // The text's bytes as they are written, before the file's encoding (in
    // its code page): its line breaks as they are, or all in the chosen form
    // once one is chosen.
    Bytes writtenBytes() const;
    // The form every line break is written in, once one is chosen.
    std::optional<LineBreak> chosenLineBreak() const { return chosenBreak; }
    // Writes the document to path in its form; the old file stays whole
    // when that fails. A written document counts as unchanged.
    Result save(const Text& path, const ProgressFn& progress = {});

    // The file's bytes read again as another encoding; refused while the
    // text has changes that are not saved (they would be lost), and when the
    // bytes are not text in that encoding.
    Result reinterpret(Encoding e);
    // The form the next save writes; refused, naming the first line, when
    // the text holds bytes that form cannot carry.
    Result convert(FileForm form);
    // The form typed line breaks take from now on and, once chosen, the one
    // every line break is written in; until then the text's breaks are
    // written as they are.
    void setLineBreak(LineBreak b)
    {
        chosenBreak = b;
        text.setLineBreak(b);
    }

    // The file as last read or written here, so that a save can tell when
    // another program changed or deleted it since.
    void noteFileSeen() { seen = stampOf(filePath); }
    bool fileChangedElsewhere() const { return seen && !filePath.empty() && stampOf(filePath) != *seen; }
    // That stamp, kept and put back across runs of the program.
    std::optional<FileStamp> fileSeen() const { return seen; }
    void setFileSeen(const std::optional<FileStamp>& s) { seen = s; }
    // Whether the text's first bytes (those it was loaded with, which the
    // store keeps as they are) are the file's as last seen: true from loading
    // until a save writes other bytes to it. A journal of unsaved work then
    // needs only the edits.
    bool loadedFromFile() const { return baseIsFile; }

    // Where the user was, kept while another document is on display.
    ViewPlace place;

private:
    // The written bytes in pieces, in order, without a copy of the text.
    void feedWritten(const ByteSink& sink) const;
    // Whether a UTF-8 file of the written bytes would open as UTF-8 again
    // (not too many bytes that are no UTF-8), and the first line holding
    // such a byte.
    bool readsBackAsUtf8() const;
    EncodedFile firstStrayLine() const;
    ByteSource writtenSource() const;

    TextBuffer text;
    Text filePath;
    FileForm fileForm;  // new documents are GB18030
    std::optional<FileStamp> seen;
    std::optional<LineBreak> chosenBreak;
    bool baseIsFile = false;
    std::size_t stray = 0;
};

// A text's bytes as a document writes them: its line breaks as they are, or
// all in the chosen form.
Bytes writtenForm(Bytes text, std::optional<LineBreak> chosen);

// One document per tab position, hidden tabs included; nothing is ever
// removed. Whether a tab is hidden is the tab strip's to know.
struct DocumentTable {
    std::vector<std::unique_ptr<Document>> documents;
    Text currentPath;  // the path shown in the status bar's file panel

    Document& append() { return *documents.emplace_back(std::make_unique<Document>()); }
    Document& at(int i) { return *documents.at(std::size_t(i)); }
    const Document& at(int i) const { return *documents.at(std::size_t(i)); }
    int size() const { return int(documents.size()); }
};
