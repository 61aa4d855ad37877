// resource_check PROGRAM: reads PROGRAM's version information through
// GetFileVersionInfoA, as Explorer's Properties do, and its icon and
// application manifest through FindResource. Prints what it found; exits 1 when anything
// is missing or differs from what the build declares.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kivmod_version.h"

namespace {

int failures = 0;

void Check(bool holds, const char* what, const std::string& found) {
  printf("%s %s: %s\n", holds ? "ok  " : "FAIL", what, found.c_str());
  if (!holds) ++failures;
}

std::string VersionText(DWORD high, DWORD low) {
  char text[64];
  snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", static_cast<unsigned long>(HIWORD(high)),
           static_cast<unsigned long>(LOWORD(high)), static_cast<unsigned long>(HIWORD(low)),
           static_cast<unsigned long>(LOWORD(low)));
  return text;
}

std::string StringValue(std::vector<char>& info, const char* block, const char* name) {
  std::string query = std::string("\\StringFileInfo\\") + block + "\\" + name;
  char* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) ||
      length == 0)
    return "(missing)";
  return value;
}

void CheckVersionInformation(const char* program) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(program, &ignored);
  Check(size > 0, "version information", size > 0 ? "present" : "none");
  if (size == 0) return;
  std::vector<char> info(size);
  if (!GetFileVersionInfoA(program, 0, size, info.data())) {
    Check(false, "GetFileVersionInfoA", "failed");
    return;
  }

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length) ||
      length < sizeof *fixed || fixed->dwSignature != VS_FFI_SIGNATURE) {
    Check(false, "fixed file information", "missing");
    return;
  }
  const std::string declared = VersionText(MAKELONG(KIVMOD_VERSION_MINOR, KIVMOD_VERSION_MAJOR),
                                           MAKELONG(0, KIVMOD_VERSION_PATCH));
  std::string fileVersion = VersionText(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
  std::string productVersion = VersionText(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
  Check(fileVersion == declared, "file version", fileVersion);
  Check(productVersion == declared, "product version", productVersion);

  struct Translation {
    WORD language, codePage;
  }* translation = nullptr;
  if (!VerQueryValueA(info.data(), "\\VarFileInfo\\Translation",
                      reinterpret_cast<void**>(&translation), &length) ||
      length < sizeof *translation) {
    Check(false, "translation", "missing");
    return;
  }
  char block[16];
  snprintf(block, sizeof block, "%04x%04x", translation->language, translation->codePage);
  std::string description = StringValue(info, block, "FileDescription");
  Check(description != "(missing)", "FileDescription", description);
  struct {
    const char* name;
    const char* expected;
  } const strings[] = {{"FileVersion", KIVMOD_VERSION_TEXT},
                       {"ProductVersion", KIVMOD_VERSION_TEXT},
                       {"ProductName", "Kivmod"},
                       {"OriginalFilename", "Kivmod.exe"},
                       {"CompanyName", "The Kivmod authors"},
                       {"LegalCopyright", KIVMOD_COPYRIGHT}};
  for (const auto& string : strings) {
    std::string value = StringValue(info, block, string.name);
    Check(value == string.expected, string.name, value);
  }
}

void CheckIconAndManifest(const char* program) {
  HMODULE module = LoadLibraryExA(program, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) {
    Check(false, "loading as data", "failed");
    return;
  }
  // The icon Explorer shows: the first icon group, and a 32-pixel image in it.
  HICON icon = static_cast<HICON>(
      LoadImageA(module, MAKEINTRESOURCEA(1), IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR));
  Check(icon != nullptr, "icon", icon ? "present" : "none");
  if (icon) DestroyIcon(icon);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  Check(bytes != nullptr, "manifest resource", bytes ? "present" : "none");
  if (bytes) {
    std::string manifest(bytes, SizeofResource(module, found));
    const char* const required[] = {
        "level=\"asInvoker\"",
        "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true<",
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // Windows 8
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // Windows 8.1
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
    };
    for (const char* entry : required) {
      bool holds = manifest.find(entry) != std::string::npos;
      Check(holds, "manifest entry", entry);
    }
  }
  FreeLibrary(module);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: kivmod_resource_check PROGRAM\n");
    return 2;
  }
  CheckVersionInformation(argv[1]);
  CheckIconAndManifest(argv[1]);
  return failures ? 1 : 0;
}
