// Which module holds an address (loaded_modules.h), read from the images
// themselves: the system tells which image a page belongs to, and each
// image's export directory names it as it was built. The loader's own
// lookups (GetModuleHandleEx, GetModuleFileName) take its lock, which
// whatever crashed may hold.
#include <windows.h>

#include <atomic>

#include "loaded_modules.h"

// The library's image while it is loaded; Kivmod's own program, named as
// its file is, since a program exports nothing to name it by. Static: the
// fault handlers read them.
static std::atomic<const void*> libraryImage;
static const void* programImage;
static char programName[64];

static void CopyName(const char* from, size_t length, char* name, size_t capacity) {
  size_t copied = 0;
  for (; copied < length && copied + 1 < capacity && from[copied] != '\0'; ++copied) {
    name[copied] = from[copied];
  }
  name[copied] = '\0';
}

static void NoteProgram(void) {
  if (programImage) return;
  programImage = GetModuleHandleW(nullptr);
  char file[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, file, sizeof file);
  if (length == 0 || length >= sizeof file) return;
  size_t start = length;
  while (start > 0 && file[start - 1] != '\\' && file[start - 1] != '/') --start;
  CopyName(file + start, length - start, programName, sizeof programName);
}

void NoteLoadedModules(HMODULE library) {
  NoteProgram();
  libraryImage.store(library);
}

// The name in the image's export directory, every offset checked against
// the image's size; false when it has none.
static bool ExportedName(const unsigned char* image, size_t imageSize, char* name,
                         size_t capacity) {
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew <= 0) return false;
  size_t headersAt = static_cast<size_t>(dos->e_lfanew);
  if (headersAt + sizeof(IMAGE_NT_HEADERS) > imageSize) return false;
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + headersAt);
  if (headers->Signature != IMAGE_NT_SIGNATURE) return false;
  const IMAGE_OPTIONAL_HEADER& optional = headers->OptionalHeader;
  if (optional.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_EXPORT) return false;
  DWORD exportsAt = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT].VirtualAddress;
  if (exportsAt == 0 || exportsAt + sizeof(IMAGE_EXPORT_DIRECTORY) > imageSize) return false;
  DWORD nameAt = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(image + exportsAt)->Name;
  if (nameAt == 0 || nameAt >= imageSize) return false;
  CopyName(reinterpret_cast<const char*>(image + nameAt), imageSize - nameAt, name, capacity);
  return name[0] != '\0';
}

// An image's size as its headers give it, after its first page was seen to
// be part of it; 0 when they are not an image's.
static size_t ImageSize(const unsigned char* image, size_t firstRegion) {
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
  if (firstRegion < sizeof *dos || dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew <= 0) {
    return 0;
  }
  size_t headersAt = static_cast<size_t>(dos->e_lfanew);
  if (headersAt + sizeof(IMAGE_NT_HEADERS) > firstRegion) return 0;
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + headersAt);
  if (headers->Signature != IMAGE_NT_SIGNATURE) return 0;
  return headers->OptionalHeader.SizeOfImage;
}

bool FindModuleHolding(const void* address, ModuleSpot* spot) {
  MEMORY_BASIC_INFORMATION region = {};
  if (!address || VirtualQuery(address, &region, sizeof region) == 0) return false;
  if (region.Type != MEM_IMAGE || !region.AllocationBase) return false;
  const auto* image = static_cast<const unsigned char*>(region.AllocationBase);
  MEMORY_BASIC_INFORMATION first = {};
  if (VirtualQuery(image, &first, sizeof first) == 0 || first.State != MEM_COMMIT) return false;
  size_t imageSize = ImageSize(image, first.RegionSize);
  uintptr_t offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(image);
  if (offset >= imageSize) return false;
  spot->offset = offset;
  spot->isLibrary = image == libraryImage.load();
  if (spot->isLibrary) {
    CopyName("QCWWAN.dll", sizeof "QCWWAN.dll", spot->name, sizeof spot->name);
  } else if (image == programImage && programName[0] != '\0') {
    CopyName(programName, sizeof programName, spot->name, sizeof spot->name);
  } else if (!ExportedName(image, imageSize, spot->name, sizeof spot->name)) {
    return false;
  }
  return true;
}
