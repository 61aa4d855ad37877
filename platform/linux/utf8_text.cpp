#include "utf8_text.h"

#include "standard_output.h"

// Names are bytes here: each wide unit holds one (code_page.cpp). Wide text
// here is a name of a folder (at most 255 bytes) or a path no longer than a
// command line.
size_t WideToUtf8(const WCHAR* wide, size_t length, char* utf8, size_t capacity) {
  static unsigned char bytes[65536];  // too large for the stack
  if (length > sizeof bytes) length = sizeof bytes;
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>(wide[i]);
  return BytesAsUtf8(bytes, length, utf8, capacity);
}

size_t CodePageToUtf8(const char* text, size_t length, char* utf8, size_t capacity) {
  return BytesAsUtf8(reinterpret_cast<const unsigned char*>(text), length, utf8, capacity);
}

// A terminal takes UTF-8 as it is.
void WriteUtf8Output(const char* utf8, size_t length) { WriteOutput(utf8, length); }
