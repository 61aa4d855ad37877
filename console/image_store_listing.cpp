#include <cstdio>
#include <cstring>
#include <cwchar>

#include "asked_entry.h"
#include "code_page.h"
#include "console_explanations.h"
#include "firmware_console.h"
#include "json_document.h"
#include "long_paths.h"
#include "modem_library.h"
#include "platform.h"
#include "shown_text.h"
#include "standard_output.h"

// What the listing works with besides the run and its binding: the path
// each entry is examined under, "{store}\Packages\{name}", and where names
// are shown.
struct Listing {
  RunState* run;
  ModemBinding* binding;
  char ImagePath[FIRMWARE_PATH_CAPACITY];
  // On a console or terminal rather than into a pipe or a file.
  bool namesShownOnConsole;
  // Whether standard error has said why an entry cannot be examined: for a
  // name the code page lacks, and for one a path would change.
  bool unnamedEntryExplained;
  bool changedEntryExplained;
  // And why one was not asked about by its short name.
  bool elsewhereExplained;
};

// Directories always count; other entries only when neither hidden nor system.
static bool IsListedEntry(const WIN32_FIND_DATAW& entry) {
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
         (entry.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0;
}

static bool FindNextListedEntry(HANDLE search, WIN32_FIND_DATAW* entry) {
  while (FindNextFileW(search, entry)) {
    if (IsListedEntry(*entry)) return true;
  }
  return false;
}

static HANDLE FindFirstListedEntry(const WCHAR* pattern, WIN32_FIND_DATAW* entry) {
  HANDLE search = FindFirstFileW(pattern, entry);
  if (search != INVALID_HANDLE_VALUE && !IsListedEntry(*entry) &&
      !FindNextListedEntry(search, entry)) {
    entry->cFileName[0] = 0;
  }
  return search;
}

// Puts the entry's name after "{store}\Packages\" in ImagePath; false when the
// name or the whole path does not fit, since a cut path names another folder.
// An entry is examined whenever its path fits ImagePath (409 characters);
// the request phase holds a composed path to 407, the bound names from the
// command line have always had. So an entry within two characters of the
// limit is listed with its firmware yet refused as a request (status 206):
// neither phase ever works on a cut path.
static bool ComposeImagePath(Listing* listing, const char* name, size_t nameLength) {
  size_t nameSlot = listing->run->nameSlot;
  if (nameSlot + nameLength >= FIRMWARE_PATH_CAPACITY) return false;
  memcpy(listing->ImagePath + nameSlot, name, nameLength);
  listing->ImagePath[nameSlot + nameLength] = '\0';
  return true;
}

// A name's control characters are shown as "?", as listing tools do on a
// terminal: there ESC [2J would clear the screen, and anywhere a line feed
// would start a line that reads as another entry. A console is shown the
// name as the file system holds it; a pipe or a file the name the library
// is asked by: scripts read those bytes, and a request accepts them back
// (but for a control character).
static void PrintEntryName(const Listing& listing, const WIN32_FIND_DATAW& entry, size_t nameLength,
                           const char* text, size_t textLength) {
  if (listing.run->document) return;
  // Masked first, then right-aligned in a field of two, then two spaces
  // ("%2.*s  "), composed by hand: a listing shows one for each entry.
  char masked[ENTRY_NAME_TEXT_CAPACITY];
  size_t shownLength =
      strnlen(text, textLength < ENTRY_NAME_TEXT_CAPACITY ? textLength : ENTRY_NAME_TEXT_CAPACITY);
  memcpy(masked, text, shownLength);
  shownLength = MaskActingCharacters(masked, shownLength);
  char padded[ENTRY_NAME_TEXT_CAPACITY + 2];
  size_t paddedLength = 0;
  while (paddedLength + shownLength < 2) padded[paddedLength++] = ' ';
  memcpy(padded + paddedLength, masked, shownLength);
  paddedLength += shownLength;
  padded[paddedLength++] = ' ';
  padded[paddedLength++] = ' ';
  if (!listing.namesShownOnConsole) {
    WriteOutput(padded, paddedLength);
    return;
  }
  WCHAR shown[MAX_PATH + 3];
  size_t used = MaskWideCharacters(entry.cFileName, nameLength < MAX_PATH ? nameLength : MAX_PATH,
                                   shown + 1, MAX_PATH);
  if (used < 2) {
    shown[0] = L' ';
    ++used;
  } else {
    wmemmove(shown, shown + 1, used);
  }
  shown[used++] = L' ';
  shown[used++] = L' ';
  const size_t wideLength = used;
  ShowWideText(stdout, true, shown, wideLength, padded, paddedLength);
}

// Said once a run for each reason: why an entry cannot be asked about.
static void ExplainUnaskedEntry(Listing* listing, const WIN32_FIND_DATAW& entry,
                                const AskedEntry& asked) {
  size_t nameLength = asked.nameLength < MAX_PATH ? asked.nameLength : MAX_PATH - 1;
  if (asked.change != NameChange::None) {
    if (listing->changedEntryExplained) return;
    listing->changedEntryExplained = true;
    ExplainChangedEntry(entry.cFileName, nameLength, asked.text, asked.textLength, asked.change);
    return;
  }
  if (listing->unnamedEntryExplained) return;
  listing->unnamedEntryExplained = true;
  ExplainUnnamedEntry(entry.cFileName, nameLength, asked.text, asked.textLength);
}

// Whether ImagePath, which holds the entry's short name, opens the entry
// itself: two long names may share a short name.
static bool ShortNameLeadsToEntry(const Listing& listing, const WIN32_FIND_DATAW& entry,
                                  size_t nameLength) {
  // Too large for the stack.
  static WCHAR byShortName[FIRMWARE_PATH_CAPACITY + 1];
  static WCHAR byName[FIRMWARE_PATH_CAPACITY + MAX_PATH + 1];
  static WCHAR form[32768];
  size_t shortLength = 0;
  size_t storeLength = 0;
  const char* path = listing.ImagePath;
  size_t nameSlot = listing.run->nameSlot;
  if (!FromCodePage(path, strlen(path), byShortName, FIRMWARE_PATH_CAPACITY + 1, &shortLength) ||
      !FromCodePage(path, nameSlot, byName, FIRMWARE_PATH_CAPACITY + 1, &storeLength) ||
      nameLength >= MAX_PATH) {
    return false;
  }
  wmemcpy(byName + storeLength, entry.cFileName, nameLength);
  byName[storeLength + nameLength] = 0;
  return ExactPathForm(byName, storeLength, form, sizeof form / sizeof form[0]) &&
         OpensTheSameFolder(byShortName, form);
}

static void DescribeEntry(Listing* listing, const WIN32_FIND_DATAW& entry) {
  AskedEntry asked;
  AskForEntry(entry, &asked);
  PrintEntryName(*listing, entry, asked.nameLength, asked.text, asked.textLength);
  RunState* run = listing->run;
  bool libraryAsked = asked.askable && ComposeImagePath(listing, asked.text, asked.textLength);
  if (libraryAsked && asked.byShortName &&
      !ShortNameLeadsToEntry(*listing, entry, asked.nameLength)) {
    libraryAsked = false;
    asked.byShortName = false;
    if (!listing->elsewhereExplained) {
      listing->elsewhereExplained = true;
      ExplainShortNameElsewhere(entry.cFileName, asked.nameLength);
    }
  }
  if (libraryAsked) {
    // A library that answers 0 without writing the values must not show
    // another image's numbers for this entry.
    run->firmwareDescriptor = FirmwareDescriptor();
    FirmwareDescriptor& d = run->firmwareDescriptor;
    run->lastStatus = CallGetImageInfoA(listing->binding, listing->ImagePath, &d.firmwareId,
                                        &d.technology, &d.carrier, &d.region, &d.gpsCapability);
  }
  WriteJsonImage(run->document, entry.cFileName, asked.nameLength,
                 asked.byShortName ? asked.text : nullptr, asked.textLength,
                 libraryAsked ? &run->lastStatus : nullptr, run->firmwareDescriptor);
  if (!run->document && libraryAsked && run->lastStatus == 0) {
    PrintFirmwareDescriptor(run->firmwareDescriptor);
    return;
  }
  if (!run->document) WriteOutputText("no valid firmware files in this subfolder\r\n");
  if (!asked.askable) ExplainUnaskedEntry(listing, entry, asked);
}

// The search of the store's Packages folder, begun before anything is said
// of the store, so that the document tells how the folder was read.
struct PackagesSearch {
  HANDLE search;
  WIN32_FIND_DATAW entry;  // the first entry listed; an empty name for none
  DWORD error;             // why the search could not begin
};

static void BeginPackagesSearch(const char* pattern, PackagesSearch* packages) {
  // The store path may run to 389 characters, past the 260 that Windows
  // takes in a plain path: the search takes the long form, in buffers too
  // large for the stack.
  static WCHAR widePattern[FIRMWARE_PATH_CAPACITY];
  static WCHAR searched[32768];
  size_t wideLength = 0;
  bool formed = FromCodePage(pattern, strlen(pattern), widePattern,
                             sizeof widePattern / sizeof widePattern[0], &wideLength) &&
                LongPathForm(widePattern, searched, sizeof searched / sizeof searched[0]);
  packages->entry.cFileName[0] = 0;
  packages->search =
      formed ? FindFirstListedEntry(searched, &packages->entry) : INVALID_HANDLE_VALUE;
  packages->error = packages->search == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  if (!formed) packages->error = ERROR_FILENAME_EXCED_RANGE;
}

static PackagesRead HowPackagesRead(const PackagesSearch& packages) {
  if (packages.search != INVALID_HANDLE_VALUE) return PackagesRead::Listed;
  if (packages.error == ERROR_FILE_NOT_FOUND || packages.error == ERROR_PATH_NOT_FOUND) {
    return PackagesRead::Missing;
  }
  return PackagesRead::Unreadable;
}

static void ListPackages(Listing* listing, const char* pattern, PackagesSearch* packages) {
  RunState* run = listing->run;
  HANDLE search = packages->search;
  WIN32_FIND_DATAW& entry = packages->entry;
  // "{store}\Packages", for the explanations.
  size_t packagesLength = run->nameSlot - 1;
  run->subfoldersListed = search != INVALID_HANDLE_VALUE && entry.cFileName[0] != 0;
  size_t described = 0;
  if (!run->subfoldersListed) {
    if (!run->document) WriteOutputText("    No subfolders available.\r\n");
  } else {
    do {
      if (entry.cFileName[0] != L'.') {
        DescribeEntry(listing, entry);
        ++described;
      }
    } while (FindNextListedEntry(search, &entry) && entry.cFileName[0] != 0);
  }
  if (search == INVALID_HANDLE_VALUE) {
    ExplainUnsearchablePackages(pattern, packagesLength, packages->error);
  } else {
    FindClose(search);
    if (described == 0) ExplainEmptyPackages(pattern, packagesLength);
  }
}

void ListImageStore(RunState* run, ModemBinding* binding) {
  char* path = run->FirmwarePath;
  path[0] = '\0';
  run->nameSlot = 0;
  run->subfoldersListed = false;
  run->lastStatus = CallGetImageStoreA(binding, STORE_QUERY_CAPACITY, path);
  // A path that fills the whole query without a terminator was cut by the
  // library, and a cut path names another folder: that is no store either.
  bool terminated = memchr(path, '\0', STORE_QUERY_CAPACITY) != nullptr;
  if (run->lastStatus != 0 || !terminated || strlen(path) < SHORTEST_STORE_PATH) {
    BeginJsonStore(run->document, run->lastStatus, nullptr, 0, PackagesRead::Missing);
    if (!run->document) WriteOutputText("\r\nNo firmware magazine availabe.\r\n\r\n");
    return;
  }
  char* storeEnd = TrimTrailingBackslashes(path);
  size_t storeLength = static_cast<size_t>(storeEnd - path);
  // The store path holds at most 389 characters, so "{store}\Packages\*" fits.
  memcpy(storeEnd, PACKAGES_FOLDER, sizeof PACKAGES_FOLDER);
  run->nameSlot = storeLength + PACKAGES_FOLDER_LENGTH;
  char pattern[FIRMWARE_PATH_CAPACITY];
  memcpy(pattern, path, run->nameSlot);
  memcpy(pattern + run->nameSlot, "*", SEARCH_PATTERN_LENGTH + 1);
  PackagesSearch packages;
  BeginPackagesSearch(pattern, &packages);

  DWORD consoleMode = 0;
  bool onConsole = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &consoleMode) != 0;
  BeginJsonStore(run->document, run->lastStatus, path, storeLength, HowPackagesRead(packages));
  if (!run->document) {
    WriteOutputText("\r\nFirmware subfolders at ");
    ShowText(stdout, onConsole, path, storeLength);
    WriteOutputText("\r\n");
  }
  Listing listing = {run, binding, {}, onConsole, false, false, false};
  memcpy(listing.ImagePath, path, run->nameSlot + 1);
  ListPackages(&listing, pattern, &packages);
}
