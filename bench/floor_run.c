/* The floor of a whole run: the least a program does that gives a run's
 * answer. It loads the library, finds its exports, connects, asks for the
 * loaded firmware and the device, disconnects and unloads it; loads it
 * again, asks for the store, reads its Packages folder, asks about each
 * entry and about the device, and unloads it; and prints the lines Kivmod
 * prints for a run without an argument, through one 64 KiB buffer. It
 * checks nothing that Kivmod checks, and watches nothing.
 *   floor_run LIBRARY PACKAGES
 * PACKAGES is the store's Packages folder on this system. */
#define _POSIX_C_SOURCE 200809L

#include <dirent.h>
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

typedef uint32_t (*Connect)(void);
typedef uint32_t (*DeviceId)(uint32_t size, char* deviceId);
typedef uint32_t (*FirmwareInfo)(uint32_t* firmwareId, uint32_t* technology, uint32_t* carrier,
                                 uint32_t* region, uint32_t* gpsCapability);
typedef uint32_t (*ImageStore)(uint32_t size, char* path);
typedef uint32_t (*ImageInfo)(char* path, uint32_t* firmwareId, uint32_t* technology,
                              uint32_t* carrier, uint32_t* region, uint32_t* gpsCapability);

/* Every export Kivmod requires, each looked up on each load. */
static const char* const EXPORTS[] = {"QCWWANGetConnectedDeviceID",
                                      "QCWWANConnect",
                                      "QCWWANDisconnect",
                                      "GetServingNetwork",
                                      "GetServingNetworkCapabilities",
                                      "GetSignalStrength",
                                      "SetNetworkPreference",
                                      "GetSMSList",
                                      "GetSMS",
                                      "DeleteSMS",
                                      "SendSMS",
                                      "GetFirmwareIDA",
                                      "UpgradeFirmwareA",
                                      "GetImageInfoA",
                                      "GetFirmwareInfo",
                                      "GetImageStoreA"};

static char output[65536];
static size_t used;

static void Flush(void) {
  size_t done = 0;
  while (done < used) {
    ssize_t written = write(STDOUT_FILENO, output + done, used - done);
    if (written <= 0) break;
    done += (size_t)written;
  }
  used = 0;
}

static void Text(const char* text) {
  size_t length = strlen(text);
  if (sizeof output - used < length) Flush();
  memcpy(output + used, text, length);
  used += length;
}

static void Descriptor(const char* name, const uint32_t* d) {
  if (sizeof output - used < 512) Flush();
  int length = snprintf(output + used, 512, "%2s  ID=%lu Tech=%lu Carr=%lu Rgn=%lu GPS=%lu\r\r\n",
                        name, (unsigned long)d[0], (unsigned long)d[1], (unsigned long)d[2],
                        (unsigned long)d[3], (unsigned long)d[4]);
  if (length > 0) used += (size_t)length;
}

static void* Load(const char* path) {
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!library) return NULL;
  for (size_t i = 0; i < sizeof EXPORTS / sizeof EXPORTS[0]; ++i) {
    if (!dlsym(library, EXPORTS[i])) return NULL;
  }
  return library;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fputs("usage: floor_run LIBRARY PACKAGES\n", stderr);
    return 2;
  }
  char device[256];
  uint32_t d[5];
  Text("Firmware Manager for Qualcomm Modules\r\r\nVersion 0.3, Date 2009-02-23\r\r\n\r\r\n");
  void* library = Load(argv[1]);
  if (!library) return 1;
  ((Connect)(uintptr_t)dlsym(library, "QCWWANConnect"))();
  ((FirmwareInfo)(uintptr_t)dlsym(library, "GetFirmwareInfo"))(&d[0], &d[1], &d[2], &d[3], &d[4]);
  ((DeviceId)(uintptr_t)dlsym(library, "QCWWANGetConnectedDeviceID"))(sizeof device, device);
  ((Connect)(uintptr_t)dlsym(library, "QCWWANDisconnect"))();
  dlclose(library);
  Text("Firmware currently loaded in WWAN module\r\r\n");
  Descriptor("  ", d);

  library = Load(argv[1]);
  if (!library) return 1;
  char store[512];
  ((ImageStore)(uintptr_t)dlsym(library, "GetImageStoreA"))(sizeof store, store);
  Text("\r\r\nFirmware subfolders at ");
  Text(store);
  Text("\r\r\n");
  ImageInfo imageInfo = (ImageInfo)(uintptr_t)dlsym(library, "GetImageInfoA");
  DIR* folder = opendir(argv[2]);
  if (!folder) return 1;
  char path[1024];
  size_t prefix = (size_t)snprintf(path, sizeof path, "%s\\Packages\\", store);
  if (prefix >= sizeof path) return 1;
  for (struct dirent* entry; (entry = readdir(folder));) {
    if (entry->d_name[0] == '.') continue;
    size_t length = strlen(entry->d_name);
    if (prefix + length >= sizeof path) continue;
    memcpy(path + prefix, entry->d_name, length + 1);
    if (imageInfo(path, &d[0], &d[1], &d[2], &d[3], &d[4]) == 0) Descriptor(entry->d_name, d);
  }
  closedir(folder);
  ((DeviceId)(uintptr_t)dlsym(library, "QCWWANGetConnectedDeviceID"))(sizeof device, device);
  dlclose(library);
  Text(
      "\r\r\nTo load a firmware, please call Kivmod\r\r\nfollowed by the name of one of the\r\r\n"
      "subfolders listed above (left column)\r\r\nor by the full path name of a perament\r\r\n"
      "folder which contains the firmware files\r\r\n(amss.mbn and apps.mbn).\r\r\n");
  Flush();
  return 0;
}
