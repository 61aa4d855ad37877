// Faults injected at random, the way SQLite's tests inject them: each run
// draws one of the faults the simulated library has on this system (its
// row in SIM_FAULTS), a place (its loading, its unloading, or an entry
// point Kivmod calls, from fault_in's words), which call there, an amount,
// and the command line, among them every spelling of the table of reserved
// arguments. Whatever the library does, the run is held against two runs of
// the same command line on the same store: one without the fault, and one
// where the library ends the process with exit() at the same place, the end
// every other test already holds to its exact bytes.
//
// - Standard output is a record: what a faulted run printed is a prefix of
//   what the run without the fault prints, nothing forged.
// - A run that goes on as the run without the fault does (a fault that
//   ends nothing, or a place the run never reaches) says nothing new but
//   the waiting notices.
// - A run that ends otherwise says so in a `Kivmod: ` line naming the call
//   (or the loading, or the unloading), or a thread of the library's for a
//   fault on one; ends with a status of the ends Kivmod tells (1067, or the
//   fault's own, never the library's exit status); and, when the fault is
//   on Kivmod's thread (or the call waits for the thread), kept every line
//   that exit() there keeps. A thread's fault that comes later keeps at
//   least those.
//
// The lines are matched by what they name, not by their words, which may
// change. A failure names the seed; KIVMOD_FAULT_SEED replays it, and
// KIVMOD_FAULT_RUNS sets how many runs are drawn.
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <random>
#include <sstream>

#include "kivmod_case.h"
#include "reserved_arguments.h"

namespace {

// What Kivmod's own ends leave as a status, on Linux: 1067 as 255, and a
// crash by its signal.
const int kLinuxToldEnds[] = {255,           1000 + SIGSEGV, 1000 + SIGILL, 1000 + SIGABRT,
                              1000 + SIGBUS, 1000 + SIGFPE};
// And on Windows: 1067, the exception codes of a crash (an access
// violation, an illegal instruction, a stack overflow, Microsoft's and
// GCC's C++ exceptions) and an abort's.
const uint32_t kWindowsToldEnds[] = {
    STATUS_ENDED_BY_LIBRARY,  0xC0000005, 0xC000001D, 0xC00000FD, 0xE06D7363, 0x20474343,
    STATUS_ABORTED_IN_LIBRARY};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

const SimSetting& Setting(const std::string& key) {
  for (size_t i = 0; i < simSettingCount; ++i) {
    if (key == simSettings[i].key) return simSettings[i];
  }
  abort();
}

struct Drawn {
  std::vector<std::string> arguments;
  unsigned fault;  // a SimFault
  std::string place;
  std::string call;
  std::string amount;
};

std::string Described(const Drawn& d) {
  std::string text = "Kivmod";
  for (const std::string& a : d.arguments) text += " '" + a + "'";
  return text + " with fault_in=" + d.place + " fault_call=" + d.call +
         " fault=" + Setting("fault").words[d.fault] + " fault_amount=" + d.amount;
}

class FaultInjection : public KivmodCase {
 protected:
  void SetUp() override {
    KivmodCase::SetUp();
    NoCoreDumps();
    const char* seed = getenv("KIVMOD_FAULT_SEED");
    seed_ = seed && seed[0] ? static_cast<uint32_t>(strtoul(seed, nullptr, 10))
                            : static_cast<uint32_t>(time(nullptr));
    random_.seed(seed_);
  }

  size_t Pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random_); }
  template <typename T>
  const T& PickOf(const std::vector<T>& choices) {
    return choices[Pick(choices.size())];
  }

  // The command lines drawn from: every reserved spelling alone, each JSON
  // spelling before a request, and plain runs: none, a request, a request
  // the library refuses, one for a folder the store lacks.
  std::vector<std::vector<std::string>> CommandLines(void) const {
    std::vector<std::vector<std::string>> lines = {{}, {"3"}, {"4"}, {"9"}};
    for (size_t i = 0; i < RESERVED_SPELLING_COUNT; ++i) {
      lines.push_back({RESERVED_SPELLINGS[i].spelling});
      if (RESERVED_SPELLINGS[i].meaning == ReservedArgument::Json) {
        lines.push_back({RESERVED_SPELLINGS[i].spelling, "3"});
      }
    }
    return lines;
  }

  // The faults this system has, each with the amounts worth drawing.
  // leak_descriptors is left out: it changes what the listing finds,
  // legitimately, rather than ending anything (ExhaustedDescriptorsAreNamed).
  std::vector<unsigned> Faults(void) const {
    unsigned system = GetParam().underWine ? SIM_ON_WINDOWS : SIM_ON_LINUX;
    std::vector<unsigned> faults;
    for (unsigned fault = 0; fault < SIM_FAULTS_COUNT; ++fault) {
      if ((SIM_FAULT_SYSTEMS_OF[fault] & system) == 0) continue;
      if (fault == SIM_FAULT_LEAK_DESCRIPTORS) continue;
      // AddressSanitizer cannot end a main thread that pthread_exit ends on
      // a signal stack of Kivmod's own.
      if (fault == SIM_FAULT_END_THREAD && kSanitized && !GetParam().underWine) continue;
      faults.push_back(fault);
    }
    return faults;
  }

  std::string Amount(unsigned fault, const std::string& place) {
    bool atLoadOrUnload = place == "load" || Contains(place, "unload");
    switch (fault) {
      case SIM_FAULT_HANG:  // seconds of 20 ms: the first notice comes at 200 ms
        return std::to_string(Pick(16));
      case SIM_FAULT_NAP:
        return std::to_string(Pick(300));
      case SIM_FAULT_OVERRUN:
        return PickOf<std::string>({"1", "8", "600"});
      case SIM_FAULT_THREAD_ABORT:
      case SIM_FAULT_THREAD_NULL_WRITE:
        // On Windows the thread cannot run while the library is loaded or
        // unloaded: a call there cannot wait for it.
        if (GetParam().underWine && atLoadOrUnload) return PickOf<std::string>({"1", "30"});
        return PickOf<std::string>({"0", "1", "30"});
      default:  // an exit's status: 0, or one a call of the library returns
        return PickOf<std::string>({"0", "1", "3", "4", "27"});
    }
  }

  Drawn Draw(const std::vector<unsigned>& faults) {
    Drawn d;
    d.arguments = PickOf(CommandLines());
    d.fault = PickOf(faults);
    std::vector<std::string> places;
    for (const char* const* word = Setting("fault_in").words; *word; ++word) {
      if (std::string(*word) != "nowhere") places.push_back(*word);
    }
    // Under Wine an exception escaping the library's loading or unloading is
    // caught by the loader, which Kivmod tells as a library that cannot be
    // loaded, or lets the run go on (ExceptionEscapingLoadOrUnloadIsNamed):
    // no end at all. Those are drawn only in calls there.
    bool exception = d.fault == SIM_FAULT_EXCEPTION || d.fault == SIM_FAULT_MSVC_EXCEPTION;
    do {
      d.place = PickOf(places);
    } while (GetParam().underWine && exception &&
             (d.place == "load" || Contains(d.place, "unload")));
    d.call = std::to_string(Pick(4));
    d.amount = Amount(d.fault, d.place);
    return d;
  }

  std::map<std::string, std::string> Store(void) const {
    return {{"store", "D:\\Store"}, {"hang_second_ms", "20"}};
  }

  // The store: three images, 4 lacking apps.mbn, and a file beside them.
  void SetScene(void) {
    LibraryBesideKivmod();
    OwnRuntimeBesideKivmod();
    Module(Store());
    Image("D:\\Store\\Packages\\1", SimDescriptor{{5, 1, 0, 0, 1}});
    Image("D:\\Store\\Packages\\2", SimDescriptor{{7, 1, 1, 1, 0}});
    Image("D:\\Store\\Packages\\3", SimDescriptor{{18, 2, 3, 2, 0}});
    Image("D:\\Store\\Packages\\4", SimDescriptor{{12, 1, 1, 1, 1}}, false);
    PlainFile("D:\\Store\\Packages\\readme.txt");
  }

  RunResult RunWith(const std::vector<std::string>& arguments,
                    std::map<std::string, std::string> settings) {
    for (const auto& s : Store()) settings.insert(s);
    Module(settings);
    return RunWithAnyErrors(arguments, {{"KIVMOD_TEST_SECOND_MS", "20"}});
  }

  bool ToldEnd(int exitCode) const {
    if (!GetParam().underWine) {
      for (int told : kLinuxToldEnds) {
        if (exitCode == told) return true;
      }
      return false;
    }
    for (uint32_t told : kWindowsToldEnds) {
      if (exitCode == ExitCodeFor(told)) return true;
    }
    return false;
  }

  void Check(const Drawn& d, const RunResult& run, const RunResult& unfaulted,
             const RunResult& exited) {
    SCOPED_TRACE("seed " + std::to_string(seed_) + ": " + Described(d) + "\nstandard error:\n" +
                 run.errors);
    EXPECT_EQ(unfaulted.output.substr(0, run.output.size()), run.output)
        << "standard output is no prefix of the run without the fault";

    std::vector<std::string> before = Lines(unfaulted.errors), told;
    for (const std::string& line : Lines(run.errors)) {
      // The library's own words, and those of the C++ runtime's terminate.
      if (line.rfind("qcwwan-sim: ", 0) == 0 || line.rfind("terminate called", 0) == 0 ||
          line.rfind("  what():  ", 0) == 0) {
        continue;
      }
      EXPECT_EQ(0U, line.rfind("Kivmod: ", 0)) << "a line of standard error: " << line;
      if (std::find(before.begin(), before.end(), line) == before.end()) told.push_back(line);
    }

    bool wentOn = run.output == unfaulted.output && run.exitCode == unfaulted.exitCode;
    ++(wentOn ? wentOn_ : ended_);
    if (wentOn) {
      for (const std::string& line : told) {
        EXPECT_TRUE(Contains(line, "still waiting")) << "said of a run that went on: " << line;
      }
      return;
    }
    EXPECT_TRUE(ToldEnd(run.exitCode)) << "status " << run.exitCode << " is no end Kivmod tells";
    bool onThread = d.fault == SIM_FAULT_THREAD_ABORT || d.fault == SIM_FAULT_THREAD_NULL_WRITE;
    std::string named = d.place == "load"             ? "loading"
                        : Contains(d.place, "unload") ? "unloading"
                                                      : d.place;
    if (onThread) named = "thread";
    bool namedIt = false;
    for (const std::string& line : told) namedIt = namedIt || Contains(line, named);
    EXPECT_TRUE(namedIt) << "no line names " << named;
    if (!onThread || d.amount == "0") {
      EXPECT_EQ(exited.output, run.output) << "not what exit() at the same place keeps";
    } else {
      EXPECT_LE(exited.output.size(), run.output.size())
          << "less than exit() where the thread started keeps";
    }
  }

  uint32_t seed_ = 0;
  std::mt19937 random_;
  int ended_ = 0, wentOn_ = 0;  // the runs the fault ended, and those it did not
};

TEST_P(FaultInjection, EveryEndKeepsTheRecordAndSaysWhere) {
  if (GetParam().bits == 32) {
    GTEST_SKIP() << "qemu-i386 delivers no processor fault faithfully to 32-bit Wine: the "
                    "32-bit faults are LibraryFaults' cases";
  }
  const char* runsSet = getenv("KIVMOD_FAULT_RUNS");
  int runs = runsSet && runsSet[0] ? atoi(runsSet) : GetParam().underWine ? 16 : 150;
  std::cout << "fault injection: seed " << seed_ << ", " << runs << " runs\n";
  SetScene();
  const std::vector<unsigned> faults = Faults();
  std::map<std::vector<std::string>, RunResult> unfaulted;
  std::map<std::string, RunResult> exited;  // by command line, place and call
  for (int i = 0; i < runs && !HasFailure(); ++i) {
    Drawn d = Draw(faults);
    if (!unfaulted.count(d.arguments)) unfaulted[d.arguments] = RunWith(d.arguments, {});
    std::string where = Described(Drawn{d.arguments, SIM_FAULT_EXIT, d.place, d.call, "0"});
    if (!exited.count(where)) {
      exited[where] = RunWith(d.arguments, {{"fault_in", d.place},
                                            {"fault_call", d.call},
                                            {"fault", "exit"},
                                            {"fault_amount", "0"}});
    }
    RunResult run = RunWith(d.arguments, {{"fault_in", d.place},
                                          {"fault_call", d.call},
                                          {"fault", Setting("fault").words[d.fault]},
                                          {"fault_amount", d.amount}});
    Check(d, run, unfaulted[d.arguments], exited[where]);
  }
  std::cout << "fault injection: " << ended_ << " runs ended by the fault, " << wentOn_
            << " went on\n";
}

INSTANTIATE_FOR_LINUX_AND_WINE(FaultInjection);

}  // namespace
