// Text between the wide form in which Windows holds names (UTF-16) and the
// ANSI code page in which the library takes them: only ever exactly. Windows
// would turn a character the code page lacks into a look-alike ("best fit":
// the Ł of Łódź into L) or into "?", and a look-alike name can be another
// folder's.
#pragma once

#include <cstddef>

#include "platform.h"

// The most bytes of the ANSI code page a UTF-16 unit takes: two in a
// double-byte code page, three in UTF-8 (65001, which Windows 10 and later
// offer as the ANSI code page), which gives a surrogate pair, two units,
// four. A buffer for converted text holds this many bytes a unit.
constexpr size_t MOST_BYTES_PER_WIDE_UNIT = 3;

// `wide` (of `length` units) in the ANSI code page, with a terminator, when
// the page holds every one of its characters exactly and the result fits
// `capacity`; its length goes to `written`. False otherwise, with `text`
// holding what fits of the text in which each character the page lacks is
// "?", a character no Windows name holds, so that it never reads as
// another name.
bool ToCodePageExactly(const WCHAR* wide, size_t length, char* text, size_t capacity,
                       size_t* written);

// `text` (of `length` bytes, in the ANSI code page) as wide text with a
// terminator; false when it does not fit `capacity` units.
bool FromCodePage(const char* text, size_t length, WCHAR* wide, size_t capacity, size_t* written);

// How many UTF-16 units `text` (of `length` bytes, in the ANSI code page)
// takes: fewer than its bytes where a character takes more than one byte.
// `length` when the text does not convert.
size_t WideLengthOf(const char* text, size_t length);

// Characters that would act on a reader rather than show: the control
// characters (below U+0020, U+007F and the C1 controls U+0080 to U+009F: a
// line end, ESC, U+0085 that many read as a line break, U+009B an 8-bit
// CSI) and the explicit bidirectional embeddings, overrides and isolates
// (U+202A to U+202E, U+2066 to U+2069), which reorder what follows them.
// A person is shown each as "?"; a name handed to the library stays exact.
//
// The length of the first character of `text` (`length` bytes, > 0, in the
// ANSI code page), and whether it is one of those. Where the page's text is
// UTF-8 (65001 on Windows; on Linux, where names are bytes, UTF-8 is what
// terminals and scripts read), a character is a whole UTF-8 sequence, and a
// byte 0x80 to 0x9F outside one is taken as the C1 control an 8-bit
// terminal reads. In other code pages those bytes are printable characters,
// and no multi-byte character holds a byte below 0x40.
size_t ShownCharacterLength(const char* text, size_t length, bool* acting);
// The same for wide text (`length` units, > 0): UTF-16 on Windows; on Linux
// each unit one byte of a name, read as UTF-8.
size_t ShownWideCharacterLength(const WCHAR* text, size_t length, bool* acting);

// Each character of `text` (in the code page) that would act as "?", in
// place; returns the length left (a UTF-8 sequence becomes one "?").
size_t MaskActingCharacters(char* text, size_t length);
