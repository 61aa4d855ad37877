// The firmware manager console: one run reports the loaded firmware, lists
// the library's image store and asks for a firmware change or explains how.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t FIRMWARE_PATH_CAPACITY = 410;
// What the image store query may write; leaves room in FirmwarePath for
// "\Packages\" and the search pattern "*".
constexpr uint32_t STORE_QUERY_CAPACITY = 390;
// A subfolder name may fill FirmwarePath only up to here, so a composed
// path stays two characters shorter than a full path from the command line.
constexpr size_t COMPOSED_PATH_LIMIT = 408;

// Every library status of the run lands here in call order; the last one is
// the exit status.
extern uint32_t lastStatus;

// The five numbers that describe a firmware image, in the library's order.
struct FirmwareDescriptor {
  uint32_t firmwareId;
  uint32_t technology;
  uint32_t carrier;
  uint32_t region;
  uint32_t gpsCapability;
};
extern FirmwareDescriptor firmwareDescriptor;

// The folder path the listing and the request build, and the offset in it
// where a subfolder name goes (0 until the image store is found).
extern char FirmwarePath[FIRMWARE_PATH_CAPACITY];
extern size_t nameSlot;
// True once the search of the store's Packages folder gave a first entry.
extern bool subfoldersListed;

// Copies at most size - 1 characters and always terminates (size 0 writes nothing).
char* CopyBounded(char* destination, const char* source, size_t size);
// The length a path keeps once its trailing backslashes are dropped; the
// first character always stays.
size_t TrimmedLength(const char* path);
// Drops trailing backslashes as TrimmedLength counts them; returns the terminator.
char* TrimTrailingBackslashes(char* buffer);

// Prints the firmware descriptor as one report line.
void PrintFirmwareDescriptor(void);

// The run's phases, in order.
void ReportLoadedFirmware(void);
void ListImageStore(void);
void RequestFirmwareOrGuide(int argc, char** argv);

// One whole run; returns the exit status.
uint32_t RunFirmwareConsole(int argc, char** argv);
