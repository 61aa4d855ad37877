#include "code_page.h"

#include <climits>

// Where the ANSI code page is UTF-8 (a Windows setting), every well-formed
// text converts exactly, and the conversion takes no best-fit flag and no
// default character: it fails on a lone surrogate instead.
static const UINT CODE_PAGE_UTF8 = 65001;
static const DWORD INVALID_CHARACTERS_FAIL = 0x80;  // WC_ERR_INVALID_CHARS

static bool Converted(const WCHAR* wide, size_t length, char* text, size_t capacity,
                      size_t* written) {
  *written = 0;
  if (capacity == 0 || length > INT_MAX || capacity - 1 > INT_MAX) return false;
  text[0] = '\0';
  if (length == 0) return true;
  BOOL usedDefault = FALSE;
  bool utf8 = GetACP() == CODE_PAGE_UTF8;
  int converted = WideCharToMultiByte(
      CP_ACP, utf8 ? INVALID_CHARACTERS_FAIL : WC_NO_BEST_FIT_CHARS, wide, static_cast<int>(length),
      text, static_cast<int>(capacity - 1), nullptr, utf8 ? nullptr : &usedDefault);
  if (converted <= 0) return false;
  *written = static_cast<size_t>(converted);
  text[*written] = '\0';
  return !usedDefault;
}

bool ToCodePageExactly(const WCHAR* wide, size_t length, char* text, size_t capacity,
                       size_t* written) {
  if (Converted(wide, length, text, capacity, written)) return true;
  if (*written > 0 || capacity == 0) return false;
  // Failed outright (too long, or a lone surrogate in UTF-8): as much as
  // fits, a character at a time, "?" for each the page lacks.
  size_t used = 0;
  for (size_t i = 0; i < length; ++i) {
    char one[8];
    size_t oneLength = 0;
    size_t units = i + 1 < length && wide[i] >= 0xD800 && wide[i] < 0xDC00 ? 2 : 1;
    if (!Converted(wide + i, units, one, sizeof one, &oneLength) || oneLength == 0) {
      one[0] = '?';
      oneLength = 1;
    }
    if (used + oneLength >= capacity) break;
    for (size_t k = 0; k < oneLength; ++k) text[used++] = one[k];
    i += units - 1;
  }
  text[used] = '\0';
  *written = used;
  return false;
}

bool FromCodePage(const char* text, size_t length, WCHAR* wide, size_t capacity, size_t* written) {
  *written = 0;
  if (capacity == 0 || length > INT_MAX || capacity - 1 > INT_MAX) return false;
  wide[0] = 0;
  if (length == 0) return true;
  int converted = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), wide,
                                      static_cast<int>(capacity - 1));
  if (converted <= 0) return false;
  *written = static_cast<size_t>(converted);
  wide[*written] = 0;
  return true;
}

size_t WideLengthOf(const char* text, size_t length) {
  if (length == 0) return 0;
  if (length > INT_MAX) return length;
  int units = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0);
  return units > 0 ? static_cast<size_t>(units) : length;
}
