// The memory Kivmod lends the library: nothing Kivmod keeps lies next to it.
// Each kind of buffer (library_watch.h) has a page of its own in a static
// area, and ends where a no-access guard page begins, so that a library
// writing past what it was lent faults at once, where the fault handlers
// can tell it, instead of changing Kivmod's state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "library_watch.h"

// The five values of a descriptor are lent as five 64-bit slots: a library
// that writes them as 64-bit numbers (what unsigned long * is on 64-bit
// Linux) stays within, and Kivmod takes the 32 bits it asked for.
constexpr size_t LENT_VALUE_COUNT = 5;
constexpr size_t LENT_VALUE_SLOT = sizeof(uint64_t);
constexpr size_t LENT_VALUES_SIZE = LENT_VALUE_COUNT * LENT_VALUE_SLOT;

// The largest buffer of any kind.
constexpr size_t LARGEST_LENT_BUFFER = 4096;

// Puts the guard pages up (fenced) or takes them down again: up for the
// run's calls into the library, from before its first loading, and down
// once the run ends (StartWatchingLibraryCalls), since nothing else may
// touch them (a leak checker that reads all of a program's data would
// fault). Once each way per run: a run loads the library twice.
void FenceLentBuffers(bool fenced);

// A zeroed buffer of `size` bytes (at most LARGEST_LENT_BUFFER) lent to the
// call about to be made, which owns it until LeaveLibraryCall.
char* LendBuffer(LentBuffer kind, size_t size);

// The values block, and each value's 32 bits in it: the pointer handed to
// the library, and what it left there.
char* LendValues(void);
uint32_t* LentValue(char* values, size_t index);
uint32_t TakeLentValue(const char* values, size_t index);
