// What a library's file says of itself, read from its headers: what kind of
// program file it is, since the loader's error alone does not say that it
// was built for another word size or system, and which DLLs it imports,
// since the loader does not say which one it missed.
#pragma once

#include <cstddef>

// True, with the sentence written, when `nativePath` is a Windows (PE) or
// Linux (ELF) library that this Kivmod cannot load because it was built for
// another system, word size or processor; `shownPath` is how the sentence
// names the file.
bool ExplainForeignLibrary(const char* nativePath, const char* shownPath, char* sentence,
                           size_t capacity);

// Calls `visit` with the name of each DLL that the Windows (PE) library at
// `nativePath` imports, in the order of its import table, while `visit`
// returns true. False when the file cannot be read as a PE library.
bool ForEachImportedLibrary(const char* nativePath, bool (*visit)(const char* name, void* context),
                            void* context);
