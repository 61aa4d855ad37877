// Which QCWWAN.dll a run loaded, as a fleet's inventory and a vendor's
// support ask for it: the file version its version resource holds, and its
// width. Read from the image already loaded, loading nothing else (the
// system's version.dll would be one more library in every run).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform.h"

// What came of looking for the version: zeroed, nothing was read yet.
enum class LibraryVersionRead : unsigned {
  NotRead,
  Found,    // in `version`
  Missing,  // the library has no version resource
  Damaged,  // it has one that does not hold a readable fixed file version
  NotKept,  // the system's libraries carry no version resource (Linux)
};

struct LibraryIdentity {
  LibraryVersionRead read;
  // The file version, most significant part first: 1.0.7.12.
  uint16_t version[4];
  // 32 or 64: a process loads libraries of its own width only.
  unsigned bits;
};

// The identity of the library loaded as `library`.
void ReadLibraryIdentity(HMODULE library, LibraryIdentity* identity);

// The fixed file version in a version resource's bytes (VS_VERSIONINFO with
// its VS_FIXEDFILEINFO), every length and offset checked against `size`:
// false for anything that is not one.
bool ReadFixedFileVersion(const void* resource, size_t size, uint16_t version[4]);

// "1.0.7.12", terminated; its length. No allocation and no C library call,
// so that a fault handler may use it. Empty unless the version was found.
size_t FormatLibraryVersion(const LibraryIdentity& identity, char* text, size_t capacity);
