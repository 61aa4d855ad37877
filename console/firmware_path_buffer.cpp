#include <cstring>

#include "firmware_console.h"
#include "modem_library.h"

// Every path the listing and the request hand to the library comes from a
// buffer of this size, so it always fits the copy the library is lent.
static_assert(FIRMWARE_PATH_CAPACITY <= LENT_PATH_CAPACITY, "a path buffer outgrows the lent copy");

char* CopyBounded(char* destination, const char* source, size_t size) {
  if (size == 0) return destination;
  size_t copied = 0;
  while (copied + 1 < size && source[copied] != '\0') {
    destination[copied] = source[copied];
    ++copied;
  }
  destination[copied] = '\0';
  return destination;
}

size_t TrimmedLength(const char* path) {
  size_t length = strlen(path);
  while (length > 1 && path[length - 1] == '\\') --length;
  return length;
}

char* TrimTrailingBackslashes(char* buffer) {
  char* end = buffer + TrimmedLength(buffer);
  *end = '\0';
  return end;
}
