#include <cstdio>
#include <cstring>

#include "console_explanations.h"
#include "firmware_console.h"
#include "modem_library.h"
#include "platform.h"

// What the listing works with besides the run: the path each entry is
// examined under, "{store}\Packages\{name}", and where names are shown.
struct Listing {
  RunState* run;
  char ImagePath[FIRMWARE_PATH_CAPACITY];
  // On a console or terminal rather than into a pipe or a file.
  bool namesShownOnConsole;
};

// Directories always count; other entries only when neither hidden nor system.
static bool IsListedEntry(const WIN32_FIND_DATAA& entry) {
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
         (entry.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0;
}

static bool FindNextListedEntry(HANDLE search, WIN32_FIND_DATAA* entry) {
  while (FindNextFileA(search, entry)) {
    if (IsListedEntry(*entry)) return true;
  }
  return false;
}

static HANDLE FindFirstListedEntry(const char* pattern, WIN32_FIND_DATAA* entry) {
  HANDLE search = FindFirstFileA(pattern, entry);
  if (search != INVALID_HANDLE_VALUE && !IsListedEntry(*entry) &&
      !FindNextListedEntry(search, entry)) {
    entry->cFileName[0] = '\0';
  }
  return search;
}

static size_t EntryNameLength(const WIN32_FIND_DATAA& entry) {
  const void* terminator = memchr(entry.cFileName, '\0', sizeof entry.cFileName);
  return terminator ? static_cast<size_t>(static_cast<const char*>(terminator) - entry.cFileName)
                    : sizeof entry.cFileName;
}

// Puts the entry's name after "{store}\Packages\" in ImagePath; false when the
// name or the whole path does not fit, since a cut path names another folder.
// An entry is examined whenever its path fits ImagePath (409 characters);
// the request phase holds a composed path to 407, the bound names from the
// command line have always had. So an entry within two characters of the
// limit is listed with its firmware yet refused as a request (status 206):
// neither phase ever works on a cut path.
static bool ComposeImagePath(Listing* listing, const WIN32_FIND_DATAA& entry, size_t nameLength) {
  size_t nameSlot = listing->run->nameSlot;
  if (nameLength >= sizeof entry.cFileName || nameSlot + nameLength >= FIRMWARE_PATH_CAPACITY) {
    return false;
  }
  memcpy(listing->ImagePath + nameSlot, entry.cFileName, nameLength);
  listing->ImagePath[nameSlot + nameLength] = '\0';
  return true;
}

// On a console a name's control bytes would act: ESC [2J clears the screen,
// a line feed starts a line that looks like another entry. There they are
// shown as "?", as listing tools do. A pipe or a file gets the name as it
// is: scripts read those bytes.
static void PrintEntryName(const Listing& listing, const WIN32_FIND_DATAA& entry,
                           size_t nameLength) {
  char shown[sizeof entry.cFileName];
  memcpy(shown, entry.cFileName, nameLength);
  for (size_t i = 0; listing.namesShownOnConsole && i < nameLength; ++i) {
    if (static_cast<unsigned char>(shown[i]) < 0x20 || shown[i] == 0x7F) shown[i] = '?';
  }
  printf("%2.*s  ", static_cast<int>(nameLength), shown);
}

static void DescribeEntry(Listing* listing, const WIN32_FIND_DATAA& entry) {
  size_t nameLength = EntryNameLength(entry);
  PrintEntryName(*listing, entry, nameLength);
  if (ComposeImagePath(listing, entry, nameLength)) {
    RunState* run = listing->run;
    // A library that answers 0 without writing the values must not show
    // another image's numbers for this entry.
    run->firmwareDescriptor = FirmwareDescriptor();
    FirmwareDescriptor& d = run->firmwareDescriptor;
    run->lastStatus = CallGetImageInfoA(listing->ImagePath, &d.firmwareId, &d.technology,
                                        &d.carrier, &d.region, &d.gpsCapability);
    if (run->lastStatus == 0) {
      PrintFirmwareDescriptor(d);
      return;
    }
  }
  printf("no valid firmware files in this subfolder\r\n");
}

static void ListPackages(Listing* listing, const char* pattern) {
  RunState* run = listing->run;
  WIN32_FIND_DATAA entry;
  entry.cFileName[0] = '\0';
  HANDLE search = FindFirstListedEntry(pattern, &entry);
  DWORD searchError = search == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  // "{store}\Packages", for the explanations.
  size_t packagesLength = run->nameSlot - 1;
  run->subfoldersListed = search != INVALID_HANDLE_VALUE && entry.cFileName[0] != '\0';
  size_t described = 0;
  if (!run->subfoldersListed) {
    printf("    No subfolders available.\r\n");
  } else {
    do {
      if (entry.cFileName[0] != '.') {
        DescribeEntry(listing, entry);
        ++described;
      }
    } while (FindNextListedEntry(search, &entry) && entry.cFileName[0] != '\0');
  }
  if (search == INVALID_HANDLE_VALUE) {
    ExplainUnsearchablePackages(pattern, packagesLength, searchError);
  } else {
    FindClose(search);
    if (described == 0) ExplainEmptyPackages(pattern, packagesLength);
  }
}

void ListImageStore(RunState* run) {
  char* path = run->FirmwarePath;
  path[0] = '\0';
  run->nameSlot = 0;
  run->subfoldersListed = false;
  run->lastStatus = CallGetImageStoreA(STORE_QUERY_CAPACITY, path);
  // A path that fills the whole query without a terminator was cut by the
  // library, and a cut path names another folder: that is no store either.
  bool terminated = memchr(path, '\0', STORE_QUERY_CAPACITY) != nullptr;
  if (run->lastStatus != 0 || !terminated || strlen(path) < SHORTEST_STORE_PATH) {
    printf("\r\nNo firmware magazine availabe.\r\n\r\n");
    return;
  }
  char* storeEnd = TrimTrailingBackslashes(path);
  printf("\r\nFirmware subfolders at %s\r\n", path);

  // The store path holds at most 389 characters, so "{store}\Packages\*" fits.
  memcpy(storeEnd, PACKAGES_FOLDER, sizeof PACKAGES_FOLDER);
  run->nameSlot = static_cast<size_t>(storeEnd - path) + PACKAGES_FOLDER_LENGTH;
  Listing listing = {run, {}, false};
  memcpy(listing.ImagePath, path, run->nameSlot + 1);
  char pattern[FIRMWARE_PATH_CAPACITY];
  memcpy(pattern, path, run->nameSlot);
  memcpy(pattern + run->nameSlot, "*", SEARCH_PATTERN_LENGTH + 1);
  DWORD consoleMode = 0;
  listing.namesShownOnConsole = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &consoleMode) != 0;
  ListPackages(&listing, pattern);
}
