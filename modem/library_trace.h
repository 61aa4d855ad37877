// The call trace a user can attach to a problem report: with KIVMOD_TRACE=1
// in the environment, every load and unload of the library and every call
// into it is one line on standard error, with its arguments and its status.
#pragma once

#include <cstddef>
#include <cstdint>

#include "library_identity.h"

// What a value of KIVMOD_TRACE asks for (null when it is unset): 1, yes,
// true and on in any case ask for the trace; empty, 0, no, false and off do
// not. Anything else asks for it too, since someone set the variable to get
// a trace, but is Unrecognised so that Kivmod can say it guessed.
enum class TraceSetting { Off, On, Unrecognised };
TraceSetting ReadTraceSetting(const char* value);

// The trace of one run, part of its binding (ModemBinding); zeroed, it has
// not read KIVMOD_TRACE yet.
enum class TraceState { Unread, Off, On };
struct LibraryTrace {
  TraceState state;
  // Whether the line being built has an argument yet, which the next one
  // follows after a comma.
  bool argumentsStarted;
  // The search path's skipped folders are named once, at the first search.
  bool skippedFoldersTraced;
};

// Whether this run traces. KIVMOD_TRACE is read on the first call; a value
// that is not recognised is named on standard error then, once.
bool Tracing(LibraryTrace* trace);

// A line is begun by TraceCalling or TraceCall, which need the trace for the
// arguments that follow, and ended by TraceCallingDone or TraceStatus.
//
// The line before a call, built in order: "calling", its name, each
// argument handed to it, "..." for those it is to fill, and the end.
void TraceCalling(LibraryTrace* trace, const char* entryPoint);
void TraceOutputsToCome(LibraryTrace* trace);
void TraceCallingDone(void);

// The line after a call, built in order: its name, each argument, its status.
void TraceCall(LibraryTrace* trace, const char* entryPoint);
void TraceNumber(LibraryTrace* trace, uint32_t value);
// Quoted and whole, but never read past `capacity` bytes, as a library may
// leave a buffer unterminated; bytes that would break the line are escaped.
void TraceString(LibraryTrace* trace, const char* text, size_t capacity);
void TraceDescriptor(LibraryTrace* trace, const uint32_t* firmwareId, const uint32_t* technology,
                     const uint32_t* carrier, const uint32_t* region,
                     const uint32_t* gpsCapability);
// In place of the five values after a failed call: Kivmod takes none of
// them then, and what is there may be another call's.
void TraceValuesNotTaken(LibraryTrace* trace);
void TraceStatus(uint32_t status);

// Lines written whole, which need nothing of the trace's state.
//
// The search for the library by its plain name: `found` is the file found,
// or null.
void TraceSearch(const char* name, const char* found);
// Loads and unloads, each before and after: `flags` names the load's flags,
// `loaded` is the loaded library's file, or null for a failed load.
void TraceLoading(const char* file, const char* flags);
void TraceLoad(const char* file, const char* flags, const char* loaded);
// Which library the loaded file is: "version of FILE = 1.0.7.12, 64-bit",
// or why there is no version to give.
void TraceLibraryIdentity(const char* file, const LibraryIdentity& identity);
// Anything else worth a line of the trace.
void TraceNote(const char* sentence);
void TraceUnloading(const char* file);
void TraceUnload(const char* file);
