#include <cstdio>
#include <cstring>
#include <cwchar>

#include "code_page.h"
#include "command_line.h"
#include "console_explanations.h"
#include "firmware_console.h"
#include "long_paths.h"
#include "reserved_arguments.h"
#include "shown_text.h"
#include "system_message.h"

// An argument on standard error: on a console as typed, elsewhere in the
// code page ("?" for each character it lacks).
static void ShowArgument(const char* argument, const WCHAR* unheld) {
  bool onConsole = OnConsole(stderr);
  if (unheld) {
    ShowWideText(stderr, onConsole, unheld, wcslen(unheld), argument, strlen(argument));
  } else {
    ShowText(stderr, onConsole, argument, strlen(argument));
  }
}

// A JSON or version spelling counts only where it stands alone or first,
// and is never a piece of a folder's path.
static bool ReadOnlyWhereItStands(ReservedArgument reserved) {
  return reserved == ReservedArgument::Json || reserved == ReservedArgument::Version;
}

void ExplainArguments(const CommandArguments& arguments) {
  int count = arguments.count;
  char* const* argv = arguments.ansi;
  auto unheld = [&arguments](int i) { return arguments.unheld ? arguments.unheld[i] : nullptr; };
  if (count == 2 && argv[1][0] == '\0') {
    fprintf(stderr, "Kivmod: the argument is empty, so it names no firmware folder\n");
    return;
  }
  // A JSON spelling after the first (Kivmod --json --json).
  if (count == 2 && ReservedArgumentOf(argv[1], unheld(1)) == ReservedArgument::Json) {
    fprintf(stderr, "Kivmod: ");
    ShowArgument(argv[1], unheld(1));
    fprintf(stderr, " is read only as the first argument, and names no firmware folder\n");
    return;
  }
  if (count <= 2) return;
  fprintf(stderr, "Kivmod: %d arguments arrived, and Kivmod takes one:", count - 1);
  for (int i = 1; i < count; ++i) {
    fprintf(stderr, "%s \"", i > 1 ? "," : "");
    ShowArgument(argv[i], unheld(i));
    fprintf(stderr, "\"");
  }
  fprintf(stderr, "\n");
  // A JSON or version spelling among them (Kivmod 3 --json, Kivmod --version
  // --json) was meant as itself, not as a piece of a folder's path: where it
  // is read is what helps, and only the other arguments could be one path.
  int pieces = 0;
  for (int i = 1; i < count; ++i) {
    ReservedArgument reserved = ReservedArgumentOf(argv[i], unheld(i));
    if (reserved == ReservedArgument::Json) {
      fprintf(stderr,
              "Kivmod: %s is read only as the first argument, and names no firmware folder\n",
              argv[i]);
    } else if (reserved == ReservedArgument::Version) {
      fprintf(
          stderr,
          "Kivmod: %s is read only alone, or right after --json, and names no firmware folder\n",
          argv[i]);
    } else {
      ++pieces;
    }
  }
  if (pieces < 2) return;
  // Most often one folder path with spaces in it, typed without quotes.
  fprintf(stderr, "Kivmod: a folder path holding spaces must be quoted, as in Kivmod \"");
  bool first = true;
  for (int i = 1; i < count; ++i) {
    if (ReadOnlyWhereItStands(ReservedArgumentOf(argv[i], unheld(i)))) continue;
    if (!first) fprintf(stderr, " ");
    first = false;
    ShowArgument(argv[i], unheld(i));
  }
  fprintf(stderr, "\"\n");
}

// The attributes of what `path` names, as the library was given it: looked
// at through the form that resolves it as the library's plain form does
// (a store "D:\T." is the folder "D:\T"), whatever its length, so that a
// path Windows takes in its plain form only up to 260 characters is still
// examined. Kivmod hands the library no name that its rules would change
// but the store's own.
static DWORD AttributesOf(const char* path) {
  WCHAR wide[FIRMWARE_PATH_CAPACITY + 16];
  static WCHAR form[32768];  // a long path's form: too large for the stack
  size_t length = 0;
  if (!FromCodePage(path, strlen(path), wide, sizeof wide / sizeof wide[0], &length) ||
      !LongPathForm(wide, form, sizeof form / sizeof form[0])) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return INVALID_FILE_ATTRIBUTES;
  }
  return GetFileAttributesW(form);
}

// Whether `folder` holds a plain file called `name`.
static bool HoldsFile(const char* folder, const char* name) {
  char path[FIRMWARE_PATH_CAPACITY + 16];
  int written = snprintf(path, sizeof path, "%s\\%s", folder, name);
  if (written < 0 || static_cast<size_t>(written) >= sizeof path) return false;
  DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The library decides what it accepts; only once it has refused does Kivmod
// look at the folder itself, to say what a person would check first.
static void ExplainFolder(uint32_t status, const char* path, const ShownFolder& shown) {
  DWORD attributes = AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    fprintf(stderr, "Kivmod: the folder ");
    ShowFolder(stderr, shown);
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      fprintf(stderr, " does not exist\n");
    } else {
      char reason[512];
      DescribeSystemError(error, nullptr, reason, sizeof reason);
      fprintf(stderr, " cannot be examined: %s\n", reason);
    }
    return;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    fprintf(stderr, "Kivmod: ");
    ShowFolder(stderr, shown);
    fprintf(stderr, " is a file, not a folder\n");
    return;
  }
  bool amss = HoldsFile(path, "amss.mbn");
  bool apps = HoldsFile(path, "apps.mbn");
  fprintf(stderr, "Kivmod: the folder ");
  ShowFolder(stderr, shown);
  if (!amss || !apps) {
    const char* missing = amss ? "apps.mbn" : apps ? "amss.mbn" : "amss.mbn and apps.mbn";
    fprintf(stderr, " lacks %s\n", missing);
    return;
  }
  fprintf(stderr,
          " holds amss.mbn and apps.mbn; status %lu is the library's own reason for refusing "
          "it\n",
          static_cast<unsigned long>(status));
}

void ExplainRefusedRequest(uint32_t status, const char* path, const ShownFolder& shown,
                           const char* argument) {
  ExplainFolder(status, path, shown);
  char sentence[2048];
  if (ExplainNativePathArgument(argument, sentence, sizeof sentence)) {
    // The sentence echoes the argument.
    fprintf(stderr, "Kivmod: ");
    ShowText(stderr, OnConsole(stderr), sentence, strlen(sentence));
    fprintf(stderr, "\n");
  }
}

void ExplainNameWithoutStore(const char* name) {
  char folder[FIRMWARE_PATH_CAPACITY + MAX_PATH];
  DWORD length = GetFullPathNameA(name, sizeof folder, folder, nullptr);
  bool onConsole = OnConsole(stderr);
  fprintf(stderr, "Kivmod: there is no image store, so ");
  ShowText(stderr, onConsole, name, strlen(name));
  fprintf(stderr, " is asked for in the current folder");
  if (length > 0 && length < sizeof folder) {
    fprintf(stderr, ": ");
    ShowText(stderr, onConsole, folder, length);
  }
  fprintf(stderr, "\n");
}

// Kivmod holds a path in the ANSI code page's bytes. Where a character takes
// more than one (a double-byte code page, or UTF-8), bytes are what count,
// and a count of characters would not add up.
void ExplainPathTooLong(const ShownFolder& folder, size_t length, size_t longest) {
  const char* tail = folder.tail ? folder.tail : "";
  size_t units = WideLengthOf(folder.head, folder.headLength) + WideLengthOf(tail, strlen(tail));
  if (units == length) {
    fprintf(stderr, "Kivmod: the path has %lu characters", static_cast<unsigned long>(length));
  } else {
    fprintf(stderr, "Kivmod: the path takes %lu bytes in code page %u",
            static_cast<unsigned long>(length), GetACP());
  }
  fprintf(stderr,
          " and Kivmod holds at most %lu; it was not asked for, since a cut path may name "
          "another folder\n",
          static_cast<unsigned long>(longest));
}

// The characters of `text` the code page lacks, each once, as U+XXXX.
static void ListLackingCharacters(const WCHAR* text) {
  static const size_t MOST_LISTED = 16;
  unsigned long listed[MOST_LISTED];
  size_t count = 0;
  bool more = false;
  for (size_t i = 0; text[i] != 0; ++i) {
    bool pair =
        text[i] >= 0xD800 && text[i] < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
    size_t units = pair ? 2 : 1;
    char held[8];
    size_t written = 0;
    bool lacking = !ToCodePageExactly(text + i, units, held, sizeof held, &written);
    unsigned long code = pair
                             ? 0x10000UL + ((static_cast<unsigned long>(text[i]) - 0xD800) << 10U) +
                                   (static_cast<unsigned long>(text[i + 1]) - 0xDC00)
                             : static_cast<unsigned long>(text[i]);
    i += units - 1;
    bool known = false;
    for (size_t k = 0; k < count; ++k) known = known || listed[k] == code;
    if (!lacking || known) continue;
    if (count == MOST_LISTED) {
      more = true;
      continue;
    }
    listed[count++] = code;
    fprintf(stderr, "%sU+%04lX", count > 1 ? ", " : "", code);
  }
  if (more) fprintf(stderr, " and more");
}

static const char WHAT_TO_DO[] =
    "Kivmod: the library takes names in the ANSI code page alone; a folder whose name holds "
    "other characters is asked for by its 8.3 short name. Where it has none, rename the folder "
    "with characters of code page %u, or use a folder whose name that code page holds\n";

static const char WHAT_TO_DO_WITH_A_CHANGED_NAME[] =
    "Kivmod: such a folder is asked for by its 8.3 short name, the one dir /x shows. Where it "
    "has none, rename the folder\n";

// What a path would do to a name, to end a sentence.
static const char* ChangeDescribed(NameChange change) {
  switch (change) {
    case NameChange::TrailingDotOrSpace:
      return "ends in a dot or a space, which Windows drops from a name in a path: the library "
             "would be asked about another folder, or none (3. would be 3)";
    case NameChange::DeviceName:
      return "is the name of a Windows device (CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9, "
             "CONIN$, CONOUT$, also with an extension, in any case): the library would open the "
             "device, not the folder";
    case NameChange::Backslash:  // a part of an argument's path holds none
    case NameChange::None:
      break;
  }
  return "";
}

void ExplainUnaskableArgument(const char* argument, const WCHAR* unheld,
                              const RequestAsked& asked) {
  if (unheld) {
    fprintf(stderr, "Kivmod: ");
    ShowArgument(argument, unheld);
    fprintf(stderr, " holds characters that the ANSI code page (%u) lacks: ", GetACP());
    ListLackingCharacters(unheld);
    fprintf(stderr, "\n");
  }
  if (asked.change != NameChange::None) {
    fprintf(stderr, "Kivmod: ");
    ShowArgument(argument, unheld);
    fprintf(stderr, " has a name that %s\n", ChangeDescribed(asked.change));
  }
  fprintf(stderr, "Kivmod: the folder ");
  ShowFolder(stderr, asked.shown);
  if (asked.elsewhere) {
    fprintf(stderr, " has a short name that leads to another folder");
  } else if (asked.error == ERROR_FILE_NOT_FOUND || asked.error == ERROR_PATH_NOT_FOUND) {
    fprintf(stderr, " does not exist, so it has no short name either");
  } else if (asked.error == 0) {
    fprintf(stderr, " has no 8.3 short name%s", unheld ? " in that code page" : "");
  } else {
    char reason[512];
    DescribeSystemError(asked.error, nullptr, reason, sizeof reason);
    fprintf(stderr, " has no short name to be found: %s", reason);
  }
  fprintf(stderr, "; nothing was asked of the library\n");
  if (unheld) {
    fprintf(stderr, WHAT_TO_DO, GetACP());
  } else {
    fprintf(stderr, WHAT_TO_DO_WITH_A_CHANGED_NAME);
  }
}

void ExplainNameOutsideTheStore(const char* name, const WCHAR* unheld) {
  fprintf(stderr, "Kivmod: ");
  ShowArgument(name, unheld);
  fprintf(stderr,
          " names no subfolder of the store: a part of a name made only of dots or spaces, "
          "such as .., leads to the Packages folder or out of it; nothing was asked of the "
          "library. A folder elsewhere is given by its path, with backslashes\n");
}
