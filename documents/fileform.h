#pragma once
// The 文件编码 commands: reading the current document's file again as
// another encoding, and choosing the form its next save writes.
#include "encoding.h"
#include "linebreak.h"

class Dialogs;
class DocumentTabs;

void readAgainAs(DocumentTabs& docs, Dialogs& dialogs, Encoding e);
void convertForm(DocumentTabs& docs, Dialogs& dialogs, FileForm form);
void useLineBreak(DocumentTabs& docs, LineBreak b);
