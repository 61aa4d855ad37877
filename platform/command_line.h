// Where the arguments the system hands Kivmod differ from what the user
// typed, and how to say so. The rest of the tool asks these and never which
// system it is on.
#pragma once

#include <cstddef>

// Windows' C runtime reads \" as a literal quote, so a folder quoted with a
// trailing backslash, "C:\fw\3\", arrives as C:\fw\3" (and the closing
// quote is lost). No Windows path can hold a quote, so there a quote at the
// argument's end is this and is dropped; true when one was. Elsewhere a
// quote is an ordinary character and nothing changes.
bool DropQuoteLeftByTrailingBackslash(char* argument);

// One sentence, without a line end, for an argument written as one of this
// system's own paths where Kivmod takes a Windows one (on Linux: one that
// starts with "/"), saying how to write the folder instead. False, with
// nothing written, when the argument gives no cause for it.
bool ExplainNativePathArgument(const char* argument, char* sentence, size_t capacity);
