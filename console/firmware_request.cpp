#include <cstdio>
#include <cstring>

#include "command_line.h"
#include "console_explanations.h"
#include "firmware_console.h"
#include "modem_library.h"

// Besides 0, the status with which the library reports a change it initiated.
static const uint32_t STATUS_UPGRADE_ALSO_INITIATED = 27;

// The path is printed in two pieces, so that one too long for FirmwarePath
// can be shown whole.
static void ReportUpgradeError(uint32_t status, const char* head, size_t headLength,
                               const char* tail) {
  printf("\r\nError %lu in upgrading firmware from path:\r\n%.*s%s\r\n",
         static_cast<unsigned long>(status), static_cast<int>(headLength), head, tail);
  printf(
      "\r\nPlease ensure that this folder contains the \r\n"
      "proper firmware files (amss.mbn and apps.mbn).\r\n");
}

// A request path that does not fit is refused, never cut: a cut path can
// name another folder that exists, and its firmware is not the one the user
// chose.
static void ReportPathTooLong(RunState* run, const char* head, size_t headLength, const char* tail,
                              size_t longest) {
  run->lastStatus = STATUS_PATH_TOO_LONG;
  ReportUpgradeError(run->lastStatus, head, headLength, tail);
  ExplainPathTooLong(headLength + strlen(tail), longest);
}

// A subfolder name lands after "{store}\Packages\" (or alone, without a
// store); anything holding a backslash is a folder path of its own. False,
// with the refusal reported, when the path does not fit.
static bool ComposeFirmwarePath(RunState* run, const char* argument) {
  char* path = run->FirmwarePath;
  if (strchr(argument, '\\')) {
    size_t length = TrimmedLength(argument);
    if (length > LONGEST_FOLDER_PATH) {
      ReportPathTooLong(run, argument, length, "", LONGEST_FOLDER_PATH);
      return false;
    }
    CopyBounded(path, argument, FIRMWARE_PATH_CAPACITY);
  } else {
    size_t nameSlot = run->nameSlot;
    if (nameSlot + strlen(argument) > LONGEST_COMPOSED_PATH) {
      ReportPathTooLong(run, path, nameSlot, argument, LONGEST_COMPOSED_PATH);
      return false;
    }
    CopyBounded(path + nameSlot, argument, COMPOSED_PATH_LIMIT - nameSlot);
    // Without a store the name stands for a folder of the current folder,
    // which the person may not have meant.
    if (nameSlot == 0) ExplainNameWithoutStore(argument);
  }
  TrimTrailingBackslashes(path);
  return true;
}

static void RequestFirmware(RunState* run, const char* argument) {
  if (!ComposeFirmwarePath(run, argument)) return;
  const char* path = run->FirmwarePath;
  run->lastStatus = CallUpgradeFirmwareA(0, path);
  if (run->lastStatus == 0 || run->lastStatus == STATUS_UPGRADE_ALSO_INITIATED) {
    run->lastStatus = 0;
    printf(
        "\r\nFirmware upgrade initiated from path:\r\n%s\r\n"
        "Firmware will be loaded at next device reset.\r\n",
        path);
    printf(
        "\r\nPlease ensure not to remove this firmware files\r\n"
        "since the device will not operate afterwards.\r\n");
  } else {
    ReportUpgradeError(run->lastStatus, path, strlen(path), "");
    ExplainRefusedRequest(run->lastStatus, path, argument);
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
// Packages folder, or for "" without a store.
void RequestFirmwareOrGuide(RunState* run, int argc, char** argv) {
  if (argc == 2 && argv[1]) {
    DropQuoteLeftByTrailingBackslash(argv[1]);
    if (argv[1][0] != '\0' && !AsksForHelp(argv[1])) {
      RequestFirmware(run, argv[1]);
      return;
    }
  }
  PrintUsageGuidance(*run);
  if (argc >= 2 && argv[1]) {
    ExplainArguments(argc, argv);
    if (argc > 2 || !AsksForHelp(argv[1])) run->lastStatus = STATUS_BAD_ARGUMENTS;
  }
}
