// Where the arguments the system hands Kivmod differ from what the user
// typed, and how to say so. The rest of the tool asks these and never which
// system it is on.
#pragma once

#include <cstddef>

#include "platform.h"

// The program's arguments, the first being its own name, each in the ANSI
// code page in which the library takes names. Windows holds the command line
// in UTF-16, and would hand a program's main() a look-alike of every
// character the code page lacks ("best fit": the Ł of Łódź as L, a
// fullwidth quotation mark as the quote that splits arguments). So there
// the command line is read in UTF-16 and split as the C runtime splits it;
// an argument the code page holds exactly is given as its bytes, the very
// ones main() would have had, and any other keeps its UTF-16 form in
// `unheld`, its ANSI form holding "?" for each character the page lacks.
// Elsewhere arguments are bytes, given as they came, and `unheld` is null.
struct CommandArguments {
  int count;
  char** ansi;
  WCHAR** unheld;  // null, or one entry per argument: null for one held exactly
};
void ReadCommandArguments(int argc, char** argv, CommandArguments* arguments);

// Windows' C runtime reads \" as a literal quote, so a folder quoted with a
// trailing backslash, "C:\fw\3\", arrives as C:\fw\3" (and the closing
// quote is lost); in a script, "C:\fw\3\" >log arrives as C:\fw\3" with the
// space cmd leaves before the redirection. No Windows path can hold a
// quote, so there a quote at the argument's end, or followed by nothing but
// spaces, is this and is dropped with those spaces; true when one was.
// Elsewhere a quote is an ordinary character and nothing changes.
bool DropQuoteLeftByTrailingBackslash(char* argument);
// The same for an argument's UTF-16 form.
bool DropQuoteLeftByTrailingBackslash(WCHAR* argument);

// One sentence, without a line end, for an argument written as one of this
// system's own paths where Kivmod takes a Windows one (on Linux: one that
// starts with "/"), saying how to write the folder instead. False, with
// nothing written, when the argument gives no cause for it.
bool ExplainNativePathArgument(const char* argument, char* sentence, size_t capacity);
