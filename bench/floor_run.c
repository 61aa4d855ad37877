/* The floor of a whole run: the least any program that uses the library
 * does. It loads and unloads the library twice, as Kivmod's two phases do, and
 * prints one line, without calling into it.
 *   floor_run LIBRARY */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: floor_run LIBRARY\n", stderr);
    return 2;
  }
  for (int i = 0; i < 2; ++i) {
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      fprintf(stderr, "floor_run: %s\n", dlerror());
      return 1;
    }
    dlclose(library);
  }
  puts("Firmware Manager for Qualcomm Modules");
  return 0;
}
