#include "json_document.h"

#include <cstdio>
#include <cstring>

#include "code_page.h"
#include "reserved_arguments.h"
#include "utf8_text.h"

// The longest text a field holds: a folder composed of the store path and
// a command line's worth of argument, in the code page (two bytes a
// character at most) or in UTF-16; either takes at most three bytes of
// UTF-8 for each byte or unit.
static const size_t LONGEST_FIELD_UTF8 = 3 * (2 * LONGEST_WIDE_FOLDER + 1);

static void Write(const char* text, size_t length) { WriteUtf8Output(text, length); }
static void Write(const char* text) { Write(text, strlen(text)); }

static void WriteNumber(uint32_t number) {
  char digits[16];
  int length = snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(number));
  if (length > 0) Write(digits, static_cast<size_t>(length));
}

// The C1 control (U+0080 to U+009F) or bidirectional embedding, override
// or isolate (U+202A to U+202E, U+2066 to U+2069) that `utf8` begins with,
// or 0: a reader that shows the document would act on it.
static unsigned long ActingCharacterAt(const char* utf8, size_t length) {
  auto unitAt = [utf8](size_t i) { return static_cast<unsigned char>(utf8[i]); };
  if (length >= 2 && unitAt(0) == 0xC2 && unitAt(1) >= 0x80 && unitAt(1) <= 0x9F) return unitAt(1);
  if (length < 3 || unitAt(0) != 0xE2) return 0;
  if (unitAt(1) == 0x80 && unitAt(2) >= 0xAA && unitAt(2) <= 0xAE)
    return 0x2000UL + unitAt(2) - 0x80;
  if (unitAt(1) == 0x81 && unitAt(2) >= 0xA6 && unitAt(2) <= 0xA9)
    return 0x2040UL + unitAt(2) - 0x80;
  return 0;
}

// Quoted and escaped: a quote and a backslash by a backslash, every control
// character as \uXXXX (or its short form), so that no name ends the string
// or the line it stands on, and the characters that would reorder or act
// on what a reader shows as \uXXXX too. Written in pieces of whole characters, which a
// console converts one at a time.
static void WriteString(const char* utf8, size_t length) {
  char piece[1024];
  size_t used = 0;
  piece[used++] = '"';
  for (size_t i = 0; i < length; ++i) {
    auto c = static_cast<unsigned char>(utf8[i]);
    if (used + 8 > sizeof piece && (c & 0xC0) != 0x80) {
      Write(piece, used);
      used = 0;
    }
    if (c == '"' || c == '\\') {
      piece[used++] = '\\';
      piece[used++] = static_cast<char>(c);
    } else if (c == '\n' || c == '\r' || c == '\t' || c == '\b' || c == '\f') {
      piece[used++] = '\\';
      piece[used++] = c == '\n' ? 'n' : c == '\r' ? 'r' : c == '\t' ? 't' : c == '\b' ? 'b' : 'f';
    } else if (c < 0x20 || c == 0x7F) {
      used += static_cast<size_t>(snprintf(piece + used, sizeof piece - used, "\\u%04x", c));
    } else if (unsigned long code = ActingCharacterAt(utf8 + i, length - i)) {
      used += static_cast<size_t>(snprintf(piece + used, sizeof piece - used, "\\u%04lx", code));
      i += code < 0x800 ? 1 : 2;
    } else {
      piece[used++] = static_cast<char>(c);
    }
  }
  piece[used++] = '"';
  Write(piece, used);
}

// Text in the code page, or in UTF-16 when `wide` is given, as UTF-8: a
// command line's worth, too large for the stack.
static char utf8[LONGEST_FIELD_UTF8];

static void WriteCodePageString(const char* text, size_t length) {
  WriteString(utf8, CodePageToUtf8(text, length, utf8, sizeof utf8));
}

static void WriteWideString(const WCHAR* wide, size_t length) {
  WriteString(utf8, WideToUtf8(wide, length, utf8, sizeof utf8));
}

static void WriteFirmware(const FirmwareDescriptor* firmware) {
  if (!firmware) {
    Write("null");
    return;
  }
  Write("{\"id\": ");
  WriteNumber(firmware->firmwareId);
  Write(", \"technology\": ");
  WriteNumber(firmware->technology);
  Write(", \"carrier\": ");
  WriteNumber(firmware->carrier);
  Write(", \"region\": ");
  WriteNumber(firmware->region);
  Write(", \"gps\": ");
  WriteNumber(firmware->gpsCapability);
  Write("}");
}

// "Version 0.3, Date ...": what follows "Version " up to the comma.
static void WriteVersionField(const char* banner) {
  const char* version = strstr(banner, "Version ");
  version = version ? version + strlen("Version ") : "";
  Write("\"version\": ");
  WriteCodePageString(version, strcspn(version, ",\r\n"));
}

static void WriteFormatField() {
  Write("\"format\": ");
  WriteNumber(JSON_DOCUMENT_FORMAT);
}

void WriteJsonVersionAlone(const char* banner) {
  Write("{");
  WriteFormatField();
  Write(", ");
  WriteVersionField(banner);
  Write("}\n");
}

void BeginJsonDocument(const JsonDocument* document, const char* banner) {
  if (!document) return;
  Write("{\n  ");
  WriteFormatField();
  Write(",\n  ");
  WriteVersionField(banner);
  Write(",\n");
}

// The word for what came of reading the library's version.
static const char* VersionResourceWord(LibraryVersionRead read) {
  switch (read) {
    case LibraryVersionRead::Found:
      return "\"found\"";
    case LibraryVersionRead::Missing:
      return "\"missing\"";
    case LibraryVersionRead::Damaged:
      return "\"damaged\"";
    case LibraryVersionRead::NotKept:
      return "\"not-on-this-system\"";
    default:
      return "null";
  }
}

void WriteJsonLibrary(const JsonDocument* document, uint32_t status, const char* libraryFile,
                      const LibraryIdentity& identity) {
  if (!document) return;
  Write("  \"library\": {\"status\": ");
  WriteNumber(status);
  Write(", \"path\": ");
  bool loaded = libraryFile && libraryFile[0] != '\0';
  if (loaded) {
    WriteCodePageString(libraryFile, strlen(libraryFile));
  } else {
    Write("null");
  }
  // Which library that was, beside its path: null with it.
  char version[24];
  size_t versionLength = FormatLibraryVersion(identity, version, sizeof version);
  Write(", \"version\": ");
  if (loaded && versionLength > 0) {
    WriteCodePageString(version, versionLength);
  } else {
    Write("null");
  }
  Write(", \"version_resource\": ");
  Write(loaded ? VersionResourceWord(identity.read) : "null");
  Write(", \"bits\": ");
  if (loaded && identity.bits != 0) {
    WriteNumber(identity.bits);
  } else {
    Write("null");
  }
  Write("},\n");
}

void WriteJsonLoaded(const JsonDocument* document, uint32_t status,
                     const FirmwareDescriptor* firmware) {
  if (!document) return;
  Write("  \"loaded\": {\"status\": ");
  WriteNumber(status);
  Write(", \"firmware\": ");
  WriteFirmware(firmware);
  Write("},\n");
}

void WriteJsonDevice(const JsonDocument* document, bool asked, uint32_t status, const char* id) {
  if (!document) return;
  if (!asked) {
    Write("  \"device\": null,\n");
    return;
  }
  Write("  \"device\": {\"status\": ");
  WriteNumber(status);
  Write(", \"id\": ");
  if (status == 0 && id) {
    WriteCodePageString(id, strlen(id));
  } else {
    Write("null");
  }
  Write("},\n");
}

static const char* PackagesWord(PackagesRead packages) {
  switch (packages) {
    case PackagesRead::Listed:
      return "\"listed\"";
    case PackagesRead::Missing:
      return "\"missing\"";
    case PackagesRead::Unreadable:
      break;
  }
  return "\"unreadable\"";
}

void BeginJsonStore(JsonDocument* document, uint32_t status, const char* path, size_t length,
                    PackagesRead packages) {
  if (!document) return;
  document->storeBegun = true;
  Write("  \"store\": {\"status\": ");
  WriteNumber(status);
  Write(", \"path\": ");
  if (path) {
    WriteCodePageString(path, length);
  } else {
    Write("null");
  }
  Write(", \"packages\": ");
  Write(path ? PackagesWord(packages) : "null");
  Write(", \"images\": [");
}

void WriteJsonImage(JsonDocument* document, const WCHAR* name, size_t nameLength,
                    const char* askedAs, size_t askedAsLength, const uint32_t* status,
                    const FirmwareDescriptor& firmware) {
  if (!document) return;
  Write(document->imageWritten ? ",\n    {\"name\": " : "\n    {\"name\": ");
  document->imageWritten = true;
  WriteWideString(name, nameLength);
  if (status && askedAs) {
    Write(", \"asked_as\": ");
    WriteCodePageString(askedAs, askedAsLength);
  }
  Write(", \"status\": ");
  if (status) {
    WriteNumber(*status);
  } else {
    Write("null");
  }
  Write(", \"firmware\": ");
  WriteFirmware(status && *status == 0 ? &firmware : nullptr);
  Write("}");
}

void EndJsonStore(JsonDocument* document) {
  if (!document) return;
  if (!document->storeBegun) {
    Write("  \"store\": null,\n");
  } else {
    Write(document->imageWritten ? "\n  ]},\n" : "]},\n");
  }
}

void NoteJsonRequestFolder(JsonDocument* document, const ShownFolder& folder) {
  if (!document) return;
  document->folderNoted = true;
  document->folder = folder;
}

void NoteJsonAskedAs(JsonDocument* document, const char* shortPath) {
  if (document) document->askedAs = shortPath;
}

void NoteJsonLibraryAsked(JsonDocument* document) {
  if (document) document->libraryAsked = true;
}

void NoteJsonUnmadeRequest(JsonDocument* document, UnmadeRequest cause) {
  if (document) document->unmade = cause;
}

static void WriteArgument(const CommandArguments& arguments, int i) {
  const WCHAR* unheld = arguments.unheld ? arguments.unheld[i] : nullptr;
  if (unheld) {
    size_t length = 0;
    while (unheld[length] != 0) ++length;
    WriteWideString(unheld, length);
  } else {
    WriteCodePageString(arguments.ansi[i], strlen(arguments.ansi[i]));
  }
}

static void WriteRequestFolder(const JsonDocument& document) {
  const ShownFolder& folder = document.folder;
  if (!document.folderNoted) {
    Write("null");
  } else if (folder.wide) {
    WriteWideString(folder.wide, folder.wideLength);
  } else {
    // The head and the tail meet where the store's path and a name do, never
    // inside a character.
    size_t used = CodePageToUtf8(folder.head, folder.headLength, utf8, sizeof utf8);
    if (folder.tail) {
      used += CodePageToUtf8(folder.tail, strlen(folder.tail), utf8 + used, sizeof utf8 - used);
    }
    WriteString(utf8, used);
  }
  if (document.folderNoted && document.askedAs) {
    Write(", \"asked_as\": ");
    WriteCodePageString(document.askedAs, strlen(document.askedAs));
  }
}

static const char* Outcome(const JsonDocument& document, uint32_t status, bool libraryBound) {
  if (!libraryBound) return "no-library";
  if (!document.libraryAsked) return "not-made";
  return status == 0 ? "initiated" : "refused";
}

void WriteJsonRequest(JsonDocument* document, const CommandArguments& arguments, uint32_t status,
                      bool libraryBound) {
  if (!document) return;
  int count = arguments.count;
  const WCHAR* unheld = arguments.unheld && count == 2 ? arguments.unheld[1] : nullptr;
  if (count < 2 || !arguments.ansi[1] ||
      (count == 2 && ReservedArgumentOf(arguments.ansi[1], unheld) == ReservedArgument::Help)) {
    Write("  \"request\": null,\n");
    return;
  }
  Write("  \"request\": {\"argument\": ");
  if (count == 2) {
    WriteArgument(arguments, 1);
  } else {
    Write("null, \"arguments\": [");
    for (int i = 1; i < count; ++i) {
      if (i > 1) Write(", ");
      WriteArgument(arguments, i);
    }
    Write("]");
  }
  Write(", \"path\": ");
  WriteRequestFolder(*document);
  Write(", \"status\": ");
  WriteNumber(status);
  // Before the outcome, which ends the line as it always has: a script
  // may look for the outcome and the brace after it.
  const char* outcome = Outcome(*document, status, libraryBound);
  const char* reason = UnmadeRequestWordOf(document->unmade);
  if (strcmp(outcome, "not-made") == 0 && reason) {
    Write(", \"reason\": \"");
    Write(reason);
    Write("\"");
  }
  Write(", \"outcome\": \"");
  Write(outcome);
  Write("\"},\n");
}

void EndJsonDocument(const JsonDocument* document, uint32_t status) {
  if (!document) return;
  Write("  \"status\": ");
  WriteNumber(status);
  Write("\n}\n");
}
