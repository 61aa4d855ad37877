// Names and paths as a person reads them. The library takes them in the
// ANSI code page, and a file or a pipe gets them so: those bytes are what
// scripts read, and what a request accepts. A console shows them as the
// file system holds them, written in UTF-16: it would show the code page's
// bytes in a code page of its own (the OEM one), garbling every character
// beyond ASCII. The fixed messages are ASCII and go as they are everywhere.
// A name's characters that would act rather than show (code_page.h: the
// control characters, C1 ones included, and the bidirectional overrides)
// are shown as "?" on every stream: on a console they would act (ESC [2J
// clears it, U+202E reverses what follows), and anywhere a line feed or a
// carriage return would start a line that reads as one of Kivmod's own.
#pragma once

#include <cstddef>
#include <cstdio>

#include "platform.h"

// Whether `stream` (standard output or standard error) is a console.
bool OnConsole(const FILE* stream);

// `wide` (`length` units) with each character that would act as "?", in
// `masked`, at most `capacity` units; returns the units written.
size_t MaskWideCharacters(const WCHAR* wide, size_t length, WCHAR* masked, size_t capacity);

// Text in the ANSI code page: on a console converted to UTF-16, elsewhere
// as its bytes.
void ShowText(FILE* stream, bool onConsole, const char* text, size_t length);

// Text whose characters the code page may lack: on a console `wide`,
// elsewhere `text`, its form in the code page.
void ShowWideText(FILE* stream, bool onConsole, const WCHAR* wide, size_t wideLength,
                  const char* text, size_t textLength);

// A folder as it is shown: in the code page, in two pieces (so that a path
// too long for FirmwarePath can be shown whole), or, where the code page
// lacks some of its characters, whole in UTF-16 for a console.
struct ShownFolder {
  const char* head;
  size_t headLength;
  const char* tail;
  const WCHAR* wide;  // null when the code page holds it
  size_t wideLength;
};

// A folder on `stream`, as ShowText and ShowWideText show its pieces.
void ShowFolder(FILE* stream, const ShownFolder& folder);
