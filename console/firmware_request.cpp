#include <cstdio>
#include <cstring>

#include "firmware_console.h"
#include "modem_library.h"

// Besides 0, the status with which the library reports a change it initiated.
static const uint32_t STATUS_UPGRADE_ALSO_INITIATED = 27;

// The longest request paths, without the terminator: a folder path may fill
// FirmwarePath, a composed "{store}\Packages\{name}" has always been held two
// characters shorter. A path that does not fit is refused, never cut: a cut
// path can name another folder that exists, and its firmware is not the one
// the user chose.
static const size_t LONGEST_FOLDER_PATH = FIRMWARE_PATH_CAPACITY - 1;
static const size_t LONGEST_COMPOSED_PATH = COMPOSED_PATH_LIMIT - 1;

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

static void ReportPathTooLong(const char* head, size_t headLength, const char* tail) {
  lastStatus = STATUS_PATH_TOO_LONG;
  ReportUpgradeError(lastStatus, head, headLength, tail);
}

// A subfolder name lands after "{store}\Packages\" (or alone, without a
// store); anything holding a backslash is a folder path of its own. False,
// with the refusal reported, when the path does not fit.
static bool ComposeFirmwarePath(const char* argument) {
  if (strchr(argument, '\\')) {
    size_t length = TrimmedLength(argument);
    if (length > LONGEST_FOLDER_PATH) {
      ReportPathTooLong(argument, length, "");
      return false;
    }
    CopyBounded(FirmwarePath, argument, FIRMWARE_PATH_CAPACITY);
  } else {
    if (nameSlot + strlen(argument) > LONGEST_COMPOSED_PATH) {
      ReportPathTooLong(FirmwarePath, nameSlot, argument);
      return false;
    }
    CopyBounded(FirmwarePath + nameSlot, argument, COMPOSED_PATH_LIMIT - nameSlot);
  }
  TrimTrailingBackslashes(FirmwarePath);
  return true;
}

static void RequestFirmware(const char* argument) {
  if (!ComposeFirmwarePath(argument)) return;
  lastStatus = CallUpgradeFirmwareA(0, FirmwarePath);
  if (lastStatus == 0 || lastStatus == STATUS_UPGRADE_ALSO_INITIATED) {
    lastStatus = 0;
    printf(
        "\r\nFirmware upgrade initiated from path:\r\n%s\r\n"
        "Firmware will be loaded at next device reset.\r\n",
        FirmwarePath);
    printf(
        "\r\nPlease ensure not to remove this firmware files\r\n"
        "since the device will not operate afterwards.\r\n");
  } else {
    ReportUpgradeError(lastStatus, FirmwarePath, strlen(FirmwarePath), "");
  }
}

static void PrintUsageGuidance(void) {
  printf("\r\nTo load a firmware, please call Kivmod\r\nfollowed by the ");
  if (subfoldersListed) {
    printf("name of one of the\r\nsubfolders listed above (left column)\r\nor by the ");
  }
  printf(
      "full path name of a perament\r\nfolder which contains the firmware files\r\n"
      "(amss.mbn and apps.mbn).\r\n");
}

// A user asking how to call a firmware tool must never start a firmware
// change, so these are never taken for a subfolder's name.
static bool AsksForHelp(const char* argument) {
  static const char* const helpArguments[] = {"/?", "-?", "-h", "--help"};
  for (const char* help : helpArguments) {
    if (strcmp(argument, help) == 0) return true;
  }
  return false;
}

void RequestFirmwareOrGuide(int argc, char** argv) {
  if (argc == 2 && argv[1] && !AsksForHelp(argv[1])) {
    RequestFirmware(argv[1]);
  } else {
    PrintUsageGuidance();
  }
}
