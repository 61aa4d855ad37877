/* The floor of a listing: reads the folder, asks the library about each
 * entry and prints the lines Kivmod prints for them, through a 64 KiB buffer,
 * and nothing else.
 *   floor_lister LIBRARY FOLDER WINDOWS_FOLDER
 * WINDOWS_FOLDER is FOLDER as the library names it (D:\store\Packages). */
#define _POSIX_C_SOURCE 200809L

#include <dirent.h>
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

typedef uint32_t (*GetImageInfoA)(char* path, uint32_t* firmwareId, uint32_t* technology,
                                  uint32_t* carrier, uint32_t* region, uint32_t* gpsCapability);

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

/* One line, at most 512 bytes: a name of up to 255 and the descriptor. */
static void Line(const char* name, const uint32_t* d, int valid) {
  if (sizeof output - used < 512) Flush();
  int length =
      valid ? snprintf(output + used, 512, "%2s  ID=%lu Tech=%lu Carr=%lu Rgn=%lu GPS=%lu\r\r\n",
                       name, (unsigned long)d[0], (unsigned long)d[1], (unsigned long)d[2],
                       (unsigned long)d[3], (unsigned long)d[4])
            : snprintf(output + used, 512, "%2s  no valid firmware files in this subfolder\r\r\n",
                       name);
  if (length > 0) used += (size_t)length; /* under 512: a name has at most 255 bytes */
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fputs("usage: floor_lister LIBRARY FOLDER WINDOWS_FOLDER\n", stderr);
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "floor_lister: %s\n", dlerror());
    return 1;
  }
  GetImageInfoA getImageInfo = (GetImageInfoA)(uintptr_t)dlsym(library, "GetImageInfoA");
  DIR* folder = opendir(argv[2]);
  if (!getImageInfo || !folder) {
    fputs("floor_lister: no GetImageInfoA, or the folder cannot be read\n", stderr);
    return 1;
  }
  char path[1024];
  size_t prefix = (size_t)snprintf(path, sizeof path, "%s\\", argv[3]);
  if (prefix >= sizeof path) return 1;
  uint32_t status = 0;
  for (struct dirent* entry; (entry = readdir(folder));) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    uint32_t d[5];
    size_t length = strlen(entry->d_name);
    if (prefix + length >= sizeof path) continue;
    memcpy(path + prefix, entry->d_name, length + 1);
    status = getImageInfo(path, &d[0], &d[1], &d[2], &d[3], &d[4]);
    Line(entry->d_name, d, status == 0);
  }
  Flush();
  closedir(folder);
  dlclose(library);
  return (int)(status & 0xff);
}
