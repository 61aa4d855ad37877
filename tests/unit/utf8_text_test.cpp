// Names as the JSON document writes them: always UTF-8, whatever the name
// held, and never more than the room given.
#include <gtest/gtest.h>

#include <string>

#include "utf8_text.h"

namespace {

std::string FromBytes(const std::string& bytes, size_t capacity = 64) {
  char utf8[64];
  size_t length = BytesAsUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                              utf8, capacity);
  return std::string(utf8, length);
}

const char* const REPLACEMENT = "\xef\xbf\xbd";

TEST(BytesAsUtf8, KeepsUtf8AndReplacesEveryOtherByte) {
  struct {
    std::string bytes;
    std::string utf8;
  } const cases[] = {
      {"plain", "plain"},
      {"caf\xc3\xa9 \xe5\x9b\xba \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe5\x9b\xba \xf0\x9f\x98\x80"},
      {"bad\xff", std::string("bad") + REPLACEMENT},
      {"\xc0\xaf", std::string(REPLACEMENT) + REPLACEMENT},                    // an overlong "/"
      {"\xed\xa0\x80", std::string(REPLACEMENT) + REPLACEMENT + REPLACEMENT},  // a surrogate
      {"\xf4\x90\x80\x80x",
       std::string(REPLACEMENT) + REPLACEMENT + REPLACEMENT + REPLACEMENT + "x"},
      {"cut\xe5\x9b", std::string("cut") + REPLACEMENT + REPLACEMENT},  // a sequence cut short
      {"\x80", REPLACEMENT},
      {std::string("nul\0in", 6), std::string("nul\0in", 6)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.utf8, FromBytes(c.bytes)) << c.bytes;
  }
}

// A character that does not fit is left out whole, never cut.
TEST(BytesAsUtf8, StopsBeforeACharacterThatDoesNotFit) {
  EXPECT_EQ("ab", FromBytes("ab\xe5\x9b\xba", 4));
  EXPECT_EQ("ab\xe5\x9b\xba", FromBytes("ab\xe5\x9b\xba", 5));
}

TEST(Utf16AsUtf8, PairsSurrogatesAndReplacesLoneOnes) {
  struct {
    std::u16string units;
    std::string utf8;
  } const cases[] = {
      {u"\u0141\u00f3d\u017a",
       "\xc5\x81\xc3\xb3"
       "d\xc5\xba"},  // Łódź
      {u"\U0001F600", "\xf0\x9f\x98\x80"},
      {u"a\xd800"
       "b",
       std::string("a") + REPLACEMENT + "b"},
      {u"\xdc00\xd800", std::string(REPLACEMENT) + REPLACEMENT},
  };
  for (const auto& c : cases) {
    WCHAR wide[16];
    for (size_t i = 0; i < c.units.size(); ++i) wide[i] = static_cast<WCHAR>(c.units[i]);
    char utf8[64];
    size_t length = Utf16AsUtf8(wide, c.units.size(), utf8, sizeof utf8);
    EXPECT_EQ(c.utf8, std::string(utf8, length));
  }
}

}  // namespace
