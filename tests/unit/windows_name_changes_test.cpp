// Windows' path rules for names (platform/win/name_changes.cpp, plain C++,
// which the fake platform plays Windows with): which names a plain path
// would change, beside the look-alikes it leaves alone.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "name_changes.h"

namespace {

NameChange OfName(const wchar_t* name) { return ChangeOfEntryName(name, wcslen(name)); }
NameChange OfPath(const wchar_t* path) { return ChangeOfPath(path, wcslen(path)); }

TEST(WindowsNameChanges, TrailingDotsAndSpacesAndDeviceNames) {
  struct {
    const wchar_t* name;
    NameChange change;
  } const cases[] = {
      {L"3", NameChange::None},
      {L"3.", NameChange::TrailingDotOrSpace},
      {L"3. .", NameChange::TrailingDotOrSpace},
      {L"6 ", NameChange::TrailingDotOrSpace},
      {L".3", NameChange::None},
      {L"NUL", NameChange::DeviceName},
      {L"nul", NameChange::DeviceName},
      {L"con", NameChange::DeviceName},
      {L"aux.txt", NameChange::DeviceName},
      {L"nul.tar.gz", NameChange::DeviceName},
      {L"Com1 .log", NameChange::DeviceName},
      {L"COM0", NameChange::DeviceName},
      {L"LPT9", NameChange::DeviceName},
      {L"COM\u00B9", NameChange::DeviceName},
      {L"lpt\u00B3.bin", NameChange::DeviceName},
      {L"CONIN$", NameChange::DeviceName},
      {L"conout$.x", NameChange::DeviceName},
      {L"COM10", NameChange::None},
      {L"COM", NameChange::None},
      {L"LPT\u00B4", NameChange::None},
      {L"CONX", NameChange::None},
      {L"NULL", NameChange::None},
      {L"xnul", NameChange::None},
      {L"a\\b", NameChange::None},  // no Windows name holds one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.name)));
    EXPECT_EQ(c.change, OfName(c.name));
  }
}

// A part changes by where it stands: the last one loses its trailing dots
// and spaces (trailing separators aside, which a request drops), one before
// a separator a trailing dot alone. `from` skips the store's parts, which
// the library resolves.
TEST(WindowsNameChanges, EveryPartOfAPathBeyondItsOwnSteps) {
  struct {
    const wchar_t* path;
    size_t from;
    NameChange change;    // of the whole path, from its start
    size_t firstChanged;  // at or after `from`; wcslen(path) for none
  } const cases[] = {
      {L"D:\\S\\Packages\\3", 0, NameChange::None, 15},
      {L"D:\\S\\Packages\\3.", 0, NameChange::TrailingDotOrSpace, 14},
      {L"D:\\S.\\Packages\\3", 0, NameChange::TrailingDotOrSpace, 3},
      {L"D:\\S..\\Packages\\3", 0, NameChange::TrailingDotOrSpace, 3},
      {L"D:\\S \\Packages\\3", 0, NameChange::None, 16},
      {L"D:\\S .\\Packages\\3", 0, NameChange::TrailingDotOrSpace, 3},
      {L"D:\\S\\Packages\\6 ", 0, NameChange::TrailingDotOrSpace, 14},
      {L"D:\\S\\Packages\\6 \\\\", 0, NameChange::TrailingDotOrSpace, 14},
      {L"D:\\S\\..\\Packages\\.\\3", 0, NameChange::None, 20},
      {L"a/NUL/b", 0, NameChange::DeviceName, 2},
      {L"D:3.", 0, NameChange::TrailingDotOrSpace, 2},
      {L"D:\\S\\Packages\\3.\\", 0, NameChange::TrailingDotOrSpace, 14},
      {L"\\\\?\\D:\\S\\Packages\\3.", 0, NameChange::None, 20},
      {L"\\\\server\\share\\con\\x", 0, NameChange::DeviceName, 15},
      {L"D:\\T.\\Packages\\3", 15, NameChange::TrailingDotOrSpace, 16},
      {L"D:\\T.\\Packages\\3.", 15, NameChange::TrailingDotOrSpace, 15},
      {L"D:\\T.\\Packages\\a./b", 15, NameChange::TrailingDotOrSpace, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.path)));
    EXPECT_EQ(c.change, OfPath(c.path));
    EXPECT_EQ(c.firstChanged, FirstChangedPart(c.path, wcslen(c.path), c.from));
  }
}

}  // namespace
