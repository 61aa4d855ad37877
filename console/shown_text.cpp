#include "shown_text.h"

#include "code_page.h"

bool OnConsole(const FILE* stream) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE),
                        &mode) != 0;
}

// What the stream holds goes first, so that the console shows it all in
// order. False when the console took nothing at all.
static bool WriteToConsole(FILE* stream, const WCHAR* wide, size_t length) {
  fflush(stream);
  HANDLE console = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  bool any = false;
  while (length > 0) {
    DWORD piece = length > 4096 ? 4096 : static_cast<DWORD>(length);
    DWORD written = 0;
    if (!WriteConsoleW(console, wide, piece, &written, nullptr) || written == 0) break;
    any = true;
    wide += written;
    length -= written;
  }
  return any || length == 0;
}

void ShowText(FILE* stream, bool onConsole, const char* text, size_t length) {
  // A path or a name: no longer than a command line.
  static WCHAR wide[32768];
  size_t wideLength = 0;
  if (onConsole && FromCodePage(text, length, wide, sizeof wide / sizeof wide[0], &wideLength) &&
      WriteToConsole(stream, wide, wideLength)) {
    return;
  }
  fwrite(text, 1, length, stream);
}

void ShowWideText(FILE* stream, bool onConsole, const WCHAR* wide, size_t wideLength,
                  const char* text, size_t textLength) {
  if (onConsole && WriteToConsole(stream, wide, wideLength)) return;
  fwrite(text, 1, textLength, stream);
}
