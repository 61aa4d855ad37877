// Standard output as one JSON document instead of the text (Kivmod --json),
// for scripts: the same run, the same library calls, written as the run goes
// so that a run the library ends leaves the document cut short. Its layout
// is fixed, a field to a line (an image to a line), every line ending in LF
// alone, so that even a batch file can find a line:
//
//   {
//     "format": 1,
//     "version": "0.3",
//     "library": {"status": 0, "path": "C:\\QCWWAN.dll", "version": "1.0.7.12", ..., "bits": 32},
//     "loaded": {"status": 0, "firmware": {"id": 5, ..., "gps": 1}},
//     "device": {"status": 0, "id": "SIM-0123456789"},
//     "store": {"status": 0, "path": "C:\\QCWWAN\\Store", "packages": "listed", "images": [
//       {"name": "3", "status": 0, "firmware": {"id": 18, ...}},
//       {"name": "readme.txt", "status": 4, "firmware": null}
//     ]},
//     "request": {"argument": "3", "path": "...\\3", "status": 0, "outcome": "initiated"},
//     "status": 0
//   }
//
// Its schema is schema/kivmod-document.schema.json. Within a format, fields
// are added, never removed or changed in meaning: a change that would take
// one away or give it another meaning makes the next format.
//
// Names and paths are UTF-8 (utf8_text.h), escaped so that no name can
// forge a field or a line. Every writer does nothing for a null document,
// which is a text run's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "command_line.h"
#include "firmware_console.h"
#include "library_identity.h"
#include "request_folder.h"
#include "unmade_requests.h"

// The document's format, its first line's "format".
constexpr unsigned JSON_DOCUMENT_FORMAT = 1;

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
  // Why Kivmod asked the library nothing, once the request phase knows.
  UnmadeRequest unmade;
};

// The version string, as the banner gives it.
void WriteJsonVersionAlone(const char* banner);
void BeginJsonDocument(const JsonDocument* document, const char* banner);
// The first binding: its status, the library file (in the code page) that
// was loaded, or an empty one, and which library it is (its version, how
// that was read, and its width).
void WriteJsonLibrary(const JsonDocument* document, uint32_t status, const char* libraryFile,
                      const LibraryIdentity& identity);
// The loaded firmware's query, or the first binding's failure: null firmware.
void WriteJsonLoaded(const JsonDocument* document, uint32_t status,
                     const FirmwareDescriptor* firmware);
// The first binding's question of the device connected, asked as it was
// released: `asked` false when it never was (the binding failed), else the
// status and, when it is 0, the identifier in the code page.
void WriteJsonDevice(const JsonDocument* document, bool asked, uint32_t status, const char* id);
// What came of reading the store's Packages folder.
enum class PackagesRead { Listed, Missing, Unreadable };
// The store query's status, the trimmed store path (null: no store) and,
// with a path, how its Packages folder was read.
void BeginJsonStore(JsonDocument* document, uint32_t status, const char* path, size_t length,
                    PackagesRead packages);
// One listed entry: its name as the file system holds it, the short name the
// library was asked by instead (in the code page; null when it was asked by
// the name itself), and the query's status, null when the library was not
// asked; the firmware when it answered 0.
void WriteJsonImage(JsonDocument* document, const WCHAR* name, size_t nameLength,
                    const char* askedAs, size_t askedAsLength, const uint32_t* status,
                    const FirmwareDescriptor& firmware);
// Closes the list of images; "store": null when the store was never asked.
void EndJsonStore(JsonDocument* document);
void NoteJsonRequestFolder(JsonDocument* document, const ShownFolder& folder);
void NoteJsonAskedAs(JsonDocument* document, const char* shortPath);
void NoteJsonLibraryAsked(JsonDocument* document);
void NoteJsonUnmadeRequest(JsonDocument* document, UnmadeRequest cause);
// The request's line (null without an argument, or for a help spelling),
// once the request phase is over or, `libraryBound` false, skipped.
void WriteJsonRequest(JsonDocument* document, const CommandArguments& arguments, uint32_t status,
                      bool libraryBound);
// The exit status, and the document's end.
void EndJsonDocument(const JsonDocument* document, uint32_t status);
