#include "pe_elf_headers.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

enum class System { Unknown, Windows, Linux };
enum class Processor { Other, X86, X64, Arm, Arm64 };

struct ProgramKind {
  System system;
  Processor processor;
};

const ProgramKind THIS_KIVMOD = {
#ifdef _WIN32
    System::Windows,
#else
    System::Linux,
#endif
#if defined(__x86_64__) || defined(_M_X64)
    Processor::X64,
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
  return processor == Processor::X64 || processor == Processor::Arm64 ? 64 : 32;
}

const char* ProcessorName(Processor processor) {
  switch (processor) {
    case Processor::X86:
      return "x86";
    case Processor::X64:
      return "x86-64";
    case Processor::Arm:
      return "ARM";
    case Processor::Arm64:
      return "ARM64";
    default:
      return "another processor";
  }
}

uint32_t Little16(const unsigned char* bytes) { return bytes[0] | (bytes[1] << 8U); }

uint32_t Little32(const unsigned char* bytes) {
  return Little16(bytes) | (Little16(bytes + 2) << 16U);
}

Processor PeProcessor(uint32_t machine) {
  switch (machine) {
    case 0x14c:
      return Processor::X86;
    case 0x8664:
      return Processor::X64;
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
      return Processor::X64;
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

// Reads `size` bytes at `offset`; false when the file is shorter.
bool ReadAt(FILE* file, uint32_t offset, void* bytes, size_t size) {
  return fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
         fread(bytes, 1, size, file) == size;
}

// A hostile or broken file must not keep the reader going for long.
const uint32_t MOST_SECTIONS = 96;
const uint32_t MOST_IMPORTS = 1024;
const size_t LONGEST_IMPORT_NAME = 256;

struct PeSections {
  FILE* file;
  uint32_t tableOffset;  // where the section table starts in the file
  uint32_t count;
};

// Where the byte at a relative virtual address lies in the file.
bool FileOffset(const PeSections& sections, uint32_t rva, uint32_t* offset) {
  for (uint32_t i = 0; i < sections.count; ++i) {
    unsigned char section[40];
    if (!ReadAt(sections.file, sections.tableOffset + i * 40, section, sizeof section))
      return false;
    uint32_t start = Little32(section + 12);
    uint32_t size = Little32(section + 16);
    uint32_t virtualSize = Little32(section + 8);
    if (size < virtualSize) size = virtualSize;
    if (rva >= start && rva - start < size) {
      *offset = Little32(section + 20) + (rva - start);
      return true;
    }
  }
  return false;
}

// The import table's address, and where the sections are described.
bool FindImportTable(FILE* file, PeSections* sections, uint32_t* importRva) {
  unsigned char start[64];
  unsigned char header[24];
  if (!ReadAt(file, 0, start, sizeof start) || memcmp(start, "MZ", 2) != 0) return false;
  uint32_t peOffset = Little32(start + 0x3c);
  if (!ReadAt(file, peOffset, header, sizeof header) || memcmp(header, "PE\0\0", 4) != 0) {
    return false;
  }
  uint32_t optionalOffset = peOffset + sizeof header;
  uint32_t optionalSize = Little16(header + 20);
  unsigned char optional[240] = {};
  if (optionalSize > sizeof optional || !ReadAt(file, optionalOffset, optional, optionalSize)) {
    return false;
  }
  // PE32 and PE32+ differ in where the data directories start; the import
  // table is the second of them.
  uint32_t magic = Little16(optional);
  uint32_t directories = magic == 0x20b ? 112 : magic == 0x10b ? 96 : 0;
  if (directories == 0 || Little32(optional + directories - 4) < 2 ||
      directories + 16 > optionalSize) {
    return false;
  }
  *importRva = Little32(optional + directories + 8);
  sections->file = file;
  sections->tableOffset = optionalOffset + optionalSize;
  sections->count = Little16(header + 6);
  return *importRva != 0 && sections->count <= MOST_SECTIONS;
}

const char* SystemName(System system) { return system == System::Windows ? "Windows" : "Linux"; }

}  // namespace

bool ExplainForeignLibrary(const char* nativePath, const char* shownPath, char* sentence,
                           size_t capacity) {
  FILE* file = fopen(nativePath, "rb");
  if (!file) return false;
  ProgramKind library = ReadKind(file);
  fclose(file);
  const ProgramKind& ours = THIS_KIVMOD;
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

bool ForEachImportedLibrary(const char* nativePath, bool (*visit)(const char* name, void* context),
                            void* context) {
  FILE* file = fopen(nativePath, "rb");
  if (!file) return false;
  PeSections sections;
  uint32_t importRva = 0;
  uint32_t descriptorOffset = 0;
  bool readable = FindImportTable(file, &sections, &importRva) &&
                  FileOffset(sections, importRva, &descriptorOffset);
  // Each import descriptor is 20 bytes, the name's address at 12; a
  // descriptor of zeros ends the table.
  for (uint32_t i = 0; readable && i < MOST_IMPORTS; ++i) {
    unsigned char descriptor[20];
    uint32_t nameOffset = 0;
    char name[LONGEST_IMPORT_NAME + 1] = {};
    if (!ReadAt(file, descriptorOffset + i * 20, descriptor, sizeof descriptor)) break;
    uint32_t nameRva = Little32(descriptor + 12);
    if (nameRva == 0) break;
    if (!FileOffset(sections, nameRva, &nameOffset) || fseek(file, nameOffset, SEEK_SET) != 0) {
      break;
    }
    size_t length = fread(name, 1, LONGEST_IMPORT_NAME, file);
    name[length] = '\0';
    if (name[0] != '\0' && !visit(name, context)) break;
  }
  fclose(file);
  return readable;
}
