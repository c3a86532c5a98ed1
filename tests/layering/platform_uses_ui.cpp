// Must not build: the system layer has no widgets.
#include "editor.h"
