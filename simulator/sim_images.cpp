// Image folders of the simulated module: an amss.mbn whose first line gives
// the image's descriptor, and an apps.mbn beside it.
#include <cctype>
#include <cerrno>
#include <cstring>

#include "sim_files.h"
#include "sim_state.h"

static const char imageHeader[] = "QCWWAN-SIM-IMAGE";

FILE* OpenInFolder(const std::string& windowsFolder, const char* fileName, const char* mode) {
  std::string path;
  if (!NativeSimPath(windowsFolder + "\\" + fileName, &path)) return nullptr;
  return fopen(path.c_str(), mode);
}

static bool RemoveFromFolder(const std::string& windowsFolder, const char* fileName) {
  std::string path;
  if (!NativeSimPath(windowsFolder + "\\" + fileName, &path)) return false;
  return remove(path.c_str()) == 0 || errno == ENOENT;
}

bool CreateFolders(const std::string& windowsFolder) {
  std::string native;
  if (!NativeSimPath(windowsFolder, &native)) return false;
  for (size_t i = 1; i <= native.size(); ++i) {
    bool atSeparator = i == native.size() || native[i] == '/' || native[i] == '\\';
    bool afterDrive = i == 2 && native[1] == ':';
    if (atSeparator && !afterDrive && !CreateSimFolder(native.substr(0, i))) return false;
  }
  return true;
}

bool UsableImageFolder(const std::string& windowsFolder, std::string* problem) {
  if (windowsFolder.empty()) {
    *problem = "is empty";
    return false;
  }
  bool drive = windowsFolder.size() >= 2 && windowsFolder[1] == ':' &&
               isalpha(static_cast<unsigned char>(windowsFolder[0]));
  for (size_t i = drive ? 2 : 0; i < windowsFolder.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(windowsFolder[i]);
    if (c < ' ' || strchr("<>:\"|?*", c)) {
      *problem = "holds a character no Windows path takes (a control character or one of <>:\"|?*)";
      return false;
    }
  }
  // Its files would land at the top of a drive, or of the whole file system.
  if (windowsFolder.find_first_not_of("\\/", drive ? 2 : 0) == std::string::npos) {
    *problem = "is the root of a drive: an image needs a folder of its own";
    return false;
  }
  return true;
}

bool ReadImageDescriptor(const std::string& windowsFolder, SimDescriptor* descriptor) {
  FILE* apps = OpenInFolder(windowsFolder, "apps.mbn", "rb");
  if (!apps) return false;
  fclose(apps);
  FILE* amss = OpenInFolder(windowsFolder, "amss.mbn", "rb");
  if (!amss) return false;
  char line[256] = "";
  bool read = fgets(line, sizeof line, amss) != nullptr;
  fclose(amss);
  size_t headerLength = strlen(imageHeader);
  if (!read || strncmp(line, imageHeader, headerLength) != 0 || line[headerLength] != ' ')
    return false;
  line[strcspn(line, "\r\n")] = '\0';
  return ParseDescriptor(line + headerLength + 1, descriptor);
}

bool WriteImage(const std::string& windowsFolder, const SimDescriptor& descriptor, bool withApps) {
  if (!CreateFolders(windowsFolder)) return false;
  FILE* amss = OpenInFolder(windowsFolder, "amss.mbn", "wb");
  if (!amss) return false;
  fprintf(amss, "%s %s\nmodem firmware image (simulated)\n", imageHeader,
          FormatDescriptor(descriptor).c_str());
  bool written = fclose(amss) == 0;
  // An image asked for without apps.mbn lacks it even where one was before.
  if (!withApps) return RemoveFromFolder(windowsFolder, "apps.mbn") && written;
  FILE* apps = OpenInFolder(windowsFolder, "apps.mbn", "wb");
  if (!apps) return false;
  fputs("application processor image (simulated)\n", apps);
  return fclose(apps) == 0 && written;
}
