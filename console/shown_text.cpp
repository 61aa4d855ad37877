#include "shown_text.h"

#include <cstring>

#include "code_page.h"
#include "standard_output.h"

bool OnConsole(const FILE* stream) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE),
                        &mode) != 0;
}

static bool IsControl(unsigned code) { return code < 0x20 || code == 0x7F; }

void MaskControlCharacters(char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (IsControl(static_cast<unsigned char>(text[i]))) text[i] = '?';
  }
}

// Standard output's bytes wait with the rest of it (standard_output.h);
// standard error's go through its stream.
static void Put(FILE* stream, const char* text, size_t length) {
  if (stream == stdout) {
    WriteOutput(text, length);
  } else {
    fwrite(text, 1, length, stream);
  }
}

// The bytes of `text`, each control character as "?".
static void WriteMasked(FILE* stream, const char* text, size_t length) {
  size_t start = 0;
  for (size_t i = 0; i < length; ++i) {
    if (!IsControl(static_cast<unsigned char>(text[i]))) continue;
    Put(stream, text + start, i - start);
    Put(stream, "?", 1);
    start = i + 1;
  }
  Put(stream, text + start, length - start);
}

// What waits for the stream goes first, so that the console shows it all
// in order. False when the console took nothing at all.
static bool WriteToConsole(FILE* stream, const WCHAR* wide, size_t length) {
  if (stream == stdout) {
    FlushOutput();
  } else {
    fflush(stream);
  }
  HANDLE console = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  bool any = false;
  WCHAR piece[1024];
  while (length > 0) {
    DWORD pieceLength = length > 1024 ? 1024 : static_cast<DWORD>(length);
    for (DWORD i = 0; i < pieceLength; ++i) {
      piece[i] = IsControl(static_cast<unsigned>(wide[i])) ? L'?' : wide[i];
    }
    DWORD written = 0;
    if (!WriteConsoleW(console, piece, pieceLength, &written, nullptr) || written == 0) break;
    any = true;
    wide += written;
    length -= written;
  }
  return any || length == 0;
}

void ShowText(FILE* stream, bool onConsole, const char* text, size_t length) {
  // A path or a name: no longer than a command line, too large for the
  // stack.
  static WCHAR wide[32768];
  size_t wideLength = 0;
  if (onConsole && FromCodePage(text, length, wide, sizeof wide / sizeof wide[0], &wideLength) &&
      WriteToConsole(stream, wide, wideLength)) {
    return;
  }
  WriteMasked(stream, text, length);
}

void ShowWideText(FILE* stream, bool onConsole, const WCHAR* wide, size_t wideLength,
                  const char* text, size_t textLength) {
  if (onConsole && WriteToConsole(stream, wide, wideLength)) return;
  WriteMasked(stream, text, textLength);
}

void ShowFolder(FILE* stream, const ShownFolder& folder) {
  bool onConsole = OnConsole(stream);
  if (folder.wide) {
    ShowWideText(stream, onConsole, folder.wide, folder.wideLength, folder.head, folder.headLength);
    return;
  }
  ShowText(stream, onConsole, folder.head, folder.headLength);
  ShowText(stream, onConsole, folder.tail, strlen(folder.tail));
}
