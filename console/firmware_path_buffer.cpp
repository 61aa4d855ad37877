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

// Where the character that starts at `text` ends: a byte on, or two for the
// lead byte of a double-byte character (a lead byte cut off by the
// terminator stands alone).
static const char* NextCharacter(const char* text) {
  if (IsDBCSLeadByte(static_cast<BYTE>(*text)) && text[1] != '\0') return text + 2;
  return text + 1;
}

size_t TrimmedLength(const char* path) {
  if (path[0] == '\0') return 0;
  const char* kept = NextCharacter(path);
  for (const char* c = kept; *c != '\0';) {
    const char* next = NextCharacter(c);
    // A lead byte is never 0x5C, so only a backslash of its own matches.
    if (*c != '\\') kept = next;
    c = next;
  }
  return static_cast<size_t>(kept - path);
}

char* TrimTrailingBackslashes(char* buffer) {
  char* end = buffer + TrimmedLength(buffer);
  *end = '\0';
  return end;
}

bool HoldsBackslash(const char* path) {
  for (const char* c = path; *c != '\0'; c = NextCharacter(c)) {
    if (*c == '\\') return true;
  }
  return false;
}
