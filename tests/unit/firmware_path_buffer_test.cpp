#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_platform.h"
#include "firmware_console.h"

namespace {

TEST(TrimTrailingBackslashes, KeepsAtLeastOneCharacter) {
  struct {
    const char* before;
    const char* after;
  } const cases[] = {
      {"C:\\fw\\img\\\\", "C:\\fw\\img"},
      {"C:\\", "C:"},
      {"\\\\\\", "\\"},
      {"5", "5"},
      {"", ""},
      {"\\", "\\"},
      {"D:\\Store\\Packages\\", "D:\\Store\\Packages"},
      {"a\\b", "a\\b"},
  };
  for (const auto& c : cases) {
    char buffer[32];
    strcpy(buffer, c.before);
    char* end = TrimTrailingBackslashes(buffer);
    EXPECT_STREQ(c.after, buffer) << "trimming '" << c.before << "'";
    EXPECT_EQ(buffer + strlen(c.after), end) << "trimming '" << c.before << "'";
  }
}

// Code page 932's lead bytes. The second byte of a double-byte character may
// be 0x5C, a backslash's byte: "ソフト" is 83 5C 83 74 83 67, "表" is 95 5C.
bool LeadsIn932(BYTE byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

TEST(TrimTrailingBackslashes, NeverSplitsADoubleByteCharacter) {
  fakePlatform.isLeadByte = LeadsIn932;
  struct {
    const char* before;
    const char* after;
    bool holdsBackslash;
  } const cases[] = {
      {"\x95\x5c", "\x95\x5c", false},                                  // 表
      {"\x95\x5c\\\\", "\x95\x5c", true},                               // 表 and two backslashes
      {"\x83\x5c\x83\x74\x83\x67", "\x83\x5c\x83\x74\x83\x67", false},  // ソフト
      {"D:\\\x95\x5c\\", "D:\\\x95\x5c", true},
      {"\\\\", "\\", true},
      {"a\x95", "a\x95", false},  // a lead byte cut off by the terminator
      {"", "", false},
  };
  for (const auto& c : cases) {
    char buffer[32];
    strcpy(buffer, c.before);
    EXPECT_EQ(c.holdsBackslash, HoldsBackslash(buffer)) << "in '" << c.before << "'";
    char* end = TrimTrailingBackslashes(buffer);
    EXPECT_STREQ(c.after, buffer) << "trimming '" << c.before << "'";
    EXPECT_EQ(buffer + strlen(c.after), end) << "trimming '" << c.before << "'";
  }
  fakePlatform.isLeadByte = nullptr;
  // In a single-byte code page the same bytes are characters of their own.
  char table[] = "\x95\x5c";
  TrimTrailingBackslashes(table);
  EXPECT_STREQ("\x95", table);
}

TEST(CopyBounded, CutsToSizeMinusOneAndAlwaysTerminates) {
  struct {
    const char* source;
    size_t size;
    const char* expected;  // what the 8-byte destination holds afterwards
  } const cases[] = {
      {"abc", 8, "abc"}, {"abcdefgh", 8, "abcdefg"}, {"abc", 3, "ab"}, {"abc", 1, ""},
      {"", 8, ""},       {"abc", 4, "abc"},
  };
  for (const auto& c : cases) {
    char destination[9] = "########";
    EXPECT_EQ(destination, CopyBounded(destination, c.source, c.size));
    EXPECT_STREQ(c.expected, destination) << "copying '" << c.source << "' with size " << c.size;
    // Nothing is written past the size it was given.
    for (size_t i = c.size; i < 8; ++i) EXPECT_EQ('#', destination[i]);
  }
}

TEST(CopyBounded, SizeZeroWritesNothing) {
  char destination[4] = "xyz";
  CopyBounded(destination, "abc", 0);
  EXPECT_STREQ("xyz", destination);
}

TEST(CopyBounded, LongPathKeepsWhatTheBufferHolds) {
  std::string longPath(500, 'p');
  char path[FIRMWARE_PATH_CAPACITY];
  CopyBounded(path, longPath.c_str(), FIRMWARE_PATH_CAPACITY);
  EXPECT_EQ(longPath.substr(0, 409), path);
}

}  // namespace
