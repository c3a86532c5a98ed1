#pragma once
// One document's text and undo history, behind a byte interface: Text in,
// Text and file bytes out. It holds no widget. Views observe a buffer (the
// editor makes one for each buffer it shows) and let go of it when it tells
// them it is retiring, so buffers and views may go in either order.
//
// Positions count characters from 0, and a line break counts as one.
#include "linebreak.h"
#include "text.h"

#include <QObject>
#include <memory>

class QTextDocument;

// Where the user is in a buffer: both ends of the selection and how far
// the view is scrolled.
struct ViewPlace {
    long anchor = 0;
    long caret = 0;
    int scrollX = 0;
    int scrollY = 0;
};

class TextBuffer : public QObject {
    Q_OBJECT
public:
    TextBuffer();
    ~TextBuffer() override;

    Text text() const;                    // "\r\n" between lines
    Bytes bytes(LineBreak lineBreak) const;  // the file's bytes
    void load(std::string_view bytes);    // replaces the text, clears undo
    bool isEmpty() const;
    long length() const;                  // in characters, breaks count 1

    // Edits, each one undo step.
    void setText(std::string_view t);
    void insert(long position, std::string_view t);
    void undo();
    bool canUndo() const;
    // Whether the text changed since it was loaded or last marked saved.
    bool isModified() const;
    void markSaved();

    // The first line of the text that is not empty, cut to maxBytes without
    // splitting a character, read without converting the rest.
    Text firstNonEmptyLine(long maxBytes) const;

    // The toolkit's document behind the buffer, for the view that shows it.
    QTextDocument* textDocument() const { return doc.get(); }

signals:
    // The text changed for the first time since it was loaded or saved, or
    // came back (by undo) to what was saved.
    void modifiedChanged(bool modified);
    // A file's text replaced the whole text: views start again at its top.
    void loaded();
    // Any change of the text (an edit, an undo, a load).
    void changed();
    // Raised first thing in the destructor, while the text is still whole.
    void retiring();

private:
    std::unique_ptr<QTextDocument> doc;
};

// The editor's own form of a text and back ("\r\n" between lines in Text).
QString decodeForEditor(std::string_view t);
Text encodeFromEditor(const QString& s, std::string_view lineBreak = "\r\n");
