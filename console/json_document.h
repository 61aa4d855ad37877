// Standard output as one JSON document instead of the text (Kivmod --json),
// for scripts: the same run, the same library calls, written as the run goes
// so that a run the library ends leaves the document cut short. Its layout
// is fixed, a field to a line (an image to a line), every line ending in LF
// alone, so that even a batch file can find a line:
//
//   {
//     "version": "0.3",
//     "library": {"status": 0, "path": "C:\\Tools\\QCWWAN.dll"},
//     "loaded": {"status": 0, "firmware": {"id": 5, ..., "gps": 1}},
//     "store": {"status": 0, "path": "C:\\QCWWAN\\Store", "images": [
//       {"name": "3", "status": 0, "firmware": {"id": 18, ...}},
//       {"name": "readme.txt", "status": 4, "firmware": null}
//     ]},
//     "request": {"argument": "3", "path": "...\\3", "status": 0, "outcome": "initiated"},
//     "status": 0
//   }
//
// Names and paths are UTF-8 (utf8_text.h), escaped so that no name can
// forge a field or a line. Every writer does nothing for a null document,
// which is a text run's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "command_line.h"
#include "firmware_console.h"
#include "request_folder.h"

struct JsonDocument {
  // Whether the store's list of images has been begun, and holds an image.
  bool storeBegun;
  bool imageWritten;
  // The request as its phase learns it: the folder it composed, the short
  // path the library was given instead, and whether the library was asked.
  bool folderNoted;
  ShownFolder folder;
  const char* askedAs;
  bool libraryAsked;
};

// The version string, as the banner gives it.
void WriteJsonVersionAlone(const char* banner);
void BeginJsonDocument(const JsonDocument* document, const char* banner);
// The first binding: its status, and the library file (in the code page)
// that was loaded, or an empty one.
void WriteJsonLibrary(const JsonDocument* document, uint32_t status, const char* libraryFile);
// The loaded firmware's query, or the first binding's failure: null firmware.
void WriteJsonLoaded(const JsonDocument* document, uint32_t status,
                     const FirmwareDescriptor* firmware);
// The store query's status and the trimmed store path (null: no store).
void BeginJsonStore(JsonDocument* document, uint32_t status, const char* path, size_t length);
// One listed entry: its name as the file system holds it, the name the
// library was asked by (in the code page), and the query's status, null
// when the library was not asked; the firmware when it answered 0.
void WriteJsonImage(JsonDocument* document, const WCHAR* name, size_t nameLength,
                    const char* askedBy, size_t askedByLength, const uint32_t* status,
                    const FirmwareDescriptor& firmware);
// Closes the list of images; "store": null when the store was never asked.
void EndJsonStore(JsonDocument* document);
void NoteJsonRequestFolder(JsonDocument* document, const ShownFolder& folder);
void NoteJsonAskedAs(JsonDocument* document, const char* shortPath);
void NoteJsonLibraryAsked(JsonDocument* document);
// The request's line (null without an argument, or for a help spelling),
// once the request phase is over or, `libraryBound` false, skipped.
void WriteJsonRequest(JsonDocument* document, const CommandArguments& arguments, uint32_t status,
                      bool libraryBound);
// The exit status, and the document's end.
void EndJsonDocument(const JsonDocument* document, uint32_t status);
