#include <cstdio>
#include <cstring>

#include "command_line.h"
#include "console_explanations.h"
#include "firmware_console.h"
#include "system_message.h"

void ExplainArguments(int argc, char* const* argv) {
  if (argc == 2 && argv[1][0] == '\0') {
    fprintf(stderr, "Kivmod: the argument is empty, so it names no firmware folder\n");
    return;
  }
  if (argc <= 2) return;
  // Most often one folder path with spaces in it, typed without quotes.
  fprintf(stderr, "Kivmod: %d arguments arrived, and Kivmod takes one:", argc - 1);
  for (int i = 1; i < argc; ++i) fprintf(stderr, "%s \"%s\"", i > 1 ? "," : "", argv[i]);
  fprintf(stderr, "\nKivmod: a folder path holding spaces must be quoted, as in Kivmod \"");
  for (int i = 1; i < argc; ++i) fprintf(stderr, "%s%s", i > 1 ? " " : "", argv[i]);
  fprintf(stderr, "\"\n");
}

// Whether `folder` holds a plain file called `name`.
static bool HoldsFile(const char* folder, const char* name) {
  char path[FIRMWARE_PATH_CAPACITY + 16];
  int written = snprintf(path, sizeof path, "%s\\%s", folder, name);
  if (written < 0 || static_cast<size_t>(written) >= sizeof path) return false;
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The library decides what it accepts; only once it has refused does Kivmod
// look at the folder itself, to say what a person would check first.
static void ExplainFolder(uint32_t status, const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      fprintf(stderr, "Kivmod: the folder %s does not exist\n", path);
    } else {
      char reason[512];
      DescribeSystemError(error, nullptr, reason, sizeof reason);
      fprintf(stderr, "Kivmod: the folder %s cannot be examined: %s\n", path, reason);
    }
    return;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    fprintf(stderr, "Kivmod: %s is a file, not a folder\n", path);
    return;
  }
  bool amss = HoldsFile(path, "amss.mbn");
  bool apps = HoldsFile(path, "apps.mbn");
  if (!amss || !apps) {
    const char* missing = amss ? "apps.mbn" : apps ? "amss.mbn" : "amss.mbn and apps.mbn";
    fprintf(stderr, "Kivmod: the folder %s lacks %s\n", path, missing);
    return;
  }
  fprintf(stderr,
          "Kivmod: the folder %s holds amss.mbn and apps.mbn; status %lu is the library's "
          "own reason for refusing it\n",
          path, static_cast<unsigned long>(status));
}

void ExplainRefusedRequest(uint32_t status, const char* path, const char* argument) {
  ExplainFolder(status, path);
  char sentence[2048];
  if (ExplainNativePathArgument(argument, sentence, sizeof sentence)) {
    fprintf(stderr, "Kivmod: %s\n", sentence);
  }
}

void ExplainNameWithoutStore(const char* name) {
  char folder[FIRMWARE_PATH_CAPACITY + MAX_PATH];
  DWORD length = GetFullPathNameA(name, sizeof folder, folder, nullptr);
  if (length == 0 || length >= sizeof folder) {
    fprintf(stderr, "Kivmod: there is no image store, so %s is asked for in the current folder\n",
            name);
    return;
  }
  fprintf(stderr, "Kivmod: there is no image store, so %s is asked for in the current folder: %s\n",
          name, folder);
}

void ExplainPathTooLong(size_t length, size_t longest) {
  fprintf(stderr,
          "Kivmod: the path has %lu characters and Kivmod holds at most %lu; it was not asked "
          "for, since a cut path may name another folder\n",
          static_cast<unsigned long>(length), static_cast<unsigned long>(longest));
}
