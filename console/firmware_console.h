// The firmware manager console: one run reports the loaded firmware, lists
// the library's image store and asks for a firmware change or explains how.
#pragma once

#include <cstddef>
#include <cstdint>

#include "command_line.h"
#include "kivmod_statuses.h"

// The run's binding to the modem library (modem_library.h).
struct ModemBinding;
// Standard output as a JSON document (json_document.h).
struct JsonDocument;
// What the command line asks of a run (reserved_arguments.h).
struct RunCommand;

// The sizes around FirmwarePath, each derived from the one before. A
// ..._CAPACITY counts the terminator; a LONGEST_... is a length, without it.
constexpr size_t FIRMWARE_PATH_CAPACITY = 410;
// A folder path from the command line may fill the buffer.
constexpr size_t LONGEST_FOLDER_PATH = FIRMWARE_PATH_CAPACITY - 1;
// A subfolder name may fill FirmwarePath only up to here, so that a composed
// "{store}\Packages\{name}" stays two characters shorter than a folder path.
constexpr size_t COMPOSED_PATH_CAPACITY = FIRMWARE_PATH_CAPACITY - 2;
constexpr size_t LONGEST_COMPOSED_PATH = COMPOSED_PATH_CAPACITY - 1;
static_assert(LONGEST_COMPOSED_PATH == LONGEST_FOLDER_PATH - 2, "the composed path's margin");

// After the store path come "\Packages\" and the search pattern "*".
constexpr char PACKAGES_FOLDER[] = "\\Packages\\";
constexpr size_t PACKAGES_FOLDER_LENGTH = sizeof PACKAGES_FOLDER - 1;
constexpr size_t SEARCH_PATTERN_LENGTH = 1;
// What the image store query may write: a store path of at most 389
// characters, so that the store, "\Packages\", "*" and the terminator fit.
constexpr uint32_t STORE_QUERY_CAPACITY = 390;
static_assert(STORE_QUERY_CAPACITY - 1 + PACKAGES_FOLDER_LENGTH + SEARCH_PATTERN_LENGTH + 1 <=
                  FIRMWARE_PATH_CAPACITY,
              "the longest store path leaves no room for its search pattern");

// The shortest store path worth searching: "C:\" names a drive, not a store.
constexpr size_t SHORTEST_STORE_PATH = 4;
static_assert(SHORTEST_STORE_PATH < STORE_QUERY_CAPACITY, "no store path could be long enough");

// A run whose command line held arguments but made no request (an empty
// argument, more than one, one refused before the library was asked) ends
// with STATUS_BAD_ARGUMENTS: the listing's status, often 0, would read as
// success to a script that asked for a firmware change.

// The five numbers that describe a firmware image, in the library's order.
struct FirmwareDescriptor {
  uint32_t firmwareId;
  uint32_t technology;
  uint32_t carrier;
  uint32_t region;
  uint32_t gpsCapability;
};

// What the phases of one run share. The driver owns it and hands it to each
// phase in turn, top to bottom, with the run's ModemBinding to those that
// call the library; nothing else lasts from one phase to the next.
struct RunState {
  // Every library status of the run lands here in call order; the last one
  // is the exit status.
  uint32_t lastStatus;
  // Filled by every call that gives five values, one call after the other.
  FirmwareDescriptor firmwareDescriptor;
  // The folder path the request asks for. The listing leaves the store's
  // "{store}\Packages\" in it and nameSlot just after it, where a subfolder
  // name goes; without a store, nameSlot stays 0.
  char FirmwarePath[FIRMWARE_PATH_CAPACITY];
  size_t nameSlot;
  // True once the search of the store's Packages folder gave a first entry.
  bool subfoldersListed;
  // Where a JSON run writes what the phases learn; null in a text run,
  // which prints the text instead.
  JsonDocument* document;
};

// Copies at most size - 1 characters and always terminates (size 0 writes nothing).
char* CopyBounded(char* destination, const char* source, size_t size);
// The length a path keeps once its trailing backslashes are dropped; the
// first character always stays. Paths are in the ANSI code page, and these
// step through them by its characters: the second byte of a double-byte
// character may be 0x5C, a backslash's byte (the "ソ" of "ソフト" is
// 83 5C in code page 932), and is never taken for one.
size_t TrimmedLength(const char* path);
// Drops trailing backslashes as TrimmedLength counts them; returns the terminator.
char* TrimTrailingBackslashes(char* buffer);
// Whether a backslash is one of the path's characters.
bool HoldsBackslash(const char* path);

// Prints a firmware descriptor as one report line.
void PrintFirmwareDescriptor(const FirmwareDescriptor& descriptor);

// The run's phases, in order. Each calls the library through `binding`,
// which the driver has bound: with the module connected for the report, for
// the library alone for the listing and the request.
void ReportLoadedFirmware(RunState* run, ModemBinding* binding);
void ListImageStore(RunState* run, ModemBinding* binding);
void RequestFirmwareOrGuide(RunState* run, ModemBinding* binding,
                            const CommandArguments& arguments);

// One whole run; returns the exit status, once standard output has been
// written (StatusAfterOutput).
uint32_t RunFirmwareConsole(const RunCommand& command);

// `status`, or STATUS_OUTPUT_NOT_WRITTEN in its place when standard output
// could not be written in full (said on standard error).
uint32_t StatusAfterOutput(uint32_t status);
