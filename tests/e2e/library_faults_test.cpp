// When QCWWAN.dll crashes, hangs, is interrupted, ends the run or writes
// where it must not: what Kivmod printed stays on standard output, one line
// on standard error says what happened in which call, and the status tells
// the truth. Standard output goes into a pipe, where it is fully buffered.
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>

#include "kivmod_case.h"

namespace {

const std::string kLoaded = LoadedFirmware(Descriptor(5, 1, 0, 0, 1));
const std::string kImage3 = Descriptor(18, 2, 3, 2, 0);
// What a run with the argument 3 prints up to the listing's first entry.
const std::string kUpToTheListing = kBanner + kLoaded + SubfoldersAt("D:\\Store");

// STATUS_ACCESS_VIOLATION and the like, with which a crash ends on Windows.
const uint32_t kAccessViolation = 0xC0000005;
const uint32_t kIllegalInstruction = 0xC000001D;
const uint32_t kStackOverflow = 0xC00000FD;

class LibraryFaults : public KivmodCase {
 protected:
  void SetUp() override {
    KivmodCase::SetUp();
    NoCoreDumps();
  }
  // The store D:\Store with image 3, the library beside Kivmod, and the
  // library misbehaving as `settings` say.
  void Misbehaving(const std::map<std::string, std::string>& settings) {
    LibraryBesideKivmod();
    OwnRuntimeBesideKivmod();
    StoreWithImage3(settings);
  }
  // The exit code of a run ended as a crash ends on this flavour: on Linux
  // by the signal, on Windows with the status (of which Wine's exit code
  // keeps the low 8 bits).
  int EndedBy(int signal, uint32_t windowsStatus) const {
    return GetParam().underWine ? ExitCodeFor(windowsStatus) : 1000 + signal;
  }
  // Under qemu's user-mode emulation (scripts/lib/emulate_32bit.sh), a
  // processor fault of a 32-bit program reaches Wine without its trap
  // number, so Wine takes every one for an illegal instruction; and once
  // the program runs a second thread (the timer of Kivmod's waiting
  // notices, the thread Wine runs a Ctrl+C handler on), qemu itself often
  // crashes or hangs delivering any fault, so that the emulation leaves the
  // notices out. Natively all cases run.
};

// A crash anywhere the library runs: every line printed so far, then the
// line naming the place and the fault, and the status of a crash.
TEST_P(LibraryFaults, CrashesKeepWhatWasPrintedAndSayWhere) {
  if (Emulated32Bit()) {
    GTEST_SKIP() << "qemu-i386 delivers no processor fault faithfully to 32-bit Wine";
  }
  const struct {
    const char* faultIn;
    const char* fault;
    std::string printed;  // all of standard output
    std::string says;     // the last line of standard error
    int signal;           // how it ends on Linux
    uint32_t status;      // and on Windows
  } cases[] = {
      {"GetImageInfoA", "null_write", kUpToTheListing + Entry("3", ""),
       "crashed in GetImageInfoA (access violation writing 0x00000000 at QCWWAN.dll+0x...)",
       SIGSEGV, kAccessViolation},
      // The request was printed as initiated only once the library accepted it.
      {"UpgradeFirmwareA", "null_write", kUpToTheListing + Entry("3", kImage3),
       "crashed in UpgradeFirmwareA (access violation writing 0x00000000 at QCWWAN.dll+0x...)",
       SIGSEGV, kAccessViolation},
      {"load", "null_write", kBanner,
       "crashed while loading (access violation writing 0x00000000 at QCWWAN.dll+0x...)", SIGSEGV,
       kAccessViolation},
      {"unload", "null_write", kBanner + kLoaded,
       "crashed while unloading (access violation writing 0x00000000 at QCWWAN.dll+0x...)", SIGSEGV,
       kAccessViolation},
      {"QCWWANConnect", "illegal_instruction", kBanner,
       "crashed in QCWWANConnect (illegal instruction at QCWWAN.dll+0x...)", SIGILL,
       kIllegalInstruction},
      {"GetImageStoreA", "stack_overflow", kBanner + kLoaded,
       "crashed in GetImageStoreA (stack overflow at QCWWAN.dll+0x...)", SIGSEGV, kStackOverflow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.faultIn) + " " + c.fault);
    Misbehaving({{"fault_in", c.faultIn}, {"fault", c.fault}});
    ExpectErrors({std::string("Kivmod: QCWWAN.dll ") + c.says});
    RunResult run = Run({"3"});
    EXPECT_EQ(AsWritten(c.printed), run.output);
    EXPECT_EQ(EndedBy(c.signal, c.status), run.exitCode);
  }
}

// abort() in the library, and a C++ exception the library lets escape,
// which ends in the C++ runtime's terminate: it says what was thrown and
// aborts.
TEST_P(LibraryFaults, AbortAndEscapingException) {
  Misbehaving({{"fault_in", "GetFirmwareInfo"}, {"fault", "abort"}});
  ExpectErrors({"Kivmod: QCWWAN.dll crashed in GetFirmwareInfo (aborted)"});
  RunResult aborted = Run({"3"});
  EXPECT_EQ(AsWritten(kBanner), aborted.output);
  EXPECT_EQ(EndedBy(SIGABRT, STATUS_ABORTED_IN_LIBRARY), aborted.exitCode);

  Misbehaving({{"fault_in", "GetImageInfoA"}, {"fault", "exception"}});
  ExpectErrors({"terminate called after throwing an instance of 'std::runtime_error'",
                "  what():  the simulated library gave up",
                "Kivmod: QCWWAN.dll crashed in GetImageInfoA (aborted)"});
  RunResult run = Run({"3"});
  EXPECT_EQ(AsWritten(kUpToTheListing + Entry("3", "")), run.output);
  EXPECT_EQ(EndedBy(SIGABRT, STATUS_ABORTED_IN_LIBRARY), run.exitCode);
  EXPECT_FALSE(LibraryAsked("UpgradeFirmwareA"));
}

// A library built with a C runtime of its own (ucrtbase.dll, msvcr*.dll on
// Windows) ends the run through it, out of reach of what Kivmod sets in its
// own. An abort is a crash once the library is loaded: Kivmod reaches the
// runtime loaded with it. Anything else that ends the process while the
// library runs (exit, or an abort in the library's initialisation, before
// its runtime could be reached, which then exits with 3) ends as exit()
// does: never with the library's status. Linux has one C library.
TEST_P(LibraryFaults, EndsThroughTheLibrarysOwnCRuntime) {
  const bool wine = GetParam().underWine;
  const std::string aborted = "crashed in GetImageInfoA (aborted)";
  const int abortStatus = EndedBy(SIGABRT, STATUS_ABORTED_IN_LIBRARY);
  const int exitStatus = wine ? ExitCodeFor(STATUS_ENDED_BY_LIBRARY) : 255;
  const struct {
    const char* faultIn;
    const char* fault;
    std::string printed;  // all of standard output
    std::string says;     // the line on standard error
    int exitCode;
  } cases[] = {
      {"GetImageInfoA", "abort_other_runtime", kUpToTheListing + Entry("3", ""), aborted,
       abortStatus},
      {"GetImageInfoA", "exit_other_runtime", kUpToTheListing + Entry("3", ""),
       "ended the process in GetImageInfoA", exitStatus},
      {"UpgradeFirmwareA", "exit_other_runtime", kUpToTheListing + Entry("3", kImage3),
       "ended the process in UpgradeFirmwareA", exitStatus},
      {"unload", "abort_other_runtime", kBanner + kLoaded, "crashed while unloading (aborted)",
       abortStatus},
      {"load", "exit_other_runtime", kBanner, "ended the process while loading", exitStatus},
      {"load", "abort_other_runtime", kBanner,
       wine ? "ended the process while loading" : "crashed while loading (aborted)",
       wine ? exitStatus : abortStatus},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.faultIn) + " " + c.fault);
    Misbehaving({{"fault_in", c.faultIn}, {"fault", c.fault}, {"fault_amount", "3"}});
    ExpectErrors({"Kivmod: QCWWAN.dll " + c.says});
    RunResult run = Run({"3"});
    EXPECT_EQ(AsWritten(c.printed), run.output);
    EXPECT_EQ(c.exitCode, run.exitCode);
  }
}

// fault_call picks the second image query: the first entry's line stays
// whole, the second's name is all of it there is.
TEST_P(LibraryFaults, CrashAtTheSecondCallOfAnEntryPoint) {
  if (Emulated32Bit()) {
    GTEST_SKIP() << "qemu-i386 delivers no processor fault faithfully to 32-bit Wine";
  }
  Misbehaving({{"fault_in", "GetImageInfoA"}, {"fault_call", "2"}});
  Image("D:\\Store\\Packages\\4", SimDescriptor{{12, 1, 1, 1, 1}});
  ExpectErrors(
      {"Kivmod: QCWWAN.dll crashed in GetImageInfoA (access violation writing 0x00000000 at "
       "QCWWAN.dll+0x...)"});
  RunResult run = Run();
  const std::string entry3 = Entry("3", kImage3), entry4 = Entry("4", Descriptor(12, 1, 1, 1, 1));
  const std::string either[] = {AsWritten(kUpToTheListing + entry3 + Entry("4", "")),
                                AsWritten(kUpToTheListing + entry4 + Entry("3", ""))};
  EXPECT_TRUE(run.output == either[0] || run.output == either[1]) << run.output;
  EXPECT_EQ(EndedBy(SIGSEGV, kAccessViolation), run.exitCode);
}

// A write past a buffer the library was lent stops at the guard page after
// it, at once: nothing of Kivmod's is overwritten and nothing else is asked.
TEST_P(LibraryFaults, WritePastALentBufferIsStoppedAndTold) {
  if (Emulated32Bit()) {
    GTEST_SKIP() << "qemu-i386 delivers no processor fault faithfully to 32-bit Wine";
  }
  Misbehaving({{"fault_in", "GetImageInfoA"}, {"fault", "overrun"}, {"fault_amount", "600"}});
  // The library writes through the C runtime's memset.
  ExpectErrors({std::string("Kivmod: QCWWAN.dll wrote past the 410 bytes it was lent in "
                            "GetImageInfoA (at ") +
                (GetParam().underWine ? "msvcrt.dll" : "libc.so.6") + "+0x...)"});
  RunResult run = Run({"3"});
  EXPECT_EQ(AsWritten(kUpToTheListing + Entry("3", "")), run.output);
  EXPECT_EQ(EndedBy(SIGSEGV, kAccessViolation), run.exitCode);
  EXPECT_FALSE(LibraryAsked("UpgradeFirmwareA"));
}

// A library that writes its five values as 64-bit numbers writes into room
// lent for them: the values and the request's path are Kivmod's own.
TEST_P(LibraryFaults, ValuesWrittenAs64BitNumbersChangeNothing) {
  Misbehaving({{"values_64bit", "1"}});
  RunResult run = Run({"3"});
  EXPECT_EQ(AsWritten(kUpToTheListing + Entry("3", kImage3) + Initiated("D:\\Store\\Packages\\3")),
            run.output);
  EXPECT_EQ(0, run.exitCode);
  SimState state;
  ASSERT_TRUE(LoadSimState(&state));
  EXPECT_EQ("D:\\Store\\Packages\\3", state["pending"]);
}

// exit() inside a call: the library's status would read as the run's.
TEST_P(LibraryFaults, ExitInsideACallIsNoSuccess) {
  Misbehaving({{"fault_in", "GetImageInfoA"}, {"fault", "exit"}, {"fault_amount", "0"}});
  ExpectErrors({"Kivmod: QCWWAN.dll ended the process in GetImageInfoA"});
  RunResult run = Run({"3"});
  EXPECT_EQ(AsWritten(kUpToTheListing + Entry("3", "")), run.output);
  EXPECT_EQ(GetParam().underWine ? ExitCodeFor(STATUS_ENDED_BY_LIBRARY) : 255, run.exitCode);
}

// A library that ends the thread that called it (ExitThread, pthread_exit)
// leaves a process that would never end: the notices' thread sees it go,
// keeps what was printed, and ends the run as an exit() inside the call
// would. The listing's call and the request's alike; on Linux it is seen at
// the first notice's time (200 ms here). On Windows the notices' thread
// sees what no hook does: Wine ends a thread whose stack overflowed, and
// nothing else.
TEST_P(LibraryFaults, EndOfKivmodsThreadInsideACallIsTold) {
  if (Emulated32Bit()) GTEST_SKIP() << "the notices' thread makes 32-bit Wine under qemu-i386 fail";
  // AddressSanitizer cannot end a main thread that pthread_exit ends on a
  // signal stack of Kivmod's own; the plain build runs the case (as the
  // sanitized suite leaves out the control rows that crash).
  if (kSanitized && !GetParam().underWine) return;
  const struct {
    const char* faultIn;
    std::string printed;
  } cases[] = {{"GetImageInfoA", kUpToTheListing + Entry("3", "")},
               {"UpgradeFirmwareA", kUpToTheListing + Entry("3", kImage3)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faultIn);
    Misbehaving({{"fault_in", c.faultIn}, {"fault", "end_thread"}});
    // Windows' own end-of-thread hooks (the thread's fiber-local data let
    // go) see it first, and tell it as an end inside the call.
    ExpectErrors({std::string("Kivmod: QCWWAN.dll ended ") +
                  (GetParam().underWine ? "the process in " : "Kivmod's thread in ") + c.faultIn});
    RunResult run = Run({"3"}, {{"KIVMOD_TEST_SECOND_MS", "20"}});
    EXPECT_EQ(AsWritten(c.printed), run.output);
    EXPECT_EQ(GetParam().underWine ? ExitCodeFor(STATUS_ENDED_BY_LIBRARY) : 255, run.exitCode);
  }
}

// A stack overflow inside a request: every line printed is kept and the
// call is named, however the system ends it. Windows ends the process
// (the crash's line and code); Wine ends only the thread, even as Kivmod's
// handler tells it, and the notices' thread, left alone in a process that
// would otherwise never end, tells that and ends it with 1067.
TEST_P(LibraryFaults, StackOverflowInARequestEndsTheRun) {
  if (Emulated32Bit()) {
    GTEST_SKIP() << "qemu-i386 delivers no processor fault faithfully to 32-bit Wine";
  }
  Misbehaving({{"fault_in", "UpgradeFirmwareA"}, {"fault", "stack_overflow"}});
  RunResult run = RunWithAnyErrors({"3"});
  EXPECT_EQ(AsWritten(kUpToTheListing + Entry("3", kImage3)), run.output);
  const std::string crashed =
      "Kivmod: QCWWAN.dll crashed in UpgradeFirmwareA (stack overflow at QCWWAN.dll+0x";
  const std::string threadEnded = "Kivmod: QCWWAN.dll ended Kivmod's thread in UpgradeFirmwareA";
  bool toldAsCrash = run.errors.find(crashed) != std::string::npos;
  bool toldAsThreadEnd = GetParam().underWine && run.errors.find(threadEnded) != std::string::npos;
  EXPECT_TRUE(toldAsCrash || toldAsThreadEnd) << run.errors;
  EXPECT_EQ(
      toldAsThreadEnd ? ExitCodeFor(STATUS_ENDED_BY_LIBRARY) : EndedBy(SIGSEGV, kStackOverflow),
      run.exitCode);
}

// A long call is noticed, after 10 seconds and every 30 after that, and cut
// short by nothing. A second lasts 20 ms here, for Kivmod and the simulated
// library alike: the notices come at 200 and 800 ms of a call of 1.2 s. The
// library's first loading is watched too, though on Windows no thread can
// start while it runs; both of the run's loadings take 400 ms here.
TEST_P(LibraryFaults, LongCallIsNoticedAndWaitedFor) {
  if (Emulated32Bit()) GTEST_SKIP() << "the notices' thread makes 32-bit Wine under qemu-i386 fail";
  const struct {
    const char* faultIn;
    const char* seconds;
    std::vector<std::string> says;
  } cases[] = {
      {"QCWWANConnect",
       "60",
       {"Kivmod: still waiting for QCWWAN.dll in QCWWANConnect (10 s)",
        "Kivmod: still waiting for QCWWAN.dll in QCWWANConnect (40 s)"}},
      {"load",
       "20",
       {"Kivmod: still waiting for QCWWAN.dll to load (10 s)",
        "Kivmod: still waiting for QCWWAN.dll to load (10 s)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faultIn);
    Misbehaving({{"fault_in", c.faultIn},
                 {"fault", "hang"},
                 {"fault_amount", c.seconds},
                 {"hang_second_ms", "20"}});
    ExpectErrors(c.says);
    RunResult run = Run({"3"}, {{"KIVMOD_TEST_SECOND_MS", "20"}});
    EXPECT_EQ(
        AsWritten(kUpToTheListing + Entry("3", kImage3) + Initiated("D:\\Store\\Packages\\3")),
        run.output);
    EXPECT_EQ(0, run.exitCode);
  }
}

// The same with seconds as long as a user's: the first notice at 10 s of a
// call of 12 s, which goes on to its end. Slow, so in an entry of its own.
TEST_P(LibraryFaults, LongCallIsNoticedAtRealSeconds) {
  if (Emulated32Bit()) GTEST_SKIP() << "the notices' thread makes 32-bit Wine under qemu-i386 fail";
  Misbehaving({{"fault_in", "QCWWANConnect"}, {"fault", "hang"}, {"fault_amount", "12"}});
  ExpectErrors({"Kivmod: still waiting for QCWWAN.dll in QCWWANConnect (10 s)"});
  RunResult run = Run({"3"});
  EXPECT_EQ(AsWritten(kUpToTheListing + Entry("3", kImage3) + Initiated("D:\\Store\\Packages\\3")),
            run.output);
  EXPECT_EQ(0, run.exitCode);
}

// Ctrl+C while the library handles the request: whether the module was
// asked to change its firmware is unknown, and the run says so.
TEST_P(LibraryFaults, InterruptedRequestSaysItsOutcomeIsUnknown) {
  if (Emulated32Bit()) {
    GTEST_SKIP() << "Wine runs the Ctrl+C handler on a thread of its own, which makes 32-bit "
                    "Wine under qemu-i386 fail";
  }
  Misbehaving({{"fault_in", "UpgradeFirmwareA"}, {"fault", "hang"}, {"fault_amount", "20"}});
  ExpectErrors({std::string("Kivmod: interrupted (") +
                (GetParam().underWine ? "Ctrl+C" : "SIGINT") +
                ") while QCWWAN.dll was in UpgradeFirmwareA: whether the firmware change was "
                "requested is unknown"});
  RunResult run = RunInterruptedIn("UpgradeFirmwareA", {"3"});
  EXPECT_EQ(AsWritten(kUpToTheListing + Entry("3", kImage3)), run.output);
  EXPECT_EQ(EndedBy(SIGINT, STATUS_INTERRUPTED_IN_LIBRARY), run.exitCode);
}

// Standard output into a pipe goes out 64 KiB at a time: a listing of
// several buffers comes whole, and one the library ends after more than a
// buffer was printed keeps every line before the entry it ended in, and
// that entry's name, however the run ends. Lines come in the order the
// library was asked about the entries (its record).
TEST_P(LibraryFaults, ListingOfSeveralBuffersKeepsEveryLine) {
  const bool wine = GetParam().underWine;
  const std::string endedIt = "Kivmod: QCWWAN.dll ended the process in GetImageInfoA";
  const int exitStatus = wine ? ExitCodeFor(STATUS_ENDED_BY_LIBRARY) : 255;
  enum class On { Both, Linux, Wine };
  const struct {
    std::string fault;  // "" for none
    On on;
    std::vector<std::string> says;
    int exitCode;
  } endings[] = {
      {"", On::Both, {}, 0},
      {"null_write",
       On::Both,
       {"Kivmod: QCWWAN.dll crashed in GetImageInfoA (access violation writing 0x00000000 at "
        "QCWWAN.dll+0x...)"},
       EndedBy(SIGSEGV, kAccessViolation)},
      {"exit", On::Both, {endedIt}, exitStatus},
      {"exit_other_runtime", On::Wine, {endedIt}, exitStatus},
      {"_exit", On::Linux, {endedIt}, exitStatus},
  };
  // 1,000 entries of some 240 bytes a line: more than three buffers, the
  // library ending the run in the 700th (Wine lists folders slowly).
  const std::string packages = "D:\\Big\\Packages\\";
  const int entries = 1000, endingCall = 700;
  LibraryBesideKivmod();
  OwnRuntimeBesideKivmod();
  for (int i = 1; i <= entries; ++i) Folder(packages + std::string(200, 'n') + std::to_string(i));
  for (const auto& ending : endings) {
    if ((ending.on == On::Linux && wine) || (ending.on == On::Wine && !wine)) continue;
    if (ending.fault == "null_write" && Emulated32Bit()) continue;  // as in the cases above
    SCOPED_TRACE(ending.fault);
    bool ends = !ending.fault.empty();
    std::map<std::string, std::string> settings = {{"store", "D:\\Big"}, {"image_source", "names"}};
    if (ends) {
      settings.insert({{"fault_in", "GetImageInfoA"},
                       {"fault", ending.fault},
                       {"fault_call", std::to_string(endingCall)},
                       {"fault_amount", "0"}});
    }
    Module(settings);
    ExpectErrors(ending.says);
    RunResult run = Run();
    std::string expected = kBanner + kLoaded + SubfoldersAt("D:\\Big");
    int asked = 0;
    for (const std::string& call : RecordedCalls()) {
      if (call.rfind("GetImageInfoA ", 0) != 0) continue;
      std::string path = AskedFolder(call);
      ++asked;
      bool ended = ends && asked == endingCall;
      // The simulator makes the image's ID up from the length of its path.
      std::string holds = Descriptor(static_cast<uint32_t>(path.size()), 1, 0, 0, 1);
      expected += Entry(path.substr(packages.size()), ended ? "" : holds);
      if (ended) break;
    }
    if (!ends) expected += Usage(true);
    EXPECT_EQ(ends ? endingCall : entries, asked);
    EXPECT_EQ(AsWritten(expected), run.output);
    EXPECT_EQ(ending.exitCode, run.exitCode);
  }
}

// Output that cannot be written is said once, with the reason the failed
// write gave; a run that went well then ends with 29, and one that did not
// keeps its status.
TEST_P(LibraryFaults, OutputThatCouldNotBeWritten) {
  const std::string unwritten =
      "Kivmod: standard output could not be written in full: No space left on device";
  Misbehaving({});
  ExpectErrors({unwritten});
  RunResult accepted = RunWithOutputTo("/dev/full", {"3"});
  EXPECT_EQ(ExitCodeFor(STATUS_OUTPUT_NOT_WRITTEN), accepted.exitCode);

  Misbehaving({{"upgrade_status", "4"}});
  ExpectErrors(
      {"Kivmod: the folder D:\\Store\\Packages\\3 holds amss.mbn and apps.mbn; status 4 "
       "is the library's own reason for refusing it",
       unwritten});
  RunResult refused = RunWithOutputTo("/dev/full", {"3"});
  EXPECT_EQ(ExitCodeFor(4), refused.exitCode);
}

// Descriptor 1 closed, or another file put there, by the library (on
// Windows through a C runtime it may share with Kivmod: its handle closed
// too), in a call or as it is unloaded: what Kivmod printed before and
// after is written all the same.
TEST_P(LibraryFaults, LibraryTakingDescriptorOneTakesNoOutput) {
  const std::string whole =
      kUpToTheListing + Entry("3", kImage3) + Initiated("D:\\Store\\Packages\\3");
  for (const char* place : {"GetImageInfoA", "unload"}) {
    for (const char* fault : {"close_stdout", "replace_stdout"}) {
      SCOPED_TRACE(std::string(place) + " " + fault);
      Misbehaving({{"fault_in", place}, {"fault", fault}});
      RunResult run = Run({"3"});
      EXPECT_EQ(AsWritten(whole), run.output);
      EXPECT_EQ(0, run.exitCode);
    }
  }
}

INSTANTIATE_FOR_LINUX_AND_WINE(LibraryFaults);

class LinuxLibraryFaults : public LibraryFaults {
 protected:
  // All a run with the argument 3 prints when nothing goes wrong.
  const std::string kWholeRun =
      kUpToTheListing + Entry("3", kImage3) + Initiated("D:\\Store\\Packages\\3");
};

// _exit, _Exit and quick_exit inside a call end the process past the C
// library's streams and its atexit functions, with the library's status (0
// here): told as exit() is, what was printed kept, and 1067 (255).
TEST_P(LinuxLibraryFaults, EndPastTheCLibraryIsToldAsAnExit) {
  const struct {
    const char* faultIn;
    const char* fault;
    std::string printed;
    std::string says;
  } cases[] = {
      {"GetImageInfoA", "_exit", kUpToTheListing + Entry("3", ""), "in GetImageInfoA"},
      {"UpgradeFirmwareA", "_exit", kUpToTheListing + Entry("3", kImage3), "in UpgradeFirmwareA"},
      {"unload", "_exit", kBanner + kLoaded, "while unloading"},
      {"GetImageStoreA", "_Exit", kBanner + kLoaded, "in GetImageStoreA"},
      {"GetImageInfoA", "quick_exit", kUpToTheListing + Entry("3", ""), "in GetImageInfoA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.faultIn) + " " + c.fault);
    Misbehaving({{"fault_in", c.faultIn}, {"fault", c.fault}, {"fault_amount", "0"}});
    ExpectErrors({"Kivmod: QCWWAN.dll ended the process " + c.says});
    RunResult run = Run({"3"});
    EXPECT_EQ(AsWritten(c.printed), run.output);
    EXPECT_EQ(255, run.exitCode);
  }
}

// A child the library forks and ends with exit() is the library's: nothing
// of Kivmod's acts there, and its copy of what Kivmod printed is not
// written again. The run goes on as if nothing happened.
TEST_P(LinuxLibraryFaults, ForkedChildThatExitsIsNotKivmods) {
  for (const char* status : {"0", "3"}) {
    SCOPED_TRACE(status);
    Misbehaving({{"fault_in", "GetImageInfoA"}, {"fault", "fork_exit"}, {"fault_amount", status}});
    RunResult run = Run({"3"});
    EXPECT_EQ(AsWritten(kWholeRun), run.output);
    EXPECT_EQ(0, run.exitCode);
  }
}

// A library that takes the fatal signals for itself: one that puts back the
// system's handlers still has its crash told, and one with a handler of its
// own has it run first, here ending the process, which is then told.
TEST_P(LinuxLibraryFaults, LibrarysOwnSignalHandlersSwitchNothingOff) {
  Misbehaving({{"fault_in", "GetImageInfoA"}, {"fault", "reset_handlers"}});
  ExpectErrors(
      {"Kivmod: QCWWAN.dll crashed in GetImageInfoA (access violation writing 0x00000000 at "
       "QCWWAN.dll+0x...)"});
  RunResult reset = Run({"3"});
  EXPECT_EQ(AsWritten(kUpToTheListing + Entry("3", "")), reset.output);
  EXPECT_EQ(1000 + SIGSEGV, reset.exitCode);

  Misbehaving({{"fault_in", "GetImageInfoA"}, {"fault", "own_handler"}, {"fault_amount", "0"}});
  ExpectErrors({"qcwwan-sim: the library's own SIGSEGV handler ran",
                "Kivmod: QCWWAN.dll ended the process in GetImageInfoA"});
  RunResult own = Run({"3"});
  EXPECT_EQ(AsWritten(kUpToTheListing + Entry("3", "")), own.output);
  EXPECT_EQ(255, own.exitCode);
}

// A thread of the library's that crashes is named as such, not as the call
// Kivmod's thread happens to be in, and every line printed is kept: while
// a call waits for it (0), and a millisecond after it started, as the call
// returns, when Kivmod's thread may be writing its lines.
TEST_P(LinuxLibraryFaults, CrashOfALibraryThreadIsTheThreads) {
  const struct {
    const char* fault;
    const char* says;
    int signal;
  } faults[] = {
      {"thread_null_write", "access violation writing 0x00000000 at QCWWAN.dll+0x...", SIGSEGV},
      {"thread_abort", "aborted", SIGABRT}};
  const std::string printedBefore = AsWritten(kUpToTheListing + Entry("3", ""));
  const std::string whole = AsWritten(kWholeRun);
  for (const auto& f : faults) {
    ExpectErrors({std::string("Kivmod: a thread of QCWWAN.dll crashed (") + f.says + ")"});
    for (const char* delay : {"0", "1"}) {
      const std::string delayMs = delay;
      SCOPED_TRACE(std::string(f.fault) + " after " + delayMs + " ms");
      Misbehaving({{"fault_in", "GetImageInfoA"}, {"fault", f.fault}, {"fault_amount", delayMs}});
      RunResult run = Run({"3"});
      if (delayMs == "0") {
        EXPECT_EQ(printedBefore, run.output);
      } else {
        EXPECT_EQ(printedBefore, run.output.substr(0, printedBefore.size()));
        EXPECT_EQ(run.output, whole.substr(0, run.output.size()));
      }
      EXPECT_EQ(1000 + f.signal, run.exitCode);
    }
  }
}

// With every file descriptor taken, the store cannot be searched: the
// listing says what it says of any unreadable store, and standard error
// names the cause (the simulated library, which then cannot read its state
// either, says so too).
TEST_P(LinuxLibraryFaults, ExhaustedDescriptorsAreNamed) {
  Misbehaving({{"fault_in", "GetImageStoreA"}, {"fault", "leak_descriptors"}});
  ExpectErrors(
      {"Kivmod: the folder D:\\Store\\Packages cannot be read: error 4: Too many open "
       "files",
       "qcwwan-sim: qcwwan-sim.state: cannot read: Too many open files"});
  RunResult run = Run();
  EXPECT_EQ(AsWritten(kBanner + kLoaded + SubfoldersAt("D:\\Store") + kNoSubfolders + Usage(false)),
            run.output);
  EXPECT_EQ(0, run.exitCode);
}

// The controls: the same faults in a program with none of Kivmod's code
// (library_alone) show what the system does with them: each fault is real,
// and what Kivmod keeps above is its own doing. A signal cuts a sleep
// short even with SA_RESTART; a closed or replaced descriptor 1, a crash
// past the system's handlers, a crashing thread and _exit lose what was
// buffered; a forked child that exits writes its copy of it again.

TEST_P(LinuxLibraryFaults, ControlsWithoutKivmod) {
  const std::string library = GetParam().buildDir + "/simulator/QCWWAN.dll";
  const std::string both = "before\nafter 0\n";
  const struct {
    const char* fault;
    const char* amount;
    const char* signalEvery;  // milliseconds; "" for no signal
    std::string output;
    int exitCode;
    bool cutShort;
  } cases[] = {
      {"nap", "300", "", both, 0, false},
      {"nap", "300", "100", both, 0, true},
      {"close_stdout", "0", "", "", 0, false},
      {"replace_stdout", "0", "", "", 0, false},
      {"fork_exit", "0", "", "before\n" + both, 0, false},
      {"reset_handlers", "0", "", "", 1000 + SIGSEGV, false},
      {"thread_null_write", "0", "", "", 1000 + SIGSEGV, false},
      {"_exit", "0", "", "", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + " " + c.signalEvery);
    // In a sanitized build the control's crash is the sanitizer's to report.
    if (kSanitized && c.exitCode >= 1000) continue;
    Misbehaving({{"fault_in", "QCWWANConnect"}, {"fault", c.fault}, {"fault_amount", c.amount}});
    std::vector<std::string> argv = {KIVMOD_LIBRARY_ALONE, library};
    if (c.signalEvery[0]) argv.push_back(c.signalEvery);
    RunResult run = RunLinuxTool(argv);
    EXPECT_EQ(c.output, run.output);
    EXPECT_EQ(c.exitCode, run.exitCode);
    EXPECT_EQ(c.cutShort, run.errors.find("the nap was cut short") != std::string::npos)
        << run.errors;
  }
}

INSTANTIATE_FOR_LINUX(LinuxLibraryFaults);

// What takes seconds of real time, in a CTest entry of its own.
class LinuxSlowLibraryFaults : public LinuxLibraryFaults {};

// The notices' timer interrupts nothing: a library that sleeps once, and
// would end its sleep early at any signal, sleeps its whole time while the
// notice is written (a second lasts 100 ms here: the notice comes at 1 s of
// a nap of 1.5 s).
TEST_P(LinuxSlowLibraryFaults, NoticesCutNoSleepShort) {
  Misbehaving({{"fault_in", "QCWWANConnect"}, {"fault", "nap"}, {"fault_amount", "1500"}});
  ExpectErrors({"Kivmod: still waiting for QCWWAN.dll in QCWWANConnect (10 s)"});
  RunResult run = Run({"3"}, {{"KIVMOD_TEST_SECOND_MS", "100"}});
  EXPECT_EQ(AsWritten(kWholeRun), run.output);
  EXPECT_EQ(0, run.exitCode);
}

INSTANTIATE_FOR_LINUX(LinuxSlowLibraryFaults);

class WindowsLibraryFaults : public LibraryFaults {
 protected:
  // Why Wine itself cannot run a case, as the control (which has none of
  // Kivmod's code) shows in `mode`; "" where it delivers the fault.
  std::string WineItselfFails(const std::string& mode) {
    RunResult control = RunFaultControl(mode);
    if (control.exitCode == 77) return "";
    return "Wine itself fails the control " + mode + ": status " +
           std::to_string(control.exitCode) + ", " + control.errors;
  }
};

// cmd sees the whole status: the exception code, and no debugger or dialog
// held the run.
TEST_P(WindowsLibraryFaults, CrashStatusIsTheExceptionCode) {
  if (Emulated32Bit()) {
    GTEST_SKIP() << "qemu-i386 delivers no processor fault faithfully to 32-bit Wine";
  }
  Misbehaving({{"fault_in", "GetImageInfoA"}});
  EXPECT_EQ(std::to_string(static_cast<int32_t>(kAccessViolation)), ErrorLevelUnderCmd("3"));
}

// An exception that escapes the library's initialisation: Wine's loader
// catches it and the load fails, so the library cannot be used; one that
// escapes its clean-up leaves it unloaded all the same, and the run goes
// on. Either is named by its code: a C++ exception as Microsoft's runtime
// raises it (as a vendor's library built with Microsoft's compiler does),
// and on 64-bit Windows one of GCC's. (32-bit GCC code unwinds by tables of
// its own rather than by Windows' exceptions: an exception escaping there
// ends in terminate and abort, as AbortAndEscapingException shows.)
TEST_P(WindowsLibraryFaults, ExceptionEscapingLoadOrUnloadIsNamed) {
  struct Raised {
    const char* fault;
    const char* words;
  };
  std::vector<Raised> raised = {{"msvc_exception", "C++ exception 0xE06D7363"}};
  if (GetParam().bits == 64) raised.push_back({"exception", "C++ exception 0x20474343"});
  for (const Raised& r : raised) {
    SCOPED_TRACE(r.fault);
    Misbehaving({{"fault_in", "load"}, {"fault", r.fault}});
    ExpectErrors({"Kivmod: " + ShownBesideKivmod("QCWWAN.dll") +
                      ": cannot load it: its initialisation ended in an exception (" + r.words +
                      ")",
                  NotFound(Location::InstallationPath), NotFound(Location::X86InstallationPath)});
    RunResult load = Run({"3"});
    EXPECT_EQ(LibraryUnavailable(), load.output);
    EXPECT_EQ(ExitCodeFor(STATUS_LIBRARY_UNAVAILABLE), load.exitCode);

    Misbehaving({{"fault_in", "unload"}, {"fault", r.fault}});
    const std::string unloading =
        std::string("Kivmod: QCWWAN.dll raised an exception while unloading (") + r.words + ")";
    ExpectErrors({unloading, unloading});
    RunResult unload = Run({"3"});
    EXPECT_EQ(
        AsWritten(kUpToTheListing + Entry("3", kImage3) + Initiated("D:\\Store\\Packages\\3")),
        unload.output);
    EXPECT_EQ(0, unload.exitCode);
  }
}

// A library may take the process's unhandled-exception filter for itself,
// as it loads and again in a call (through its import and through
// GetProcAddress): remove it, or set its own, here one that ends the
// process with 0. A crash in a later call is told all the same, with its
// status; the library's own filter is still called, after the line, and
// its exit changes neither.
TEST_P(WindowsLibraryFaults, LibrarysOwnExceptionFilterLeavesTheCrashTold) {
  if (Emulated32Bit()) {
    GTEST_SKIP() << "qemu-i386 delivers no processor fault faithfully to 32-bit Wine";
  }
  const std::string told =
      "Kivmod: QCWWAN.dll crashed in GetImageInfoA (access violation writing 0x00000000 at "
      "QCWWAN.dll+0x...)";
  const struct {
    const char* fault;
    std::vector<std::string> errors;
    const char* control;  // what Wine itself must do for the case; "" for nothing new
  } cases[] = {
      {"filter_removed", {told}, ""},
      {"filter_exits",
       {told, "qcwwan-sim: the library's own exception filter saw 0xC0000005"},
       "filter_that_exits"},
  };
  std::string notRun;  // the cases Wine itself cannot run, and why
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    const std::string wineFails = c.control[0] ? WineItselfFails(c.control) : "";
    if (!wineFails.empty()) {
      notRun += wineFails + "\n";
      continue;
    }
    Misbehaving({{"fault_in", "GetImageInfoA"}, {"fault", c.fault}});
    ExpectErrors(c.errors);
    RunResult run = Run({"3"});
    EXPECT_EQ(AsWritten(kUpToTheListing + Entry("3", "")), run.output);
    EXPECT_EQ(ExitCodeFor(kAccessViolation), run.exitCode);
  }
  if (!notRun.empty()) GTEST_SKIP() << notRun;
}

// A thread the library started crashes, while the run's thread waits in a
// call (fault_amount 0) or after the call returned (500 ms later, when the
// run has printed the entry and gone on to the request, which waits in the
// library). The call is not to blame: the line says that a thread of the
// library crashed, every line printed stays, and the status is the
// crash's, never the 3 of the C runtime's abort.
TEST_P(WindowsLibraryFaults, CrashOfALibraryThreadIsNotTheCalls) {
  if (Emulated32Bit()) {
    GTEST_SKIP() << "qemu-i386 itself often crashes (\"qemu: uncaught target signal 11\") or "
                    "loses the status as a 32-bit process ends from a third thread; so does the "
                    "control abort_on_another_thread, which has none of Kivmod's code";
  }
  const struct {
    const char* fault;
    const char* delayMs;
    std::string printed;  // all of standard output
    const char* says;     // how the thread crashed
    uint32_t status;
    const char* control;  // what Wine itself must do for the case
  } cases[] = {
      {"thread_abort", "0", kUpToTheListing + Entry("3", ""), "aborted", STATUS_ABORTED_IN_LIBRARY,
       "abort_on_another_thread"},
      {"thread_abort", "500", kUpToTheListing + Entry("3", kImage3), "aborted",
       STATUS_ABORTED_IN_LIBRARY, "abort_on_another_thread"},
      {"thread_null_write", "0", kUpToTheListing + Entry("3", ""),
       "access violation writing 0x00000000 at QCWWAN.dll+0x...", kAccessViolation,
       "filter_on_another_thread"},
      {"thread_null_write", "500", kUpToTheListing + Entry("3", kImage3),
       "access violation writing 0x00000000 at QCWWAN.dll+0x...", kAccessViolation,
       "filter_on_another_thread"},
  };
  std::string notRun;  // the cases Wine itself cannot run, and why
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + " after " + c.delayMs + " ms");
    const std::string wineFails = WineItselfFails(c.control);
    if (!wineFails.empty()) {
      notRun += wineFails + "\n";
      continue;
    }
    Misbehaving({{"fault_in", "GetImageInfoA"}, {"fault", c.fault}, {"fault_amount", c.delayMs}});
    ExpectErrors({std::string("Kivmod: a thread of QCWWAN.dll crashed (") + c.says + ")"});
    RunResult run = Run({"3"});
    EXPECT_EQ(AsWritten(c.printed), run.output);
    EXPECT_EQ(ExitCodeFor(c.status), run.exitCode);
  }
  if (!notRun.empty()) GTEST_SKIP() << notRun;
}

INSTANTIATE_FOR_WINE(WindowsLibraryFaults);

}  // namespace
