#include <cstring>

#include "firmware_console.h"

char FirmwarePath[FIRMWARE_PATH_CAPACITY];
size_t nameSlot;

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
