#include "shown_text.h"

#include <cstring>

#include "code_page.h"
#include "request_folder.h"
#include "standard_output.h"

static const size_t LONGEST_SHOWN_WIDE = LONGEST_WIDE_FOLDER + 1;

bool OnConsole(const FILE* stream) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE),
                        &mode) != 0;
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

// The bytes of `text`, each character that would act as "?".
static void WriteMasked(FILE* stream, const char* text, size_t length) {
  size_t start = 0;
  for (size_t i = 0; i < length;) {
    bool acting = false;
    size_t characterLength = ShownCharacterLength(text + i, length - i, &acting);
    if (acting) {
      Put(stream, text + start, i - start);
      Put(stream, "?", 1);
      start = i + characterLength;
    }
    i += characterLength;
  }
  Put(stream, text + start, length - start);
}

size_t MaskWideCharacters(const WCHAR* wide, size_t length, WCHAR* masked, size_t capacity) {
  size_t used = 0;
  for (size_t i = 0; i < length && used < capacity;) {
    bool acting = false;
    size_t characterLength = ShownWideCharacterLength(wide + i, length - i, &acting);
    if (acting) {
      masked[used++] = L'?';
    } else {
      for (size_t k = 0; k < characterLength && used < capacity; ++k) masked[used++] = wide[i + k];
    }
    i += characterLength;
  }
  return used;
}

// What the stream holds goes first, so that the console shows it all in
// order. False when the console took nothing at all. `wide` is masked.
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
      piece[i] = wide[i];
    }
    DWORD written = 0;
    if (!WriteConsoleW(console, piece, pieceLength, &written, nullptr) || written == 0) break;
    any = true;
    wide += written;
    length -= written;
  }
  return any || length == 0;
}

// A path or a name, as a console is shown it: no longer than a command
// line and the store path, too large for the stack.
static WCHAR maskedWide[LONGEST_SHOWN_WIDE];

void ShowText(FILE* stream, bool onConsole, const char* text, size_t length) {
  static WCHAR wide[LONGEST_SHOWN_WIDE];
  size_t wideLength = 0;
  if (onConsole && FromCodePage(text, length, wide, LONGEST_SHOWN_WIDE, &wideLength) &&
      WriteToConsole(stream, maskedWide,
                     MaskWideCharacters(wide, wideLength, maskedWide, LONGEST_SHOWN_WIDE))) {
    return;
  }
  WriteMasked(stream, text, length);
}

void ShowWideText(FILE* stream, bool onConsole, const WCHAR* wide, size_t wideLength,
                  const char* text, size_t textLength) {
  if (onConsole && wideLength <= LONGEST_SHOWN_WIDE &&
      WriteToConsole(stream, maskedWide,
                     MaskWideCharacters(wide, wideLength, maskedWide, LONGEST_SHOWN_WIDE))) {
    return;
  }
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
