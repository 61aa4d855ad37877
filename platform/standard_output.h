// Standard output as Kivmod writes it, and whether what it could not take
// went nowhere because its reader chose to read no more.
//
// Everything the run prints goes through WriteOutput. On a terminal (a
// console on Windows) each line goes out as it ends, so that a person sees
// the listing grow. Anywhere else (a file, a pipe) the output waits in one
// 64 KiB buffer and goes out a buffer at a time: a listing of 100,000
// entries is some 50 writes rather than one or more a line. The C
// runtime's own stream is left untranslated and unused (main.cpp): the
// text's line ends are added here as it is copied into the buffer, in the
// one pass, and the buffer is written with the system's plain write.
//
// What waits in the buffer while the library runs would die with the
// process were the library to end it (a crash, exit(), _exit): every
// handler that sees the library end a run calls FlushOutput first
// (platform/*/library_faults.cpp, platform/linux/ends_past_the_streams.cpp).
#pragma once

#include <cstddef>
#include <cstring>

// Once, before anything is written. `textMode`: each LF goes out as CR LF,
// as a text-mode stream of the Windows C runtime writes it; Kivmod's
// messages carry a CR of their own before it, so each of their lines ends
// in CR CR LF, as it always has. Without it (the JSON document) the bytes go
// as they are. Standard output being a terminal is asked here, once.
// Until it is called, output is buffered and untranslated (the tests that
// run the console in-process).
void OpenStandardOutput(bool textMode);

// Appends `text` to what goes out.
void WriteOutput(const char* text, size_t length);
inline void WriteOutputText(const char* text) { WriteOutput(text, strlen(text)); }

// Writes out what waits in the buffer, with nothing but the system's write
// and no lock: a fault handler may call it while Kivmod's own thread is in
// the library, where it never is in the middle of WriteOutput. Also before
// anything reaches the console past the buffer (WriteConsoleW).
void FlushOutput(void);

// For a thread that is not the run's (one of the library's, which crashed
// or ends the process): waits, a second at most, for the run's thread to
// finish the text it is adding, and keeps it from adding more, so that the
// buffer holds whole lines and nothing follows the line that tells the end;
// then writes out what waits. The run's thread pays two plain stores and a
// load for each text it adds, no lock and no fence, so a text begun in the
// very instant the buffer is taken may still be cut: the rare price of a
// crash on another thread.
void FlushOutputFromAnotherThread(void);

// In a child the library forked: what waits is a copy of the parent's,
// which the parent writes out; the child drops it.
void DiscardOutput(void);

// Writes out what waits. True when all the run has written so far went out;
// false once a write has failed, with the C runtime's errno of the last
// write that failed in `error` (0 when the system gave no reason).
bool OutputWrittenInFull(int* error);

// What each system provides.
//
// Once, as standard output is opened, before the library is loaded: a
// descriptor of Kivmod's own for standard output's file, which the run
// writes to from then on, so that a library that closes descriptor 1, or
// puts another file there, takes nothing of what Kivmod printed or prints.
// Descriptor 1 stays where none could be had.
void KeepStandardOutput(void);
//
// Writes all of `bytes` to standard output as they are, going on after a
// short write; false when the system refused, with errno saying why.
bool WriteStandardOutputBytes(const char* bytes, size_t length);

// Asked once a write to standard output has failed: true when standard
// output is a pipe whose reader has gone (Kivmod | head), however early it
// left, so that a script that stopped reading still learns the run's
// status. False for any other failure (a full disk, a closed descriptor).
bool StandardOutputReaderGone(void);
