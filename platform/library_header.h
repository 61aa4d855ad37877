// What kind of program file a library is, read from its own header, since
// the loader's error alone does not say that it was built for another word
// size or system.
#pragma once

#include <cstddef>

// True, with the sentence written, when `nativePath` is a Windows (PE) or
// Linux (ELF) library that this Kivmod cannot load because it was built for
// another system, word size or processor; `shownPath` is how the sentence
// names the file.
bool ExplainForeignLibrary(const char* nativePath, const char* shownPath, char* sentence,
                           size_t capacity);
