#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "windows_shim.h"

void GetSystemInfo(SYSTEM_INFO* info) {
  long pageSize = sysconf(_SC_PAGESIZE);
  info->dwPageSize = pageSize > 0 ? static_cast<DWORD>(pageSize) : 0;
}

// The two protections Kivmod asks for; the old one is not tracked, and is
// given back as read and write.
BOOL VirtualProtect(void* address, size_t size, DWORD newProtection, DWORD* oldProtection) {
  int protection = 0;
  if (newProtection == PAGE_READWRITE) {
    protection = PROT_READ | PROT_WRITE;
  } else if (newProtection != PAGE_NOACCESS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (mprotect(address, size, protection) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  if (oldProtection) *oldProtection = PAGE_READWRITE;
  return TRUE;
}
