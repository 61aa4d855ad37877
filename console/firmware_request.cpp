#include <cstdio>
#include <cstring>

#include "firmware_console.h"
#include "modem_library.h"

// Besides 0, the status with which the library reports a change it initiated.
static const uint32_t STATUS_UPGRADE_ALSO_INITIATED = 27;

// A subfolder name lands after "{store}\Packages\" (or alone, without a
// store); anything holding a backslash is a folder path of its own.
static void ComposeFirmwarePath(const char* argument) {
  if (strchr(argument, '\\')) {
    CopyBounded(FirmwarePath, argument, FIRMWARE_PATH_CAPACITY);
  } else {
    CopyBounded(FirmwarePath + nameSlot, argument, COMPOSED_PATH_LIMIT - nameSlot);
  }
  TrimTrailingBackslashes(FirmwarePath);
}

static void RequestFirmware(const char* argument) {
  ComposeFirmwarePath(argument);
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
    printf("\r\nError %lu in upgrading firmware from path:\r\n%s\r\n",
           static_cast<unsigned long>(lastStatus), FirmwarePath);
    printf(
        "\r\nPlease ensure that this folder contains the \r\n"
        "proper firmware files (amss.mbn and apps.mbn).\r\n");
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

void RequestFirmwareOrGuide(int argc, char** argv) {
  if (argc == 2 && argv[1]) {
    RequestFirmware(argv[1]);
  } else {
    PrintUsageGuidance();
  }
}
