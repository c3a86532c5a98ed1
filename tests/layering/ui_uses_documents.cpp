// Must not build: widgets know nothing of documents.
#include "document.h"
