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
