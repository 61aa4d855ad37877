#include "system_message.h"

#include <cctype>
#include <cstdio>
#include <cstring>

// Copies `raw` into `text`, filling "%1" (or "%1!s!") with `file` and leaving
// every other insert out.
static void FillInserts(const char* raw, const char* file, char* text, size_t capacity) {
  size_t used = 0;
  for (size_t i = 0; raw[i] != '\0' && used + 1 < capacity; ++i) {
    if (raw[i] != '%' || !isdigit(static_cast<unsigned char>(raw[i + 1]))) {
      text[used++] = raw[i];
      continue;
    }
    size_t next = i + 1;
    while (isdigit(static_cast<unsigned char>(raw[next]))) ++next;
    bool isFile = next == i + 2 && raw[i + 1] == '1' && file;
    const char* format = raw[next] == '!' ? strchr(raw + next + 1, '!') : nullptr;
    if (format) next = static_cast<size_t>(format - raw) + 1;
    if (isFile) {
      int written = snprintf(text + used, capacity - used, "%s", file);
      used = written < 0 ? used : used + static_cast<size_t>(written);
      if (used >= capacity) used = capacity - 1;
    }
    i = next - 1;
  }
  text[used] = '\0';
}

void DescribeSystemError(DWORD error, const char* file, char* text, size_t capacity) {
  if (capacity == 0) return;
  // Windows' own errors fit in 16 bits; a larger number is a status or an
  // exception code passed on as one (0xC0000005), and is read in hex.
  int written = snprintf(text, capacity, error > 0xFFFF ? "error 0x%08lX" : "error %lu",
                         static_cast<unsigned long>(error));
  if (written < 0 || static_cast<size_t>(written) + 3 >= capacity) return;
  char raw[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                error, 0, raw, sizeof raw, nullptr);
  if (length >= sizeof raw) length = 0;
  // The system's sentences end in a line end of their own.
  while (length > 0 &&
         (raw[length - 1] == '\n' || raw[length - 1] == '\r' || raw[length - 1] == ' ')) {
    --length;
  }
  if (length == 0) return;
  raw[length] = '\0';
  size_t used = static_cast<size_t>(written);
  text[used++] = ':';
  text[used++] = ' ';
  FillInserts(raw, file, text + used, capacity - used);
}
