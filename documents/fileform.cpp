/*
 * Each command acts on the current tab's document, passes a failed Result's reason to
 * dialogs.message with 文件编码 as the second argument, and then calls showForm so the displayed form
 * follows the change.
 */
#include "fileform.h"

#include "dialogs.h"
#include "qtext.h"
#include "tabs.h"

namespace {

// Silent on success; only a Result whose ok is false produces a dialog.
void report(Dialogs& dialogs, const Result& r)
{
    if (!r.ok)
        dialogs.message(r.reason, textFromUtf8("文件编码"));
}

}  // namespace

void readAgainAs(DocumentTabs& docs, Dialogs& dialogs, Encoding e)
{
    report(dialogs, docs.currentDocument().reinterpret(e));
    docs.showForm();
}

void convertForm(DocumentTabs& docs, Dialogs& dialogs, FileForm form)
{
    report(dialogs, docs.currentDocument().convert(form));
    docs.showForm();
}

void useLineBreak(DocumentTabs& docs, LineBreak b)
{
    docs.currentDocument().setLineBreak(b);
    docs.showForm();
}
