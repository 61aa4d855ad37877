#include <cstdio>
#include <cstring>

#include "command_line.h"
#include "console_explanations.h"
#include "firmware_console.h"
#include "modem_library.h"
#include "request_folder.h"
#include "shown_text.h"

static void ShowFolder(const ShownFolder& folder) {
  bool onConsole = OnConsole(stdout);
  if (folder.wide) {
    ShowWideText(stdout, onConsole, folder.wide, folder.wideLength, folder.head, folder.headLength);
    return;
  }
  ShowText(stdout, onConsole, folder.head, folder.headLength);
  ShowText(stdout, onConsole, folder.tail, strlen(folder.tail));
}

static void ReportUpgradeError(uint32_t status, const ShownFolder& folder) {
  printf("\r\nError %lu in upgrading firmware from path:\r\n", static_cast<unsigned long>(status));
  ShowFolder(folder);
  printf("\r\n");
  printf(
      "\r\nPlease ensure that this folder contains the \r\n"
      "proper firmware files (amss.mbn and apps.mbn).\r\n");
}

// A request path that does not fit is refused, never cut: a cut path can
// name another folder that exists, and its firmware is not the one the user
// chose.
static void ReportPathTooLong(RunState* run, const ShownFolder& folder, size_t length,
                              size_t longest) {
  run->lastStatus = STATUS_PATH_TOO_LONG;
  ReportUpgradeError(run->lastStatus, folder);
  ExplainPathTooLong(length, longest);
}

// An argument refused before the library was asked anything.
static void ReportBadArgument(RunState* run, const ShownFolder& folder) {
  run->lastStatus = STATUS_BAD_ARGUMENTS;
  ReportUpgradeError(run->lastStatus, folder);
}

// A subfolder name lands after "{store}\Packages\" (or alone, without a
// store); anything holding a backslash is a folder path of its own. False,
// with the refusal reported, when the path does not fit.
static bool ComposeFirmwarePath(RunState* run, const char* argument, bool isPath,
                                ShownFolder* shown) {
  char* path = run->FirmwarePath;
  if (isPath) {
    size_t length = TrimmedLength(argument);
    if (length > LONGEST_FOLDER_PATH) {
      ReportPathTooLong(run, {argument, length, "", nullptr, 0}, length, LONGEST_FOLDER_PATH);
      return false;
    }
    CopyBounded(path, argument, FIRMWARE_PATH_CAPACITY);
  } else {
    size_t nameSlot = run->nameSlot;
    size_t nameLength = strlen(argument);
    if (nameSlot + nameLength > LONGEST_COMPOSED_PATH) {
      ReportPathTooLong(run, {path, nameSlot, argument, nullptr, 0}, nameSlot + nameLength,
                        LONGEST_COMPOSED_PATH);
      return false;
    }
    CopyBounded(path + nameSlot, argument, COMPOSED_PATH_CAPACITY - nameSlot);
    // Without a store the name stands for a folder of the current folder,
    // which the person may not have meant.
    if (nameSlot == 0) ExplainNameWithoutStore(argument);
  }
  TrimTrailingBackslashes(path);
  *shown = {path, strlen(path), "", nullptr, 0};
  return true;
}

// An argument whose characters the code page does not all hold is asked for
// by the 8.3 short path of the folder it names, which the library can open,
// and never by a look-alike. Without one it is refused.
static bool ComposeShortPath(RunState* run, const char* argument, const WCHAR* unheld, bool isPath,
                             RequestFolder* composed, ShownFolder* shown) {
  RequestFolder& folder = *composed;
  ComposeRequestFolder(run, argument, unheld, isPath, &folder);
  *shown = {folder.text, folder.textLength, "", folder.wide, folder.wideLength};
  DWORD error = 0;
  if (!FindShortPath(&folder, &error)) {
    ReportBadArgument(run, *shown);
    ExplainUnheldArgument(argument, unheld, *shown, error);
    return false;
  }
  size_t length = TrimmedLength(folder.shortPath);
  size_t longest = isPath ? LONGEST_FOLDER_PATH : LONGEST_COMPOSED_PATH;
  if (length > longest) {
    ReportPathTooLong(run, {folder.shortPath, length, "", folder.wide, folder.wideLength}, length,
                      longest);
    return false;
  }
  CopyBounded(run->FirmwarePath, folder.shortPath, FIRMWARE_PATH_CAPACITY);
  TrimTrailingBackslashes(run->FirmwarePath);
  // A pipe or a file is shown the path the library was given; a console the folder's own.
  shown->head = run->FirmwarePath;
  shown->headLength = strlen(run->FirmwarePath);
  return true;
}

// "..", "../x" or any name with a part made only of dots or spaces (a
// subfolder name may hold "/") names the Packages folder or one beyond it,
// never one of the store's images.
static bool RefusedAsOutsideTheStore(RunState* run, const char* name, const WCHAR* unheld,
                                     RequestFolder* folder) {
  if (!LeadsOutOfTheStore(name)) return false;
  ComposeRequestFolder(run, name, unheld, false, folder);
  ReportBadArgument(run, {folder->text, folder->textLength, "", unheld ? folder->wide : nullptr,
                          folder->wideLength});
  ExplainNameOutsideTheStore(name, unheld);
  return true;
}

static void RequestFirmware(RunState* run, ModemBinding* binding, const char* argument,
                            const WCHAR* unheld) {
  // Too large for the stack: a command line's worth of text in three forms.
  static RequestFolder folder;
  bool isPath = HoldsBackslash(argument);
  if (!isPath && RefusedAsOutsideTheStore(run, argument, unheld, &folder)) return;
  ShownFolder shown = {};
  bool composed = unheld ? ComposeShortPath(run, argument, unheld, isPath, &folder, &shown)
                         : ComposeFirmwarePath(run, argument, isPath, &shown);
  if (!composed) return;
  const char* path = run->FirmwarePath;
  run->lastStatus = CallUpgradeFirmwareA(binding, 0, path);
  if (run->lastStatus == 0 || run->lastStatus == STATUS_UPGRADE_ALSO_INITIATED) {
    run->lastStatus = 0;
    printf("\r\nFirmware upgrade initiated from path:\r\n");
    ShowFolder(shown);
    printf("\r\nFirmware will be loaded at next device reset.\r\n");
    printf(
        "\r\nPlease ensure not to remove this firmware files\r\n"
        "since the device will not operate afterwards.\r\n");
  } else {
    ReportUpgradeError(run->lastStatus, shown);
    ExplainRefusedRequest(run->lastStatus, path, shown, argument);
  }
}

static void PrintUsageGuidance(const RunState& run) {
  printf("\r\nTo load a firmware, please call Kivmod\r\nfollowed by the ");
  if (run.subfoldersListed) {
    printf("name of one of the\r\nsubfolders listed above (left column)\r\nor by the ");
  }
  printf(
      "full path name of a perament\r\nfolder which contains the firmware files\r\n"
      "(amss.mbn and apps.mbn).\r\n");
}

// A user asking how to call a firmware tool must never start a firmware
// change, so these are never taken for a subfolder's name, in any case:
// Windows would even read "{store}\Packages\/h" as the subfolder h. A
// subfolder called h is still asked for as "h".
static bool AsksForHelp(const char* argument) {
  static const char* const HELP_ARGUMENTS[] = {"/?", "-?", "/h", "-h", "/help", "-help", "--help"};
  for (const char* help : HELP_ARGUMENTS) {
    if (_stricmp(argument, help) == 0) return true;
  }
  return false;
}

// An empty argument (a script's unset variable) names no folder: were it
// taken as a subfolder's name, the library would be asked for the whole
// Packages folder, or for "" without a store. The help spellings are ASCII,
// which every code page holds: an argument it does not hold (whose "?" may
// stand for a fullwidth one) never asks for help.
void RequestFirmwareOrGuide(RunState* run, ModemBinding* binding,
                            const CommandArguments& arguments) {
  char* argument = arguments.count == 2 ? arguments.ansi[1] : nullptr;
  if (argument) {
    WCHAR* unheld = arguments.unheld ? arguments.unheld[1] : nullptr;
    // The UTF-16 form ends in the same quote.
    if (DropQuoteLeftByTrailingBackslash(argument) && unheld) DropLastCharacter(unheld);
    if (argument[0] != '\0' && (unheld || !AsksForHelp(argument))) {
      RequestFirmware(run, binding, argument, unheld);
      return;
    }
  }
  PrintUsageGuidance(*run);
  if (arguments.count >= 2 && arguments.ansi[1]) {
    ExplainArguments(arguments);
    if (arguments.count > 2 || !AsksForHelp(arguments.ansi[1])) {
      run->lastStatus = STATUS_BAD_ARGUMENTS;
    }
  }
}
