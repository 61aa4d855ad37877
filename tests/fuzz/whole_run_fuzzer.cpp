// Drives one whole run of Kivmod in-process. The fuzzer's bytes decide the
// arguments, every answer of the library (statuses, the bytes written into
// the store path and device identifier buffers, the five values), the
// entries the directory search returns and why it fails, what the file
// system says about a refused folder and whether output goes to a console.
// The library misbehaves as it can without ending the process: it leaves
// the store path unterminated, writes the five values as 64-bit numbers or
// not at all, and writes over the paths it is lent. The tool's code is the
// program's own; only the library and the platform calls are fakes here.
// After each run it checks what must always hold.
#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "code_page.h"
#include "fake_platform.h"
#include "firmware_console.h"
#include "modem_library.h"
#include "name_changes.h"
#include "reserved_arguments.h"

namespace {

FuzzedDataProvider* input;
uint32_t expectedStatus;  // the status of the last call that sets the exit status
int librariesLoaded;
int searchesOpen;
int entriesGiven;
int fakeModule;
bool entryMissing;  // in the binding's current round of lookups
bool upgradeAsked;
std::string upgradePath;  // the path UpgradeFirmwareA was handed
int fakeSearch;

FILE* realStandardError;  // the run's own standard error is collected

void Require(bool holds, const char* what) {
  if (!holds) {
    fprintf(realStandardError ? realStandardError : stderr, "violated: %s\n", what);
    abort();
  }
}

uint32_t AnyStatus(void) {
  switch (input->ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
      return input->ConsumeIntegral<uint32_t>();
    case 1:
      return STATUS_UPGRADE_ALSO_INITIATED;
    case 2:
      return STATUS_LIBRARY_UNAVAILABLE;
    case 3:
      return input->ConsumeIntegralInRange<uint32_t>(1, 300);
    default:
      return 0;
  }
}

// Bytes for a name or path: CR and LF would break the line structure the
// checks rely on, and no Windows name holds them.
std::string AnyText(size_t maximum) {
  std::string text = input->ConsumeBytesAsString(input->ConsumeIntegralInRange<size_t>(0, maximum));
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = '_';
  }
  return text;
}

// Writes up to `size` bytes, with or without a terminator, as a careless library might.
void WriteString(char* buffer, uint32_t size) {
  if (size == 0) return;
  std::string text = AnyText(size);
  memcpy(buffer, text.data(), text.size());
  if (text.size() < size && input->ConsumeBool()) buffer[text.size()] = '\0';
}

// The five values as asked, as 64-bit numbers (what unsigned long * is on
// 64-bit Linux), or not at all.
void WriteDescriptor(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, uint32_t* e) {
  int width = input->ConsumeIntegralInRange<int>(0, 2);
  for (uint32_t* value : {a, b, c, d, e}) {
    if (width == 1) {
      uint64_t wide = input->ConsumeIntegral<uint64_t>();
      memcpy(value, &wide, sizeof wide);
    } else if (width == 2) {
      *value = input->ConsumeIntegral<uint32_t>();
    }
  }
}

// What a library may do to a path it was lent once it has used it:
// tokenize it, or write anything over it, terminator included.
void MangleLentPath(char* path) {
  if (!input->ConsumeBool()) return;
  std::string bytes =
      input->ConsumeBytesAsString(input->ConsumeIntegralInRange<size_t>(0, LENT_PATH_CAPACITY));
  memcpy(path, bytes.data(), bytes.size());
}

uint32_t MODEM_LIBRARY_CALL FakeGetConnectedDeviceID(uint32_t size, char* deviceId) {
  WriteString(deviceId, size);
  return AnyStatus();
}

uint32_t MODEM_LIBRARY_CALL FakeConnect(void) { return expectedStatus = AnyStatus(); }
uint32_t MODEM_LIBRARY_CALL FakeDisconnect(void) { return AnyStatus(); }

uint32_t MODEM_LIBRARY_CALL FakeGetFirmwareInfo(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d,
                                                uint32_t* e) {
  WriteDescriptor(a, b, c, d, e);
  return expectedStatus = AnyStatus();
}

uint32_t MODEM_LIBRARY_CALL FakeGetImageStoreA(uint32_t size, char* path) {
  WriteString(path, size);
  return expectedStatus = AnyStatus();
}

uint32_t MODEM_LIBRARY_CALL FakeGetImageInfoA(char* path, uint32_t* a, uint32_t* b, uint32_t* c,
                                              uint32_t* d, uint32_t* e) {
  Require(strlen(path) < FIRMWARE_PATH_CAPACITY, "image path fits its buffer");
  WriteDescriptor(a, b, c, d, e);
  MangleLentPath(path);
  return expectedStatus = AnyStatus();
}

uint32_t MODEM_LIBRARY_CALL FakeUpgradeFirmwareA(uint32_t reserved, char* path) {
  Require(reserved == 0, "upgrade's reserved argument is 0");
  Require(strlen(path) < FIRMWARE_PATH_CAPACITY, "request path fits its buffer");
  upgradeAsked = true;
  upgradePath = path;
  MangleLentPath(path);
  uint32_t status = AnyStatus();
  expectedStatus = status == STATUS_UPGRADE_ALSO_INITIATED ? 0 : status;
  return status;
}

uint32_t MODEM_LIBRARY_CALL NeverCalled(void) {
  Require(false, "only the seven entry points Kivmod uses are called");
  return 0;
}

// Wide text from bytes: each a character of the code page, or, when the
// fuzzer says so, one beyond it (which the fake code page lacks).
std::wstring AnyWideText(size_t maximum) {
  std::string bytes = AnyText(maximum);
  std::wstring wide;
  bool beyond = input->ConsumeBool();
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    wide += static_cast<WCHAR>(beyond && byte % 3 == 0 ? 0x100 + byte : byte);
  }
  return wide;
}

template <size_t capacity>
void FillName(WCHAR (&field)[capacity], const std::wstring& name) {
  size_t length = name.size() < capacity ? name.size() : capacity;
  for (size_t i = 0; i < length; ++i) field[i] = name[i];
  // A name that fills the whole field arrives without a terminator.
  if (length < capacity) field[length] = 0;
}

void FillEntry(WIN32_FIND_DATAW* entry) {
  static const DWORD attributeBits[] = {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM,
                                        FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_NORMAL};
  entry->dwFileAttributes = 0;
  for (DWORD bit : attributeBits) {
    if (input->ConsumeBool()) entry->dwFileAttributes |= bit;
  }
  std::wstring name;
  switch (input->ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      name = L".";
      break;
    case 1:
      name = L"..";
      break;
    default:
      name = AnyWideText(MAX_PATH);
      break;
  }
  FillName(entry->cFileName, name);
  FillName(entry->cAlternateFileName, AnyWideText(14));
  ++entriesGiven;
}

}  // namespace

static HMODULE FuzzLoadLibrary(const char* name, DWORD /*flags*/) {
  if (input->ConsumeIntegralInRange<int>(0, 9) == 0) {
    if (strcmp(name, "QCWWAN.dll") != 0) expectedStatus = STATUS_LIBRARY_UNAVAILABLE;
    return nullptr;
  }
  ++librariesLoaded;
  return &fakeModule;
}

static FARPROC FuzzGetProcAddress(HMODULE module, const char* name) {
  Require(module == &fakeModule, "entry points come from the loaded library");
  // The binding looks every name up, in order, even after one is missing.
  if (strcmp(name, "QCWWANGetConnectedDeviceID") == 0) entryMissing = false;
  if (input->ConsumeIntegralInRange<int>(0, 63) == 0) {
    entryMissing = true;
    expectedStatus = STATUS_LIBRARY_UNAVAILABLE;
    return nullptr;
  }
  if (strcmp(name, "QCWWANGetConnectedDeviceID") == 0) return AsProc(FakeGetConnectedDeviceID);
  if (strcmp(name, "QCWWANConnect") == 0) return AsProc(FakeConnect);
  if (strcmp(name, "QCWWANDisconnect") == 0) return AsProc(FakeDisconnect);
  if (strcmp(name, "GetFirmwareInfo") == 0) return AsProc(FakeGetFirmwareInfo);
  if (strcmp(name, "GetImageInfoA") == 0) return AsProc(FakeGetImageInfoA);
  if (strcmp(name, "UpgradeFirmwareA") == 0) return AsProc(FakeUpgradeFirmwareA);
  if (strcmp(name, "GetImageStoreA") == 0) {
    // The last of the sixteen: the library is bound unless one was missing.
    if (!entryMissing) expectedStatus = 0;
    return AsProc(FakeGetImageStoreA);
  }
  return AsProc(NeverCalled);
}

static void FuzzFreeLibrary(HMODULE module) {
  Require(module == &fakeModule && librariesLoaded > 0, "only a loaded library is freed");
  --librariesLoaded;
}

static HANDLE FuzzFindFirstFile(const WCHAR* pattern, WIN32_FIND_DATAW* entry) {
  size_t length = wcslen(pattern);
  Require(length < FIRMWARE_PATH_CAPACITY, "search pattern fits its buffer");
  Require(length >= 2 && wcscmp(pattern + length - 2, L"\\*") == 0, "search pattern ends in \\*");
  if (input->ConsumeIntegralInRange<int>(0, 7) == 0) return INVALID_HANDLE_VALUE;
  ++searchesOpen;
  FillEntry(entry);
  return &fakeSearch;
}

static HANDLE FuzzFindFirstFileOrFail(const WCHAR* pattern, WIN32_FIND_DATAW* entry) {
  HANDLE search = FuzzFindFirstFile(pattern, entry);
  if (search == INVALID_HANDLE_VALUE) SetLastError(input->ConsumeIntegralInRange<DWORD>(0, 300));
  return search;
}

static DWORD FuzzGetFileAttributes(const char* path) {
  Require(strlen(path) < FIRMWARE_PATH_CAPACITY + 16, "an examined path fits its buffer");
  if (input->ConsumeBool()) {
    SetLastError(input->ConsumeIntegralInRange<DWORD>(0, 300));
    return INVALID_FILE_ATTRIBUTES;
  }
  return input->ConsumeBool() ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

bool outputOnConsole;  // what the run was last told of its standard output

static bool FuzzOutputIsConsole(void) { return outputOnConsole = input->ConsumeBool(); }

// A folder's short path: none, or any text, the terminator included or not.
static DWORD FuzzGetShortPathName(const WCHAR* path, WCHAR* shortPath, DWORD capacity) {
  Require(wcslen(path) < capacity, "a folder's path fits the short path's buffer");
  if (input->ConsumeBool()) {
    SetLastError(input->ConsumeIntegralInRange<DWORD>(0, 300));
    return 0;
  }
  std::wstring found = AnyWideText(600);
  if (found.size() >= capacity) return static_cast<DWORD>(found.size() + 1);
  wmemcpy(shortPath, found.c_str(), found.size() + 1);
  return static_cast<DWORD>(found.size());
}

static BOOL FuzzFindNextFile(HANDLE search, WIN32_FIND_DATAW* entry) {
  Require(search == &fakeSearch && searchesOpen == 1, "the search is open");
  if (entriesGiven >= 64 || input->ConsumeIntegralInRange<int>(0, 4) == 0) return FALSE;
  FillEntry(entry);
  return TRUE;
}

static void FuzzFindClose(HANDLE search) {
  Require(search == &fakeSearch && searchesOpen == 1, "only an open search is closed");
  --searchesOpen;
}

// A request whose path does not fit is refused with Kivmod's own status,
// 206, without asking the library; the refusal shows the whole path, which
// must indeed be too long for the buffer. On a console, a name the code page
// lacks is shown as the user gave it, not by the short path that was too
// long. Says whether the request was refused.
static bool CheckRefusal(const char* output, bool askedByShortPath) {
  // An argument refused before any call (a name leading out of the store, or
  // one the code page lacks without a short path) leaves Kivmod's own 160.
  char badArguments[64];
  snprintf(badArguments, sizeof badArguments, "\r\nError %u in upgrading firmware from path:\r\n",
           STATUS_BAD_ARGUMENTS);
  if (!upgradeAsked && strstr(output, badArguments)) {
    expectedStatus = STATUS_BAD_ARGUMENTS;
    return true;
  }
  char refusal[64];
  snprintf(refusal, sizeof refusal, "\r\nError %u in upgrading firmware from path:\r\n",
           STATUS_PATH_TOO_LONG);
  const char* found = strstr(output, refusal);
  if (upgradeAsked || !found) return false;
  const char* path = found + strlen(refusal);
  const char* end = strstr(path, "\r\n");
  Require(end != nullptr, "the refused path ends its line");
  Require((askedByShortPath && outputOnConsole) ||
              static_cast<size_t>(end - path) > LONGEST_COMPOSED_PATH,
          "only a path too long for the buffer is refused");
  expectedStatus = STATUS_PATH_TOO_LONG;
  return true;
}

// A command line that held arguments but made no request ends with
// Kivmod's own 160, never with the listing's status (which may be 0); a help
// spelling alone only asks for the guidance. The run may have changed the
// arguments in place (a trailing quote dropped), so they are read as it
// left them. Only a run that was neither refused nor made a request shows
// the guidance: a refused path may itself read like the guidance.
static void CheckRunWithoutRequest(const char* output, int argc, char* const* argv) {
  if (upgradeAsked || argc < 2 || !strstr(output, "\r\nTo load a firmware, please call")) return;
  if (argc == 2 && ReservedArgumentOf(argv[1], nullptr) == ReservedArgument::Help) return;
  expectedStatus = STATUS_BAD_ARGUMENTS;
}

// The outcome of a request names the path the library was handed, whatever
// the library then did to it, each character that would act on a terminal
// (a control character, and in UTF-8 a C1 control or a bidirectional
// override) as "?", as the code page in effect reads it; on a console, a
// folder asked for by its short path is shown by its own name instead.
static void CheckRequestReport(const char* output, bool askedByShortPath) {
  if (!upgradeAsked || (askedByShortPath && outputOnConsole)) return;
  std::string shown = upgradePath;
  shown.resize(MaskActingCharacters(&shown[0], shown.size()));
  std::string path = "from path:\r\n" + shown + "\r\n";
  Require(strstr(output, path.c_str()) != nullptr, "the request is reported with the path asked");
}

// Whatever a run says besides its output is in lines of its own, each
// beginning "Kivmod: ".
static void CheckExplanations(const char* errors, size_t length) {
  for (size_t start = 0; start < length;) {
    const char* end = static_cast<const char*>(memchr(errors + start, '\n', length - start));
    Require(end != nullptr, "standard error ends its lines");
    Require(strncmp(errors + start, "Kivmod: ", 8) == 0, "standard error lines begin Kivmod: ");
    start = static_cast<size_t>(end - errors) + 1;
  }
}

// A --json run: one document that parses, its lines ending in LF alone,
// whose last field is the run's status. A request the document says was not
// made asked the library nothing and ended with Kivmod's own status; one it
// says was made is the request the library saw.
static void CheckDocument(const char* output, size_t length, uint32_t status) {
  Require(memchr(output, '\r', length) == nullptr, "the document's lines end in LF alone");
  Require(length >= 2 && output[length - 2] == '}' && output[length - 1] == '\n',
          "the document ends with its closing brace and LF");
  nlohmann::json document = nlohmann::json::parse(output, output + length, nullptr, false);
  Require(!document.is_discarded(), "the document is JSON");
  Require(document["status"] == status, "the document's status is the run's");
  const nlohmann::json& request = document["request"];
  if (request.is_null()) return;
  const std::string outcome = request["outcome"];
  if (outcome == "not-made") {
    Require(!upgradeAsked, "a request not made asked the library nothing");
    Require(status == STATUS_BAD_ARGUMENTS || status == STATUS_PATH_TOO_LONG,
            "a request not made ends with 160 or 206");
    expectedStatus = status;
  } else if (outcome == "initiated" || outcome == "refused") {
    Require(upgradeAsked, "a request made asked the library");
    Require((outcome == "initiated") == (status == 0), "initiated only with status 0");
  } else {
    Require(outcome == "no-library" && !upgradeAsked, "an outcome of the four");
  }
}

static void CheckLineEnds(const char* output, size_t length) {
  Require(length >= 2 && output[length - 2] == '\r' && output[length - 1] == '\n',
          "output ends with CR LF");
  for (size_t i = 0; i < length; ++i) {
    if (output[i] == '\n') Require(i > 0 && output[i - 1] == '\r', "every LF follows a CR");
    if (output[i] == '\r')
      Require(i + 1 < length && output[i + 1] == '\n', "every CR precedes an LF");
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  input = &provider;
  fakePlatform = {FuzzLoadLibrary,
                  FuzzGetProcAddress,
                  FuzzFreeLibrary,
                  FuzzFindFirstFileOrFail,
                  FuzzFindNextFile,
                  FuzzFindClose,
                  FuzzGetFileAttributes,
                  FuzzOutputIsConsole,
                  FuzzGetShortPathName,
                  nullptr,
                  nullptr};
  expectedStatus = 0;
  librariesLoaded = searchesOpen = entriesGiven = 0;
  upgradeAsked = false;
  upgradePath.clear();
  outputOnConsole = false;

  std::vector<std::string> arguments = {"Kivmod"};
  bool json = provider.ConsumeBool();
  if (json) arguments.push_back("--json");
  int extra = provider.ConsumeIntegralInRange<int>(0, 3);
  for (int i = 0; i < extra; ++i) arguments.push_back(AnyText(600));
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(&argument[0]);
  argv.push_back(nullptr);
  // An argument the code page does not hold: its UTF-16 form beside the
  // "?" form, as Windows gives it.
  std::wstring unheldText;
  std::vector<WCHAR*> unheld(argv.size(), nullptr);
  if (arguments.size() == (json ? 3 : 2) && input->ConsumeBool()) {
    std::string& argument = arguments.back();
    unheldText = AnyWideText(600);
    for (size_t i = 0; i < unheldText.size() && i < argument.size(); ++i) {
      if (unheldText[i] > 0xFF) argument[i] = '?';
    }
    unheldText.resize(argument.size(), L'x');
    unheld[arguments.size() - 1] = &unheldText[0];
    fakePlatform.unheldArguments = unheld.data();
  }

  char* output = nullptr;
  char* errors = nullptr;
  size_t outputLength = 0, errorsLength = 0;
  FILE* console = stdout;
  realStandardError = stderr;
  stdout = open_memstream(&output, &outputLength);
  stderr = open_memstream(&errors, &errorsLength);
  RunCommand command;
  ReadRunCommand(static_cast<int>(arguments.size()), argv.data(), &command);
  uint32_t status = RunFirmwareConsole(command);
  fclose(stdout);
  fclose(stderr);
  stdout = console;
  stderr = realStandardError;

  // Asked for by short path: an argument the code page lacks, or one with a
  // name Windows would change (the fake platform plays Windows).
  size_t image = json ? 2 : 1;
  bool oneImage = arguments.size() == image + 1;
  std::wstring asked;
  if (oneImage && unheld[image]) {
    asked = unheld[image];
  } else if (oneImage) {
    for (const char* c = argv[image]; *c != '\0'; ++c) asked += static_cast<unsigned char>(*c);
  }
  bool askedByShortPath =
      (fakePlatform.unheldArguments && oneImage && unheld[image]) ||
      (oneImage && ChangeOfPath(asked.c_str(), asked.size()) != NameChange::None);
  if (command.versionOnly) {
    Require(status == 0 && !upgradeAsked, "the version alone asks nothing and ends with 0");
  } else if (command.json) {
    CheckDocument(output, outputLength, status);
  } else {
    if (!CheckRefusal(output, askedByShortPath))
      CheckRunWithoutRequest(output, static_cast<int>(arguments.size()), argv.data());
    CheckRequestReport(output, askedByShortPath);
  }
  if (!command.versionOnly) {
    Require(status == expectedStatus, "the exit status is the last call's status");
  }
  Require(librariesLoaded == 0, "the library is released at the end");
  Require(searchesOpen == 0, "the directory search is closed");
  if (!command.json) CheckLineEnds(output, outputLength);
  CheckExplanations(errors, errorsLength);
  free(output);
  free(errors);
  return 0;
}
