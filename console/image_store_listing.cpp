#include <cstdio>
#include <cstring>

#include "console_explanations.h"
#include "firmware_console.h"
#include "modem_library.h"
#include "platform.h"

bool subfoldersListed;
// Set by the listing: names go to a console or terminal rather than into a
// pipe or a file.
static bool namesShownOnConsole;

static const char packagesFolder[] = "\\Packages\\";
// The shortest store path worth searching: "C:\" names a drive, not a store.
static const size_t shortestStorePath = 4;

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

// Puts the entry's name after "{store}\Packages\" in imagePath; false when the
// name or the whole path does not fit, since a cut path names another folder.
// An entry is examined whenever its path fits ImagePath (409 characters);
// the request phase holds a composed path to 407, the bound names from the
// command line have always had. So an entry within two characters of the
// limit is listed with its firmware yet refused as a request (status 206):
// neither phase ever works on a cut path.
static bool ComposeImagePath(char* imagePath, const WIN32_FIND_DATAA& entry, size_t nameLength) {
  if (nameLength >= sizeof entry.cFileName || nameSlot + nameLength >= FIRMWARE_PATH_CAPACITY) {
    return false;
  }
  memcpy(imagePath + nameSlot, entry.cFileName, nameLength);
  imagePath[nameSlot + nameLength] = '\0';
  return true;
}

// On a console a name's control bytes would act: ESC [2J clears the screen,
// a line feed starts a line that looks like another entry. There they are
// shown as "?", as listing tools do. A pipe or a file gets the name as it
// is: scripts read those bytes.
static void PrintEntryName(const WIN32_FIND_DATAA& entry, size_t nameLength) {
  char shown[sizeof entry.cFileName];
  memcpy(shown, entry.cFileName, nameLength);
  for (size_t i = 0; namesShownOnConsole && i < nameLength; ++i) {
    if (static_cast<unsigned char>(shown[i]) < 0x20 || shown[i] == 0x7F) shown[i] = '?';
  }
  printf("%2.*s  ", static_cast<int>(nameLength), shown);
}

static void DescribeEntry(char* imagePath, const WIN32_FIND_DATAA& entry) {
  size_t nameLength = EntryNameLength(entry);
  PrintEntryName(entry, nameLength);
  if (ComposeImagePath(imagePath, entry, nameLength)) {
    // A library that answers 0 without writing the values must not show
    // another image's numbers for this entry.
    firmwareDescriptor = FirmwareDescriptor();
    FirmwareDescriptor& d = firmwareDescriptor;
    lastStatus = CallGetImageInfoA(imagePath, &d.firmwareId, &d.technology, &d.carrier, &d.region,
                                   &d.gpsCapability);
    if (lastStatus == 0) {
      PrintFirmwareDescriptor();
      return;
    }
  }
  printf("no valid firmware files in this subfolder\r\n");
}

static void ListPackages(char* imagePath) {
  WIN32_FIND_DATAA entry;
  entry.cFileName[0] = '\0';
  HANDLE search = FindFirstListedEntry(FirmwarePath, &entry);
  DWORD searchError = search == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  // "{store}\Packages", for the explanations.
  size_t packagesLength = nameSlot - 1;
  subfoldersListed = search != INVALID_HANDLE_VALUE && entry.cFileName[0] != '\0';
  size_t described = 0;
  if (!subfoldersListed) {
    printf("    No subfolders available.\r\n");
  } else {
    do {
      if (entry.cFileName[0] != '.') {
        DescribeEntry(imagePath, entry);
        ++described;
      }
    } while (FindNextListedEntry(search, &entry) && entry.cFileName[0] != '\0');
  }
  if (search == INVALID_HANDLE_VALUE) {
    ExplainUnsearchablePackages(FirmwarePath, packagesLength, searchError);
  } else {
    FindClose(search);
    if (described == 0) ExplainEmptyPackages(FirmwarePath, packagesLength);
  }
}

void ListImageStore(void) {
  FirmwarePath[0] = '\0';
  nameSlot = 0;
  subfoldersListed = false;
  lastStatus = CallGetImageStoreA(STORE_QUERY_CAPACITY, FirmwarePath);
  // A path that fills the whole query without a terminator was cut by the
  // library, and a cut path names another folder: that is no store either.
  bool terminated = memchr(FirmwarePath, '\0', STORE_QUERY_CAPACITY) != nullptr;
  if (lastStatus != 0 || !terminated || strlen(FirmwarePath) < shortestStorePath) {
    printf("\r\nNo firmware magazine availabe.\r\n\r\n");
    return;
  }
  char* storeEnd = TrimTrailingBackslashes(FirmwarePath);
  printf("\r\nFirmware subfolders at %s\r\n", FirmwarePath);

  // The store path holds at most 389 characters, so "{store}\Packages\*" fits.
  memcpy(storeEnd, packagesFolder, sizeof packagesFolder);
  nameSlot = static_cast<size_t>(storeEnd - FirmwarePath) + strlen(packagesFolder);
  char imagePath[FIRMWARE_PATH_CAPACITY];
  memcpy(imagePath, FirmwarePath, nameSlot + 1);
  FirmwarePath[nameSlot] = '*';
  FirmwarePath[nameSlot + 1] = '\0';
  DWORD consoleMode;
  namesShownOnConsole = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &consoleMode) != 0;
  ListPackages(imagePath);
}
