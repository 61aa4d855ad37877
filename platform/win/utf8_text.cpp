#include "utf8_text.h"

#include <climits>

#include "standard_output.h"

size_t WideToUtf8(const WCHAR* wide, size_t length, char* utf8, size_t capacity) {
  return Utf16AsUtf8(wide, length, utf8, capacity);
}

// Through UTF-16, which holds every character of every code page. A path or
// an argument is no longer than a command line, two bytes a character.
size_t CodePageToUtf8(const char* text, size_t length, char* utf8, size_t capacity) {
  // Too large for the stack.
  static WCHAR wide[2 * 32768];
  if (length == 0) return 0;
  if (length > sizeof wide / sizeof wide[0]) length = sizeof wide / sizeof wide[0];
  int converted = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), wide,
                                      static_cast<int>(sizeof wide / sizeof wide[0]));
  if (converted <= 0) return 0;
  return Utf16AsUtf8(wide, static_cast<size_t>(converted), utf8, capacity);
}

// Whatever standard output holds goes first, so that the console shows all in order.
void WriteUtf8Output(const char* utf8, size_t length) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (length == 0) return;
  if (!GetConsoleMode(output, &mode) || length > INT_MAX) {
    WriteOutput(utf8, length);
    return;
  }
  FlushOutput();
  static WCHAR wide[4096];  // written out piece by piece; kept off the stack
  bool any = false;
  while (length > 0) {
    // Whole characters: a piece never ends inside a UTF-8 sequence.
    size_t piece = length > 2048 ? 2048 : length;
    while (piece < length && piece > 0 && (static_cast<unsigned char>(utf8[piece]) & 0xC0) == 0x80)
      --piece;
    int units = MultiByteToWideChar(CP_UTF8, 0, utf8, static_cast<int>(piece), wide,
                                    static_cast<int>(sizeof wide / sizeof wide[0]));
    DWORD written = 0;
    if (units <= 0 || !WriteConsoleW(output, wide, static_cast<DWORD>(units), &written, nullptr))
      break;
    any = true;
    utf8 += piece;
    length -= piece;
  }
  // A console that takes nothing may still be a stream that does.
  if (!any) WriteOutput(utf8, length);
}
