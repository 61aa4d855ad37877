// Which module holds an address (loaded_modules.h), from the loader's own
// records: each loaded object's segments, as dl_iterate_phdr gives them,
// copied into a table after each load and unload of the library. Neither
// dl_iterate_phdr nor dladdr may be called in a signal handler (both take
// the loader's lock, which the crash may have left held); the table may be
// read there, and so may the loader's list of objects, for what was loaded
// since.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

#include "loaded_modules.h"

struct LoadedModule {
  uintptr_t start;  // the lowest and the end of the highest loaded segment
  uintptr_t end;
  uintptr_t base;  // the load bias, from which an ELF address counts
  char name[64];
};
constexpr size_t MODULES_KEPT = 128;

// Static: the fault handlers read them. The count is zero while the table
// is rewritten, so that a handler on another thread reads no half entry.
static LoadedModule loadedModules[MODULES_KEPT];
static std::atomic<size_t> modulesNoted;
// The library's load bias while it is loaded; 0 otherwise.
static uintptr_t libraryBase;

static void CopyBaseName(const char* path, char* name, size_t capacity) {
  const char* slash = strrchr(path, '/');
  const char* start = slash ? slash + 1 : path;
  size_t length = strlen(start);
  if (length >= capacity) length = capacity - 1;
  memcpy(name, start, length);
  name[length] = '\0';
}

static int NoteModule(dl_phdr_info* info, size_t /*size*/, void* count) {
  auto* noted = static_cast<size_t*>(count);
  if (*noted == MODULES_KEPT) return 1;
  uintptr_t start = UINTPTR_MAX;
  uintptr_t end = 0;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    uintptr_t from = info->dlpi_addr + segment.p_vaddr;
    if (from < start) start = from;
    if (from + segment.p_memsz > end) end = from + segment.p_memsz;
  }
  if (start >= end) return 0;
  LoadedModule& module = loadedModules[(*noted)++];
  module.start = start;
  module.end = end;
  module.base = info->dlpi_addr;
  module.name[0] = '\0';
  if (info->dlpi_name && info->dlpi_name[0] != '\0') {
    CopyBaseName(info->dlpi_name, module.name, sizeof module.name);
  } else {
    // The program itself, which the loader names with an empty string.
    char program[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length > 0) {
      program[length] = '\0';
      CopyBaseName(program, module.name, sizeof module.name);
    }
  }
  return 0;
}

void NoteLoadedModules(HMODULE library) {
  link_map* map = nullptr;
  libraryBase = library && dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map ? map->l_addr : 0;
  modulesNoted.store(0);
  size_t noted = 0;
  dl_iterate_phdr(NoteModule, &noted);
  modulesNoted.store(noted);
}

static void Found(uintptr_t at, uintptr_t base, const char* name, ModuleSpot* spot) {
  spot->offset = at - base;
  spot->isLibrary = libraryBase != 0 && base == libraryBase;
  if (spot->isLibrary) name = "QCWWAN.dll";
  size_t length = 0;
  for (; name[length] != '\0' && length + 1 < sizeof spot->name; ++length) {
    spot->name[length] = name[length];
  }
  spot->name[length] = '\0';
}

static const char* BaseName(const char* path) {
  const char* name = path;
  for (const char* c = path; *c != '\0'; ++c) {
    if (*c == '/') name = c + 1;
  }
  return name;
}

// An object loaded since the table was last written (the library itself,
// while its initialisation runs), from the loader's list of objects, which
// it keeps consistent for debuggers at every step. A shared object's ELF
// header and program headers lie mapped at its load bias: its first
// segment starts at address 0.
static bool FoundInLoadersList(uintptr_t at, ModuleSpot* spot) {
  for (const link_map* map = _r_debug.r_map; map; map = map->l_next) {
    if (map->l_addr == 0 || !map->l_name || map->l_name[0] == '\0') continue;
    const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(map->l_addr);
    if (memcmp(header->e_ident, ELFMAG, SELFMAG) != 0) continue;
    const auto* segments = reinterpret_cast<const ElfW(Phdr)*>(map->l_addr + header->e_phoff);
    for (ElfW(Half) i = 0; i < header->e_phnum; ++i) {
      if (segments[i].p_type != PT_LOAD) continue;
      uintptr_t from = map->l_addr + segments[i].p_vaddr;
      if (at >= from && at < from + segments[i].p_memsz) {
        Found(at, map->l_addr, BaseName(map->l_name), spot);
        return true;
      }
    }
  }
  return false;
}

bool FindModuleHolding(const void* address, ModuleSpot* spot) {
  auto at = reinterpret_cast<uintptr_t>(address);
  size_t noted = modulesNoted.load();
  for (size_t i = 0; i < noted; ++i) {
    const LoadedModule& module = loadedModules[i];
    if (at < module.start || at >= module.end || module.name[0] == '\0') continue;
    Found(at, module.base, module.name, spot);
    return true;
  }
  return FoundInLoadersList(at, spot);
}
