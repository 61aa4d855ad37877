// Names and paths as UTF-8, for the JSON document a script reads, and that
// document written to standard output. Windows holds names in UTF-16 and
// Kivmod's paths in the ANSI code page; Linux holds both as bytes, which
// need not be UTF-8. A document in a file or a pipe is UTF-8 everywhere; on
// a Windows console it goes as UTF-16, so that every name shows as the
// folder holds it whatever the console's code page.
#pragma once

#include <cstddef>

#include "platform.h"

// The longest UTF-8 form of one character.
constexpr size_t LONGEST_UTF8_CHARACTER = 4;

// `wide` (`length` units) as UTF-8 in `utf8`, without a terminator; returns
// the bytes written, stopping before a character that would not fit
// `capacity`. On Windows the units are UTF-16; elsewhere each is one byte
// of a name. Whatever is not a character there (a lone surrogate, a byte
// outside a UTF-8 sequence) becomes U+FFFD, so the result is always UTF-8.
size_t WideToUtf8(const WCHAR* wide, size_t length, char* utf8, size_t capacity);

// `text` (`length` bytes, in the ANSI code page) as WideToUtf8 gives it.
size_t CodePageToUtf8(const char* text, size_t length, char* utf8, size_t capacity);

// Writes UTF-8 to standard output: on a Windows console as UTF-16, anywhere
// else as its bytes (standard_output.h, which tells a failed write at the
// run's end).
void WriteUtf8Output(const char* utf8, size_t length);

// What the systems' conversions share: code points as UTF-8, and text in
// either form read as code points.
// UTF-16 units (on Linux a wchar_t may hold any code point, taken as it is).
size_t Utf16AsUtf8(const WCHAR* wide, size_t length, char* utf8, size_t capacity);
// Bytes that should be UTF-8: each byte outside a well-formed sequence
// (overlong forms, surrogates and code points past U+10FFFF included) is U+FFFD.
size_t BytesAsUtf8(const unsigned char* bytes, size_t length, char* utf8, size_t capacity);
