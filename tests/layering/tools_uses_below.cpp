// Builds: the control case, a subsystem using the layers below it.
#include "document.h"
#include "editor.h"
#include "fileops.h"
#include "text.h"
