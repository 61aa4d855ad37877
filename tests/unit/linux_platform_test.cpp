// The Linux platform layer's Windows behaviour: drive letters, directory
// search, library loading and exit codes.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "drive_paths.h"
#include "modem_library.h"
#include "pe_elf_headers.h"
#include "platform.h"
#include "sim_state_text.h"
#include "watch_timer.h"

namespace fs = std::filesystem;

namespace {

std::string Mapped(const char* windowsPath, size_t capacity = 4096) {
  char native[4096];
  if (!MapDrivePath(windowsPath, native, capacity)) return "(does not fit)";
  return native;
}

// A wide name's characters as the bytes they stand for.
std::string Narrow(const WCHAR* wide) {
  std::string bytes;
  for (; *wide != 0; ++wide) bytes += static_cast<char>(*wide);
  return bytes;
}

TEST(MapDrivePath, DriveLettersLiveUnderTheDriveRoot) {
  setenv("KIVMOD_DRIVE_ROOT", "/r", 1);
  struct {
    const char* windowsPath;
    const char* native;
  } const cases[] = {
      {"C:\\Program Files\\HPQ\\QCWWAN.dll", "/r/drive_c/Program Files/HPQ/QCWWAN.dll"},
      {"d:\\Store\\", "/r/drive_d/Store/"},
      {"Z:", "/r/drive_z"},
      {"C:rel\\x", "/r/drive_c/rel/x"},
      {"fw\\3", "fw/3"},
      {"\\top\\x", "/top/x"},
      {"C/fw:img", "C/fw:img"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.native, Mapped(c.windowsPath)) << c.windowsPath;
  EXPECT_EQ("(does not fit)", Mapped("C:\\abc", 11));
  EXPECT_EQ("/r/drive_c/ab", Mapped("C:\\ab", 14));
}

TEST(MapDrivePath, DriveRootDefaultsToWinesPrefix) {
  unsetenv("KIVMOD_DRIVE_ROOT");
  setenv("HOME", "/home/user", 1);
  EXPECT_EQ("/home/user/.wine/drive_c/x", Mapped("C:\\x"));
  char sentence[256];
  EXPECT_FALSE(DescribeRelativeDriveRoot(sentence, sizeof sentence));
}

// A relative root would follow the current folder: no drive letter is
// found under it, and paths without one are as they were.
TEST(MapDrivePath, RelativeDriveRootMapsNoDrive) {
  const char* const settings[][2] = {{"root", "/home/user"}, {"", "home"}};
  for (const auto& setting : settings) {
    SCOPED_TRACE(std::string(setting[0]) + " " + setting[1]);
    setenv("KIVMOD_DRIVE_ROOT", setting[0], 1);
    setenv("HOME", setting[1], 1);
    EXPECT_EQ("(does not fit)", Mapped("C:\\x"));
    EXPECT_EQ("fw/3", Mapped("fw\\3"));
    char sentence[256];
    ASSERT_TRUE(DescribeRelativeDriveRoot(sentence, sizeof sentence));
    EXPECT_EQ(0u, std::string(sentence).find(setting[0][0] ? "KIVMOD_DRIVE_ROOT=root is not"
                                                           : "HOME=home is not"));
  }
  unsetenv("KIVMOD_DRIVE_ROOT");
  setenv("HOME", "/home/user", 1);
}

class DirectorySearch : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("kivmod-search-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "Packages" / "sub");
    std::ofstream(folder_ / "Packages" / "notes.txt") << "x";
    std::ofstream(folder_ / "Packages" / ".hidden") << "x";
    fs::create_directory_symlink(folder_ / "Packages" / "sub", folder_ / "Packages" / "link");
    fs::create_symlink(folder_ / "nowhere", folder_ / "Packages" / "dangling");
    setenv("KIVMOD_DRIVE_ROOT", folder_.c_str(), 1);
    fs::create_directory_symlink(folder_ / "Packages", folder_ / "drive_p");
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_F(DirectorySearch, DotEntriesFirstThenEveryEntryWithWindowsAttributes) {
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(L"P:\\*", &entry);
  ASSERT_NE(INVALID_HANDLE_VALUE, search);
  EXPECT_EQ(".", Narrow(entry.cFileName));
  EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, entry.dwFileAttributes);
  ASSERT_TRUE(FindNextFileW(search, &entry));
  EXPECT_EQ("..", Narrow(entry.cFileName));
  EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, entry.dwFileAttributes);
  std::map<std::string, DWORD> rest;
  while (FindNextFileW(search, &entry)) rest[Narrow(entry.cFileName)] = entry.dwFileAttributes;
  EXPECT_TRUE(FindClose(search));
  const std::map<std::string, DWORD> expected = {
      {"sub", FILE_ATTRIBUTE_DIRECTORY},    {"link", FILE_ATTRIBUTE_DIRECTORY},
      {"notes.txt", FILE_ATTRIBUTE_NORMAL}, {".hidden", FILE_ATTRIBUTE_HIDDEN},
      {"dangling", FILE_ATTRIBUTE_NORMAL},
  };
  EXPECT_EQ(expected, rest);
}

TEST_F(DirectorySearch, FolderThatIsMissingOrAFileCannotBeSearched) {
  WIN32_FIND_DATAW entry;
  EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileW(L"P:\\missing\\*", &entry));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
  EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileW(L"P:\\notes.txt\\*", &entry));
  EXPECT_EQ(ERROR_DIRECTORY, GetLastError());
  EXPECT_FALSE(FindNextFileW(INVALID_HANDLE_VALUE, &entry));
  EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}

// What a refused folder is checked with, and the words for a failure's code.
TEST_F(DirectorySearch, FileAttributesAndTheReasonsForFailures) {
  EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, GetFileAttributesA("P:\\sub\\"));
  EXPECT_EQ(FILE_ATTRIBUTE_NORMAL, GetFileAttributesA("P:\\notes.txt"));
  EXPECT_EQ(FILE_ATTRIBUTE_HIDDEN, GetFileAttributesA("P:\\.hidden"));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("P:\\missing"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("P:\\notes.txt\\amss.mbn"));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());

  char sentence[128];
  const DWORD fromSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD length = FormatMessageA(fromSystem, nullptr, ERROR_ACCESS_DENIED, 0, sentence,
                                sizeof sentence, nullptr);
  EXPECT_STREQ(strerror(EACCES), sentence);
  EXPECT_EQ(strlen(sentence), length);
  SetLastErrorFromErrno(ELOOP);  // no Windows code of its own: carried in the application range
  FormatMessageA(fromSystem, nullptr, GetLastError(), 0, sentence, sizeof sentence, nullptr);
  EXPECT_STREQ(strerror(ELOOP), sentence);
  EXPECT_EQ(0u, FormatMessageA(fromSystem, nullptr, 12345, 0, sentence, sizeof sentence, nullptr));
  EXPECT_EQ(0u, FormatMessageA(fromSystem, nullptr, ERROR_ACCESS_DENIED, 0, sentence, 4, nullptr));
}

// Names are bytes: each comes as the wide character of the same value, so a
// UTF-8 name goes to wide text and back unchanged, and no byte leads a
// double-byte character.
TEST_F(DirectorySearch, NamesAreBytesBothWays) {
  const std::string name = "\xd0\x9f\xd1\x80 caf\xc3\xa9";  // "Пр café" in UTF-8
  fs::create_directory(folder_ / "Packages" / name);
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(L"P:\\\xd0*", &entry);
  ASSERT_NE(INVALID_HANDLE_VALUE, search);
  FindClose(search);
  EXPECT_EQ(name, Narrow(entry.cFileName));
  EXPECT_EQ(0, entry.cAlternateFileName[0]);
  char back[64];
  BOOL usedDefault = TRUE;
  int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, entry.cFileName, -1, back,
                                   sizeof back, nullptr, &usedDefault);
  EXPECT_EQ(static_cast<int>(name.size()) + 1, length);
  EXPECT_EQ(name, back);
  EXPECT_FALSE(usedDefault);
  WCHAR wide[64];
  EXPECT_EQ(static_cast<int>(name.size()) + 1,
            MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, wide, 64));
  EXPECT_EQ(name, Narrow(wide));
  for (int byte = 0; byte < 256; ++byte) EXPECT_FALSE(IsDBCSLeadByte(static_cast<BYTE>(byte)));
  WCHAR shortPath[8];
  EXPECT_EQ(0u, GetShortPathNameW(L"P:\\sub", shortPath, 8));
}

TEST_F(DirectorySearch, PatternOtherThanStarMatchesNames) {
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(L"P:\\*.txt", &entry);
  ASSERT_NE(INVALID_HANDLE_VALUE, search);
  EXPECT_EQ("notes.txt", Narrow(entry.cFileName));
  EXPECT_FALSE(FindNextFileW(search, &entry));
  FindClose(search);
}

// As on Windows, FreeLibrary unloads the library: the next LoadLibraryA
// starts it afresh, so the simulator's connection does not outlive its binding.
TEST(DynamicLoading, FreeLibraryUnloadsTheLibrary) {
  fs::path folder = fs::temp_directory_path() / ("kivmod-unload-" + std::to_string(getpid()));
  fs::create_directories(folder);
  setenv("QCWWAN_SIM_STATE", (folder / "qcwwan-sim.state").c_str(), 1);
  ASSERT_TRUE(SaveSimState(DefaultSimState()));
  char deviceId[64];
  for (int binding = 0; binding < 2; ++binding) {
    SCOPED_TRACE(binding);
    HMODULE library = LoadLibraryA(KIVMOD_SIMULATOR);
    ASSERT_NE(nullptr, library);
    auto connect = reinterpret_cast<QCWWANConnectEntry>(GetProcAddress(library, "QCWWANConnect"));
    auto connectedId = reinterpret_cast<QCWWANGetConnectedDeviceIDEntry>(
        GetProcAddress(library, "QCWWANGetConnectedDeviceID"));
    ASSERT_TRUE(connect && connectedId);
    EXPECT_EQ(SIM_STATUS_NO_DEVICE, connectedId(sizeof deviceId, deviceId));
    EXPECT_EQ(0u, connect());
    EXPECT_EQ(0u, connectedId(sizeof deviceId, deviceId));
    EXPECT_TRUE(FreeLibrary(library));
    EXPECT_EQ(nullptr, dlopen(KIVMOD_SIMULATOR, RTLD_NOW | RTLD_NOLOAD)) << "still loaded";
  }
  unsetenv("QCWWAN_SIM_STATE");
  fs::remove_all(folder);
}

// The first bytes of a library file, as its header gives its system and machine.
std::string PeHeader(uint16_t machine) {
  std::string bytes(0x48, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  bytes[0x3c] = 0x40;  // where the PE header starts
  bytes.replace(0x40, 4, std::string("PE\0\0", 4));
  bytes[0x44] = static_cast<char>(machine & 0xff);
  bytes[0x45] = static_cast<char>(machine >> 8);
  return bytes;
}

std::string ElfHeader(char elfClass, uint16_t machine) {
  std::string bytes(64, '\0');
  bytes.replace(0, 4,
                "\x7f"
                "ELF");
  bytes[4] = elfClass;
  bytes[5] = 1;  // little-endian
  bytes[18] = static_cast<char>(machine & 0xff);
  bytes[19] = static_cast<char>(machine >> 8);
  return bytes;
}

TEST(ExplainForeignLibrary, TellsTheLibrarysKindFromItsHeader) {
#ifndef __x86_64__
  GTEST_SKIP() << "the sentences below are those of an x86-64 Kivmod";
#endif
  const struct {
    std::string bytes;
    const char* sentence;  // "" when the library is not foreign, as far as its header tells
  } cases[] = {
      {PeHeader(0x14c),
       "L is a 32-bit Windows library and this Kivmod is a Linux program: use the 32-bit "
       "Kivmod.exe on Windows"},
      {PeHeader(0x8664),
       "L is a 64-bit Windows library and this Kivmod is a Linux program: use the 64-bit "
       "Kivmod.exe on Windows"},
      {ElfHeader(1, 3),
       "L is a 32-bit Linux library and this Kivmod is 64-bit: use the 32-bit Kivmod"},
      {ElfHeader(2, 183), "L is a Linux library for ARM64 and this Kivmod is for x86-64"},
      {ElfHeader(2, 8), "L is a Linux library for a processor this Kivmod is not built for"},
      {ElfHeader(2, 62), ""},                 // this Kivmod's own kind
      {"not a library at all", ""},           // the loader's own message says more
      {PeHeader(0x14c).substr(0, 0x42), ""},  // cut short
  };
  std::string file = fs::temp_directory_path() / ("kivmod-header-" + std::to_string(getpid()));
  for (const auto& c : cases) {
    std::ofstream(file, std::ios::binary) << c.bytes;
    char sentence[256] = "";
    bool foreign = ExplainForeignLibrary(file.c_str(), "L", sentence, sizeof sentence);
    EXPECT_EQ(c.sentence[0] != '\0', foreign) << c.sentence;
    EXPECT_STREQ(c.sentence, sentence);
  }
  fs::remove(file);
}

TEST(ExitProcess, StatusesAboveWhatLinuxHoldsLeaveAs255) {
  const struct {
    UINT status;
    int exitCode;
  } cases[] = {{0, 0}, {27, 27}, {255, 255}, {256, 255}, {999, 255}, {0xFFFFFFFFu, 255}};
  for (const auto& c : cases) {
    EXPECT_EXIT(ExitProcess(c.status), ::testing::ExitedWithCode(c.exitCode), "") << c.status;
  }
}

// The waiting notices' timer: expiries at the delays the expiry itself asks
// for, on a thread of its own that no signal reaches and that interrupts
// nothing of the caller's (a sleep in progress lasts its whole time), none
// once it is stopped, when its thread is gone, and the next run may start
// it again.
std::atomic<int> expiries{0};
std::atomic<bool> expiredOnTheCallersThread{false};
pthread_t callersThread;

uint32_t CountExpiry(void) {
  ++expiries;
  if (pthread_equal(pthread_self(), callersThread)) expiredOnTheCallersThread = true;
  return 2;
}

size_t ThreadsOfTheProcess() {
  size_t threads = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return 0;
  while (const dirent* task = readdir(tasks)) threads += task->d_name[0] != '.';
  closedir(tasks);
  return threads;
}

TEST(WatchTimer, ExpiresOnAThreadOfItsOwnAndInterruptsNothingUntilStopped) {
  callersThread = pthread_self();
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    expiries = 0;
    size_t threads = ThreadsOfTheProcess();
    ASSERT_TRUE(StartWatchTimer(CountExpiry, 1));
    EXPECT_EQ(threads + 1, ThreadsOfTheProcess());
    // One sleep, not resumed: any signal would end it early.
    timespec aWhile = {0, 50 * 1000 * 1000};
    EXPECT_EQ(0, nanosleep(&aWhile, nullptr)) << "the sleep was interrupted";
    for (int waited = 0; expiries.load() < 5 && waited < 5000; ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    StopWatchTimer();
    EXPECT_EQ(threads, ThreadsOfTheProcess());
    int atStop = expiries.load();
    EXPECT_GE(atStop, 5);
    EXPECT_FALSE(expiredOnTheCallersThread.load());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(atStop, expiries.load()) << "an expiry after the timer was stopped";
  }
}

}  // namespace
