// Must not build: one subsystem does not reach into another.
#include "handoff.h"
