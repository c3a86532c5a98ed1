#pragma once
// Saving documents: to their own path, under a new name, and all at once.
// A write that fails is reported and changes nothing the user sees.
#include "text.h"

#include <vector>

class DocumentTabs;
class Dialogs;

enum class SaveOutcome { Saved, Cancelled, Failed };

// Saves the current document to its path; one without a path gets the save
// dialog with a name proposed from its text, and a title from that proposal.
SaveOutcome saveDocument(DocumentTabs& docs, Dialogs& dialogs);
// As saveDocument, but a document with a path is offered the dialog too,
// opening on its own name; once saved, the tab is titled from the file's name.
SaveOutcome saveDocumentAs(DocumentTabs& docs, Dialogs& dialogs);
// Saves every visible document in turn, showing each, and the hidden ones
// with unsaved work (shown while they are saved, hidden again after), and
// then says whether all were written or which were not.
void saveAll(DocumentTabs& docs, Dialogs& dialogs);
// Saves the documents at these positions as saveAll does; the titles of
// those not saved (cancelled or failed), nothing said about them.
TextList saveDocuments(DocumentTabs& docs, Dialogs& dialogs, const std::vector<int>& positions);
