// Which module of the process holds an address: the crash line names the
// module of the faulting instruction and the offset into it, as the
// system's own crash reports do. Found without allocation, locks or any C
// library call, so that a fault handler may ask (library_watch.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform.h"

struct ModuleSpot {
  // The module's file name without its folder, terminated; "QCWWAN.dll" for
  // the library itself, whatever its file is called.
  char name[64];
  // From the module's base: what the system's tools and a debugger call
  // the instruction's relative address (Windows) or virtual address (Linux).
  uintptr_t offset;
  bool isLibrary;
};

// After each load of the library (`library`) and each unload (null):
// what a fault handler needs to tell the modules apart is noted here,
// outside any crash.
void NoteLoadedModules(HMODULE library);

// The module that holds `address`; false when none is known.
bool FindModuleHolding(const void* address, ModuleSpot* spot);
