#pragma once
// What an operation that can fail gives back: success, or the reason to show
// the user (a Text in GB18030 like every other). An operation that also
// brings back a value returns a struct derived from Result that adds it
// (ReadResult, for one); nothing reports a failure as a bare bool.
#include "text.h"

#include <utility>

struct Result {
    bool ok = false;
    Text reason;  // empty on success

    static Result success() { return {true, {}}; }
    static Result failure(Text why) { return {false, std::move(why)}; }
};
