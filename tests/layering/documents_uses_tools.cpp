// Must not build: documents know nothing of the commands above them.
#include "linetransforms.h"
