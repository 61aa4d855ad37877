#include "library_lending.h"

#include <cstring>

#include "platform.h"

// A value's 32 bits are the first half of its slot, where a 64-bit write
// puts the low half of the number only on a little-endian machine.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a value is the low half of its slot");

// Fences need the system's page size; one larger than this, or none at all,
// leaves the buffers unfenced, laid out as if pages were this small.
constexpr size_t LARGEST_FENCED_PAGE = 16384;
constexpr size_t UNFENCED_PAGE = 4096;
static_assert(LARGEST_LENT_BUFFER <= UNFENCED_PAGE, "every buffer fits a page");

// A page for each kind and its guard page after it, and room to start at a
// page boundary: fixed, in the program's own data, never on the heap. It
// is static, not part of the run's binding: a guard page cannot lie on the
// stack, where the driver keeps the binding, and the fault handlers find
// the guard pages through libraryWatch, without an argument of Kivmod's.
alignas(16) static char lendingArea[(2 * LENT_BUFFER_KINDS + 1) * LARGEST_FENCED_PAGE];

// Where each kind's buffers end, which is where its guard page begins, and
// whether the system's pages can fence them; set once for the process, when
// first asked, as the area it lays out is the process's.
struct LendingLayout {
  char* bufferEnds[LENT_BUFFER_KINDS];
  size_t pageSize;
  bool fenceable;
};
// Static as the area it lays out is, and read by the fault handlers through it.
static LendingLayout layout;

static bool IsFenceablePage(size_t pageSize) {
  return pageSize >= LARGEST_LENT_BUFFER && pageSize <= LARGEST_FENCED_PAGE &&
         (pageSize & (pageSize - 1)) == 0;
}

static void LayOutLending(void) {
  if (layout.bufferEnds[0]) return;
  SYSTEM_INFO system = {};
  GetSystemInfo(&system);
  layout.pageSize = system.dwPageSize;
  layout.fenceable = IsFenceablePage(layout.pageSize);
  if (!layout.fenceable) layout.pageSize = UNFENCED_PAGE;
  auto start = reinterpret_cast<uintptr_t>(lendingArea);
  char* firstPage = lendingArea + ((layout.pageSize - start % layout.pageSize) % layout.pageSize);
  for (unsigned kind = 0; kind < LENT_BUFFER_KINDS; ++kind) {
    layout.bufferEnds[kind] = firstPage + (2 * kind + 1) * layout.pageSize;
  }
  libraryWatch.guardPageSize = layout.pageSize;
}

void FenceLentBuffers(bool fenced) {
  LayOutLending();
  if (!layout.fenceable) return;
  for (unsigned kind = 0; kind < LENT_BUFFER_KINDS; ++kind) {
    char* guardPage = layout.bufferEnds[kind];
    DWORD previous = 0;
    bool changed = VirtualProtect(guardPage, layout.pageSize,
                                  fenced ? PAGE_NOACCESS : PAGE_READWRITE, &previous) != FALSE;
    if (changed) libraryWatch.fences[kind].guardPage = fenced ? guardPage : nullptr;
  }
}

char* LendBuffer(LentBuffer kind, size_t size) {
  LayOutLending();
  if (size > LARGEST_LENT_BUFFER) size = LARGEST_LENT_BUFFER;
  auto index = static_cast<unsigned>(kind);
  char* buffer = layout.bufferEnds[index] - size;
  memset(buffer, 0, size);
  libraryWatch.fences[index].lentSize.store(static_cast<uint32_t>(size), std::memory_order_relaxed);
  return buffer;
}

char* LendValues(void) { return LendBuffer(LentBuffer::Values, LENT_VALUES_SIZE); }

uint32_t* LentValue(char* values, size_t index) {
  return reinterpret_cast<uint32_t*>(values + index * LENT_VALUE_SLOT);
}

uint32_t TakeLentValue(const char* values, size_t index) {
  uint32_t value = 0;
  memcpy(&value, values + index * LENT_VALUE_SLOT, sizeof value);
  return value;
}
