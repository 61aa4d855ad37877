// The loaded library's version resource, read from its image in memory as
// the system's own GetFileVersionInfo reads a file's: the resource named 1 of
// type RT_VERSION (library_identity.h).
#include <windows.h>

#include "library_identity.h"

void ReadLibraryIdentity(HMODULE library, LibraryIdentity* identity) {
  *identity = {};
  identity->bits = sizeof(void*) * 8;
  HRSRC found = FindResourceW(library, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16) /* RT_VERSION */);
  if (!found) {
    identity->read = LibraryVersionRead::Missing;
    return;
  }
  DWORD size = SizeofResource(library, found);
  HGLOBAL loaded = size > 0 ? LoadResource(library, found) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  identity->read = bytes && ReadFixedFileVersion(bytes, size, identity->version)
                       ? LibraryVersionRead::Found
                       : LibraryVersionRead::Damaged;
}
