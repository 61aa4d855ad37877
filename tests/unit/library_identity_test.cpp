// The library's file version, read from the bytes of its version resource
// as a damaged one may hold them, and given as text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "library_identity.h"

namespace {

// A VS_VERSIONINFO as resource compilers write it, holding the fixed file
// version 1.0.7.12 and nothing after it.
std::vector<unsigned char> VersionResource(void) {
  std::vector<unsigned char> bytes(40 + 52, 0);
  auto put16 = [&](size_t at, unsigned value) {
    bytes[at] = static_cast<unsigned char>(value);
    bytes[at + 1] = static_cast<unsigned char>(value >> 8);
  };
  auto put32 = [&](size_t at, unsigned long value) {
    put16(at, static_cast<unsigned>(value & 0xFFFF));
    put16(at + 2, static_cast<unsigned>(value >> 16));
  };
  put16(0, static_cast<unsigned>(bytes.size()));
  put16(2, 52);
  const char key[] = "VS_VERSION_INFO";
  for (size_t i = 0; i < sizeof key; ++i) put16(6 + 2 * i, static_cast<unsigned char>(key[i]));
  put32(40, 0xFEEF04BDUL);
  put32(44, 0x00010000UL);
  put32(48, 0x00010000UL);  // 1.0
  put32(52, 0x0007000CUL);  // 7.12
  return bytes;
}

TEST(ReadFixedFileVersion, ReadsTheFileVersionAndRefusesAnythingElse) {
  std::vector<unsigned char> good = VersionResource();
  uint16_t version[4] = {};
  ASSERT_TRUE(ReadFixedFileVersion(good.data(), good.size(), version));
  EXPECT_EQ(1, version[0]);
  EXPECT_EQ(0, version[1]);
  EXPECT_EQ(7, version[2]);
  EXPECT_EQ(12, version[3]);

  const struct {
    const char* what;
    size_t at;           // the byte changed, or the size the bytes are cut to
    unsigned char byte;  // its new value; 0xFF alone cuts instead
  } damaged[] = {
      {"a length past the resource", 0, 0xFF},
      {"a value too short for the fixed information", 2, 8},
      {"another key", 8, 'X'},
      {"no signature", 40, 0},
  };
  for (const auto& d : damaged) {
    std::vector<unsigned char> bytes = good;
    bytes[d.at] = d.byte;
    if (d.at == 0) bytes[1] = 0xFF;
    EXPECT_FALSE(ReadFixedFileVersion(bytes.data(), bytes.size(), version)) << d.what;
  }
  // Cut anywhere before the fixed information's end.
  for (size_t size : {size_t{0}, size_t{6}, size_t{40}, good.size() - 1}) {
    EXPECT_FALSE(ReadFixedFileVersion(good.data(), size, version)) << size;
  }
  EXPECT_FALSE(ReadFixedFileVersion(nullptr, 100, version));
}

TEST(FormatLibraryVersion, FourPartsWhenFoundAndNothingOtherwise) {
  LibraryIdentity identity = {LibraryVersionRead::Found, {65535, 0, 7, 12}, 32};
  char text[24];
  EXPECT_EQ(strlen("65535.0.7.12"), FormatLibraryVersion(identity, text, sizeof text));
  EXPECT_STREQ("65535.0.7.12", text);
  // Cut, never overrun.
  EXPECT_EQ(5u, FormatLibraryVersion(identity, text, 6));
  EXPECT_STREQ("65535", text);
  for (LibraryVersionRead read : {LibraryVersionRead::Missing, LibraryVersionRead::Damaged,
                                  LibraryVersionRead::NotKept, LibraryVersionRead::NotRead}) {
    identity.read = read;
    EXPECT_EQ(0u, FormatLibraryVersion(identity, text, sizeof text));
    EXPECT_STREQ("", text);
  }
}

}  // namespace
