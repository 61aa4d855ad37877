// End-to-end cases: each runs the built Kivmod, on Linux or as Kivmod.exe
// under Wine, in a folder of its own against the simulated module, and
// compares the exact bytes it printed and its exit status. Every whole
// --json document a case's runs write is validated against the document's
// schema as the case ends (case_documents.cpp).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kivmod_statuses.h"
#include "read_file.h"
#include "reserved_arguments.h"
#include "run_process.h"
#include "sim_state_text.h"

struct Flavour {
  std::string name;      // also the last part of each case's name: */Wine32Cdecl
  std::string buildDir;  // holds bin/Kivmod[.exe] and the simulator folders
  bool underWine;
  std::string wine;             // the Wine loader that runs it, or "" when Wine is missing
  std::string simulatorFolder;  // "simulator", or "simulator-cdecl" for cdecl exports
  int bits;                     // of its Kivmod and library
};
std::ostream& operator<<(std::ostream& out, const Flavour& flavour);
std::string FlavourName(const ::testing::TestParamInfo<Flavour>& info);
std::vector<Flavour> LinuxFlavour(void);
// The 64-bit build, and the 32-bit build against simulators of both calling
// conventions; only those whose Windows build was configured.
std::vector<Flavour> WineFlavours(void);

// Versioned and DamagedVersion: Windows only, the simulated library with a
// version resource (1.0.7.12), and with one that holds no version; Linux
// libraries carry none, and there they are the Complete one.
enum class LibraryVariant { Complete, WithoutSendSms, Versioned, DamagedVersion };
// Where Kivmod looks for the library, in order.
enum class Location { PlainName, InstallationPath, X86InstallationPath };
// The Windows path of an installation path's library; "" for PlainName.
std::string WindowsInstallationPath(Location location);

// Whether the tests, and Kivmod with them, are built with AddressSanitizer,
// which cannot follow every way a process may end.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIVMOD_TESTS_SANITIZED 1
#endif
#endif
#if defined(KIVMOD_TESTS_SANITIZED) || defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

class KivmodCase : public ::testing::TestWithParam<Flavour> {
 protected:
  void SetUp() override;
  void TearDown() override;

  // For cases whose crashes are meant: no core dump of them in the case's folder.
  void NoCoreDumps(void);
  // Whether the 32-bit flavours run under qemu-i386 here, which delivers
  // no processor fault faithfully to 32-bit Wine.
  bool Emulated32Bit(void) const;

  // Where QCWWAN.dll is put: beside the executable, or at one of the HP
  // Connection Manager installation paths on C:.
  void LibraryBesideKivmod(LibraryVariant variant = LibraryVariant::Complete);
  void LibraryAt(Location location, LibraryVariant variant = LibraryVariant::Complete);
  // Windows only: the simulated library that imports qccompanion.dll, or
  // loads it by its plain name when it connects (failing the connect with
  // status 6 when it cannot), at an installation path, with its companion
  // beside it or without.
  enum class CompanionUse { Imported, LoadedWhenConnecting };
  void LibraryWithCompanionAt(Location location, bool companionBeside,
                              CompanionUse use = CompanionUse::Imported);
  // Under Wine: the simulated library's DLL with a C runtime of its own
  // (ucrtbase), beside Kivmod, for abort_other_runtime and exit_other_runtime.
  void OwnRuntimeBesideKivmod(void);
  // The simulated library in any other folder.
  void LibraryIn(const std::string& folder);
  // A library file put beside Kivmod under the name QCWWAN.dll.
  void FileBesideKivmodAsLibrary(const std::string& file);
  // The simulated module: every setting at its default but those given.
  void Module(const std::map<std::string, std::string>& settings = {});
  // A module whose store, D:\Store, holds one image (ID=18 Tech=2 Carr=3
  // Rgn=2 GPS=0) in subfolder 3; the settings given come on top.
  void StoreWithImage3(const std::map<std::string, std::string>& settings = {});
  void Image(const std::string& windowsFolder, const SimDescriptor& descriptor,
             bool withApps = true);
  void Folder(const std::string& windowsFolder);
  void PlainFile(const std::string& windowsPath);
  std::string NativePath(const std::string& windowsPath);

  // Runs Kivmod in the case's folder; its result's standard error is
  // without Wine's own notes. A reader that stops after `readLimit`
  // bytes closes the output pipe then, as `Kivmod | head -c N` would.
  RunResult Run(const std::vector<std::string>& arguments = {},
                const std::map<std::string, std::string>& extraEnvironment = {},
                size_t readLimit = SIZE_MAX);
  // Runs Kivmod as Run does, whatever it writes to standard error, for a
  // case that compares it with another run's.
  RunResult RunWithAnyErrors(const std::vector<std::string>& arguments = {},
                             const std::map<std::string, std::string>& extraEnvironment = {});
  // Runs Kivmod as Run does, with standard output and standard error on a
  // pseudo-terminal (made by script); the terminal's own CR before each LF
  // is taken out again, so the output reads as Kivmod wrote it.
  RunResult RunOnTerminal(const std::vector<std::string>& arguments = {},
                          const std::map<std::string, std::string>& extraEnvironment = {});
  // Runs Kivmod as Run does, bound by file permissions as any user is: when
  // the tests run as root, with every capability dropped. Where that cannot
  // be done it runs nothing and says why in `whyNot`.
  RunResult RunWithoutPrivileges(const std::vector<std::string>& arguments, std::string* whyNot);
  // Runs Kivmod as Run does, with standard output going to `file` (/dev/full).
  RunResult RunWithOutputTo(const std::string& file, const std::vector<std::string>& arguments);
  // Runs Kivmod as Run does, and interrupts it (SIGINT, which Wine turns into
  // Ctrl+C) once the simulated library has been asked `entryPoint`.
  RunResult RunInterruptedIn(const std::string& entryPoint,
                             const std::vector<std::string>& arguments,
                             const std::map<std::string, std::string>& extraEnvironment = {});
  // Windows only: runs "bin\Kivmod.exe " + `commandLine` from a batch file
  // through cmd, which hands Kivmod.exe the command line as written there.
  RunResult RunThroughCmd(const std::string& commandLine);
  // Windows only: runs a batch file of these lines (CR LF added) through
  // cmd, in the case's folder.
  RunResult RunBatch(const std::vector<std::string>& lines,
                     const std::map<std::string, std::string>& extraEnvironment = {});
  // Windows only: runs this PowerShell command in pwsh (PowerShell 7, which
  // must be there: KIVMOD_PWSH) in the case's folder, with the environment
  // of a run under Wine.
  RunResult RunPowerShell(const std::string& command,
                          const std::map<std::string, std::string>& extraEnvironment = {});
  // Windows only: the environment in which Wine takes `codePage` (1252,
  // 1251, 1253, 932 or 65001) for its ANSI code page: Wine takes it from the
  // locale's language, and names from a UTF-8 locale's encoding. The locale
  // is made for the test run with localedef, once.
  static std::map<std::string, std::string> InCodePage(unsigned codePage);
  // The exit code a status leaves as on this flavour: Linux keeps 8 bits and
  // clamps larger statuses to 255; a Windows status seen through Wine keeps
  // only its low 8 bits.
  int ExitCodeFor(uint32_t status) const;
  // Windows only: runs Kivmod.exe through cmd, which sees the whole 32-bit exit
  // status as ERRORLEVEL (Wine's own exit code keeps only 8 bits of it).
  std::string ErrorLevelUnderCmd(const std::string& arguments);
  // Windows only: runs the control for the library's faults
  // (tests/windows/fault_control.cpp), which has none of Kivmod's code, in
  // `mode`, as Kivmod runs under Wine: it ends with 77 where Wine delivers
  // the fault as a case counts on.
  RunResult RunFaultControl(const std::string& mode);
  // Runs a Linux program of the build (the simulator's companion) in the case's folder.
  // Its C: is the one Kivmod sees on this flavour (under Wine the prefix's).
  RunResult RunLinuxTool(const std::vector<std::string>& argv);

  // The trace of a load of the simulated library, which carries no version
  // resource: the two lines of the load, and for a load that succeeded the
  // library's version and width, as this flavour tells them.
  std::vector<std::string> TracedLoad(const std::string& file, const std::string& loaded) const;

  // What every following run must write to standard error, a line each:
  // Kivmod's diagnostics and the simulator's explanations, in the line ends
  // of this flavour's C runtime. Nothing unless a case says otherwise.
  void ExpectErrors(const std::vector<std::string>& lines);
  // How this flavour's Kivmod names a file in its own folder in diagnostics.
  std::string ShownBesideKivmod(const std::string& name) const;
  // How it names a file in the case's folder, where it runs.
  std::string ShownInCaseFolder(const std::string& name) const;
  // Kivmod's diagnostic for a location where no library was found.
  std::string NotFound(Location location) const;
  // Where an installation path's file lies on this machine.
  std::string InstallationFile(Location location) const;
  // The library's file at an installation path, as Kivmod names it.
  std::string ShownAtInstallationPath(Location location) const;
  // What the simulated library was asked in the last run, a line per call:
  // the entry point and, for the image calls, the path (in UTF-8; on Windows
  // followed by " -> " and the folder's long path when it was given another
  // name for the folder, an 8.3 short name).
  std::vector<std::string> RecordedCalls(void);
  // Whether the last run called the entry point, so far.
  bool LibraryAsked(const std::string& entryPoint);
  // The folder a recorded call asked about, by its long path.
  static std::string AskedFolder(const std::string& call);
  // The folders the library was asked about by `entryPoint` in the last
  // run, as the record says it reached them (by their long paths), sorted.
  std::vector<std::string> FoldersReachedBy(const std::string& entryPoint);

  std::string caseDir_;
  std::string expectedErrors_;

 private:
  enum class Launch { Directly, OnTerminal, WithoutPrivileges, ThroughCmd, InPowerShell };
  Launch launch_ = Launch::Directly;
  bool anyErrors_ = false;
  // The whole --json documents the case's runs wrote, kept as files for
  // the schema's validator, which runs once as the case ends.
  std::vector<std::string> documents_;
  void KeepJsonDocument(const std::vector<std::string>& arguments, const RunResult& run);
  void ValidateJsonDocuments(void);
  std::string batch_;  // ThroughCmd's batch file, InPowerShell's command
  RunRequest how_;     // where the output goes, and a signal
};

// Standard error with the place of each crash's faulting instruction given
// as " at QCWWAN.dll+0x...)", or " at 0x...)" outside any module known: as
// a case expects it, since the offset changes with each build.
std::string WithCrashAddressesHidden(const std::string& errors);

// Messages as the program writes them, with their own CR LF; the helpers turn
// them into the bytes a text-mode stream puts out.
std::string AsWritten(const std::string& messages);
std::string Descriptor(uint32_t id, uint32_t tech, uint32_t carrier, uint32_t region, uint32_t gps);

extern const char* const kBanner;
extern const char* const kModuleNotAnswering;
extern const char* const kLibraryNotAnswering;
std::string LoadedFirmware(const std::string& descriptor);
extern const char* const kNoMagazine;
extern const char* const kNoSubfolders;
extern const char* const kNoValidFirmware;
std::string SubfoldersAt(const std::string& store);
// One line of the listing: the name right-aligned in two columns, then what it holds.
std::string Entry(const std::string& name, const std::string& holds);
// The request phase's answers, and the guidance a run without one argument ends with.
std::string Initiated(const std::string& path);
std::string Refused(uint32_t status, const std::string& path);
std::string Usage(bool subfoldersListed);
// The listing and guidance of a module left at its defaults: its store folder does not exist.
std::string DefaultStoreAndUsage(void);
// What standard error says of that store: it has no Packages folder.
extern const char* const kDefaultPackagesMissing;
// All a run prints when no library could be bound, as written.
std::string LibraryUnavailable(void);

// What Kivmod wrote to a terminal under Wine, as Wine's console draws it:
// that console hides the cursor around each character it draws (ESC [?25l,
// ESC [?25h) and draws runs of spaces as cursor moves (ESC [K ESC [nC);
// these are taken out again, the moves as the spaces they stand for.
std::string AsWineDrawsIt(const std::string& terminal);
// The trace's two lines for one call: the one before it, "Kivmod: trace:
// calling " and `calling`, and the one after, "Kivmod: trace: " and `result`.
std::vector<std::string> TracedCall(const std::string& calling, const std::string& result);
// The same for loading `file` (`loaded` is "NULL" for a failed load) and unloading it.
std::vector<std::string> TracedLoad(const std::string& file, const std::string& loaded);
std::vector<std::string> TracedUnload(const std::string& file);
// Lines joined one after the other.
std::vector<std::string> Lines(std::initializer_list<std::vector<std::string>> parts);

// The spellings Kivmod reserves for `meaning` (console/reserved_arguments.cpp),
// each as the table has it and in capitals.
std::vector<std::string> ReservedSpellings(ReservedArgument meaning);

// Checks output that lists several entries: they come in the order the file
// system gives them, so only the lines between head and tail may be in any order.
void ExpectListing(const std::string& output, const std::string& head,
                   std::vector<std::string> entries, const std::string& tail);

#define INSTANTIATE_FOR_LINUX(suite) \
  INSTANTIATE_TEST_SUITE_P(Linux, suite, ::testing::ValuesIn(LinuxFlavour()), FlavourName)
#define INSTANTIATE_FOR_WINE(suite)                                                        \
  INSTANTIATE_TEST_SUITE_P(Wine, suite, ::testing::ValuesIn(WineFlavours()), FlavourName); \
  GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(suite)
#define INSTANTIATE_FOR_LINUX_AND_WINE(suite) \
  INSTANTIATE_FOR_LINUX(suite);               \
  INSTANTIATE_FOR_WINE(suite)
