// The system's own words for an error code, as a person is told them.
#pragma once

#include <cstddef>

#include "platform.h"

// "error N: the system's sentence", or "error N" when the system has none,
// without a line end. An insert "%1" in the sentence (as in "Bad EXE format
// for %1.") is filled with `file`; any other insert, or "%1" without a file,
// is left out: an unfilled insert tells a person nothing.
void DescribeSystemError(DWORD error, const char* file, char* text, size_t capacity);
