#include <cstring>

#include "windows_shim.h"

// ISO 8859-1: byte n is the character n, so names and arguments, which are
// bytes here, go to wide text and back unchanged.
static const UINT BYTES_AS_CHARACTERS = 28591;

UINT GetACP(void) { return BYTES_AS_CHARACTERS; }

BOOL IsDBCSLeadByte(BYTE /*testChar*/) { return FALSE; }

// As Windows counts: a length of -1 takes the text up to and including its
// terminator; a capacity of 0 asks only how many units the result needs.
static size_t SourceLength(size_t untilTerminator, int given) {
  return given < 0 ? untilTerminator + 1 : static_cast<size_t>(given);
}

int MultiByteToWideChar(UINT /*codePage*/, DWORD /*flags*/, const char* multiByte,
                        int multiByteLength, WCHAR* wide, int wideLength) {
  if (!multiByte || wideLength < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t length = SourceLength(multiByteLength < 0 ? strlen(multiByte) : 0, multiByteLength);
  if (wideLength == 0) return static_cast<int>(length);
  if (length > static_cast<size_t>(wideLength)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (size_t i = 0; i < length; ++i) wide[i] = static_cast<unsigned char>(multiByte[i]);
  return static_cast<int>(length);
}

int WideCharToMultiByte(UINT /*codePage*/, DWORD /*flags*/, const WCHAR* wide, int wideLength,
                        char* multiByte, int multiByteLength, const char* defaultChar,
                        BOOL* usedDefaultChar) {
  if (!wide || multiByteLength < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t untilTerminator = 0;
  if (wideLength < 0) {
    while (wide[untilTerminator] != 0) ++untilTerminator;
  }
  size_t length = SourceLength(untilTerminator, wideLength);
  if (usedDefaultChar) *usedDefaultChar = FALSE;
  if (multiByteLength == 0) return static_cast<int>(length);
  if (length > static_cast<size_t>(multiByteLength)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (size_t i = 0; i < length; ++i) {
    bool held = wide[i] >= 0 && wide[i] <= 0xFF;
    if (!held && usedDefaultChar) *usedDefaultChar = TRUE;
    multiByte[i] = held ? static_cast<char>(wide[i]) : (defaultChar ? *defaultChar : '?');
  }
  return static_cast<int>(length);
}

DWORD GetShortPathNameW(const WCHAR* /*longPath*/, WCHAR* /*shortPath*/, DWORD /*capacity*/) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}
