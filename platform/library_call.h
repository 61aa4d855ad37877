// Calls an entry point of a library loaded at run time.
#pragma once

#include <cstdint>
#include <type_traits>

#include "platform.h"

// The calling convention of a library's entry points, kept in this one
// place: __stdcall (WINAPI) on 32-bit Windows, the system's own elsewhere.
// A library that comes in the other convention is still called right, below.
#define LIBRARY_ENTRY_CALL WINAPI

#if defined(_WIN32) && defined(__i386__)
// A 32-bit Windows library may export its functions as __stdcall, where the
// callee pops its arguments, or as cdecl, where the caller does; its export
// table does not say which. A call through a pointer of the wrong convention
// leaves the stack pointer off by the size of the arguments, and the caller
// soon crashes. So every call goes through this thunk: it pushes the argument
// words, calls the entry point and then restores the stack pointer from its
// own frame, whichever convention the library used.
typedef void (*AnyEntry)(void);  // the one function pointer type any other converts to
extern "C" uint32_t CallWithEitherConvention(AnyEntry entry, const uint32_t* words, uint32_t count);

template <typename Parameter>
uint32_t AsStackWord(Parameter value) {
  static_assert(sizeof(Parameter) == sizeof(uint32_t), "every argument is one 32-bit word");
  if constexpr (std::is_pointer<Parameter>::value) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
  } else {
    return static_cast<uint32_t>(value);
  }
}

// Each argument is first converted to its parameter's type, as a direct call would.
template <typename Parameter>
Parameter AsParameter(Parameter value) {
  return value;
}

template <typename... Parameters, typename... Arguments>
uint32_t CallLibraryEntry(uint32_t(LIBRARY_ENTRY_CALL* entry)(Parameters...),
                          Arguments... arguments) {
  static_assert(sizeof...(Parameters) == sizeof...(Arguments), "one argument per parameter");
  const uint32_t words[] = {AsStackWord(AsParameter<Parameters>(arguments))..., 0};
  return CallWithEitherConvention(reinterpret_cast<AnyEntry>(entry), words, sizeof...(Arguments));
}
#else
// One calling convention per system: the compiler makes the call.
template <typename Entry, typename... Arguments>
uint32_t CallLibraryEntry(Entry entry, Arguments... arguments) {
  return entry(arguments...);
}
#endif
