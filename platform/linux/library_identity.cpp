// Linux libraries carry no version resource: a soname's number is the
// interface's, not the file's, and says nothing a vendor's support could use.
#include "library_identity.h"

void ReadLibraryIdentity(HMODULE /*library*/, LibraryIdentity* identity) {
  *identity = {};
  identity->read = LibraryVersionRead::NotKept;
  identity->bits = sizeof(void*) * 8;
}
