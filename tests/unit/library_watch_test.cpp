// The lines the fault handlers write, from what the record says: the call
// in progress, and the guard pages of what that call was lent.
#include <gtest/gtest.h>

#include <cstdio>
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
    CrashFacts facts = {};
    facts.words = fault;
    facts.accessed = address;
    facts.access = access;
    char line[LONGEST_WATCH_LINE];
    size_t length = ComposeCrashLine(line, sizeof line, facts);
    return std::string(line, length);
  }
  static std::string Hex(const void* address) {
    char text[32];
    snprintf(text, sizeof text, "0x%08llx",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)));
    return text;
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
  EXPECT_EQ("Kivmod: QCWWAN.dll crashed in GetImageInfoA (access violation writing " +
                Hex(Guard(LentBuffer::Values, 64)) + ")",
            CrashLine("access violation", Guard(LentBuffer::Values, 64), FaultAccess::Write));
  EXPECT_EQ("Kivmod: QCWWAN.dll crashed in GetImageInfoA (access violation reading " +
                Hex(Guard(LentBuffer::DeviceId)) + ")",
            CrashLine("access violation", Guard(LentBuffer::DeviceId), FaultAccess::Read));
}

// The signature support asks for: the address touched, the faulting
// instruction's module and offset, and the library's version when that
// module is the library; each part only where the system told it.
TEST_F(LibraryWatchLines, CrashLineCarriesTheSignatureTheSystemGave) {
  libraryWatch.callInProgress.store("GetImageInfoA");
  snprintf(libraryWatch.libraryVersion, sizeof libraryWatch.libraryVersion, "1.0.7.12");
  const struct {
    const char* words;
    FaultAccess access;
    uintptr_t accessed;
    uintptr_t instruction;
    const char* module;
    uintptr_t offset;
    bool inLibrary;
    const char* line;
  } cases[] = {
      {"access violation", FaultAccess::Write, 0, 0x401a2b, "QCWWAN.dll", 0x1a2b, true,
       "Kivmod: QCWWAN.dll 1.0.7.12 crashed in GetImageInfoA (access violation writing "
       "0x00000000 at QCWWAN.dll+0x1a2b)"},
      // Another module's instruction: the library's version is not that module's.
      {"access violation", FaultAccess::Read, 0x10, 0x7001234, "qccompanion.dll", 0x1234, false,
       "Kivmod: QCWWAN.dll crashed in GetImageInfoA (access violation reading 0x00000010 at "
       "qccompanion.dll+0x1234)"},
      {"access violation", FaultAccess::Execute, 0xdeadbeef0ULL, 0xdeadbeef0ULL, nullptr, 0, false,
       "Kivmod: QCWWAN.dll crashed in GetImageInfoA (access violation executing 0xdeadbeef0 at "
       "0xdeadbeef0)"},
      {"illegal instruction", FaultAccess::Unknown, 0, 0x401000, "QCWWAN.dll", 0x1000, true,
       "Kivmod: QCWWAN.dll 1.0.7.12 crashed in GetImageInfoA (illegal instruction at "
       "QCWWAN.dll+0x1000)"},
      {"aborted", FaultAccess::Unknown, 0, 0, nullptr, 0, false,
       "Kivmod: QCWWAN.dll crashed in GetImageInfoA (aborted)"},
  };
  for (const auto& c : cases) {
    CrashFacts facts = {c.words,    reinterpret_cast<const void*>(c.accessed),
                        c.access,   reinterpret_cast<const void*>(c.instruction),
                        c.module,   c.offset,
                        c.inLibrary};
    char line[LONGEST_WATCH_LINE];
    EXPECT_EQ(c.line, std::string(line, ComposeCrashLine(line, sizeof line, facts)));
  }
  // A thread of the library's gives the same signature.
  CrashFacts inLibrary = {"stack overflow",
                          nullptr,
                          FaultAccess::Unknown,
                          reinterpret_cast<const void*>(0x402000),
                          "QCWWAN.dll",
                          0x2000,
                          true};
  char line[LONGEST_WATCH_LINE];
  EXPECT_EQ("Kivmod: a thread of QCWWAN.dll 1.0.7.12 crashed (stack overflow at QCWWAN.dll+0x2000)",
            std::string(line, ComposeThreadCrashLine(line, sizeof line, inLibrary)));
  // A write past a lent buffer names the instruction's module as well,
  // often the C runtime's, whose version the library's is not.
  Lend(LentBuffer::Path, 410);
  CrashFacts overrun = {"access violation",
                        Guard(LentBuffer::Path),
                        FaultAccess::Write,
                        reinterpret_cast<const void*>(0x7001234),
                        "msvcrt.dll",
                        0x1234,
                        false};
  EXPECT_EQ(
      "Kivmod: QCWWAN.dll wrote past the 410 bytes it was lent in GetImageInfoA (at "
      "msvcrt.dll+0x1234)",
      std::string(line, ComposeCrashLine(line, sizeof line, overrun)));
  // A library without a version is named alone.
  libraryWatch.libraryVersion[0] = '\0';
  EXPECT_EQ("Kivmod: QCWWAN.dll crashed in GetImageInfoA (stack overflow at QCWWAN.dll+0x2000)",
            std::string(line, ComposeCrashLine(line, sizeof line, inLibrary)));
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
