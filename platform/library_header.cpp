#include "library_header.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

enum class System { Unknown, Windows, Linux };
enum class Processor { Other, X86, X86_64, Arm, Arm64 };

struct ProgramKind {
  System system;
  Processor processor;
};

const ProgramKind thisKivmod = {
#ifdef _WIN32
    System::Windows,
#else
    System::Linux,
#endif
#if defined(__x86_64__) || defined(_M_X64)
    Processor::X86_64,
#elif defined(__i386__) || defined(_M_IX86)
    Processor::X86,
#elif defined(__aarch64__)
    Processor::Arm64,
#elif defined(__arm__)
    Processor::Arm,
#else
    Processor::Other,
#endif
};

int Bits(Processor processor) {
  return processor == Processor::X86_64 || processor == Processor::Arm64 ? 64 : 32;
}

const char* ProcessorName(Processor processor) {
  switch (processor) {
    case Processor::X86:
      return "x86";
    case Processor::X86_64:
      return "x86-64";
    case Processor::Arm:
      return "ARM";
    case Processor::Arm64:
      return "ARM64";
    default:
      return "another processor";
  }
}

uint32_t Little16(const unsigned char* bytes) { return bytes[0] | (bytes[1] << 8u); }

uint32_t Little32(const unsigned char* bytes) {
  return Little16(bytes) | (Little16(bytes + 2) << 16u);
}

Processor PeProcessor(uint32_t machine) {
  switch (machine) {
    case 0x14c:
      return Processor::X86;
    case 0x8664:
      return Processor::X86_64;
    case 0x1c0:
    case 0x1c4:
      return Processor::Arm;
    case 0xaa64:
      return Processor::Arm64;
    default:
      return Processor::Other;
  }
}

Processor ElfProcessor(uint32_t machine) {
  switch (machine) {
    case 3:
      return Processor::X86;
    case 62:
      return Processor::X86_64;
    case 40:
      return Processor::Arm;
    case 183:
      return Processor::Arm64;
    default:
      return Processor::Other;
  }
}

// A PE file starts "MZ" and gives at 0x3C where "PE\0\0" and the machine
// field follow; an ELF file starts "\x7f" "ELF" with its machine at 18.
ProgramKind ReadKind(FILE* file) {
  unsigned char start[64] = {};
  ProgramKind kind = {System::Unknown, Processor::Other};
  if (fread(start, 1, sizeof start, file) != sizeof start) return kind;
  if (memcmp(start,
             "\x7f"
             "ELF",
             4) == 0 &&
      start[5] == 1) {  // little-endian
    kind = {System::Linux, ElfProcessor(Little16(start + 18))};
  } else if (memcmp(start, "MZ", 2) == 0) {
    unsigned char header[6];
    if (fseek(file, static_cast<long>(Little32(start + 0x3c)), SEEK_SET) == 0 &&
        fread(header, 1, sizeof header, file) == sizeof header &&
        memcmp(header, "PE\0\0", 4) == 0) {
      kind = {System::Windows, PeProcessor(Little16(header + 4))};
    }
  }
  return kind;
}

const char* SystemName(System system) { return system == System::Windows ? "Windows" : "Linux"; }

}  // namespace

bool ExplainForeignLibrary(const char* nativePath, const char* shownPath, char* sentence,
                           size_t capacity) {
  FILE* file = fopen(nativePath, "rb");
  if (!file) return false;
  ProgramKind library = ReadKind(file);
  fclose(file);
  const ProgramKind& ours = thisKivmod;
  if (library.system == System::Unknown ||
      (library.system == ours.system && library.processor == ours.processor)) {
    return false;
  }
  const char* program = ours.system == System::Windows ? "Kivmod.exe" : "Kivmod";
  if (library.processor == Processor::Other) {
    snprintf(sentence, capacity, "%s is a %s library for a processor this %s is not built for",
             shownPath, SystemName(library.system), program);
  } else if (library.system == ours.system && Bits(library.processor) != Bits(ours.processor)) {
    snprintf(sentence, capacity,
             "%s is a %d-bit %s library and this %s is %d-bit: use the %d-bit %s", shownPath,
             Bits(library.processor), SystemName(library.system), program, Bits(ours.processor),
             Bits(library.processor), program);
  } else if (library.system == ours.system) {
    snprintf(sentence, capacity, "%s is a %s library for %s and this %s is for %s", shownPath,
             SystemName(library.system), ProcessorName(library.processor), program,
             ProcessorName(ours.processor));
  } else if (library.system == System::Windows) {
    snprintf(sentence, capacity,
             "%s is a %d-bit Windows library and this %s is a %s program: use the %d-bit "
             "Kivmod.exe on Windows",
             shownPath, Bits(library.processor), program, SystemName(ours.system),
             Bits(library.processor));
  } else {
    snprintf(sentence, capacity,
             "%s is a %d-bit Linux library and this %s is a %s program: use Kivmod on Linux",
             shownPath, Bits(library.processor), program, SystemName(ours.system));
  }
  return true;
}
