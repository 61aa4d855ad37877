// The lines the fault handlers write, from what the record says: the call
// in progress, and the guard pages of what that call was lent.
#include <gtest/gtest.h>

#include <string>

#include "library_watch.h"

namespace {

class LibraryWatchLines : public ::testing::Test {
 protected:
  void SetUp() override {
    libraryWatch.guardPageSize = sizeof guard_[0];
    for (unsigned kind = 0; kind < LENT_BUFFER_KINDS; ++kind) {
      libraryWatch.fences[kind].guardPage = guard_[kind];
    }
  }
  void TearDown() override {
    libraryWatch.callInProgress.store(nullptr);
    for (LentBufferFence& fence : libraryWatch.fences) {
      fence.guardPage = nullptr;
      fence.lentSize.store(0);
    }
  }
  static void Lend(LentBuffer kind, uint32_t size) {
    libraryWatch.fences[static_cast<unsigned>(kind)].lentSize.store(size);
  }
  static std::string CrashLine(const char* fault, const void* address, FaultAccess access) {
    char line[LONGEST_WATCH_LINE];
    size_t length = ComposeCrashLine(line, sizeof line, fault, address, access);
    return std::string(line, length);
  }
  const char* Guard(LentBuffer kind, size_t offset = 0) const {
    return guard_[static_cast<unsigned>(kind)] + offset;
  }

  char guard_[LENT_BUFFER_KINDS][64];
};

TEST_F(LibraryWatchLines, NothingIsSaidBetweenCalls) {
  EXPECT_EQ("", CrashLine("access violation", nullptr, FaultAccess::Unknown));
  char line[LONGEST_WATCH_LINE];
  EXPECT_EQ(0u, ComposeInterruptionLine(line, sizeof line, "SIGINT"));
  EXPECT_EQ(0u, ComposeExitLine(line, sizeof line));
  EXPECT_EQ(0u, ComposeWaitingLine(line, sizeof line, 10));
}

// A fault in a guard page is a write past the buffer before it, if that
// buffer was lent to the call; anywhere else it is a crash.
TEST_F(LibraryWatchLines, FaultInAGuardPageIsAnOverrunOfWhatWasLent) {
  libraryWatch.callInProgress.store("GetImageInfoA");
  Lend(LentBuffer::Path, 410);
  Lend(LentBuffer::Values, 40);
  EXPECT_EQ("Kivmod: QCWWAN.dll wrote past the 410 bytes it was lent in GetImageInfoA",
            CrashLine("access violation", Guard(LentBuffer::Path, 63), FaultAccess::Write));
  EXPECT_EQ("Kivmod: QCWWAN.dll read past the five values it was lent in GetImageInfoA",
            CrashLine("access violation", Guard(LentBuffer::Values), FaultAccess::Read));
  EXPECT_EQ("Kivmod: QCWWAN.dll reached past the 410 bytes it was lent in GetImageInfoA",
            CrashLine("access violation", Guard(LentBuffer::Path), FaultAccess::Unknown));
  // Past the guard page, or in the guard page of a buffer not lent to the call.
  EXPECT_EQ("Kivmod: QCWWAN.dll crashed in GetImageInfoA (access violation)",
            CrashLine("access violation", Guard(LentBuffer::Values, 64), FaultAccess::Write));
  EXPECT_EQ("Kivmod: QCWWAN.dll crashed in GetImageInfoA (access violation)",
            CrashLine("access violation", Guard(LentBuffer::DeviceId), FaultAccess::Write));
}

TEST_F(LibraryWatchLines, LoadingAndUnloadingAreNamedAsSuch) {
  libraryWatch.callInProgress.store(LIBRARY_LOADING);
  EXPECT_EQ("Kivmod: QCWWAN.dll crashed while loading (illegal instruction)",
            CrashLine("illegal instruction", nullptr, FaultAccess::Unknown));
  char line[LONGEST_WATCH_LINE];
  ASSERT_GT(ComposeWaitingLine(line, sizeof line, 40), 0u);
  EXPECT_STREQ("Kivmod: still waiting for QCWWAN.dll to load (40 s)", line);
  libraryWatch.callInProgress.store(LIBRARY_UNLOADING);
  ASSERT_GT(ComposeInterruptionLine(line, sizeof line, "Ctrl+C"), 0u);
  EXPECT_STREQ("Kivmod: interrupted (Ctrl+C) while QCWWAN.dll was unloading", line);
  ASSERT_GT(ComposeExitLine(line, sizeof line), 0u);
  EXPECT_STREQ("Kivmod: QCWWAN.dll ended the process while unloading", line);
}

// A line never overruns the buffer it is given, however short.
TEST_F(LibraryWatchLines, ShortBufferGetsAsMuchOfTheLineAsFits) {
  libraryWatch.callInProgress.store("QCWWANConnect");
  char line[12];
  EXPECT_EQ(sizeof line - 1, ComposeWaitingLine(line, sizeof line, 4000000000U));
  EXPECT_STREQ("Kivmod: sti", line);
}

TEST(ExceptionCodeWords, KnownCodesHaveWordsAndOthersTheirNumber) {
  char scratch[32];
  EXPECT_STREQ("access violation", ExceptionCodeWords(0xC0000005U, scratch, sizeof scratch));
  EXPECT_STREQ("stack overflow", ExceptionCodeWords(0xC00000FDU, scratch, sizeof scratch));
  EXPECT_STREQ("exception 0x00ABCDEF", ExceptionCodeWords(0x00ABCDEFU, scratch, sizeof scratch));
  // Raised by a program, not the processor: the code says which.
  EXPECT_STREQ("C++ exception 0xE06D7363",
               ExceptionCodeWords(0xE06D7363U, scratch, sizeof scratch));
}

// An exception noted in an earlier load or unload is not blamed on a later
// one that failed for another reason.
TEST(ExceptionRaisedInLastLoadOrUnload, OnlyTheLoadOrUnloadJustOverCounts) {
  libraryWatch.raisedCode.store(0x20474343U);
  libraryWatch.raisedInCall.store(libraryWatch.callSerial.load());
  EXPECT_EQ(0x20474343U, ExceptionRaisedInLastLoadOrUnload());
  libraryWatch.callSerial.store(libraryWatch.callSerial.load() + 1);
  EXPECT_EQ(0U, ExceptionRaisedInLastLoadOrUnload());
  libraryWatch.raisedCode.store(0);
}

}  // namespace
