#include <cstdio>

#include "console_explanations.h"

void DescribeSystemError(DWORD error, char* text, size_t capacity) {
  if (capacity == 0) return;
  int written = snprintf(text, capacity, "error %lu", static_cast<unsigned long>(error));
  if (written < 0 || static_cast<size_t>(written) + 3 >= capacity) return;
  char* sentence = text + written + 2;
  DWORD room = static_cast<DWORD>(capacity - static_cast<size_t>(written) - 2);
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                error, 0, sentence, room, nullptr);
  if (length >= room) length = 0;
  // The system's sentences end in a line end of their own.
  while (length > 0 && (sentence[length - 1] == '\n' || sentence[length - 1] == '\r' ||
                        sentence[length - 1] == ' ')) {
    --length;
  }
  if (length == 0) return;
  text[written] = ':';
  text[written + 1] = ' ';
  sentence[length] = '\0';
}
