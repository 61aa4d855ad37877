#include "library_identity.h"

// Little-endian fields at an offset, read byte by byte: the resource has no
// alignment the reader may count on.
static uint32_t ReadWord(const unsigned char* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8;
}

static uint32_t ReadDoubleWord(const unsigned char* at) {
  return ReadWord(at) | ReadWord(at + 2) << 16;
}

// VS_VERSIONINFO: wLength, wValueLength, wType, the key L"VS_VERSION_INFO"
// with its terminator, padding to a 32-bit boundary, then VS_FIXEDFILEINFO:
// its signature, its structure version, then the file version's most and
// least significant halves.
static const char VERSION_KEY[] = "VS_VERSION_INFO";
constexpr size_t KEY_AT = 6;
constexpr size_t FIXED_INFO_AT = (KEY_AT + sizeof VERSION_KEY * 2 + 3) & ~static_cast<size_t>(3);
constexpr size_t FIXED_INFO_SIZE = 52;
constexpr uint32_t FIXED_INFO_SIGNATURE = 0xFEEF04BDU;

bool ReadFixedFileVersion(const void* resource, size_t size, uint16_t version[4]) {
  const auto* bytes = static_cast<const unsigned char*>(resource);
  if (!bytes || size < FIXED_INFO_AT + FIXED_INFO_SIZE) return false;
  size_t length = ReadWord(bytes);
  if (length > size || length < FIXED_INFO_AT + FIXED_INFO_SIZE) return false;
  if (ReadWord(bytes + 2) < FIXED_INFO_SIZE) return false;
  for (size_t i = 0; i < sizeof VERSION_KEY; ++i) {
    if (ReadWord(bytes + KEY_AT + 2 * i) != static_cast<unsigned char>(VERSION_KEY[i])) {
      return false;
    }
  }
  const unsigned char* fixed = bytes + FIXED_INFO_AT;
  if (ReadDoubleWord(fixed) != FIXED_INFO_SIGNATURE) return false;
  uint32_t most = ReadDoubleWord(fixed + 8);
  uint32_t least = ReadDoubleWord(fixed + 12);
  version[0] = static_cast<uint16_t>(most >> 16);
  version[1] = static_cast<uint16_t>(most & 0xFFFF);
  version[2] = static_cast<uint16_t>(least >> 16);
  version[3] = static_cast<uint16_t>(least & 0xFFFF);
  return true;
}

// NOLINTNEXTLINE(readability-non-const-parameter): written here
size_t FormatLibraryVersion(const LibraryIdentity& identity, char* text, size_t capacity) {
  if (capacity == 0) return 0;
  size_t used = 0;
  text[0] = '\0';
  if (identity.read != LibraryVersionRead::Found) return 0;
  for (size_t part = 0; part < 4; ++part) {
    char digits[6];
    size_t count = 0;
    unsigned value = identity.version[part];
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    if (part > 0) digits[count++] = '.';  // before the number, as the digits are reversed
    while (count > 0 && used + 1 < capacity) text[used++] = digits[--count];
  }
  text[used] = '\0';
  return used;
}
