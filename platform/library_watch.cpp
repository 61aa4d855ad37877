#include "library_watch.h"

// Static of necessity: the handlers that read it get no argument of Kivmod's.
LibraryWatch libraryWatch;

const char LIBRARY_LOADING[] = "loading";
const char LIBRARY_UNLOADING[] = "unloading";

static const char LIBRARY_NAME[] = "QCWWAN.dll";

// A line built in a fixed buffer, cut rather than overrun, always terminated.
struct LineBuilder {
  char* text;
  size_t capacity;
  size_t used;
};

static void Append(LineBuilder* line, const char* words) {
  for (; *words && line->used + 1 < line->capacity; ++words) line->text[line->used++] = *words;
  if (line->capacity > 0) line->text[line->used] = '\0';
}

static void AppendDecimal(LineBuilder* line, uint32_t value) {
  char digits[11];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  char reversed[12];
  for (size_t i = 0; i < count; ++i) reversed[i] = digits[count - 1 - i];
  reversed[count] = '\0';
  Append(line, reversed);
}

static void AppendHex(LineBuilder* line, uint32_t value) {
  char digits[11] = "0x";
  for (int i = 0; i < 8; ++i) digits[2 + i] = "0123456789ABCDEF"[(value >> (28 - 4 * i)) & 0xF];
  digits[10] = '\0';
  Append(line, digits);
}

// An address or an offset in lowercase hex, with at least `digits` digits.
static void AppendAddress(LineBuilder* line, uintptr_t value, int digits) {
  char text[2 + 2 * sizeof value + 1] = "0x";
  int count = 1;
  while (count < static_cast<int>(2 * sizeof value) && (value >> (4 * count)) != 0) ++count;
  if (count < digits) count = digits;
  for (int i = 0; i < count; ++i) {
    text[2 + i] = "0123456789abcdef"[(value >> (4 * (count - 1 - i))) & 0xF];
  }
  text[2 + count] = '\0';
  Append(line, text);
}

static bool SameWords(const char* a, const char* b) {
  for (; *a && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

// NOLINTNEXTLINE(readability-non-const-parameter): written through the builder
static LineBuilder StartLine(char* text, size_t capacity) {
  LineBuilder line = {text, capacity, 0};
  Append(&line, "Kivmod: ");
  return line;
}

// " in GetImageInfoA", " while loading", " while unloading".
static void AppendPlace(LineBuilder* line, const char* call) {
  Append(line, IsLoadingOrUnloading(call) ? " while " : " in ");
  Append(line, call);
}

// The lent buffer whose guard page holds `address`, if the call in progress
// was lent it.
static const LentBufferFence* FenceHit(const void* address, unsigned* kind) {
  const auto* at = static_cast<const char*>(address);
  for (unsigned k = 0; k < LENT_BUFFER_KINDS; ++k) {
    const LentBufferFence& fence = libraryWatch.fences[k];
    if (!fence.guardPage || fence.lentSize.load() == 0) continue;
    if (at >= fence.guardPage && at < fence.guardPage + libraryWatch.guardPageSize) {
      *kind = k;
      return &fence;
    }
  }
  return nullptr;
}

// "QCWWAN.dll", and its version when the faulting instruction is its own.
static void AppendLibrary(LineBuilder* line, const CrashFacts& facts) {
  Append(line, LIBRARY_NAME);
  if (facts.inLibrary && libraryWatch.libraryVersion[0] != '\0') {
    Append(line, " ");
    Append(line, libraryWatch.libraryVersion);
  }
}

// "at QCWWAN.dll+0x1a2b", or the bare address outside any module known.
static void AppendInstruction(LineBuilder* line, const CrashFacts& facts) {
  Append(line, "at ");
  if (facts.module) {
    Append(line, facts.module);
    Append(line, "+");
    AppendAddress(line, facts.offset, 1);
  } else {
    AppendAddress(line, reinterpret_cast<uintptr_t>(facts.instruction), 8);
  }
}

static bool InstructionKnown(const CrashFacts& facts) { return facts.module || facts.instruction; }

// "(access violation writing 0x00000000 at QCWWAN.dll+0x1a2b)".
static void AppendFault(LineBuilder* line, const CrashFacts& facts) {
  Append(line, "(");
  Append(line, facts.words);
  if (facts.access != FaultAccess::Unknown) {
    Append(line, facts.access == FaultAccess::Read    ? " reading "
                 : facts.access == FaultAccess::Write ? " writing "
                                                      : " executing ");
    AppendAddress(line, reinterpret_cast<uintptr_t>(facts.accessed), 8);
  }
  if (InstructionKnown(facts)) {
    Append(line, " ");
    AppendInstruction(line, facts);
  }
  Append(line, ")");
}

size_t ComposeCrashLine(char* text, size_t capacity, const CrashFacts& facts) {
  const char* call = libraryWatch.callInProgress.load();
  if (!call || capacity == 0) return 0;
  LineBuilder line = StartLine(text, capacity);
  unsigned kind = 0;
  const FaultAccess access = facts.access;
  const LentBufferFence* fence = facts.accessed ? FenceHit(facts.accessed, &kind) : nullptr;
  if (fence) {
    AppendLibrary(&line, facts);
    Append(&line, access == FaultAccess::Read    ? " read past the "
                  : access == FaultAccess::Write ? " wrote past the "
                                                 : " reached past the ");
    if (kind == static_cast<unsigned>(LentBuffer::Values)) {
      Append(&line, "five values");
    } else {
      AppendDecimal(&line, fence->lentSize.load());
      Append(&line, " bytes");
    }
    Append(&line, " it was lent");
    AppendPlace(&line, call);
    // Often a C runtime's memcpy or strcpy, called by the library.
    if (InstructionKnown(facts)) {
      Append(&line, " (");
      AppendInstruction(&line, facts);
      Append(&line, ")");
    }
  } else {
    AppendLibrary(&line, facts);
    Append(&line, " crashed");
    AppendPlace(&line, call);
    Append(&line, " ");
    AppendFault(&line, facts);
  }
  return line.used;
}

size_t ComposeThreadCrashLine(char* text, size_t capacity, const CrashFacts& facts) {
  if (capacity == 0) return 0;
  LineBuilder line = StartLine(text, capacity);
  Append(&line, "a thread of ");
  AppendLibrary(&line, facts);
  Append(&line, " crashed ");
  AppendFault(&line, facts);
  return line.used;
}

size_t ComposeThreadExitLine(char* text, size_t capacity) {
  if (capacity == 0) return 0;
  LineBuilder line = StartLine(text, capacity);
  Append(&line, "a thread of ");
  Append(&line, LIBRARY_NAME);
  Append(&line, " ended the process");
  return line.used;
}

size_t ComposeRunThreadEndLine(char* text, size_t capacity) {
  if (capacity == 0) return 0;
  const char* call = libraryWatch.callInProgress.load();
  LineBuilder line = StartLine(text, capacity);
  if (!call) {
    Append(&line, "Kivmod's thread ended outside ");
    Append(&line, LIBRARY_NAME);
    return line.used;
  }
  Append(&line, LIBRARY_NAME);
  Append(&line, " ended Kivmod's thread");
  AppendPlace(&line, call);
  return line.used;
}

size_t ComposeInterruptionLine(char* text, size_t capacity, const char* how) {
  const char* call = libraryWatch.callInProgress.load();
  if (!call || capacity == 0) return 0;
  LineBuilder line = StartLine(text, capacity);
  Append(&line, "interrupted (");
  Append(&line, how);
  Append(&line, ") while ");
  Append(&line, LIBRARY_NAME);
  Append(&line, " was ");
  if (!IsLoadingOrUnloading(call)) Append(&line, "in ");
  Append(&line, call);
  // The library may or may not have handed the request on before it was stopped.
  if (SameWords(call, "UpgradeFirmwareA")) {
    Append(&line, ": whether the firmware change was requested is unknown");
  }
  return line.used;
}

size_t ComposeExitLine(char* text, size_t capacity) {
  const char* call = libraryWatch.callInProgress.load();
  if (!call || capacity == 0) return 0;
  LineBuilder line = StartLine(text, capacity);
  Append(&line, LIBRARY_NAME);
  Append(&line, " ended the process");
  AppendPlace(&line, call);
  return line.used;
}

size_t ComposeWaitingLine(char* text, size_t capacity, uint32_t seconds) {
  const char* call = libraryWatch.callInProgress.load();
  if (!call || capacity == 0) return 0;
  LineBuilder line = StartLine(text, capacity);
  Append(&line, "still waiting for ");
  Append(&line, LIBRARY_NAME);
  if (IsLoadingOrUnloading(call)) {
    Append(&line, call == LIBRARY_LOADING ? " to load" : " to unload");
  } else {
    Append(&line, " in ");
    Append(&line, call);
  }
  Append(&line, " (");
  AppendDecimal(&line, seconds);
  Append(&line, " s)");
  return line.used;
}

// NOLINTNEXTLINE(readability-non-const-parameter): written through the builder
const char* ExceptionCodeWords(uint32_t code, char* scratch, size_t capacity) {
  static const struct {
    uint32_t code;
    const char* words;
  } KNOWN[] = {
      {0xC0000005U, "access violation"},
      {0xC0000006U, "in-page error"},
      {0xC000001DU, "illegal instruction"},
      {0xC0000096U, "privileged instruction"},
      {0xC0000094U, "integer division by zero"},
      {0xC0000095U, "integer overflow"},
      {0xC000008CU, "array bounds exceeded"},
      {0xC000008DU, "floating-point error"},
      {0xC000008EU, "floating-point division by zero"},
      {0xC000008FU, "floating-point error"},
      {0xC0000090U, "floating-point error"},
      {0xC0000091U, "floating-point overflow"},
      {0xC0000092U, "floating-point error"},
      {0xC0000093U, "floating-point underflow"},
      {0xC00000FDU, "stack overflow"},
      {0xC0000409U, "fail-fast exception"},
      {0x80000002U, "misaligned data"},
      {0x80000003U, "breakpoint"},
      {0x80000004U, "single step"},
      {0x40000015U, "aborted"},
      {0x20474343U, "C++ exception 0x20474343"},  // GCC's
      {0xE06D7363U, "C++ exception 0xE06D7363"},  // Microsoft's
  };
  for (const auto& known : KNOWN) {
    if (known.code == code) return known.words;
  }
  LineBuilder words = {scratch, capacity, 0};
  Append(&words, "exception ");
  AppendHex(&words, code);
  return scratch;
}

uint32_t ExceptionRaisedInLastLoadOrUnload(void) {
  uint32_t code = libraryWatch.raisedCode.load();
  return code != 0 && libraryWatch.raisedInCall.load() == libraryWatch.callSerial.load() ? code : 0;
}
