#include "code_page.h"

#include <climits>
#include <cstring>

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

static bool IsActing(unsigned long code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F) || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

// The well-formed UTF-8 sequence at the start of `bytes` (values 0 to 255),
// its length and code point; 0 when there is none.
template <typename Unit>
static size_t Utf8Sequence(const Unit* bytes, size_t length, unsigned long* code) {
  auto unitAt = [bytes](size_t i) { return static_cast<unsigned long>(bytes[i]) & 0xFFUL; };
  unsigned long first = unitAt(0);
  size_t units = first >= 0xF0 && first <= 0xF4   ? 4
                 : first >= 0xE0 && first <= 0xEF ? 3
                 : first >= 0xC2 && first <= 0xDF ? 2
                                                  : 0;
  if (units == 0 || units > length) return 0;
  unsigned long value = first & (0x7FUL >> units);
  for (size_t i = 1; i < units; ++i) {
    if ((unitAt(i) & 0xC0) != 0x80) return 0;
    value = (value << 6U) | (unitAt(i) & 0x3FUL);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are no characters.
  static const unsigned long LEAST[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < LEAST[units] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return 0;
  *code = value;
  return units;
}

// Bytes read as UTF-8: a lone byte outside a sequence is a character of its own.
template <typename Unit>
static size_t Utf8CharacterLength(const Unit* bytes, size_t length, bool* acting) {
  unsigned long code = 0;
  size_t units = Utf8Sequence(bytes, length, &code);
  if (units == 0) {
    units = 1;
    code = static_cast<unsigned long>(bytes[0]) & 0xFFUL;
  }
  *acting = IsActing(code);
  return units;
}

// Whether the code page's text is UTF-8 to its readers, and whether wide
// text holds a byte a unit rather than UTF-16.
#ifdef _WIN32
static bool TextIsUtf8(void) { return GetACP() == CODE_PAGE_UTF8; }
static const bool WIDE_UNITS_ARE_BYTES = false;
#else
static bool TextIsUtf8(void) { return true; }
static const bool WIDE_UNITS_ARE_BYTES = true;
#endif

size_t ShownCharacterLength(const char* text, size_t length, bool* acting) {
  if (TextIsUtf8()) return Utf8CharacterLength(text, length, acting);
  auto first = static_cast<unsigned char>(text[0]);
  *acting = first < 0x20 || first == 0x7F;
  return 1;
}

size_t ShownWideCharacterLength(const WCHAR* text, size_t length, bool* acting) {
  if (WIDE_UNITS_ARE_BYTES) return Utf8CharacterLength(text, length, acting);
  *acting = IsActing(static_cast<unsigned long>(text[0]));
  return 1;
}

size_t MaskActingCharacters(char* text, size_t length) {
  size_t used = 0;
  for (size_t i = 0; i < length;) {
    bool acting = false;
    size_t characterLength = ShownCharacterLength(text + i, length - i, &acting);
    if (acting) {
      text[used++] = '?';
    } else {
      memmove(text + used, text + i, characterLength);
      used += characterLength;
    }
    i += characterLength;
  }
  return used;
}
