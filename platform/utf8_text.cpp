/*
 * Converts UTF-16 units or raw bytes to UTF-8 in the caller's buffer, adding no terminator, and
 * returns the count of bytes written. AppendCodePoint writes a character's whole sequence or
 * nothing. Conversion therefore stops at the first character that does not fit and never ends
 * mid-sequence. Unpaired surrogates and malformed byte sequences become U+FFFD.
 */
#include "utf8_text.h"

#include <cstdint>

static const uint32_t REPLACEMENT_CHARACTER = 0xFFFD;

// False, writing nothing, when the character does not fit.
static bool AppendCodePoint(uint32_t codePoint, char* utf8, size_t capacity, size_t* used) {
  unsigned char bytes[LONGEST_UTF8_CHARACTER];
  size_t count = 0;
  if (codePoint < 0x80) {
    bytes[count++] = static_cast<unsigned char>(codePoint);
  } else if (codePoint < 0x800) {
    // U+00E9 gives 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 | 0x29 = 0xA9.
    bytes[count++] = static_cast<unsigned char>(0xC0 | (codePoint >> 6));
    bytes[count++] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    bytes[count++] = static_cast<unsigned char>(0xE0 | (codePoint >> 12));
    bytes[count++] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
    bytes[count++] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
  } else {
    bytes[count++] = static_cast<unsigned char>(0xF0 | (codePoint >> 18));
    bytes[count++] = static_cast<unsigned char>(0x80 | ((codePoint >> 12) & 0x3F));
    bytes[count++] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
    bytes[count++] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
  }
  if (capacity - *used < count) return false;
  for (size_t i = 0; i < count; ++i) utf8[(*used)++] = static_cast<char>(bytes[i]);
  return true;
}

static bool IsSurrogate(uint32_t unit) { return unit >= 0xD800 && unit < 0xE000; }

// A unit's value: WCHAR is unsigned on Windows, a wider signed type
// elsewhere, whose negative values read as no character at all.
static uint32_t UnitValue(WCHAR unit) { return static_cast<uint32_t>(+unit); }

size_t Utf16AsUtf8(const WCHAR* wide, size_t length, char* utf8, size_t capacity) {
  size_t used = 0;
  for (size_t i = 0; i < length; ++i) {
    uint32_t unit = UnitValue(wide[i]);
    uint32_t codePoint = unit;
    uint32_t next = i + 1 < length ? UnitValue(wide[i + 1]) : 0;
    if (unit >= 0xD800 && unit < 0xDC00 && next >= 0xDC00 && next < 0xE000) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      codePoint = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
      ++i;
    } else if (IsSurrogate(unit) || unit > 0x10FFFF) {
      codePoint = REPLACEMENT_CHARACTER;
    }
    if (!AppendCodePoint(codePoint, utf8, capacity, &used)) break;
  }
  return used;
}

// The length of the well-formed sequence at `bytes`, or 0 when there is none.
static size_t SequenceLength(const unsigned char* bytes, size_t length, uint32_t* codePoint) {
  unsigned char lead = bytes[0];
  // Leads 0xC0 and 0xC1 could only begin overlong forms, and leads above 0xF4 only values past
  // 0x10FFFF, so both count as no sequence.
  size_t count = lead < 0x80                   ? 1
                 : lead >= 0xC2 && lead < 0xE0 ? 2
                 : lead >= 0xE0 && lead < 0xF0 ? 3
                 : lead >= 0xF0 && lead < 0xF5 ? 4
                                               : 0;
  if (count == 0 || count > length) return 0;
  // Keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
  uint32_t value = count == 1 ? lead : lead & (0x7F >> count);
  for (size_t i = 1; i < count; ++i) {
    if ((bytes[i] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (bytes[i] & 0x3F);
  }
  static const uint32_t SHORTEST[] = {0, 0, 0x80, 0x800, 0x10000};
  // Rejects E0 80 80 (0, overlong), ED A0 80 (0xD800, a surrogate) and F4 90 80 80 (0x110000).
  if (value < SHORTEST[count] || IsSurrogate(value) || value > 0x10FFFF) return 0;
  *codePoint = value;
  return count;
}

size_t BytesAsUtf8(const unsigned char* bytes, size_t length, char* utf8, size_t capacity) {
  size_t used = 0;
  for (size_t i = 0; i < length;) {
    uint32_t codePoint = REPLACEMENT_CHARACTER;
    size_t count = SequenceLength(bytes + i, length - i, &codePoint);
    if (!AppendCodePoint(codePoint, utf8, capacity, &used)) break;
    // A bad sequence consumes one byte for one U+FFFD, so a cut-off E2 82 at the end yields two.
    i += count == 0 ? 1 : count;
  }
  return used;
}
