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

char* TrimTrailingBackslashes(char* buffer) {
  char* end = buffer + strlen(buffer);
  while (end > buffer + 1 && end[-1] == '\\') --end;
  *end = '\0';
  return end;
}
